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
// - on Windows, installed when the installer's marker (InstalledMarkerName) sits beside
//   the executable instead: the INI and the log go to %APPDATA%\plaudex;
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

// How a login entry names the program: its plain file name when that name, looked up on
// `searchPath` (PATH's value), finds this very executable, so an upgrade or a moved
// prefix keeps the entry working; else its absolute path, since a copy in ~/opt or on a
// stick is found by no search. Under an AppImage (`appImage`, $APPIMAGE's value) the
// AppImage file itself: the executable inside lives in a mount gone by the next login.
std::string AutostartProgram(const AppFiles& files, const std::string& searchPath,
                             const std::string& appImage);
// The same with PATH and APPIMAGE from the environment.
std::string AutostartProgram(const AppFiles& files);

// The files of the running executable.
AppFiles CurrentAppFiles();

// `path` with the extension of its file name replaced by `extension` (".ini"), or
// with it appended when the file name has none.
std::string ChangeFileExt(const std::string& path, const std::string& extension);

// Whether anything (a file, a link, a folder) is where the INI file belongs.
bool IniFileExists(const AppFiles& files);

// Whether the click-history log holds a line: the folder has been used before. With the
// INI file missing too, the file was taken away (a sync tool re-creating it, a slip of
// the hand) rather than never made, and starting afresh over it would bury the user's
// actions: nothing is written until the file is back or the user acts.
bool LogShowsUse(const AppFiles& files);
// What the start says then: the file is missing, this is no first start, and an action
// taken without it writes a new file.
std::string MissingIniText(const AppFiles& files);
// What a command says then: the same, and that it did nothing.
std::string MissingIniCommandText(const AppFiles& files);

// What the user is told when the first INI file cannot be made where it belongs, with
// `reason`: nothing will be saved, and where a copy of the program could keep its files.
std::string UnsavableFolderText(const AppFiles& files, const std::string& reason);

// Creates the folder that holds `path` (and its parents) when it is missing, for the
// installed layout whose folders do not exist before the first save.
void EnsureParentFolder(const std::string& path);
