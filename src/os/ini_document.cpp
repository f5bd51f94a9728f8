#include "os/ini_document.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/cp932.h"
#include "os/file_io.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool isLead(char c) {
    return cp932::isLeadByte(static_cast<unsigned char>(c));
}

// Whether the byte at `pos` is the second byte of a double-byte character, for a text
// whose characters start at `from`. Only lead-range bytes can be followed by a trail
// byte, and a byte outside that range always ends a character, so the run of lead-range
// bytes right before `pos` decides: an odd run ends with a lead that takes `pos`.
bool isTrailByte(std::string_view t, std::size_t from, std::size_t pos) {
    std::size_t run = 0;
    while (pos - run > from && isLead(t[pos - run - 1])) {
        ++run;
    }
    return run % 2 == 1;
}

// The first ']' after the '[' at `open` that is not a trail byte, or `end`.
std::size_t firstClosingBracket(std::string_view t, std::size_t open, std::size_t end) {
    std::size_t from = open + 1;
    for (;;) {
        const std::size_t close = t.substr(0, end).find(']', from);
        if (close == std::string_view::npos) {
            return end;
        }
        if (!isTrailByte(t, open + 1, close)) {
            return close;
        }
        from = close + 1;
    }
}

std::string_view trimBlanks(std::string_view s) {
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

char foldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names match without regard to ASCII letter case. A double-byte character must
// match exactly: folding its trail byte would merge, say, ア (83 41) and ヂ (83 61).
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    std::size_t i = 0;
    while (i < a.size()) {
        if (isLead(a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
                return false;
            }
            i += 2;
        } else {
            if (foldAscii(a[i]) != foldAscii(b[i])) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

// The text after '=' as a read sees it: blanks trimmed, then one pair of equal outer
// quotes removed. Neither blanks nor quotes can be trail bytes, so this is byte-wise.
std::string_view unquoted(std::string_view raw) {
    std::string_view v = trimBlanks(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return v;
}

}  // namespace

struct IniDocument::Section {
    std::size_t nameOff = 0;
    std::size_t nameLen = 0;
    std::size_t headerEnd = 0;  // end of the header line's text, before its line end
    std::size_t bodyStart = 0;  // first byte after the header line's line end
    std::size_t bodyEnd = 0;    // where the next header line starts, or the end of the file
};

struct IniDocument::AddedKey {
    std::string name;
    std::string value;
};

struct IniDocument::Body {
    struct Key {
        std::size_t lineStart = 0;
        std::size_t nameOff = 0;
        std::size_t nameLen = 0;
        std::size_t valueOff = 0;  // raw text after '=' up to the line end
        std::size_t valueEnd = 0;
        std::optional<std::string> newValue;
    };
    std::vector<Key> keys;
    std::vector<AddedKey> added;
    std::size_t insertPos = 0;        // right after the last key line (or the header line)
    bool insertNeedsLineEnd = false;  // that line is the file's last and has no line end
    bool edited = false;
};

struct IniDocument::NewSection {
    std::string name;
    std::vector<AddedKey> keys;
};

IniDocument::IniDocument() = default;

IniDocument::IniDocument(std::string_view bytes) : m_data(bytes) {
    indexSections();
}

IniDocument::~IniDocument() = default;

std::unique_ptr<IniDocument> IniDocument::load(const std::string& path) {
    FileContents file = ReadWholeFile(path);
    auto doc = std::make_unique<IniDocument>();
    doc->m_readable = file.readable;
    doc->m_readError = file.error;
    doc->m_readErrorText = file.errorText;
    doc->m_data = std::move(file.bytes);
    doc->indexSections();
    return doc;
}

void IniDocument::indexSections() {
    // A header is a '[' that only blanks separate from the start of its line. Looking
    // for '[' with memchr and checking backwards is much faster than walking every
    // line; a '[' that is a trail byte always follows its lead byte (never a blank or a
    // line end), so the backward check rejects it.
    const char* const base = m_data.data();
    const std::string_view t = text();
    std::size_t pos = 0;
    while (pos < m_data.size()) {
        const void* hit = std::memchr(base + pos, '[', m_data.size() - pos);
        if (hit == nullptr) {
            break;
        }
        const std::size_t open = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        std::size_t lineStart = open;
        while (lineStart > 0 && isBlank(t[lineStart - 1])) {
            --lineStart;
        }
        // A UTF-8 byte order mark, which some editors put at the start of any file,
        // is no text of the first line.
        const bool atFileStart = lineStart == 0 || (lineStart == kUtf8Bom.size() &&
                                                    t.substr(0, kUtf8Bom.size()) == kUtf8Bom);
        if (!atFileStart && !isLineEnd(t[lineStart - 1])) {
            pos = open + 1;
            continue;
        }
        std::size_t i = open + 1;
        while (i < m_data.size() && !isLineEnd(t[i])) {
            ++i;
        }
        const std::size_t headerEnd = i;
        std::size_t lastByte = headerEnd;
        while (lastByte > open + 1 && isBlank(t[lastByte - 1])) {
            --lastByte;
        }
        // A line that ends in ']' is a header as we write it, "[" + name + "]": the
        // name is all between, so names holding ']' or ending in a lone lead byte (whose
        // trail would otherwise be that ']') read back as written. Other lines end
        // their name at the first ']' that is not a trail byte, or else at the line end.
        const std::size_t close = lastByte > open + 1 && t[lastByte - 1] == ']'
                                      ? lastByte - 1
                                      : firstClosingBracket(t, open, headerEnd);
        std::size_t bodyStart = i;
        if (bodyStart < m_data.size() && t[bodyStart] == '\r') {
            ++bodyStart;
        }
        if (bodyStart < m_data.size() && t[bodyStart] == '\n' &&
            (bodyStart == headerEnd || t[bodyStart - 1] == '\r')) {
            ++bodyStart;
        }
        const std::string_view raw = t.substr(open + 1, close - open - 1);
        const std::string_view name = trimBlanks(raw);
        if (!m_sections.empty()) {
            m_sections.back().bodyEnd = lineStart;
        }
        Section s;
        s.nameOff = static_cast<std::size_t>(name.data() - base);
        s.nameLen = name.size();
        s.headerEnd = headerEnd;
        s.bodyStart = bodyStart;
        s.bodyEnd = m_data.size();
        m_sections.push_back(s);
        pos = bodyStart;
    }
    m_bodies.resize(m_sections.size());
}

IniDocument::Body& IniDocument::body(std::size_t sectionIndex) {
    std::unique_ptr<Body>& slot = m_bodies[sectionIndex];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Body>();
    Body& b = *slot;
    const Section& s = m_sections[sectionIndex];
    const std::string_view t = text();
    b.insertPos = s.bodyStart;
    b.insertNeedsLineEnd = s.bodyStart == s.headerEnd;
    std::size_t pos = s.bodyStart;
    while (pos < s.bodyEnd) {
        const std::size_t lineStart = pos;
        std::size_t first = pos;
        while (first < s.bodyEnd && isBlank(t[first])) {
            ++first;
        }
        std::size_t eq = std::string_view::npos;
        std::size_t i = first;
        while (i < s.bodyEnd && !isLineEnd(t[i])) {
            if (t[i] == '=' && eq == std::string_view::npos) {
                eq = i;
            }
            i += isLead(t[i]) && i + 1 < s.bodyEnd && !isLineEnd(t[i + 1]) ? 2 : 1;
        }
        const std::size_t contentEnd = i;
        if (i < s.bodyEnd && t[i] == '\r') {
            ++i;
        }
        if (i < s.bodyEnd && t[i] == '\n' && (i == contentEnd || t[i - 1] == '\r')) {
            ++i;
        }
        // Comments start with ';'; a line without '=' holds no key.
        if (first < contentEnd && t[first] != ';' && eq != std::string_view::npos) {
            const std::string_view name = trimBlanks(t.substr(first, eq - first));
            Body::Key k;
            k.lineStart = lineStart;
            k.nameOff = first;
            k.nameLen = name.size();
            k.valueOff = eq + 1;
            k.valueEnd = contentEnd;
            b.keys.push_back(std::move(k));
            b.insertPos = i;
            b.insertNeedsLineEnd = i == contentEnd;
        }
        pos = i;
    }
    return b;
}

std::optional<IniDocument::SectionRef> IniDocument::findSection(std::string_view name) {
    if (m_lastSection && name == m_lastSectionName) {
        return m_lastSection;
    }
    std::optional<SectionRef> found;
    const std::string_view t = text();
    for (std::size_t i = 0; i < m_sections.size() && !found; ++i) {
        if (sameName(t.substr(m_sections[i].nameOff, m_sections[i].nameLen), name)) {
            found = SectionRef{false, i};
        }
    }
    for (std::size_t i = 0; i < m_newSections.size() && !found; ++i) {
        if (sameName(m_newSections[i].name, name)) {
            found = SectionRef{true, i};
        }
    }
    if (found) {
        m_lastSectionName.assign(name);
        m_lastSection = found;
    }
    return found;
}

std::optional<std::string_view> IniDocument::value(std::string_view section, std::string_view key) {
    section = trimBlanks(section);
    key = trimBlanks(key);
    const std::optional<SectionRef> ref = findSection(section);
    if (!ref) {
        return std::nullopt;
    }
    std::vector<AddedKey>* added = nullptr;
    if (!ref->isNew) {
        Body& b = body(ref->index);
        const std::string_view t = text();
        for (const Body::Key& k : b.keys) {
            if (sameName(t.substr(k.nameOff, k.nameLen), key)) {
                return unquoted(k.newValue ? std::string_view(*k.newValue)
                                           : t.substr(k.valueOff, k.valueEnd - k.valueOff));
            }
        }
        added = &b.added;
    } else {
        added = &m_newSections[ref->index].keys;
    }
    for (const AddedKey& k : *added) {
        if (sameName(k.name, key)) {
            return unquoted(k.value);
        }
    }
    return std::nullopt;
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    section = trimBlanks(section);
    key = trimBlanks(key);
    // A value that a read would change (blanks at either end are trimmed, one pair of
    // outer quotes removed) is stored inside quotes, which the read takes off again.
    // Other values are stored as they are, as every program writes them.
    std::string quoted;
    if (unquoted(value) != value) {
        quoted.reserve(value.size() + 2);
        quoted.append("\"").append(value).append("\"");
    }
    const std::string_view stored = quoted.empty() ? value : std::string_view(quoted);
    const std::optional<SectionRef> ref = findSection(section);
    if (!ref) {
        m_newSections.push_back({std::string(section), {{std::string(key), std::string(stored)}}});
        m_modified = true;
        return;
    }
    std::vector<AddedKey>* added = nullptr;
    if (!ref->isNew) {
        Body& b = body(ref->index);
        const std::string_view t = text();
        for (Body::Key& k : b.keys) {
            if (!sameName(t.substr(k.nameOff, k.nameLen), key)) {
                continue;
            }
            const std::string_view current = k.newValue
                                                 ? std::string_view(*k.newValue)
                                                 : t.substr(k.valueOff, k.valueEnd - k.valueOff);
            if (unquoted(current) != value) {
                k.newValue.emplace(stored);
                b.edited = true;
                m_modified = true;
            }
            return;
        }
        added = &b.added;
    } else {
        added = &m_newSections[ref->index].keys;
    }
    for (AddedKey& k : *added) {
        if (sameName(k.name, key)) {
            if (unquoted(k.value) != value) {
                k.value.assign(stored);
                m_modified = true;
            }
            return;
        }
    }
    added->push_back({std::string(key), std::string(stored)});
    if (!ref->isNew) {
        m_bodies[ref->index]->edited = true;
    }
    m_modified = true;
}

std::vector<std::string_view> IniDocument::pieces() const {
    std::vector<std::string_view> out;
    const char* const base = m_data.data();
    char last = '\n';  // an empty file needs no line end before a new section
    const auto emit = [&](const char* p, std::size_t n) {
        if (n > 0) {
            out.emplace_back(p, n);
            last = p[n - 1];
        }
    };
    const auto emitText = [&](std::string_view s) { emit(s.data(), s.size()); };
    const auto emitKey = [&](std::string_view name, std::string_view value) {
        emitText(name);
        emitText("=");
        emitText(value);
    };
    std::size_t pos = 0;
    for (std::size_t si = 0; si < m_bodies.size(); ++si) {
        const Body* b = m_bodies[si].get();
        if (b == nullptr || !b->edited) {
            continue;
        }
        for (const Body::Key& k : b->keys) {
            if (k.newValue) {
                // The key keeps its spelling and its line end; only the text between
                // them is rewritten.
                emit(base + pos, k.lineStart - pos);
                emitKey({base + k.nameOff, k.nameLen}, *k.newValue);
                pos = k.valueEnd;
            }
        }
        if (!b->added.empty()) {
            emit(base + pos, b->insertPos - pos);
            pos = b->insertPos;
            if (b->insertNeedsLineEnd) {
                emitText(kLineEnd);
            }
            for (const AddedKey& k : b->added) {
                emitKey(k.name, k.value);
                emitText(kLineEnd);
            }
        }
    }
    emit(base + pos, m_data.size() - pos);
    if (!m_newSections.empty() && !isLineEnd(last)) {
        emitText(kLineEnd);
    }
    for (const NewSection& s : m_newSections) {
        emitText("[");
        emitText(s.name);
        emitText("]");
        emitText(kLineEnd);
        for (const AddedKey& k : s.keys) {
            emitKey(k.name, k.value);
            emitText(kLineEnd);
        }
    }
    return out;
}

std::string IniDocument::bytes() const {
    std::string out;
    for (const std::string_view p : pieces()) {
        out.append(p);
    }
    return out;
}

void IniDocument::commit(const std::string& path) {
    if (!m_readable) {
        // Writing now would replace whatever the file holds with only this batch.
        const std::string why = m_readErrorText.empty() ? "" : " (" + m_readErrorText + ")";
        throw std::system_error(m_readError != 0 ? m_readError : EIO, std::generic_category(),
                                "cannot read " + path + why);
    }
    ReplaceFileAtomically(path, pieces());
    m_modified = false;
}

void IniDocument::commit(const std::string& path, const FileIdentity& expected,
                         FileIdentity& written) {
    ReplaceFileAtomically(path, pieces(), LinkRule::FollowOwned, &expected, &written);
    m_modified = false;
}
