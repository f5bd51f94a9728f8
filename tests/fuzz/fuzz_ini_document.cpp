// The INI document keeps every byte it does not have to change. For any file:
//  - parsed and written back unedited, it gives the same bytes;
//  - one setValue changes only that key's line, or adds one key line to the key's
//    section, or appends one new section at the end: every other byte stays;
//  - what was written reads back, from the edited document and from its bytes parsed
//    anew: names holding ']' or ending in a lone lead byte, values with blanks or quotes
//    around them, long values; and a second write in the same batch keeps the first.
//
// Input: three choice bytes, a name text and a value text (see fuzz::Reader), then the
// file. Names and values with a line end are refused by the layer above, so line ends
// are dropped from them here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp932.h"
#include "fuzz_support.h"
#include "os/ini_document.h"

namespace {

using fuzz::fail;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool isLead(char c) {
    return cp932::isLeadByte(static_cast<unsigned char>(c));
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The length of the character at `i`: a lead byte takes the byte after it.
std::size_t charLen(std::string_view s, std::size_t i) {
    return isLead(s[i]) && i + 1 < s.size() ? 2 : 1;
}

// Names compare with ASCII letters folded; double-byte characters stay as they are.
std::string folded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = charLen(s, i);
        if (n == 1 && s[i] >= 'a' && s[i] <= 'z') {
            out += static_cast<char>(s[i] - 'a' + 'A');
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    return folded(trim(a)) == folded(trim(b));
}

bool endsInLoneLead(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); i += charLen(s, i)) {
        if (isLead(s[i]) && i + 1 == s.size()) {
            return true;
        }
    }
    return false;
}

std::string withoutLineEnds(std::string s) {
    std::erase_if(s, isLineEnd);
    return s;
}

std::string flipCase(std::string_view s) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); i += charLen(out, i)) {
        const char c = out[i];
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The key name of a line's text, or nothing for a comment or a line without '='.
std::optional<std::string_view> keyName(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    if (i == line.size() || line[i] == ';' || line[i] == '[') {
        return std::nullopt;
    }
    for (const std::size_t from = i; i < line.size(); i += charLen(line, i)) {
        if (line[i] == '=') {
            return trim(line.substr(from, i - from));
        }
    }
    return std::nullopt;
}

// The key names the program itself uses, and a rule for fuzzed ones: a key the program
// could write and find again (its names are fixed, plain words).
constexpr std::string_view kProgramKeys[] = {
    "ExeCounter", "LastExeDateTime", "InstallDateTime", "GoalMessage",  "NowPoint", "Point",
    "Goal",       "Cycle",           "Plaudex0",        "ClickHistory",
};

bool usableKey(std::string_view key) {
    const std::string_view k = trim(key);
    return !k.empty() && k.find_first_of("=\r\n") == std::string_view::npos && k.front() != ';' &&
           k.front() != '[' && !endsInLoneLead(k);
}

// An independent, line-by-line reading of the file, to tell where an edit may land.
class Model {
public:
    struct Line {
        std::size_t start;  // first byte of the line
        std::size_t end;    // end of its text, before the line end
        std::size_t next;   // start of the next line
        bool header = false;
        bool simpleHeader = false;  // "[name]" and blanks only: any reading names it so
        std::string_view name;
    };

    explicit Model(std::string_view t) : m_text(t) {
        std::size_t pos = 0;
        while (pos < t.size()) {
            Line l{};
            l.start = pos;
            while (pos < t.size() && !isLineEnd(t[pos])) {
                ++pos;
            }
            l.end = pos;
            if (pos < t.size() && t[pos] == '\r') {
                ++pos;
            }
            if (pos < t.size() && t[pos] == '\n' && (pos == l.end || t[pos - 1] == '\r')) {
                ++pos;
            }
            l.next = pos;
            // A byte order mark opens the file, not its first line.
            const std::size_t from = l.start == 0 && t.starts_with("\xEF\xBB\xBF") ? 3 : l.start;
            readHeader(t.substr(from, l.end - std::min(from, l.end)), l);
            m_lines.push_back(l);
        }
    }

    const std::vector<Line>& lines() const { return m_lines; }

    std::vector<std::string_view> headerNames() const {
        std::vector<std::string_view> names;
        for (const Line& l : m_lines) {
            if (l.header) {
                names.push_back(l.name);
            }
        }
        return names;
    }

    // The key names of the first section named `name`.
    std::vector<std::string_view> keysOf(std::string_view name) const {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].header && sameName(m_lines[i].name, name)) {
                return keysAfter(i);
            }
        }
        return {};
    }

    std::vector<std::string_view> keysAfter(std::size_t headerLine) const {
        std::vector<std::string_view> keys;
        for (std::size_t i = headerLine + 1; i < m_lines.size() && !m_lines[i].header; ++i) {
            if (const auto k = keyName(text(m_lines[i]))) {
                keys.push_back(*k);
            }
        }
        return keys;
    }

    const Line* simpleHeaderNamed(std::string_view name) const {
        for (const Line& l : m_lines) {
            if (l.simpleHeader && sameName(l.name, name)) {
                return &l;
            }
        }
        return nullptr;
    }

    // The index of the last header line that starts before `pos`.
    std::optional<std::size_t> headerBefore(std::size_t pos) const {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < m_lines.size() && m_lines[i].start < pos; ++i) {
            if (m_lines[i].header) {
                found = i;
            }
        }
        return found;
    }

    // The index of the line whose text or line end holds `pos`.
    std::optional<std::size_t> lineAt(std::size_t pos) const {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (pos >= m_lines[i].start &&
                (pos < m_lines[i].next || m_lines[i].next == m_lines[i].end)) {
                return i;
            }
        }
        return std::nullopt;
    }

    std::string_view text(const Line& l) const { return m_text.substr(l.start, l.end - l.start); }

