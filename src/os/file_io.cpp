/*
 * Holds the system-independent half of the file layer: the fault hook, the write buffering and the
 * path splitting. Opening, writing out and committing belong to each system's side.
 */
#include "os/file_io.h"

namespace {

FileFaultHook& faultHook() {
    static FileFaultHook hook;
    return hook;
}

// Small pieces (the INI's lines, the report's rows) are gathered into writes of
// this size; a larger piece goes out as it is.
constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

void InjectFileFaultsForTesting(FileFaultHook hook) {
    faultHook() = std::move(hook);
}

FileFault FileFaultAt(FileStep step, const std::string& path) {
    const FileFaultHook& hook = faultHook();
    return hook ? hook(step, path) : FileFault{};
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (m_buffer.size() + bytes.size() > kBufferSize) {
        // Buffered bytes go out first to keep the order. With 1,000,000 buffered, a piece of
        // 100,000 exceeds 1,048,576, so the buffer is flushed and then holds just the new piece.
        flush();
        if (bytes.size() >= kBufferSize) {
            writeOut(bytes);
            return;
        }
    }
    m_buffer.append(bytes);
}

void AtomicFileWriter::flush() {
    if (!m_buffer.empty()) {
        writeOut(m_buffer);
        m_buffer.clear();
    }
}

void ReplaceFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                           LinkRule links, const FileIdentity* expected, FileIdentity* written) {
    // If a write throws, commit is never reached and the writer's destructor drops the temporary
    // file.
    AtomicFileWriter file(path, links);
    for (const std::string_view piece : pieces) {
        file.write(piece);
    }
    file.commit(expected, written);
}

std::string FolderOfPath(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string FileNameOfPath(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
