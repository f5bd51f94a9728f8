#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FileIdentity;

// The raw CP932 bytes of one INI file and the edits of a batch on them.
//
// The file is indexed once: a single pass finds the section headers, and a section's
// key lines are parsed only when that section is first used. Edits never move bytes
// around; they are kept beside the original buffer and woven in when the document is
// written, so the bytes no edit touches are written exactly as they were read.
//
// Every scan is CP932-aware: a lead byte takes the next byte with it, so a trail byte
// is never taken for ']', '=', ';' or a letter to fold. Line ends (CR LF, LF, lone CR)
// are found byte-wise, since neither CR nor LF can be a trail byte.
class IniDocument {
public:
    // An empty document, as for a missing file.
    IniDocument();
    explicit IniDocument(std::string_view bytes);
    ~IniDocument();
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    // Reads the file at `path`. A missing file gives an empty document. A file that
    // exists but cannot be read also gives an empty document, marked not readable:
    // committing it would replace data we never saw.
    static std::unique_ptr<IniDocument> load(const std::string& path);

    bool readable() const { return m_readable; }
    // True when setValue changed the document since it was read or last committed.
    bool modified() const { return m_modified; }

    // The value of (section, key) by the read rules (blanks trimmed, one pair of
    // matching outer quotes removed; never cut, so a save cannot shorten a value), or
    // nothing when the section or key is missing. Names are CP932 bytes; blanks around them are
    // ignored. The view stays valid until the next setValue.
    std::optional<std::string_view> value(std::string_view section, std::string_view key);

    // Stores `value` (CP932 bytes) under (section, key), adding the key or section as
    // needed, so that value() gives exactly `value` back (quoted when the read rules
    // would change it). Storing the value a key already reads as changes nothing. The
    // caller keeps line breaks out of names and values.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    // The document as it would be written.
    std::string bytes() const;

    // Replaces the file at `path` with the document, atomically: a temporary file in
    // the target's folder (a symlink is followed to its target) is written, synced and
    // renamed over the target, keeping the target's mode. Throws std::system_error when
    // any step fails; the temporary file is then removed and the old file left alone.
    void commit(const std::string& path);
    // The same, but only while the file is still `expected` (FileChangedMeanwhile
    // otherwise); the new file's identity is stored in `written`.
    void commit(const std::string& path, const FileIdentity& expected, FileIdentity& written);

private:
    struct Section;
    struct Body;
    struct NewSection;
    struct AddedKey;

    // Where a section name was found: index into m_sections (existing) or
    // m_newSections (added by this batch).
    struct SectionRef {
        bool isNew = false;
        std::size_t index = 0;
    };

    std::string_view text() const { return m_data; }
    void indexSections();
    std::optional<SectionRef> findSection(std::string_view name);
    Body& body(std::size_t sectionIndex);
    std::vector<std::string_view> pieces() const;

    std::string m_data;
    bool m_readable = true;
    int m_readError = 0;
    std::string m_readErrorText;
    bool m_modified = false;

    std::vector<Section> m_sections;
    std::vector<std::unique_ptr<Body>> m_bodies;  // parallel to m_sections, filled lazily
    std::vector<NewSection> m_newSections;

    // The last section lookup, since a batch reads one section key after key.
    std::string m_lastSectionName;
    std::optional<SectionRef> m_lastSection;
};