private:
    static void readHeader(std::string_view line, Line& l) {
        std::size_t i = 0;
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        if (i == line.size() || line[i] != '[') {
            return;
        }
        const std::size_t from = ++i;
        while (i < line.size() && line[i] != ']') {
            i += charLen(line, i);
        }
        l.header = true;
        l.name = trim(line.substr(from, i - from));
        l.simpleHeader = i < line.size() && trim(line.substr(i + 1)).empty();
    }

    std::string_view m_text;
    std::vector<Line> m_lines;
};

std::size_t commonPrefix(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        ++n;
    }
    return n;
}

std::size_t commonSuffix(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) {
        ++n;
    }
    return n;
}

struct Edit {
    std::string_view in;
    std::string_view out;
    std::string_view section;
    std::string_view key;
    std::string_view value;

    [[noreturn]] void fail(const char* what) const {
        fuzz::fail(
            what,
            {{"section", section}, {"key", key}, {"value", value}, {"input", in}, {"output", out}});
    }
};

// A key line as a write adds it: the caller's key, then '=' and the value stored so
// that it reads back (how it is stored is left to the read-back check).
bool isAddedKeyLine(std::string_view line, std::string_view key) {
    return line.find_first_of("\r\n") == std::string_view::npos && keyName(line) == trim(key);
}

