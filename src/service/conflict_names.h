#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The names the sync tools give the version of a file they did not keep when two
// machines changed it at once. For `plaudex.ini` (the same for `plaudex.log`):
// - Syncthing: `plaudex.sync-conflict-20261214-101500-ABCDEF1.ini`, older versions
//   without the device;
// - Dropbox: `plaudex (Ann's conflicted copy 2026-12-14).ini`, also with a number
//   after the date (` (1)` or ` 1`);
// - Nextcloud: `plaudex (conflicted copy 2026-12-14 101500).ini`, also with the user's
//   name before the date; ownCloud and older Nextcloud: `plaudex_conflict-20261214-101500.ini`;
// - OneDrive: `plaudex-DESKTOP-AB12CD3.ini`, then `-2` to `-10` after the computer's name;
// - Google Drive: `plaudex (1).ini`.
// Always against the file's own stem and extension.
enum class SyncTool { Syncthing, Dropbox, Nextcloud, OneDrive, GoogleDrive };

struct ConflictName {
    SyncTool tool;
    // OneDrive's and Google Drive's names are also what a renamed copy of the program
    // would call its own files (`plaudex-work.exe` keeps `plaudex-work.ini`, a second
    // download is `plaudex (1).exe`): such a name is a conflict copy only when the
    // file's content says so (IsConflictCopyOf).
    bool ambiguous = false;
};

// What `candidate` is to the file named `fileName` (a name, no folder), or nothing when
// it is not a conflict copy of it. ASCII letters match without case on Windows, whose
// file names do not tell case apart, and exactly elsewhere.
std::optional<ConflictName> ClassifyConflictName(std::string_view candidate,
                                                 std::string_view fileName);
std::optional<ConflictName> ClassifyConflictName(std::string_view candidate,
                                                 std::string_view fileName, bool ignoreCase);

// The conflict copies of `folder`/`fileName`, by name, in name order. A name that only
// OneDrive's or Google Drive's pattern matches counts when no program of that name sits
// in the folder and its content is ours: for an INI, the settings section
// `settingsSection` and none named after its own stem; for any other file, an INI of
// its stem beside it must be such a copy, or there must be none.
std::vector<std::string> FindConflictCopies(const std::string& folder, const std::string& fileName,
                                            const std::string& settingsSection,
                                            const std::string& iniExtension = ".ini");
// The same among `names`, the folder's listing already read (one listing serves every
// file of a folder).
std::vector<std::string> FindConflictCopiesAmong(const std::vector<std::string>& names,
                                                 const std::string& folder,
                                                 const std::string& fileName,
                                                 const std::string& settingsSection,
                                                 const std::string& iniExtension = ".ini");
