// The device-agent wrapper against the in-process fake agent: enumeration and the device table,
// look-ups by serial, pass-through, property queries and the filter record.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "device/MassStorageDeviceAgentEx.h"
#include "device/tests/FakeUsbAgent.h"
#include "device/tests/TestSupport.h"
#include "platform/testing/ScopedRecorders.h"

namespace {

// The fake serves opcode 0xFF with sub-code 0x28 from its per-serial memory. Byte 6 is 0x83,
// neither 3 nor 6, so bytes 2-5 are taken as a sector number, here 0.
const uint8_t kCdb[16] = {0xFF, 0x28, 0, 0, 0, 0, 0x83, 0, 1, 0, 0, 0, 0, 0, 'Q', 'V'};

class WrapperTest : public testing::Test {
protected:
    void SetUp() override { wrapper.AttachAgentForTesting(&agent); }

    // Replaces what the fake has plugged in and enumerates again. An empty list still returns
    // true, because the no-devices answer counts as success; a forced enumerateResult takes
    // precedence over the list.
    bool Relist(const std::vector<std::string>& serials) {
        agent.plugged = serials;
        return wrapper.Refresh(1, 1, 0);
    }
    // Sends one block on the selected device; the id of the device object it reached, or -1.
    int SendOnSelected() {
        // The result of PassThrough is dropped on purpose: a call refused inside the wrapper is
        // recognised by the transfer count not growing. The id returned is the opening order of
        // the device object, not its table index, so it tells whether the same object is still in
        // use.
        const size_t before = agent.transfers.size();
        uint8_t buffer[512];
        wrapper.PassThrough(kCdb, false, buffer, sizeof(buffer), 3, 1);
        return agent.transfers.size() == before ? -1 : agent.transfers.back().deviceId;
    }

