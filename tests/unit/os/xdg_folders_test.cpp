/*
 * Runs HomeFolderFrom over pairs of a $HOME value and a password-database home, comparing the
 * folder it returns, or expecting std::runtime_error when neither source gives one.
 */
#include "os/xdg_folders.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(XdgFolders, HomeComesFromTheEnvironmentThenThePasswordDatabaseElseAnError) {
    const struct {
        const char* home;
        // std::nullopt and an empty string count alike here: with $HOME unset or empty too, both
        // rows end in an error.
        std::optional<std::string> passwordHome;
        const char* expected;  // null: an error
    } cases[] = {
        {"/home/ami", std::string("/home/other"), "/home/ami"},
        {nullptr, std::string("/home/ami"), "/home/ami"},
        {"", std::string("/home/ami"), "/home/ami"},
        // Never a folder that anyone may write, such as /tmp.
        {nullptr, std::nullopt, nullptr},
        {"", std::string(""), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home ? c.home : "(unset)");
        if (c.expected) {
            EXPECT_EQ(HomeFolderFrom(c.home, c.passwordHome), c.expected);
        } else {
            EXPECT_THROW(HomeFolderFrom(c.home, c.passwordHome), std::runtime_error);
        }
    }
}
