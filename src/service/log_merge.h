#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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

// The lines of a file, read piece by piece.
class LogLineReader {
public:
    explicit LogLineReader(ReadSome read) : m_read(std::move(read)) {}

    // The next line without its end, its end ("\r\n", "\n", or nothing for a last line
    // without one); false at the end of the file.
    bool next(std::string& line, std::string& end);

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    ReadSome m_read;
    std::string m_buffer;
    std::size_t m_at = 0;
    bool m_done = false;
};

// The history lines the journals tell of, CP932 without line ends (LogLinesOf): once per
// change, the whole line where the journal carries it, else (lines of earlier versions)
// its start up to the name's closing bracket.
struct JournaledLines {
    std::vector<std::string> whole;
    std::vector<std::string> starts;
    bool empty() const { return whole.empty() && starts.empty(); }
};

// Writes the merge through `write`; false when it is `current` itself (the copy holds no
// line the current version lacks), and then nothing need be written. A line a journal
// carries whole stays at least as often as changes wrote it, so one that a sync tool lost
// (it replaced the log while a line was being added) comes back. `copy` may be empty.
bool MergeLogVersions(const OpenLog& current, const OpenLog& copy, const JournaledLines& journaled,
                      const std::function<void(std::string_view)>& write);
