// The Merged= key is read as a hand or another machine left it: reading never fails, what
// it says writes back as a key that says the same, and the counts it records are asked
// for without harm.
//
// Input: the key's text, then the rest as the settings section's other keys.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "os/ini_file.h"
#include "service/version_vector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const std::string key = in.text();
    const VersionVector vector = ParseVersionVector(key);
    if (ParseVersionVector(FormatVersionVector(vector)) != vector) {
        fuzz::fail("a vector that does not write back", {{"key", key}});
    }
    for (const auto& [machine, seq] : vector) {
        if (!IsMachineName(machine) || seq == 0) {
            fuzz::fail("an entry that names no machine", {{"key", key}});
        }
    }
    const std::string rest(in.rest());
    IniBatch ini("", "[plaudex]\r\n" + rest);
    try {
        ini.WriteString("plaudex", "Merged", key);
    } catch (const EncodingError&) {
        return 0;
    }
    (void)TotalsAsWritten(ini, "plaudex");
    for (int slot = 0; slot < 10; ++slot) {
        (void)PointsAsWritten(ini, "plaudex", slot);
    }
    (void)CountsAsWritten(ini, "plaudex");
    const VersionVector read = ReadVersionVector(ini, "plaudex");
    WriteVersionVector(ini, "plaudex", read);
    if (ReadVersionVector(ini, "plaudex") != read || CountsAsWritten(ini, "plaudex") == false) {
        fuzz::fail("a key written anew that says otherwise", {{"key", key}, {"rest", rest}});
    }
    return 0;
}
