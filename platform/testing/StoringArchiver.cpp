#include "platform/testing/StoringArchiver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "platform/testing/Files.h"

namespace fwtest {

void InstallStoringArchiver(const std::string& programFolder) {
    const std::string archiver = std::string(FW_BIN_DIR) + "/7zip/7za";
    // The path goes into the script between single quotes, which it must not hold.
    ASSERT_EQ(archiver.find('\''), std::string::npos) << archiver;
    const std::string target = programFolder + "7zip/7za";
    std::error_code ec;
    std::filesystem::create_directories(programFolder + "7zip", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::filesystem::remove(target, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The switch goes right after the command: everything after "--" is a file name.
    WriteFile(target, "#!/bin/sh\ncommand=$1\nshift\nexec '" + archiver + "' \"$command\" -mx0 \"$@\"\n");
    ASSERT_EQ(chmod(target.c_str(), 0755), 0) << target;
}

}  // namespace fwtest
