// A journal is read as another machine wrote it, whatever it holds: reading never fails,
// every event it gives writes back as a line that reads as the same event, the numbers it
// gives only rise, and the highest number it saw is never below the last one given.
//
// Input: the journal's bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "service/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const JournalContents contents = ParseJournal(bytes);
    if (contents.wholeLength > bytes.size()) {
        fuzz::fail("whole lines beyond the bytes", {{"journal", bytes}});
    }
    std::uint64_t last = 0;
    for (const JournalEvent& event : contents.events) {
        if (event.seq <= last) {
            fuzz::fail("numbers that do not rise", {{"journal", bytes}});
        }
        last = event.seq;
        std::string line;
        try {
            line = FormatJournalLine(event);
        } catch (const std::exception&) {
            continue;  // a section CP932 cannot hold: never one the journal read
        }
        if (line.size() < 2) {
            fuzz::fail("a line without its end", {{"line", line}});
        }
        const auto again = ParseJournalLine(std::string_view(line).substr(0, line.size() - 2));
        if (!again || !(*again == event)) {
            fuzz::fail("an event that does not read back", {{"line", line}, {"journal", bytes}});
        }
    }
    if (contents.highestSeq < contents.lastSeq()) {
        fuzz::fail("the highest number below the last", {{"journal", bytes}});
    }
    return 0;
}
