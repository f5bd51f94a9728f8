// IniBatch takes UTF-8 names and values and stores CP932 bytes. Whatever the text, a
// write either refuses it or stores bytes without a line end (a CR or LF would split
// the line and turn the rest into lines of their own, also when it comes in as a
// character that stands for a raw byte). What it accepts reads back as CP932 gives it
// back, and integers read back exactly.
//
// Input: four bytes of an integer, then section, key and value texts (see fuzz::Reader).
// Nothing is committed, so no file is touched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/cp932.h"
#include "fuzz_support.h"
#include "os/ini_file.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isBlank(s[b])) {
        ++b;
    }
    while (e > b && isBlank(s[e - 1])) {
        --e;
    }
    return s.substr(b, e - b);
}

bool endsInLoneLead(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        if (cp932::isLeadByte(static_cast<unsigned char>(s[i]))) {
            if (i + 1 == s.size()) {
                return true;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

// The program's keys are fixed plain words; a fuzzed key is checked for reading back
// only when it is one a key line can hold.
bool usableKey(const std::string& bytes) {
    const std::string k = trim(bytes);
    return !k.empty() && k.find('=') == std::string::npos && k.front() != ';' && k.front() != '[' &&
           !endsInLoneLead(k);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader reader(data, size);
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) {
        raw = raw << 8 | reader.byte();
    }
    const auto number = static_cast<std::int32_t>(raw);
    const std::string section = reader.text();
    const std::string key = reader.text();
    const std::string value = reader.text();

    // A folder that cannot exist: the batch starts from an empty file and never commits.
    IniBatch ini("/nonexistent-plaudex-fuzz/fuzz.ini");
    bool accepted = true;
    try {
        ini.WriteString(section, key, value);
    } catch (const EncodingError&) {
        accepted = false;
    }
    if (!accepted) {
        if (ini.Modified()) {
            fuzz::fail("a refused write changed the file",
                       {{"section", section}, {"key", key}, {"value", value}});
        }
        return 0;
    }

    const std::optional<std::string> s = cp932::encode(section);
    const std::optional<std::string> k = cp932::encode(key);
    const std::optional<std::string> v = cp932::encode(value);
    for (const std::optional<std::string>* bytes : {&s, &k, &v}) {
        if (!*bytes || (*bytes)->find_first_of("\r\n") != std::string::npos) {
            fuzz::fail("a write let a text through that CP932 cannot hold without a line end",
                       {{"section", section}, {"key", key}, {"value", value}});
        }
    }
    if (!usableKey(*k)) {
        return 0;
    }

    const std::string expected = cp932::decode(*v);
    const std::string read = ini.ReadString(section, key, expected + "1");
    if (read != expected) {
        fuzz::fail("a written string does not read back",
                   {{"section", section}, {"key", key}, {"value", value}, {"read", read}});
    }
    ini.WriteInteger(section, key, number);
    const std::int32_t back = ini.ReadInteger(section, key, number ^ 1);
    if (back != number) {
        fuzz::fail("a written integer does not read back",
                   {{"section", section}, {"key", key}, {"number", std::to_string(number)}});
    }
    return 0;
}
