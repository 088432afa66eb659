// Run-time loading by absolute path only.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/DynLib.h"
#include "platform/Module.h"

namespace {

const std::string kLibrary = FW_PLATFORM_TEST_LIBRARY;

TEST(DynLib, RefusesRelativePaths) {
    // A bare name such as libc.so.6 is one the loader could find by its own search, so its refusal
    // shows that the path is checked first. The word "absolute" in the error tells this refusal
    // from a failed load.
    for (const char* name : {"libFwPlatformTestLib.so", "./libFwPlatformTestLib.so", "libc.so.6", ""}) {
        SCOPED_TRACE(name);
        platform::DynLib lib;
        EXPECT_FALSE(lib.Open(name));
        EXPECT_FALSE(lib.IsOpen());
        EXPECT_NE(lib.Error().find("absolute"), std::string::npos) << lib.Error();
    }
}

TEST(DynLib, MissingLibraryGivesTheLoaderError) {
    platform::DynLib lib;
    EXPECT_FALSE(lib.Open("/nonexistent/libNothing.so"));
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_NE(lib.Error().find("libNothing.so"), std::string::npos) << lib.Error();
}

TEST(DynLib, LoadsByAbsolutePathAndFindsSymbols) {
    ASSERT_EQ(kLibrary[0], '/');
    platform::DynLib lib;
    ASSERT_TRUE(lib.Open(kLibrary)) << lib.Error();
    EXPECT_TRUE(lib.Error().empty());
    auto addOne = lib.Function<int (*)(int)>("fw_test_add_one");
    ASSERT_NE(addOne, nullptr);
    EXPECT_EQ(addOne(41), 42);
    EXPECT_STREQ(static_cast<const char*>(lib.Symbol("fw_test_name")), "FwPlatformTestLib");
    EXPECT_EQ(lib.Symbol("no_such_symbol"), nullptr);

    // The open library passes from object to object, and the one moved from reads as closed. The
    // call through assigned shows that the symbols still resolve after two moves.
    platform::DynLib moved(std::move(lib));
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    platform::DynLib assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.IsOpen());
    EXPECT_EQ(assigned.Function<int (*)(int)>("fw_test_add_one")(1), 2);
    assigned.Close();
    EXPECT_FALSE(assigned.IsOpen());
    EXPECT_EQ(assigned.Symbol("fw_test_add_one"), nullptr);
}

TEST(DynLib, OpensInTheProgramFolder) {
    // The + 1 keeps the slash with the folder, so that file is a bare name: "/b/libX.so" splits
    // into "/b/" and "libX.so".
    const std::string folder = kLibrary.substr(0, kLibrary.find_last_of('/') + 1);
    const std::string file = kLibrary.substr(folder.size());
    platform::OverrideProgramPathForTesting(folder + "Fusewright");
    platform::DynLib lib;
    EXPECT_TRUE(lib.OpenInProgramFolder(file)) << lib.Error();
    // lib is still open from the call before, so the IsOpen check that follows also shows that a
    // refused open leaves the object closed.
    EXPECT_FALSE(lib.OpenInProgramFolder("../" + file));
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_FALSE(lib.OpenInProgramFolder("sub/" + file));
    EXPECT_FALSE(lib.OpenInProgramFolder(""));
    EXPECT_FALSE(lib.OpenInProgramFolder("libNotThere.so"));
    platform::OverrideProgramPathForTesting("");
}

}  // namespace
