/*
 * Keeps two kinds of small text file under a state folder: one with this host's name, and one per
 * journal with the last event appended to it. The name is read back from disk before it is handed
 * out, so the file and not the process decides it. Records are written by NoteAppended and parsed
 * strictly by LastAppended, which treats a damaged record like an absent one.
 */
#include "service/machine_id.h"

#include <charconv>
#include <stdexcept>

#include "base/text_hash.h"
#include "os/file_io.h"
#include "os/sync_files.h"
#include "service/version_vector.h"

namespace {

// One file per host: `machine-id-<16 hex of the host's identity>`.
std::string namePath(const std::string& folder) {
    // Worked out on the first call and kept for the life of the process.
    static const std::string host = TextHash("plaudex host\n" + HostIdentity());
    return JoinPath(folder, "machine-id-" + host);
}

// Drops trailing line ends only; anything else around the name makes it fail the check and come
// back empty, which callers take as "no name here".
std::string nameIn(const std::string& bytes) {
    std::string name = bytes;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    return IsMachineName(name) ? name : std::string();
}

// The path is hashed as spelled, so reader and writer must pass the same spelling to meet at one
// record.
std::string recordPath(const std::string& folder, const std::string& journalPath) {
    return JoinPath(JoinPath(folder, "journals"), TextHash(journalPath));
}

}  // namespace

std::string NewMachineName() {
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    for (const char byte : RandomBytes(8)) {
        // Where char is signed, a byte from 0x80 up would be negative and index before the table;
        // as unsigned, 0xA7 gives 10 and 7, so "a7".
        const auto b = static_cast<unsigned char>(byte);
        name += digits[b >> 4];
        name += digits[b & 0x0F];
    }
    return name;
}

std::string LoadOrCreateMachineName(const std::string& folder) {
    const std::string path = namePath(folder);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const FileContents kept = ReadWholeFile(path);
        if (kept.exists && kept.readable) {
            if (const std::string name = nameIn(kept.bytes); !name.empty()) {
                return name;
            }
            // Not ours to read (emptied or edited by hand): a fresh name stands in, put
            // in place atomically like the first one.
            ReplaceFileAtomically(path, {NewMachineName(), "\n"}, LinkRule::Replace);
            continue;
        }
        // A file that is there but can't be read may hold a good name, so it is not replaced.
        if (kept.exists) {
            throw std::runtime_error("cannot read " + path);
        }
        MakeFolders(folder);
        // The result is not looked at: the next pass reads whichever file is there.
        CreateFileOnce(path, NewMachineName() + "\n");
    }
    throw std::runtime_error("no machine name could be kept in " + path);
}

std::string RenewMachineName(const std::string& folder, const std::string& collided) {
    const std::string kept = LoadOrCreateMachineName(folder);
    // A different name on disk means the collided one was already replaced, so it is not renewed
    // twice.
    if (kept != collided) {
        return kept;
    }
    const std::string fresh = NewMachineName();
    ReplaceFileAtomically(namePath(folder), {fresh, "\n"}, LinkRule::Replace);
    return fresh;
}

std::optional<AppendedLast> LastAppended(const std::string& folder,
                                         const std::string& journalPath) {
    const FileContents file = ReadWholeFile(recordPath(folder, journalPath));
    if (!file.exists || !file.readable) {
        return std::nullopt;
    }
    const std::size_t blank = file.bytes.find(' ');
    AppendedLast last;
    if (blank == std::string::npos) {
        return std::nullopt;
    }
    const auto [end, error] =
        std::from_chars(file.bytes.data(), file.bytes.data() + blank, last.seq);
    last.lineHash = file.bytes.substr(blank + 1);
    while (!last.lineHash.empty() &&
           (last.lineHash.back() == '\n' || last.lineHash.back() == '\r')) {
        last.lineHash.pop_back();
    }
    // The number must fill everything before the blank: in "42 " plus 16 characters, parsing must
    // stop at index 2, so "4x" or an overflowing number gives nothing.
    if (error != std::errc() || end != file.bytes.data() + blank || last.lineHash.size() != 16) {
        return std::nullopt;
    }
    return last;
}

void NoteAppended(const std::string& folder, const std::string& journalPath,
                  const AppendedLast& last) {
    const std::string path = recordPath(folder, journalPath);
    MakeFolders(FolderOfPath(path));
    OverwriteRecord(path, std::to_string(last.seq) + " " + last.lineHash + "\n");
}
