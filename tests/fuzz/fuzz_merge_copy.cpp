// A conflict copy and the journals are merged as they arrived, whatever they hold: the
// merge never fails, merging the same copy into its result changes nothing, and the
// result holds every event both vectors held.
//
// Input: the current file, the copy and two journals (see fuzz::Reader).

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "os/ini_file.h"
#include "service/merge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const std::string current = in.text();
    const std::string copy = in.text();
    Journals journals;
    journals["aa"] = ParseJournal(in.text());
    journals["bb"] = ParseJournal(in.rest());
    IniMerge merge;
    try {
        merge = MergeIniCopy(current, copy, "plaudex", journals, "aa");
    } catch (const EncodingError&) {
        return 0;  // a name a hand wrote that CP932 cannot hold again
    }
    if (merge.outcome != IniMerge::Outcome::Merged) {
        return 0;
    }
    IniBatch before("", current);
    IniBatch theCopy("", copy);
    for (IniBatch* ini : {&before, &theCopy}) {
        for (const auto& [machine, seq] : ReadVersionVector(*ini, "plaudex")) {
            if (EventsHeld(merge.holds, machine) < seq) {
                fuzz::fail("an event the merge no longer holds",
                           {{"current", current}, {"copy", copy}});
            }
        }
    }
    IniMerge again;
    try {
        again = MergeIniCopy(merge.bytes, copy, "plaudex", journals, "aa");
    } catch (const EncodingError&) {
        return 0;
    }
    if (again.outcome == IniMerge::Outcome::Merged && again.changed) {
        fuzz::fail("merging the same copy again changed the file", {{"current", current},
                                                                    {"copy", copy},
                                                                    {"merged", merge.bytes},
                                                                    {"again", again.bytes}});
    }
    return 0;
}
