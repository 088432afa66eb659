// Loading the device-agent library: the message for a missing library, what the operations return
// without it, and the stored path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "device/MassStorageDeviceAgentEx.h"
#include "device/USBLibraryLoader.h"
#include "device/USBWriter.h"
#include "device/tests/TestSupport.h"
#include "platform/testing/ScopedRecorders.h"

namespace {

TEST(USBLibraryLoader, MissingLibraryIsReportedOncePerLoadAttempt) {
    fwtest::ScopedRecorders recorders;
    C_MassStorageDeviceAgentEx wrapper;  // the library beside the program, which has none

    EXPECT_EQ(wrapper.Enumerate(1, 1, 0), 16);
    ASSERT_EQ(recorders.ui.Messages().size(), 1u);
    EXPECT_EQ(recorders.ui.Messages()[0].text, "Load 'libQuorvUsbLibEx.so' failed!!");
    EXPECT_EQ(recorders.ui.Messages()[0].caption, "Warning");
    EXPECT_EQ(recorders.ui.Messages()[0].flags, platform::MB_ICONEXCLAMATION);

    // Operations that need no agent fail quietly; each new attempt to create one reports again.
    const uint8_t cdb[16] = {0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'};
    EXPECT_EQ(wrapper.GetDeviceCount(), 0);
    EXPECT_FALSE(wrapper.OpenDevice("SN-A"));
    EXPECT_EQ(wrapper.PassThrough(cdb, false, nullptr, 0, 3, 1), 17);
    EXPECT_EQ(wrapper.DeviceOperationBySerial("SN-A"), 6);
    EXPECT_EQ(recorders.ui.Messages().size(), 1u);
    EXPECT_FALSE(wrapper.Refresh(1, 1, 0));
    EXPECT_EQ(wrapper.AgentControl(0, 0), 16);
    EXPECT_EQ(recorders.ui.Messages().size(), 3u);

    C_USBWriter writer;
    EXPECT_EQ(writer.GetFusewrightDeviceCount(), 0);
    EXPECT_EQ(recorders.ui.Messages().size(), 4u);
    uint8_t buffer[16];
    EXPECT_EQ(writer.USB_Fusewright_Read("SN-A", 0x83, 0, buffer, sizeof(buffer), 3, 1, 0), 17);
    EXPECT_EQ(writer.USB_Fusewright_DeviceReset("SN-A"), 17);
    EXPECT_EQ(recorders.ui.Messages().size(), 4u);
    EXPECT_TRUE(recorders.sleeper.Waits().empty());
}

TEST(USBLibraryLoader, ExplicitPathIsNamedAndNeverSearched) {
    // A bare file name is not looked up on the library search path.
    for (const char* path : {"/nonexistent/folder/libQuorvUsbLibEx.so", "libm.so.6"}) {
        SCOPED_TRACE(path);
        fwtest::ScopedRecorders recorders;
        C_MassStorageDeviceAgentEx wrapper(path);
        EXPECT_FALSE(wrapper.CreateAgent());
        ASSERT_EQ(recorders.ui.Messages().size(), 1u);
        EXPECT_EQ(recorders.ui.Messages()[0].text, std::string("Load '") + path + "' failed!!");
    }
}

// A library every Debian system has, to see the loader keep or drop it.
std::string SystemLibrary() {
    for (const char* path : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6"}) {
        if (access(path, R_OK) == 0)
            return path;
    }
    return {};
}

TEST(USBLibraryLoader, PathChangeUnloadsButCaseDoesNotCount) {
    const std::string path = SystemLibrary();
    if (path.empty())
        GTEST_SKIP() << "no libm found";
    fwtest::ScopedRecorders recorders;
    C_USBLibraryLoader loader;
    loader.SetLibraryPath(path.c_str());
    ASSERT_TRUE(loader.Load());
    EXPECT_NE(loader.GetProc("cos"), nullptr);
    EXPECT_EQ(loader.GetProc("QVAPI_CreateQVUsbDeviceAgent"), nullptr);

    std::string upper = path;
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    loader.SetLibraryPath(upper.c_str());
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_EQ(std::string(loader.LibraryPath()), upper);

    loader.SetLibraryPath(nullptr);
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_STREQ(loader.LibraryPath(), "");
    loader.SetLibraryPath("");  // equals the cleared path
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_TRUE(recorders.ui.Messages().empty());

    const std::string tooLong(300, 'a');
    loader.SetLibraryPath(tooLong.c_str());
    EXPECT_EQ(std::string(loader.LibraryPath()), tooLong.substr(0, 259));
}

}  // namespace
