#pragma once

#include <string>

// Whether the copy whose executable sits in `folder` (which ends in a separator) was
// installed, and where an installed copy keeps its INI and log. Each system has its own
// sign of an install; an INI beside the executable outranks it (see app_files.h).
struct InstalledLayout {
    bool installed = false;
    // Both end in a separator.
    std::string iniFolder;
    std::string logFolder;
};

InstalledLayout InstalledLayoutOf(const std::string& folder);

// The file only the Windows installer puts beside plaudex.exe; a zip never holds it.
inline constexpr const char* InstalledMarkerName = "plaudex-installed.txt";
