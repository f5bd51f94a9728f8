/*
 * Holds the part of foreign-file reading that needs no system call: gathering the rest of a file
 * through read(), which keeps the count against the bound, and wording each refusal.
 */
#include "os/sync_files.h"

#include <algorithm>

std::string ForeignFile::readAll() {
    std::string bytes;
    // The extra byte leaves room for the read that returns 0: a 10-byte file gets an 11-byte
    // buffer, so its end shows without a doubling.
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(m_size, m_max)) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > m_max) {
                break;
            }
            bytes.resize(bytes.size() * 2);
        }
        const std::size_t n = read(bytes.data() + done, bytes.size() - done);
        if (n == 0) {
            break;
        }
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

std::string ForeignRefusalText(ForeignRefusal refusal, std::uint64_t maxBytes) {
    switch (refusal) {
        case ForeignRefusal::None:
            return {};
        case ForeignRefusal::Missing:
            return "gone";
        case ForeignRefusal::Link:
            return "a symbolic link, which is never followed";
        case ForeignRefusal::NotRegular:
            return "not a regular file";
        case ForeignRefusal::TooLarge:
            return "larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MB";
        case ForeignRefusal::Unreadable:
            return "not readable";
    }
    return {};
}
