#include "os/autostart.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/test_files.h"

namespace {

class AutostartTest : public testing::Test {
protected:
    AutostartTest() { setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1); }
    ~AutostartTest() override { unsetenv("XDG_CONFIG_HOME"); }

    std::string entryPath() const { return m_dir.file("autostart/org.example.Test.desktop"); }
    static AutostartEntry entry(const std::string& program) {
        return {"org.example.Test", "Test", "org.example.Test", program};
    }
    // The Exec line of the entry written for `program`.
    std::string execLineFor(const std::string& program) {
        EnableAutostart(entry(program));
        const std::string text = readBytes(entryPath());
        const auto start = text.find("\nExec=");
        return text.substr(start + 1, text.find('\n', start + 1) - start - 1);
    }

    TempDir m_dir;
};

TEST_F(AutostartTest, AnEntryIsWrittenCompleteAndRemovedAgain) {
    EXPECT_EQ(AutostartEntryPath("org.example.Test"), entryPath());
    EXPECT_FALSE(AutostartEnabled("org.example.Test"));
    // Removing what is not there is no error.
    DisableAutostart("org.example.Test");

    EnableAutostart(entry("/opt/test/bin/test"));
    EXPECT_TRUE(AutostartEnabled("org.example.Test"));
    EXPECT_EQ(readBytes(entryPath()),
              "[Desktop Entry]\nType=Application\nName=Test\nIcon=org.example.Test\n"
              "Exec=/opt/test/bin/test\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    // Written in one step: no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.file("autostart")),
                            std::filesystem::directory_iterator()),
              1);

    DisableAutostart("org.example.Test");
    EXPECT_FALSE(AutostartEnabled("org.example.Test"));
    EXPECT_FALSE(fileExists(entryPath()));
}

// The program's path is outside input (a stick's label, a user's folder names): whatever
// it holds, the Exec line must start exactly that program with no further argument.
TEST_F(AutostartTest, TheProgramPathStaysOneArgumentWhateverItHolds) {
    const struct {
        std::string program;
        std::string exec;
    } cases[] = {
        {"plaudex", "Exec=plaudex"},
        {"/home/ann/ツール/plaudex", "Exec=/home/ann/ツール/plaudex"},
        {"/media/ann/USB STICK/plaudex", "Exec=\"/media/ann/USB STICK/plaudex\""},
        {"/tmp/x;rm -rf ~/plaudex", "Exec=\"/tmp/x;rm -rf ~/plaudex\""},
        {"/tmp/$(id)/`id`/plaudex", "Exec=\"/tmp/\\\\$(id)/\\\\`id\\\\`/plaudex\""},
        {"/tmp/a\"b'c/plaudex", "Exec=\"/tmp/a\\\\\"b'c/plaudex\""},
        {"/tmp/back\\slash/plaudex", "Exec=\"/tmp/back\\\\\\\\slash/plaudex\""},
        {"/tmp/100%/%f/plaudex", "Exec=/tmp/100%%/%%f/plaudex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(execLineFor(c.program), c.exec);
    }
}

TEST_F(AutostartTest, FailuresThrowAndLeaveEverythingAsItWas) {
    // A line break would smuggle a key of its own into the entry; bytes that are no
    // UTF-8 (Latin-1, a broken sequence, an overlong slash) make desktops drop it.
    const struct {
        const char* program;
        const char* shownAs;  // in the message, which a box shows
    } refused[] = {
        {"/tmp/x\nExec=evil", "/tmp/x\nExec=evil"},
        {"/media/caf\xE9/plaudex", "/media/caf\uFFFD/plaudex"},
        {"/tmp/\xE3\x81/plaudex", "/tmp/\uFFFD\uFFFD/plaudex"},
        {"/tmp/\xC0\xAF/plaudex", "/tmp/\uFFFD\uFFFD/plaudex"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.program);
        try {
            EnableAutostart(entry(c.program));
            ADD_FAILURE() << "no error";
        } catch (const AutostartError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("'" + std::string(c.shownAs) + "' ", 0), 0u)
                << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("autostart")));

    // A regular file where the folder belongs stops even root.
    writeBytes(m_dir.file("autostart"), "not a folder");
    try {
        EnableAutostart(entry("/opt/test"));
        ADD_FAILURE() << "no error";
    } catch (const AutostartError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(entryPath() + " に書き込めません (", 0), 0u)
            << e.what();
    }
    EXPECT_FALSE(AutostartEnabled("org.example.Test"));
    EXPECT_EQ(readBytes(m_dir.file("autostart")), "not a folder");

    // A folder where the entry belongs: not taken for an entry, not replaced, and the
    // temporary file is gone again.
    std::filesystem::remove(m_dir.file("autostart"));
    std::filesystem::create_directories(entryPath());
    EXPECT_FALSE(AutostartEnabled("org.example.Test"));
    EXPECT_THROW(EnableAutostart(entry("/opt/test")), AutostartError);
    EXPECT_THROW(DisableAutostart("org.example.Test"), AutostartError);
    EXPECT_TRUE(std::filesystem::is_directory(entryPath()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.file("autostart")),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
