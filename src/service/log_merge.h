#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The merge of two versions of the history log, line by line, reading each piece by piece.
//
// Each version holds the lines of the changes its machine saw: its own, and the other
// machines' that earlier merges brought in, in an order of their own. So a line is kept
// as often as the version that holds it most often holds it; but where the journals hold
// more changes that wrote that very line (two machines that counted from the same points
// in the same second), it is kept once for each of them that the two versions can show.
// The lines come out in the order of their times, the current version's first where two
// are alike in time (a line without a readable time keeps its place after the line before
// it).

// Reads up to `count` bytes into the buffer; 0 at the end.
using ReadSome = std::function<std::size_t(char*, std::size_t)>;
// Makes a reader of one version from its start; asked twice, for the two passes.
using OpenLog = std::function<ReadSome()>;

// Writes the merge through `write`; false when it is `current` itself (the copy holds no
// line the current version lacks), and then nothing need be written. `eventLines` holds,
// once per journaled change, the start of the line it wrote (LogLinesOf).
bool MergeLogVersions(const OpenLog& current, const OpenLog& copy,
                      const std::vector<std::string>& eventLines,
                      const std::function<void(std::string_view)>& write);