    fwtest::ScopedRecorders recorders;
    fake::FakeAgent agent;  // outlives the wrapper, which releases it
    C_MassStorageDeviceAgentEx wrapper;
};

// Refresh reduces the agent's code to a bool, while Enumerate hands the code back unchanged. 0x300
// is the agent's answer for an empty list and is no failure.
TEST_F(WrapperTest, EnumerationSucceedsOnZeroAndNoDevices) {
    struct Case {
        int32_t agentResult;
        bool refreshed;
    } const cases[] = {{0, true}, {0x300, true}, {0x1F, false}, {0x57, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agentResult);
        agent.enumerateResult = c.agentResult;
        EXPECT_EQ(wrapper.Refresh(1, 1, 0), c.refreshed);
        EXPECT_EQ(wrapper.Enumerate(1, 1, 0), c.agentResult);
    }
}

TEST_F(WrapperTest, EnumerationFilterCarriesTheSettings) {
    ASSERT_TRUE(wrapper.SetVendorProduct("QUORVAN", "USB-MSDC_DISK_A"));
    ASSERT_TRUE(wrapper.SetVidPid(0x1234, 0x5678, 0x9ABC));
    const std::string extra39(39, 'x');
    // Only a text of exactly 39 characters is accepted; one character less or more is refused, as
    // is null. The terminator then sits at index 39.
    EXPECT_FALSE(wrapper.SetExtraFilter(std::string(38, 'y').c_str()));
    EXPECT_FALSE(wrapper.SetExtraFilter(std::string(40, 'y').c_str()));
    EXPECT_FALSE(wrapper.SetExtraFilter(nullptr));
    EXPECT_TRUE(wrapper.SetExtraFilter(extra39.c_str()));

    // Enumerate(a, b, c): the filter's first word is c, its second a; the descriptor carries b.
    wrapper.Enumerate(7, 8, 9);
    EXPECT_EQ(agent.lastDescriptor.dwVersion, 1u);
    EXPECT_EQ(agent.lastDescriptor.dwValue, 8u);
    // The descriptor points at the wrapper's shared filter record itself. The fake copies that
    // record during Enumerate, so lastFilter shows what was in it at the time of the call.
    EXPECT_EQ(agent.lastDescriptor.pFilter, &C_MassStorageDeviceAgentEx::EnumFilter());
    const S_UsbDeviceFilter& f = agent.lastFilter;
    EXPECT_EQ(f.dwFirstValue, 9u);
    EXPECT_EQ(f.dwSecondValue, 7u);
    EXPECT_EQ(f.dwVendorProductValid, 1u);
    EXPECT_EQ(std::string(f.szVendor), "QUORVAN");
    EXPECT_EQ(std::string(f.szProduct), "USB-MSDC_DISK_A");
    EXPECT_EQ(f.dwVidPidValid, 1u);
    EXPECT_EQ(f.wVid, 0x1234);
    EXPECT_EQ(f.wPid, 0x5678);
    EXPECT_EQ(f.wThird, 0x9ABC);
    EXPECT_EQ(std::string(f.szExtra, 39), extra39);
    EXPECT_EQ(f.szExtra[39], '\0');

    // The refresh the command layer uses: descriptor value 1, filter words 0 and 1.
    wrapper.Refresh(1, 1, 0);
    EXPECT_EQ(agent.lastDescriptor.dwValue, 1u);
    EXPECT_EQ(agent.lastFilter.dwFirstValue, 0u);
    EXPECT_EQ(agent.lastFilter.dwSecondValue, 1u);

    // Vendor and product count only together; a text of 32 or more keeps its first 32 bytes.
    wrapper.SetVendorProduct("QUORVAN", "");
    // New settings reach the agent with the next enumeration, so each change is followed by a
    // Refresh before the recorded filter is looked at.
    wrapper.Refresh(1, 1, 0);
    EXPECT_EQ(agent.lastFilter.dwVendorProductValid, 0u);
    EXPECT_EQ(agent.lastFilter.szVendor[0], '\0');
    const std::string longVendor = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    wrapper.SetVendorProduct(longVendor.c_str(), "P");
    wrapper.Refresh(1, 1, 0);
    EXPECT_EQ(agent.lastFilter.dwVendorProductValid, 1u);
    // The text has 36 characters, of which 32 are kept. It is compared by explicit length because
    // no terminator is asserted right after those 32 bytes.
    EXPECT_EQ(std::string(agent.lastFilter.szVendor, 32), longVendor.substr(0, 32));
    EXPECT_EQ(std::string(agent.lastFilter.szProduct), "P");
}

// An open device belongs to its serial, not to its table slot. SN-C is opened at index 2 and
// listed at index 0 after the next enumeration; the same object must move along and stay selected.
TEST_F(WrapperTest, SelectedDeviceFollowsItsSerialWithoutReopening) {
    ASSERT_TRUE(Relist({"SN-A", "SN-B", "SN-C"}));
    ASSERT_TRUE(wrapper.OpenDevice("SN-C"));
    EXPECT_EQ(wrapper.SelectedIndex(), 2);
    EXPECT_EQ(agent.opens, std::vector<int32_t>{2});

    ASSERT_TRUE(Relist({"SN-C", "SN-A"}));
    EXPECT_EQ(wrapper.SelectedIndex(), 0);
    EXPECT_EQ(agent.opens, std::vector<int32_t>{2});  // not opened again
    EXPECT_EQ(SendOnSelected(), 0);                   // the first object, now at index 0
    EXPECT_EQ(agent.Device(0)->releases, 0);
    // Opening a device that is already open succeeds without asking the agent for a second object.
    EXPECT_TRUE(wrapper.OpenDevice("SN-C"));
    EXPECT_EQ(agent.DeviceCount(), 1u);
}

// Look-ups compare the serial exactly, but when the list is rebuilt an open device is matched
// without regard to case. So "AB12CD" cannot open "ab12CD", yet it keeps the object opened under
// that spelling.
TEST_F(WrapperTest, SerialCaseMattersForLookupButNotForReattaching) {
    ASSERT_TRUE(Relist({"ab12CD"}));
    EXPECT_EQ(wrapper.FindDeviceIndex("AB12CD"), -1);
    EXPECT_FALSE(wrapper.OpenDevice("AB12CD"));
    // The failed look-up ends inside the wrapper; the fake would have recorded even an
    // unsuccessful open.
    EXPECT_TRUE(agent.opens.empty());
    EXPECT_EQ(wrapper.FindDeviceIndex("ab12CD"), 0);
    ASSERT_TRUE(wrapper.OpenDevice("ab12CD"));

    ASSERT_TRUE(Relist({"OTHER", "AB12CD"}));
    EXPECT_EQ(wrapper.SelectedIndex(), 1);
    EXPECT_EQ(agent.Device(0)->releases, 0);
    EXPECT_EQ(SendOnSelected(), 0);
    EXPECT_EQ(agent.opens.size(), 1u);
}

// Open devices are set aside while the list is rebuilt. When the enumeration fails there is no
// list to put them back into, so each must be released exactly once and the selection cleared.
TEST_F(WrapperTest, FailedEnumerationReleasesSetAsideDevices) {
    ASSERT_TRUE(Relist({"SN-A", "SN-B"}));
    ASSERT_TRUE(wrapper.OpenDevice("SN-A"));
    ASSERT_TRUE(wrapper.OpenDevice("SN-B"));

    agent.enumerateResult = 0x1F;
    EXPECT_FALSE(wrapper.Refresh(1, 1, 0));
    EXPECT_EQ(agent.Unreleased(), 0);
    EXPECT_EQ(agent.Device(0)->releases, 1);
    EXPECT_EQ(agent.Device(1)->releases, 1);
    EXPECT_EQ(wrapper.SelectedIndex(), -1);
    EXPECT_EQ(SendOnSelected(), -1);

    // The next good enumeration starts from an empty table.
    agent.enumerateResult.reset();
    // The forced result had to be reset first, as it would otherwise override the plugged list.
    ASSERT_TRUE(Relist({"SN-A", "SN-B"}));
    ASSERT_TRUE(wrapper.OpenDevice("SN-A"));
    // Objects 0 and 1 were released by the failed enumeration, so SN-A gets a new object with id 2
    // instead of an old one.
    EXPECT_EQ(agent.DeviceCount(), 3u);
    EXPECT_EQ(SendOnSelected(), 2);
}

TEST_F(WrapperTest, DroppedSelectedDeviceLeavesNoSelectionBehind) {
    ASSERT_TRUE(Relist({"SN-A", "SN-B"}));
    ASSERT_TRUE(wrapper.OpenDevice("SN-B"));  // device 0 at index 1
    ASSERT_TRUE(wrapper.OpenDevice("SN-A"));  // device 1 at index 0, selected
    ASSERT_EQ(wrapper.SelectedIndex(), 0);

    // SN-A goes away and SN-B moves to index 0: the selection must not pass to SN-B.
    ASSERT_TRUE(Relist({"SN-B"}));
    EXPECT_EQ(agent.Device(1)->releases, 1);
    EXPECT_EQ(agent.Device(0)->releases, 0);
    EXPECT_EQ(wrapper.SelectedIndex(), -1);
    // A selection kept merely as index 0 would now reach SN-B and return 0 here, sending the
    // command to the wrong writer.
    EXPECT_EQ(SendOnSelected(), -1);
    EXPECT_TRUE(agent.transfers.empty());
}

TEST_F(WrapperTest, IndexesOutsideTheTableAreRefused) {
    // The agent lists more writers than the table has slots.
    std::vector<std::string> many;
    // The agent lists indexes 0 to 39, while the table ends at index 31.
    for (int i = 0; i < 40; ++i)
        many.push_back("SN" + std::to_string(i));
    ASSERT_TRUE(Relist(many));
    ASSERT_TRUE(wrapper.OpenDeviceByIndex(1));

    uint32_t value = 0;
    uint8_t buffer[512];
    // Covers both sides of each limit: 32 is the first index past the table, 35 is listed by the
    // agent but has no slot, and 40 is past the list as well. The extreme values would show up
    // unchecked index arithmetic.
    for (int32_t index : {-1, 32, 35, 40, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(wrapper.OpenDeviceByIndex(index));
        EXPECT_FALSE(wrapper.CloseDeviceByIndex(index));
        EXPECT_EQ(wrapper.PassThroughByIndex(index, kCdb, false, buffer, 512, 3, 1), 17);
        EXPECT_EQ(wrapper.GetPropertyAByIndex(index, &value), 17);
        EXPECT_EQ(wrapper.GetPropertyBByIndex(index, &value), 17);
        EXPECT_EQ(wrapper.DeviceOperationByIndex(index), 17);
    }
    // Listed and inside the table, but not open: an empty slot.
    EXPECT_EQ(wrapper.PassThroughByIndex(3, kCdb, false, buffer, 512, 3, 1), 17);
    EXPECT_EQ(wrapper.GetPropertyAByIndex(3, &value), 17);
    EXPECT_EQ(wrapper.DeviceOperationByIndex(3), 17);
    // SN35 is in the agent's list at index 35, but without a slot to hold the object the open is
    // refused before the agent is asked.
    EXPECT_FALSE(wrapper.OpenDevice("SN35"));
    EXPECT_EQ(agent.opens, std::vector<int32_t>{1});
    EXPECT_TRUE(agent.transfers.empty());
    EXPECT_TRUE(agent.deviceOperations.empty());

    // An open device whose writer is now listed beyond the table cannot be kept: it is released.
    std::vector<std::string> moved(many.begin() + 2, many.end());
    // Dropping SN0 and SN1 leaves 38 serials at indexes 0 to 37, so SN1 comes back at index 38,
    // beyond the last slot.
    moved.push_back("SN1");
    ASSERT_TRUE(Relist(moved));
    EXPECT_EQ(agent.Unreleased(), 0);
    EXPECT_EQ(wrapper.SelectedIndex(), -1);
}

// The bool after the command block picks the direction: false becomes a data-in transfer, true a
// data-out one. Size, timeout and flag must arrive as given.
TEST_F(WrapperTest, PassThroughReachesTheCommandInterface) {
    ASSERT_TRUE(Relist({"SN-A", "SN-B"}));
    uint8_t buffer[1024] = {};
    EXPECT_EQ(wrapper.PassThroughByIndex(1, kCdb, false, buffer, 512, 3, 1), 17);  // not open
    ASSERT_TRUE(wrapper.OpenDevice("SN-B"));

    EXPECT_EQ(wrapper.PassThroughByIndex(1, kCdb, false, buffer, 512, 7, 1), 0);
    EXPECT_EQ(wrapper.PassThroughBySerial("SN-B", kCdb, true, buffer, 1024, 9, 0), 0);
    EXPECT_EQ(wrapper.PassThroughBySerial("SN-A", kCdb, true, buffer, 1024, 9, 0), 17);  // listed, not open
    EXPECT_EQ(wrapper.PassThroughBySerial("SN-X", kCdb, true, buffer, 1024, 9, 0), 17);
    // Five calls were made, but the three answered with 17 never reached the agent.
    ASSERT_EQ(agent.transfers.size(), 2u);
    const fake::Transfer& in = agent.transfers[0];
    EXPECT_TRUE(in.dataIn);
    EXPECT_EQ(in.cdbLength, 16u);
    EXPECT_EQ(std::memcmp(in.cdb.data(), kCdb, 16), 0);
    EXPECT_EQ(in.size, 512u);
    EXPECT_EQ(in.timeout, 7u);
    EXPECT_EQ(in.flag, 1u);
    const fake::Transfer& out = agent.transfers[1];
    EXPECT_FALSE(out.dataIn);
    EXPECT_EQ(out.size, 1024u);
    EXPECT_EQ(out.timeout, 9u);
    EXPECT_EQ(out.flag, 0u);

    // A failure code from the transfer itself is returned unchanged, so callers see the device's
    // own result.
    agent.transferResults = {0x8003};
    EXPECT_EQ(wrapper.PassThrough(kCdb, false, buffer, 512, 3, 1), 0x8003);

    // The device stays open but no longer gives out a command interface, which is reported as 9
    // and thus differs from the 17 for a device that is not open. Transfers on it worked before,
    // so the wrapper must ask for the interface again instead of reusing an earlier one.
    agent.commandInterface = false;
    EXPECT_EQ(wrapper.PassThrough(kCdb, false, buffer, 512, 3, 1), 9);
    EXPECT_EQ(wrapper.PassThroughBySerial("SN-B", kCdb, false, buffer, 512, 3, 1), 9);
    uint32_t value = 0;
    EXPECT_EQ(wrapper.GetPropertyA(&value), 9);
}

TEST_F(WrapperTest, PropertiesAndDeviceOperationBySerial) {
    ASSERT_TRUE(Relist({"SN-A", "SN-B"}));
    ASSERT_TRUE(wrapper.OpenDevice("SN-A"));
    uint32_t value = 0;
    EXPECT_EQ(wrapper.GetPropertyABySerial("SN-A", &value), 0);
    // This is the maximum transfer length that the fake's command interface reports.
    EXPECT_EQ(value, 0x10000u);
    EXPECT_EQ(wrapper.GetPropertyBBySerial("SN-A", &value), 0);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(wrapper.GetPropertyABySerial("SN-X", &value), 17);
    EXPECT_EQ(wrapper.GetPropertyBBySerial("SN-B", &value), 17);  // listed, not open
    EXPECT_EQ(wrapper.GetPropertyA(&value), 0);

    EXPECT_EQ(wrapper.DeviceOperationBySerial("SN-A"), 0x42);  // the agent's answer
    // An unknown serial gives 6 here, unlike the pass-through and property calls, which answer 17
    // for it. A serial that is listed but not open gives 17 in all of them.
    EXPECT_EQ(wrapper.DeviceOperationBySerial("SN-X"), 6);
    EXPECT_EQ(wrapper.DeviceOperationBySerial("SN-B"), 17);
    EXPECT_EQ(agent.deviceOperations, std::vector<int32_t>{0});
}

TEST_F(WrapperTest, OpenCloseAndRelease) {
    ASSERT_TRUE(Relist({"SN-A", "SN-B"}));
    agent.openResult = 0x1F;
    EXPECT_FALSE(wrapper.OpenDevice("SN-A"));
    // A failed open must leave neither an object nor a selection behind.
    EXPECT_EQ(wrapper.SelectedIndex(), -1);
    agent.openResult = 0;

    ASSERT_TRUE(wrapper.OpenDevice("SN-A"));
    ASSERT_TRUE(wrapper.OpenDevice("SN-B"));
    // Closing by serial closes and releases that object, and leaves the selection alone when it
    // belongs to another device.
    EXPECT_TRUE(wrapper.CloseDevice("SN-A"));  // not the selected one
    EXPECT_EQ(wrapper.SelectedIndex(), 1);
    EXPECT_EQ(agent.Device(0)->closes, 1);
    EXPECT_EQ(agent.Device(0)->releases, 1);
    EXPECT_FALSE(wrapper.CloseDevice("SN-X"));
    EXPECT_TRUE(wrapper.CloseSelectedDevice());
    EXPECT_EQ(wrapper.SelectedIndex(), -1);
    EXPECT_EQ(agent.Device(1)->closes, 1);
    EXPECT_FALSE(wrapper.CloseSelectedDevice());

    ASSERT_TRUE(wrapper.OpenDevice("SN-B"));
    // Unlike the close calls, this releases the objects without calling Close on them. SN-B was
    // opened again, so its object is number 2.
    wrapper.ReleaseAllDevices();
    EXPECT_EQ(agent.Device(2)->closes, 0);
    EXPECT_EQ(agent.Device(2)->releases, 1);
    EXPECT_EQ(wrapper.SelectedIndex(), -1);
    EXPECT_EQ(agent.Unreleased(), 0);
}

// Uses its own scope instead of the fixture, because the counters can be checked only after the
// wrapper is destroyed while the agent still exists.
TEST(WrapperLifetime, DestructorReleasesDevicesAndAgent) {
    fake::FakeAgent agent;
    {
        C_MassStorageDeviceAgentEx wrapper;
        wrapper.AttachAgentForTesting(&agent);
        agent.plugged = {"SN-A", "SN-B"};
        ASSERT_TRUE(wrapper.Refresh(1, 1, 0));
        ASSERT_TRUE(wrapper.OpenDevice("SN-A"));
        ASSERT_TRUE(wrapper.OpenDevice("SN-B"));
    }
    EXPECT_EQ(agent.Unreleased(), 0);
    EXPECT_EQ(agent.Device(0)->releases, 1);
    EXPECT_EQ(agent.releases, 1);
}

TEST_F(WrapperTest, DeviceListLookups) {
    ASSERT_TRUE(Relist({"SN-A", "SN-B"}));
    EXPECT_EQ(wrapper.GetDeviceCount(), 2);
    EXPECT_STREQ(wrapper.GetDeviceSerial(1), "SN-B");
    EXPECT_EQ(wrapper.GetDeviceSerial(2), nullptr);
    EXPECT_EQ(wrapper.GetDeviceSerial(-1), nullptr);
    // The wrapper returns the agent's own info object, so the pointers are compared, not the
    // contents. Serial look-up is case-sensitive here too, and null finds nothing.
    EXPECT_EQ(wrapper.GetDeviceInfo("SN-B"), agent.GetDeviceInfo(1));
    EXPECT_EQ(wrapper.GetDeviceInfo("sn-b"), nullptr);
    EXPECT_EQ(wrapper.GetDeviceInfo(nullptr), nullptr);
    EXPECT_EQ(wrapper.GetDeviceInfoByIndex(0), agent.GetDeviceInfo(0));
    EXPECT_EQ(wrapper.FindDeviceIndex(nullptr), -1);

    ASSERT_TRUE(Relist({}));  // 0x300
    EXPECT_EQ(wrapper.GetDeviceCount(), 0);
    EXPECT_EQ(wrapper.FindDeviceIndex("SN-A"), -1);
}

TEST_F(WrapperTest, AccessCodeReachesTheAgentButNotTheLog) {
    // Remembers the length of the log so that only text written by the calls below is searched.
    const size_t before = devtest::LogText().size();
    EXPECT_TRUE(wrapper.SetAccessCode(true));
    EXPECT_TRUE(wrapper.SetAccessCode(false));
    EXPECT_EQ(agent.accessCodes, (std::vector<std::string>{devtest::kTestAccessCode, ""}));
    const std::string log = devtest::LogText().substr(before);
    // Proves that the call was logged at all; with an empty log the next check would pass without
    // meaning anything.
    EXPECT_NE(log.find("=> C_MassStorageDeviceAgentWinBase::SetAccessCode()"), std::string::npos);
    EXPECT_EQ(log.find(devtest::kTestAccessCode), std::string::npos);
    EXPECT_EQ(wrapper.AgentControl(1, 2), QVUSB_NOT_SUPPORTED);
}

}  // namespace
