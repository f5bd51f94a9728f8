#pragma once

#include <string>

// Where the program's files live, all derived from the executable's path.
//
// Decided by layout, never by write access, so that root, a prefix the user owns and a
// read-only stick all behave alike:
// - an INI named like the executable beside it means portable, whatever the folder's
//   permissions: a user's slots are never left behind;
// - otherwise, when the executable sits in an install tree (its ../share/plaudex/ holds
//   the help text), installed: the INI goes to $XDG_CONFIG_HOME/plaudex and the log to
//   $XDG_STATE_HOME/plaudex, under the same file names;
// - otherwise portable: everything beside the executable.
struct AppFiles {
    std::string iniFileName;
    std::string logFileName;
    // The executable's file name without its extension; names the settings section.
    std::string sectionName;
    // Where the help text is looked for first, in both modes; named in the message when
    // it is found nowhere.
    std::string helpFileName;
    // Where the help text is looked for next: the data folder of an install tree.
    std::string installedHelpFileName;
    // The executable's absolute path.
    std::string executablePath;
    bool installed = false;
};

// The help text's file name; an install tree is known by it.
inline constexpr const char* HelpFileBaseName = "plaudex11a.txt";
// The English help text, installed beside it.
inline constexpr const char* EnglishHelpFileBaseName = "plaudex-help-en.txt";

AppFiles ResolveAppFiles(const std::string& executablePath);

// How a login entry names the program: the absolute path of a portable copy (it may sit
// anywhere), the plain file name of an installed one (found on PATH, so an upgrade or a
// move of the prefix does not break the entry).
std::string AutostartProgram(const AppFiles& files);

// The files of the running executable.
AppFiles CurrentAppFiles();

// `path` with the extension of its file name replaced by `extension` (".ini"), or
// with it appended when the file name has none.
std::string ChangeFileExt(const std::string& path, const std::string& extension);

// Creates the folder that holds `path` (and its parents) when it is missing, for the
// installed layout whose folders do not exist before the first save.
void EnsureParentFolder(const std::string& path);