// A new section appended at the end: only when the file held none of that name.
bool checkAppendedSection(const Model& m, const Edit& e) {
    if (e.out.size() <= e.in.size() || !e.out.starts_with(e.in)) {
        return false;
    }
    std::string_view tail = e.out.substr(e.in.size());
    const std::string_view sep = !e.in.empty() && !isLineEnd(e.in.back()) ? "\r\n" : "";
    if (!tail.starts_with(sep)) {
        return false;
    }
    tail.remove_prefix(sep.size());
    const std::size_t headerEnd = tail.find("\r\n");
    if (!tail.starts_with("[") || headerEnd == std::string_view::npos ||
        tail.substr(0, headerEnd).find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    std::string_view keyLine = tail.substr(headerEnd + 2);
    if (!keyLine.ends_with("\r\n")) {
        return false;
    }
    keyLine.remove_suffix(2);
    if (!isAddedKeyLine(keyLine, e.key)) {
        return false;
    }
    if (m.simpleHeaderNamed(e.section) != nullptr) {
        e.fail("a section the file already holds was appended anew");
    }
    return true;
}

// One key line inserted at a line start (or after the last line) of the key's section.
bool checkInsertedKey(const Model& m, const Edit& e) {
    if (e.out.size() <= e.in.size()) {
        return false;
    }
    const std::size_t added = e.out.size() - e.in.size();
    const std::size_t prefix = commonPrefix(e.in, e.out);
    const std::size_t suffix = commonSuffix(e.in, e.out);
    const std::size_t lo = e.in.size() - std::min(suffix, e.in.size());
    const char* problem = nullptr;
    for (std::size_t p = lo; p <= std::min(prefix, e.in.size()); ++p) {
        std::string_view ins = e.out.substr(p, added);
        if (!ins.ends_with("\r\n")) {
            continue;
        }
        ins.remove_suffix(2);
        // A last line without a line end gets one before the new line.
        const bool closesLastLine = ins.starts_with("\r\n");
        if (closesLastLine) {
            ins.remove_prefix(2);
        }
        if (!isAddedKeyLine(ins, e.key)) {
            continue;
        }
        const bool atEnd = p == e.in.size();
        const bool endsOpen = !e.in.empty() && !isLineEnd(e.in.back());
        const bool lineStart = closesLastLine
                                   ? atEnd && endsOpen
                                   : (atEnd ? !endsOpen
                                            : p > 0 && isLineEnd(e.in[p - 1]) &&
                                                  !(e.in[p - 1] == '\r' && e.in[p] == '\n'));
        const std::optional<std::size_t> owner = m.headerBefore(p);
        if (!lineStart) {
            problem = "a key line was inserted inside a line";
        } else if (!owner) {
            problem = "a key line was inserted before the first section";
        } else if (m.lines()[*owner].simpleHeader && !sameName(m.lines()[*owner].name, e.section)) {
            problem = "a key line was inserted into another section";
        } else {
            for (const std::string_view k : m.keysAfter(*owner)) {
                if (sameName(k, e.key)) {
                    e.fail("a key the section already holds was added anew");
                }
            }
            return true;
        }
    }
    if (problem != nullptr) {
        e.fail(problem);
    }
    return false;
}

// One line's text rewritten in place: it must be a line of the key in the key's section,
// and keep its key's spelling.
bool checkRewrittenKey(const Model& m, const Edit& e) {
    const std::optional<std::size_t> at = m.lineAt(commonPrefix(e.in, e.out));
    if (!at) {
        return false;
    }
    const Model::Line& l = m.lines()[*at];
    if (e.out.size() + (l.end - l.start) < e.in.size()) {
        return false;
    }
    const std::size_t newLen = e.out.size() + (l.end - l.start) - e.in.size();
    const std::string_view newText = e.out.substr(l.start, newLen);
    if (e.out.substr(l.start + newLen) != e.in.substr(l.end) ||
        newText.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    const std::optional<std::string_view> oldKey = keyName(m.text(l));
    const std::optional<std::size_t> owner = m.headerBefore(l.start);
    if (!oldKey || !sameName(*oldKey, e.key) || !owner) {
        e.fail("a line that is not the key's line was rewritten");
    }
    if (m.lines()[*owner].simpleHeader && !sameName(m.lines()[*owner].name, e.section)) {
        e.fail("the key's line of another section was rewritten");
    }
    if (keyName(newText) != oldKey) {
        e.fail("a rewritten key line lost its key's spelling");
    }
    return true;
}

void checkEditShape(const Model& m, const Edit& e) {
    if (e.out == e.in) {
        return;
    }
    if (!checkAppendedSection(m, e) && !checkInsertedKey(m, e) && !checkRewrittenKey(m, e)) {
        e.fail("the edit changed bytes outside the key's line");
    }
}

void checkReadsBack(IniDocument& doc, const Edit& e, const char* what) {
    const std::optional<std::string_view> v = doc.value(e.section, e.key);
    if (!v || *v != e.value) {
        fuzz::fail(what, {{"section", e.section},
                          {"key", e.key},
                          {"value", e.value},
                          {"read", v ? *v : "(missing)"},
                          {"file", e.out}});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader reader(data, size);
    const std::uint8_t modes = reader.byte();
    const std::uint8_t sectionPick = reader.byte();
    const std::uint8_t keyPick = reader.byte();
    const std::string nameText = withoutLineEnds(reader.text());
    const std::string valueText = withoutLineEnds(reader.text());
    const std::string_view input = reader.rest();

    IniDocument doc(input);
    const std::string unedited = doc.bytes();
    if (unedited != input) {
        fail("an unedited document does not give its bytes back",
             {{"input", input}, {"output", unedited}});
    }

    const Model model(input);
    const std::vector<std::string_view> headers = model.headerNames();
    const std::string_view someHeader =
        headers.empty() ? std::string_view(nameText) : headers[sectionPick % headers.size()];
    std::string section;
    switch (modes & 3) {
        case 0:
            section = someHeader;
            break;
        case 1:
            section = nameText;
            break;
        case 2:
            section = std::string(someHeader) + nameText;
            break;
        default:
            section = flipCase(someHeader);
            break;
    }

    const std::vector<std::string_view> keys = model.keysOf(section);
    const std::string_view programKey = kProgramKeys[keyPick % std::size(kProgramKeys)];
    const std::string_view someKey = keys.empty() ? programKey : keys[keyPick % keys.size()];
    std::string key;
    switch ((modes >> 2) & 3) {
        case 0:
            key = someKey;
            break;
        case 1:
            key = programKey;
            break;
        case 2:
            key = nameText;
            break;
        default:
            key = flipCase(someKey);
            break;
    }
    if (!usableKey(key)) {
        key = programKey;
    }

    const std::optional<std::string_view> current = doc.value(section, key);
    std::string value;
    switch ((modes >> 4) & 7) {
        case 0:
            value = valueText;
            break;
        case 1:
            value = " " + valueText + "\t";
            break;
        case 2:
            value = "\"" + valueText + "\"";
            break;
        case 3:
            value = "'" + valueText + "'";
            break;
        case 4:
            // Longer than any fixed read buffer.
            while (value.size() < 2048u + keyPick) {
                value += valueText.empty() ? "x" : valueText;
            }
            break;
        case 5:
            value = current ? std::string(*current) : valueText;
            break;
        case 6:
            value = std::string(current.value_or("")) + valueText;
            break;
        default:
            value = valueText + "\x81";
            break;
    }

    doc.setValue(section, key, value);
    const std::string edited = doc.bytes();
    const Edit edit{input, edited, section, key, value};
    checkEditShape(model, edit);
    if (edited != input && !doc.modified()) {
        edit.fail("an edited document says it is unmodified");
    }
    checkReadsBack(doc, edit, "a written value does not read back");

    IniDocument reread(edited);
    if (reread.bytes() != edited) {
        edit.fail("a written document does not give its bytes back when read again");
    }
    checkReadsBack(reread, edit, "a written value does not read back from the file's bytes");

    // A batch writes several keys before one commit: a second write, to the same section
    // or another one, must keep the first and read back itself.
    const std::string section2 = modes & 0x80 ? section : std::string(someHeader);
    const std::string_view key2 = kProgramKeys[(keyPick + 1u) % std::size(kProgramKeys)];
    const std::string& value2 = nameText;
    doc.setValue(section2, key2, value2);
    const std::string twice = doc.bytes();
    const bool sameKey = sameName(section, section2) && sameName(key, key2);
    const Edit first{input, twice, section, key, sameKey ? std::string_view(value2) : value};
    const Edit second{input, twice, section2, key2, value2};
    checkReadsBack(doc, first, "a second write in a batch lost the first");
    checkReadsBack(doc, second, "a second write in a batch does not read back");
    IniDocument rereadTwice(twice);
    checkReadsBack(rereadTwice, first, "a batch of two writes lost the first in the file's bytes");
    checkReadsBack(rereadTwice, second,
                   "a batch of two writes lost the second in the file's bytes");
    return 0;
}
