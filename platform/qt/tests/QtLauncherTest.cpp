// The installed launcher's answer when the system does not start a program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/qt/QtLauncher.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

// A program the system cannot start is named with the system's error, whatever the reason (even
// root runs no file without an execute bit, nor a folder).
TEST(QtLauncher, AFailedStartNamesTheProgramAndTheSystemsError) {
    fwtest::TestFolder folder("qt-launcher");
    const std::string plain = folder / "plain";
    fwtest::WriteFile(plain, "#!/bin/sh\n");
    ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
    const struct {
        std::string program;
        std::string error;
    } cases[] = {
        {folder / "none", folder / "none: No such file or directory"},
        {plain, plain + ": Permission denied"},
        {folder.Path(), folder.Path() + ": Permission denied"},
    };
    platform::qt::QtLauncher launcher;
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(launcher.StartProgram({c.program, "argument"}, std::string(), &error)) << c.program;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_FALSE(launcher.StartProgram({}, std::string(), &error));
    EXPECT_EQ(error, "no program given");
}

}  // namespace
