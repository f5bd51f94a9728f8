#pragma once

// `plaudex` is a small launcher; the command line and the tray are modules it loads into
// its own process (launcher.cpp). Each module exports one function, named for its part so
// that a module in the other's place is refused, not run: it takes the launcher's
// arguments and returns its exit code. Everything else in a module is hidden, so its copy
// of the lower layers never meets another.
#define PLAUDEX_PART_ENTRY extern "C" __attribute__((visibility("default")))

inline constexpr const char* CommandLineEntryName = "plaudex_command_line_main";
inline constexpr const char* TrayEntryName = "plaudex_tray_main";
using PartEntry = int (*)(int argc, char** argv);
