#pragma once

#include <string>

// Where the program's files live, all derived from the executable's path.
//
// Portable (the usual case): beside the executable, the INI and log named like it.
// Installed: when the executable's folder cannot be written (an install under /usr),
// the INI goes to $XDG_CONFIG_HOME/plaudex and the log to $XDG_STATE_HOME/plaudex,
// under the same file names.
struct AppFiles {
    std::string iniFileName;
    std::string logFileName;
    // The executable's file name without its extension; names the settings section.
    std::string sectionName;
    // Where the help text is expected first; named in the message when it is missing.
    std::string helpFileName;
    // Further places the help text may be in an installed layout.
    std::string installedHelpFileName;
    bool installed = false;
};

AppFiles ResolveAppFiles(const std::string& executablePath);

// The files of the running executable.
AppFiles CurrentAppFiles();

// `path` with the extension of its file name replaced by `extension` (".ini"), or
// with it appended when the file name has none.
std::string ChangeFileExt(const std::string& path, const std::string& extension);

// Creates the folder that holds `path` (and its parents) when it is missing, for the
// installed layout whose folders do not exist before the first save.
void EnsureParentFolder(const std::string& path);
