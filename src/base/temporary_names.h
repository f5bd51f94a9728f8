#pragma once

#include <string_view>

// The temporary files of an atomic replace are named ".<file>.<pid>-<n>.tmp" beside
// their target, on every system; both sides of file_io read the names back with this.

// The process id in `name` when it is such a temporary file of a target whose names
// start with `prefix` (".<file>."), or 0 for any other name.
unsigned long TemporaryWriterPid(std::string_view name, std::string_view prefix);
