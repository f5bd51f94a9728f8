#pragma once

#include <cerrno>
#include <fcntl.h>

// Opens `path` to read without noting the access. ext4 writes a read's new access time out
// with the next fsync, and a save reads the file and lists its folder just before it syncs:
// noting those reads made every count's save wait about a sixth longer. Only the owner may
// ask for this; for anyone else the file opens as usual.
inline int OpenToRead(const char* path, int flags) {
    const int fd = open(path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) {
        return fd;
    }
    return open(path, flags);
}
