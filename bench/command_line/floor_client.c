/* The floor of a command-line call through the running copy: a plain C program that makes
 * the same socket round trip as `plaudex --status --json` (connect, one request, read the
 * answer, print it) and nothing else. Built beside the benchmarks; never installed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* verb = argc > 1 ? argv[1] : "status-json";
    const char* folder = getenv("XDG_RUNTIME_DIR");
    if (folder == NULL) {
        return 1;
    }
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    snprintf(address.sun_path, sizeof address.sun_path, "%s/plaudextovarelmiskin.socket", folder);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (const struct sockaddr*)&address, sizeof address) != 0) {
        return 1;
    }
    char request[128];
    const int length = snprintf(request, sizeof request, "plaudex/1 %s 0\n", verb);
    if (write(fd, request, (size_t)length) != length) {
        return 1;
    }
    static char answer[1 << 20];
    size_t got = 0;
    for (;;) {
        const ssize_t n = read(fd, answer + got, sizeof answer - got);
        if (n <= 0) {
            break;
        }
        got += (size_t)n;
        int code = 0;
        size_t out = 0, err = 0;
        char* end = memchr(answer, '\n', got);
        if (end != NULL && sscanf(answer, "plaudex/1 %d %zu %zu", &code, &out, &err) == 3 &&
            got >= (size_t)(end + 1 - answer) + out + err) {
            fwrite(end + 1, 1, out, stdout);
            close(fd);
            return code;
        }
    }
    close(fd);
    return 1;
}
