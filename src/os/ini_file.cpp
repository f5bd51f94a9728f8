#include "os/ini_file.h"

#include <optional>
#include <string_view>

#include "base/cp932.h"
#include "base/language.h"
#include "base/number_text.h"
#include "os/file_io.h"
#include "os/ini_document.h"

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

}  // namespace

// Integers as the profile readers of the Windows program parsed them: leading blanks,
// a sign, then decimal digits, or "$" / "0x" / "0X" and at most eight hex digits taken
// as the 32 bits of the number (so $FFFFFFFF is -1). Nothing may follow.
std::optional<std::int32_t> ParseIniInteger(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::size_t hexStart = std::string_view::npos;
    if (i < s.size() && s[i] == '$') {
        hexStart = i + 1;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hexStart = i + 2;
    }
    if (hexStart != std::string_view::npos) {
        const std::size_t digits = s.size() - hexStart;
        if (digits == 0 || digits > 8) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        for (std::size_t j = hexStart; j < s.size(); ++j) {
            if (!isHexDigit(s[j])) {
                return std::nullopt;
            }
            v = v << 4 | static_cast<std::uint32_t>(hexValue(s[j]));
        }
        return static_cast<std::int32_t>(negative ? 0u - v : v);
    }
    if (i == s.size()) {
        return std::nullopt;
    }
    const std::int64_t limit = negative ? 2'147'483'648LL : 2'147'483'647LL;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        v = v * 10 + (s[i] - '0');
        if (v > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

namespace {

std::string encodeForWrite(const std::string& text) {
    std::optional<std::string> bytes = cp932::encode(text);
    if (!bytes) {
        throw EncodingError(TrFormat("'%s' は Shift_JIS で表せない文字を含んでいます", {text}));
    }
    // A line end inside a name or value would split its line and turn the rest into
    // lines of their own, so it cannot be stored any more than an unmappable character.
    // Checked on the bytes, since a raw-byte escape can stand for CR or LF too.
    if (bytes->find_first_of("\r\n") != std::string::npos) {
        throw EncodingError(TrFormat("'%s' は改行を含むため INI ファイルに保存できません", {text}));
    }
    return std::move(*bytes);
}

}  // namespace

IniWriteError::IniWriteError(const std::string& path, const std::string& reason)
    : std::runtime_error(TrFormat("%s に書き込めません", {path}) +
                         (reason.empty() ? "" : "\r\n" + reason)),
      m_path(path) {}

IniBatch::IniBatch(std::string fileName) : m_fileName(std::move(fileName)) {}

IniBatch::IniBatch(std::string fileName, std::string_view bytes)
    : m_fileName(std::move(fileName)), m_document(std::make_unique<IniDocument>(bytes)) {}

IniBatch::~IniBatch() = default;

IniDocument& IniBatch::document() {
    if (!m_document) {
        m_document = IniDocument::load(m_fileName);
    }
    return *m_document;
}

std::string IniBatch::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) {
    // A name CP932 cannot hold cannot be in the file either.
    const std::optional<std::string> s = cp932::encode(section);
    const std::optional<std::string> k = cp932::encode(key);
    if (!s || !k) {
        return def;
    }
    const std::optional<std::string_view> v = document().value(*s, *k);
    return v ? cp932::decode(*v) : def;
}

std::int32_t IniBatch::ReadInteger(const std::string& section, const std::string& key,
                                   std::int32_t def) {
    const std::optional<std::string> s = cp932::encode(section);
    const std::optional<std::string> k = cp932::encode(key);
    if (!s || !k) {
        return def;
    }
    const std::optional<std::string_view> v = document().value(*s, *k);
    if (!v) {
        return def;
    }
    return ParseIniInteger(*v).value_or(def);
}

void IniBatch::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    const std::string s = encodeForWrite(section);
    const std::string k = encodeForWrite(key);
    const std::string v = encodeForWrite(value);
    document().setValue(s, k, v);
}

void IniBatch::WriteInteger(const std::string& section, const std::string& key,
                            std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniBatch::UpdateFile() {
    if (!m_document || !m_document->modified()) {
        return;
    }
    try {
        m_document->commit(m_fileName);
    } catch (const std::exception& e) {
        // Whatever step failed, the caller learns which file could not be written and
        // why; the document keeps its changes, so a later UpdateFile can try again.
        throw IniWriteError(m_fileName, e.what());
    }
}

void IniBatch::UpdateFile(const FileIdentity& expected, FileIdentity& written) {
    if (!m_document || !m_document->modified()) {
        return;
    }
    try {
        m_document->commit(m_fileName, expected, written);
    } catch (const FileChangedMeanwhile&) {
        throw;
    } catch (const std::exception& e) {
        throw IniWriteError(m_fileName, e.what());
    }
}

std::string IniBatch::Bytes() {
    return document().bytes();
}

bool IniBatch::Modified() const {
    return m_document && m_document->modified();
}

bool ReadBoolAsInt(IniBatch& ini, const std::string& section, const std::string& key, bool def) {
    return IntToBool(ini.ReadInteger(section, key, BoolToInt(def)));
}

void WriteBoolIfChanged(IniBatch& ini, const std::string& section, const std::string& key,
                        bool value) {
    // The opposite default makes a missing or unreadable key count as different.
    if (ReadBoolAsInt(ini, section, key, !value) != value) {
        ini.WriteInteger(section, key, BoolToInt(value));
    }
}

void WriteIntegerIfChanged(IniBatch& ini, const std::string& section, const std::string& key,
                           std::int32_t value) {
    // value + 1 with 32-bit wrap-around never equals value, so a missing key differs.
    const auto def = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
    if (ini.ReadInteger(section, key, def) != value) {
        ini.WriteInteger(section, key, value);
    }
}

void WriteStringIfChanged(IniBatch& ini, const std::string& section, const std::string& key,
                          const std::string& value) {
    if (ini.ReadString(section, key, value + "1") != value) {
        ini.WriteString(section, key, value);
    }
}
