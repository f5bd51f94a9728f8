#pragma once

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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

// A folder's listing, opened the same way; null when the folder cannot be read.
inline DIR* OpenFolderToRead(const char* path) {
    const int fd = OpenToRead(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
        close(fd);
    }
    return folder;
}
