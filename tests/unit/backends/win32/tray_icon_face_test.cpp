#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "backends/win32/win32_backend.h"
#include "backends/win32/win32_handles.h"
#include "widgets/application.h"

namespace {

// A picture of tests/data/icon_face, which the Qt backend's test draws, as the build
// turned it into plain RGBA bytes (Windows reads no PNG by itself); as ARGB pixels.
std::vector<std::uint32_t> expectedPixels(const std::string& name) {
    std::ifstream in(std::string(PLAUDEX_ICON_FACE_RGBA_DIR) + "/" + name + ".rgba",
                     std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    std::vector<std::uint32_t> pixels;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        pixels.push_back(std::uint32_t{bytes[i + 3]} << 24 | std::uint32_t{bytes[i]} << 16 |
                         std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    }
    return pixels;
}

// How many pixels differ by more than `tolerance` in a channel.
int differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
              int tolerance) {
    int count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int shift : {24, 16, 8, 0}) {
            const int x = static_cast<int>((a[i] >> shift) & 0xFF);
            const int y = static_cast<int>((b[i] >> shift) & 0xFF);
            if (x - y > tolerance || y - x > tolerance) {
                ++count;
                break;
            }
        }
    }
    return count;
}

}  // namespace

// The notification area's icon carries the face the Qt backend draws, from the one
// description and the one drawing, over the mark of the program's .ico.
TEST(TrayIconFaceWin32, TheIconShowsTheSamePictureAsOnLinux) {
    MSG left;  // an earlier test's quit message
    while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
    }
    Win32Backend backend;
    Application application(backend);
    backend.showTrayIcon({"Plaudex", "MAINICON", IconFace{}});
    ASSERT_EQ(backend.trayIconSize(), 16);
    const std::vector<std::uint32_t> bare = backend.trayIconPixels();

    struct Case {
        const char* name;
        IconFace face;
    };
    IconFace three;
    three.kind = IconFace::Kind::OpenCount;
    three.openCount = 3;
    IconFace goal;
    goal.kind = IconFace::Kind::Progress;
    goal.progressPerMille = 1000;
    goal.goalReached = true;
    for (const Case& c : {Case{"open-3-16", three}, Case{"progress-goal-16", goal}}) {
        SCOPED_TRACE(c.name);
        backend.updateTrayIcon({"Plaudex", "MAINICON", c.face});
        const std::vector<std::uint32_t> shown = backend.trayIconPixels();
        const std::vector<std::uint32_t> expected = expectedPixels(c.name);
        ASSERT_EQ(shown.size(), expected.size());
        EXPECT_GT(differing(shown, bare, 8), 20) << "the face is on the icon";
        // The mark comes from the .ico here and from its own PNG in Qt: the same drawing,
        // give or take the rounding of its edges.
        EXPECT_EQ(differing(shown, expected, 2), 0);
    }
    backend.updateTrayIcon({"Plaudex", "MAINICON", IconFace{}});
    EXPECT_EQ(backend.trayIconPixels(), bare) << "the bare mark again";
    backend.hideTrayIcon();
}
