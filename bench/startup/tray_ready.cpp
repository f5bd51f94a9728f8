// Starts a tray program and reports when its icon is really on the panel: the first
// moment a window of that process sits inside another window (the tray's socket) and
// is viewable. Then, after the program has idled, its resident memory. The program
// does not cooperate in any way, so every program is measured alike.
//
//   plaudex_tray_ready [--idle-ms N] [--timeout-ms N] -- command [args...]
//
// Prints "ready_ms=<ms> rss_kb=<kB>" and exits 0, or a reason on stderr and exits 1.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void sleepMs(double ms) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1e3);
    ts.tv_nsec = static_cast<long>((ms - ts.tv_sec * 1e3) * 1e6);
    nanosleep(&ts, nullptr);
}

// Windows come and go while the tree is walked; a vanished one is simply skipped.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

long windowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        }
        XFree(data);
    }
    return pid;
}

// True when a viewable window of `pid` has a parent other than the root.
bool embedded(Display* display, Window window, Window root, long pid, Atom pidAtom) {
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) {
        return false;
    }
    std::vector<Window> kids(children, children + count);
    if (children) {
        XFree(children);
    }
    if (window != root && parent != root && windowPid(display, window, pidAtom) == pid) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable) {
            return true;
        }
    }
    for (Window kid : kids) {
        if (embedded(display, kid, root, pid, pidAtom)) {
            return true;
        }
    }
    return false;
}

long rssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        sleepMs(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    double idleMs = 1000;
    double timeoutMs = 20000;
    int first = 1;
    for (; first < argc; ++first) {
        if (!std::strcmp(argv[first], "--idle-ms") && first + 1 < argc) {
            idleMs = std::atof(argv[++first]);
        } else if (!std::strcmp(argv[first], "--timeout-ms") && first + 1 < argc) {
            timeoutMs = std::atof(argv[++first]);
        } else if (!std::strcmp(argv[first], "--")) {
            ++first;
            break;
        } else {
            break;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--idle-ms N] [--timeout-ms N] -- command [args...]\n",
                     argv[0]);
        return 1;
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "tray_ready: cannot open display %s\n", std::getenv("DISPLAY"));
        return 1;
    }
    XSetErrorHandler(ignoreXErrors);
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("tray_ready: fork");
        return 1;
    }
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "tray_ready: cannot run %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }

    double ready = -1;
    while (nowMs() - start < timeoutMs) {
        if (embedded(display, root, root, pid, pidAtom)) {
            ready = nowMs() - start;
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "tray_ready: %s ended before its icon showed\n", argv[first]);
            return 1;
        }
        sleepMs(1);
    }
    if (ready < 0) {
        std::fprintf(stderr, "tray_ready: no icon from %s within %.0f ms\n", argv[first],
                     timeoutMs);
        stop(pid);
        return 1;
    }
    sleepMs(idleMs);
    const long rss = rssKb(pid);
    stop(pid);
    XCloseDisplay(display);
    std::printf("ready_ms=%.1f rss_kb=%ld\n", ready, rss);
    return 0;
}
