#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class IniDocument;
struct FileIdentity;

// A failed commit: "<path> に書き込めません", and on a second line the system's
// reason when there is one, so the user learns why (a full disk, a read-only folder).
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const std::string& path, const std::string& reason = {});
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Raised by a write whose text CP932 cannot hold.
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One batch on one INI file: the file is read once, at the first access, reads are
// answered from memory, writes change the memory, and UpdateFile commits the whole
// file atomically (temporary file in the same folder, fsync, rename over the
// original; a symlink is followed and the file's mode kept). Constructing the object
// does not touch the file, and a batch without a change writes nothing.
//
// Section and key names match without regard to ASCII letter case. Names and values
// are UTF-8 here and CP932 on disk; lines a batch does not change keep their bytes.
class IniBatch {
public:
    explicit IniBatch(std::string fileName);
    // A batch on bytes already read (under a lock, say) instead of the file's.
    IniBatch(std::string fileName, std::string_view bytes);
    ~IniBatch();
    IniBatch(const IniBatch&) = delete;
    IniBatch& operator=(const IniBatch&) = delete;

    const std::string& FileName() const { return m_fileName; }

    // The stored text, or `def` when the file, the section
    // or the key is missing. A key present with an empty value gives "".
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def);
    // The stored text as a 32-bit integer: decimal with optional leading blanks and
    // sign, or hexadecimal after "$", "0x" or "0X"; `def` for anything else.
    std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t def);

    // Throws EncodingError when the text cannot be stored in CP932.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);

    // Commits the batch when it changed anything. Throws IniWriteError naming
    // the file when it cannot be written; the old file then stays whole.
    void UpdateFile();
    // The same, but only while the file is still `expected`: FileChangedMeanwhile
    // otherwise, with nothing written. The new file's identity is stored in `written`.
    void UpdateFile(const FileIdentity& expected, FileIdentity& written);

    // The bytes the batch would write.
    std::string Bytes();

    // True when writes changed the document since it was read or last committed.
    bool Modified() const;

private:
    IniDocument& document();

    std::string m_fileName;
    std::unique_ptr<IniDocument> m_document;
};

// The integer a stored text gives: leading blanks, an optional sign, then decimal digits,
// or "$" / "0x" / "0X" and at most eight hex digits taken as the number's 32 bits (so
// $FFFFFFFF is -1). Nothing may follow; anything else, or a decimal number outside 32
// bits, gives nothing.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

// Booleans are stored as 1 and 0; any non-zero integer reads as true.
bool ReadBoolAsInt(IniBatch& ini, const std::string& section, const std::string& key, bool def);
// Each writes only when the stored value differs; a missing key always differs.
void WriteBoolIfChanged(IniBatch& ini, const std::string& section, const std::string& key,
                        bool value);
void WriteIntegerIfChanged(IniBatch& ini, const std::string& section, const std::string& key,
                           std::int32_t value);
void WriteStringIfChanged(IniBatch& ini, const std::string& section, const std::string& key,
                          const std::string& value);
