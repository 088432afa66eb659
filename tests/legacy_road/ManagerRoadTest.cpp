// Recognition, enumeration and the manager's device list against emulated boards.
#include <cstring>

#include "device/ResultCodes.h"
#include "device/SCSIDevice.h"
#include "tests/legacy_road/LegacyBoardTest.h"

namespace legacy_road {
namespace {

// One block of the device list as the manager writes it, device-interface road.
std::string Block(int n, const std::string& vid, const std::string& pid, const std::string& sn) {
    // The index appears in both the opening and closing tag, so Block(1, ...) runs from
    // <QVdevice1> to </QVdevice1>. A list of several devices is these blocks joined with nothing
    // between them.
    const std::string d = std::to_string(n);
    return "<QVdevice" + d + "><QVvid>" + vid + "</QVvid><QVpid>" + pid + "</QVpid><QVsn>" + sn +
           "</QVsn><QVdrive></QVdrive><QVreserved>0</QVreserved><QVchipversion></QVchipversion></QVdevice" +
           d + ">";
}

class ManagerRoad : public LegacyBoardTest {};

// The same identification can pass in one mode and fail in the other: "1.00QV-TOOLS" is listed
// only with internal mode on, "1.00QV-PROD." only with it off. Each case runs a complete plug,
// unlock, list and unplug cycle.
TEST_F(ManagerRoad, IdentificationDecidesByInternalMode) {
    struct Case {
        const char* identification;
        bool internal;
        bool listed;
    };
    const Case cases[] = {
        {"1.00QV-TOOLS", true, true},  {"2.00QV-TOOLS", true, true},   {"3.00QV-TOOLS", true, false},
        {"1.01QV-TOOLS", true, false}, {"1.00QV-PROD.", true, false},  {"1.00QV-PROD.", false, true},
        {"9.99QV-PROD.", false, true}, {"1.00QV-TOOLS", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identification) + (c.internal ? " internal" : " external"));
        auto board = Board("QV00000000000001");
        board.identification = c.identification;
        Plug(board);
        Unlock();
        // An external case goes through Unlock() as well, then gives a wrong code, which switches
        // internal mode off again.
        if (!c.internal) {
            EXPECT_EQ(device::SetPassword("not the code"), device::kMsWrongAccessCode);
        }
        uint32_t result = 0;
        const std::string text = ListText(&result);
        EXPECT_EQ(result, c.listed ? device::kMsOk : device::kMsNoDevice);
        if (c.listed) {
            EXPECT_EQ(text, Block(0, "QUORVAN", "USB-ALL-WRITER", "QV00000000000001"));
        }
        // The cases share one serial, so a board left plugged in would still be there for the next
        // case; the ASSERT stops the loop if unplugging fails.
        ASSERT_TRUE(boards_->Unplug(board.serial));
    }
}

TEST_F(ManagerRoad, RecognitionSendsTheStandardAndVendorBlocks) {
    Plug(Board("QV00000000000001"));
    Unlock();
    uint32_t result = 0;
    ListText(&result);
    ASSERT_EQ(result, 0u);
    // ListText() makes two listings, and each sends four commands, hence eight. Indexes 0 to 3
    // below are the first listing.
    const auto commands = Commands("QV00000000000001");
    // Per listing: INQUIRY, the long authentication, the table, the unit-index byte.
    ASSERT_EQ(commands.size(), 8u);
    // Byte 4 is the allocation length, 50 bytes. Only the six bytes that make up an INQUIRY
    // command are compared.
    const Bytes inquiry = {0x12, 0, 0, 0, 50, 0};
    EXPECT_EQ(Bytes(commands[0].begin(), commands[0].begin() + 6), inquiry);
    EXPECT_EQ(commands[1][0], 0xFF);  // table type 0
    EXPECT_EQ(commands[1][1], 0xF0);
    EXPECT_EQ(commands[1][2], 0x00);
    EXPECT_EQ(commands[1][14], 'Q');
    EXPECT_EQ(commands[1][15], 'V');
    EXPECT_EQ(commands[2], Cdb({0xF0, 0x00}));
    EXPECT_EQ(commands[3], Cdb({0xF0, 0x01, 0x00}));
    const auto log = boards_->ReadLog("QV00000000000001");
    // Log entries share their indexes with the commands: the long authentication transfers 10
    // bytes, the table 512 and the unit index 1.
    EXPECT_EQ(log[1].length, 10u);
    EXPECT_EQ(log[2].length, 512u);
    EXPECT_EQ(log[3].length, 1u);

    // Table type 1 changes the authentication's opcode.
    ASSERT_EQ(device::SetTableType(1), 0u);
    // Without clearing, index 1 would still be the authentication sent under table type 0, with
    // opcode 0xFF.
    boards_->ClearLog("QV00000000000001");
    ListText(&result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Commands("QV00000000000001")[1][0], 0xF0);
}

TEST_F(ManagerRoad, BoardsThatFailAStepAreLeftOut) {
    Plug(Board("QV0000000000000A"));
    Plug(Board("QV0000000000000B"));
    Plug(Board("QV0000000000000C"));
    // A: one wrong answer byte; B: a failing table read; C stays genuine.
    boards_->Change("QV0000000000000A", [](emulator::LegacyBoardState& s) { s.wrongAnswer = 10; });
    // The opcode and subcode confine the fault to the table read, F0 00, and leave the unit-index
    // read, F0 01, alone. ListText() lists twice, so the fault has to last beyond a single read.
    boards_->Change("QV0000000000000B", [](emulator::LegacyBoardState& s) {
        s.senseFault.count = 10;
        s.senseFault.opcode = 0xF0;
        s.senseFault.subCode = 0x00;
    });
    Unlock();
    uint32_t result = 0;
    // C was plugged in third but is device 0: numbers are given to accepted boards only, without
    // gaps for refused ones.
    EXPECT_EQ(ListText(&result), Block(0, "QUORVAN", "USB-ALL-WRITER", "QV0000000000000C"));
}

TEST_F(ManagerRoad, TwoUnitsOfOneBoardGiveOneDevice) {
    auto board = Board("QV00000000000001");
    // This gives the board a CD-ROM unit beside its disk unit, so the two boards together present
    // four units for two expected devices.
    board.cdrom = true;
    Plug(board);
    auto other = Board("QV00000000000002");
    other.cdrom = true;
    Plug(other);
    Unlock();
    uint32_t result = 0;
    const std::string text = ListText(&result);
    EXPECT_EQ(text, Block(0, "QUORVAN", "USB-ALL-WRITER", "QV00000000000001") +
                        Block(1, "QUORVAN", "USB-ALL-WRITER", "QV00000000000002"));
    // The count is still two after both listings made by ListText(), so the second one does not
    // add the same ids again.
    EXPECT_EQ(TheSCSICPApp().Lists().m_listDeviceId.size(), 2u);
    // Both listings opened the disk unit: a unit is found among the disks before the CD-ROMs.
    EXPECT_EQ(TheSCSICPApp().Lists().m_listSingleDriveLetter.size(), 2u);
}

TEST_F(ManagerRoad, ListBufferSizesAndNoBoard) {
    Unlock();
    // An arbitrary value that must survive the call: with no board present the size is left
    // untouched.
    uint32_t size = 1234;
    sleeper_.Clear();
    EXPECT_EQ(device::GetDeviceList(nullptr, &size), device::kMsNoDevice);
    EXPECT_EQ(size, 1234u);
    EXPECT_EQ(sleeper_.Count(), 0u);  // "no board" comes at once

    Plug(Board("QV00000000000001"));
    const std::string expected = Block(0, "QUORVAN", "USB-ALL-WRITER", "QV00000000000001");
    // A null buffer with size 0 asks for the space needed, which is the text plus one byte for its
    // terminator.
    size = 0;
    EXPECT_EQ(device::GetDeviceList(nullptr, &size), device::kMsBufferTooSmall);
    EXPECT_EQ(size, expected.size() + 1);
    // One byte short on purpose: the text would fit but its terminator would not, and the call
    // must refuse and report the full size again.
    std::vector<char> small(expected.size(), 'x');
    uint32_t smallSize = static_cast<uint32_t>(small.size());
    EXPECT_EQ(device::GetDeviceList(small.data(), &smallSize), device::kMsBufferTooSmall);
    EXPECT_EQ(smallSize, expected.size() + 1);
    // The size still holds the answer to the first query. The 'x' fill means that the terminator
    // ending the string below has to come from the call itself.
    std::vector<char> buffer(size, 'x');
    EXPECT_EQ(device::GetDeviceList(buffer.data(), &size), 0u);
    EXPECT_EQ(std::string(buffer.data()), expected);
}

TEST_F(ManagerRoad, ShortAuthenticationReadsNoTable) {
    Plug(Board("QV00000000000001"));
    Unlock();
    ASSERT_EQ(device::SetAuthorizeType(1), 0u);
    uint32_t result = 0;
    // Vendor and product stay empty when the table is not read, while the serial is still
    // reported.
    EXPECT_EQ(ListText(&result), Block(0, "", "", "QV00000000000001"));
    const auto commands = Commands("QV00000000000001");
    ASSERT_EQ(commands.size(), 4u);  // two listings of INQUIRY and the short exchange
    EXPECT_EQ(commands[1][0], 0xF0);
    EXPECT_EQ(commands[1][1], 0xF0);
    EXPECT_EQ(boards_->ReadLog("QV00000000000001")[1].length, 2u);

    // A wrong short answer refuses the board.
    boards_->Change("QV00000000000001", [](emulator::LegacyBoardState& s) { s.wrongAnswer = 10; });
    EXPECT_EQ(ListText(&result), "");
    EXPECT_EQ(result, device::kMsNoDevice);
}

// The serial literal is split after \xE9 because a hex escape would otherwise swallow the zeros
// that follow it.
TEST_F(ManagerRoad, BoardTextsAndUnitIndexAreBounded) {
    // A serial longer than an id, holding a '<' and a control character; a unit index no group
    // has a letter slot for.
    auto board = Board(
        "QV<0\xE9"
        "0000000000000XYZ");
    board.diskUnitIndex = 200;
    board.cdromUnitIndex = 201;
    board.cdrom = true;
    Plug(board);
    Unlock();
    uint32_t result = 0;
    const std::string text = ListText(&result);
    // The 21-character serial is cut to 16, dropping two zeros and "XYZ", and '<' and 0xE9 each
    // become '_'. A '<' left in place would break the markup of the list.
    EXPECT_EQ(text, Block(0, "QUORVAN", "USB-ALL-WRITER", "QV_0_00000000000"));

    // The device string reaches the board whatever follows its first 16 characters.
    const std::string longString = "QV_0_00000000000 and a long tail that is not part of the id";
    const Bytes led = Cdb({0xFD, 0x00});
    // The value 77 marks the error as unwritten; a successful call must leave it so.
    uint32_t error = 77;
    EXPECT_EQ(device::QVAPI_WriteReservedArea(longString.c_str(), led.data(), 0, 1, nullptr, 0, &error), 0u);
    EXPECT_EQ(error, 77u);
}

TEST_F(ManagerRoad, WriteReservedAreaResults) {
    Plug(Board("QV00000000000001"));
    Unlock();
    const Bytes led = Cdb({0xFD, 0x00});
    uint32_t error = 77;
    EXPECT_EQ(device::QVAPI_WriteReservedArea(nullptr, led.data(), 0, 1, nullptr, 0, &error),
              device::kMsInvalidParameter);
    EXPECT_EQ(device::QVAPI_WriteReservedArea("QV00000000009999", led.data(), 0, 1, nullptr, 0, &error),
              device::kMsNoDevice);
    EXPECT_EQ(error, 77u);
    // A transport failure on every try gives 1 with the system error.
    boards_->Change("QV00000000000001", [](emulator::LegacyBoardState& s) { s.transportFault.count = 3; });
    // The three faults are used up by the tries of this one call. With fewer, a later try would
    // get through; any left over would disturb the sense check that follows.
    EXPECT_EQ(device::QVAPI_WriteReservedArea("QV00000000000001", led.data(), 0, 1, nullptr, 0, &error),
              device::kMsPassThroughFailed);
    EXPECT_NE(error, 77u);
    // A chosen sense maps to its code.
    boards_->Change("QV00000000000001", [](emulator::LegacyBoardState& s) {
        // Starting from an empty fault leaves no opcode filter set. Key 05 with ASC 24 and ASCQ 00
        // is the SCSI sense for an invalid field in the command.
        s.senseFault = {};
        s.senseFault.count = 1;
        s.senseFault.senseKey = 0x05;
        s.senseFault.asc = 0x24;
        s.senseFault.ascq = 0x00;
    });
    EXPECT_EQ(device::QVAPI_WriteReservedArea("QV00000000000001", led.data(), 0, 1, nullptr, 0, &error),
              device::kSenseInvalidField);
    // The single fault is spent, so the same command now succeeds. It also shows that the previous
    // call did not retry after the sense, since a second try would have passed.
    EXPECT_EQ(device::QVAPI_WriteReservedArea("QV00000000000001", led.data(), 0, 1, nullptr, 0, &error), 0u);
}

TEST_F(ManagerRoad, OptionsAndAccessCode) {
    EXPECT_EQ(device::SetDeviceType(2), device::kMsBadDeviceType);
    EXPECT_EQ(device::SetDeviceType(1), device::kMsBadDeviceType);  // drive-letter mode is not built
    EXPECT_EQ(device::SetDeviceType(0), 0u);
    EXPECT_EQ(device::SetTableType(2), device::kMsBadTableType);
    EXPECT_EQ(device::SetAuthorizeType(2), device::kMsBadAuthorizeType);
    // Unlike the setters above, which return 0 on success, this one returns the timeout it was
    // given.
    EXPECT_EQ(device::SetCommandTimeout(7), 7u);
    EXPECT_EQ(device::SetPassword(kAccessCode), 0u);
    EXPECT_EQ(TheSCSICPApp().InternalMode(), 1u);
    // Case and length count; a wrong code switches internal mode off again.
    const std::string upper = [] {
        // The access code needs at least one lowercase letter, or the uppercase copy would equal
        // it and be accepted.
        std::string s = kAccessCode;
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }();
    EXPECT_EQ(device::SetPassword(upper.c_str()), device::kMsWrongAccessCode);
    EXPECT_EQ(TheSCSICPApp().InternalMode(), 0u);
    EXPECT_EQ(device::SetPassword(nullptr), device::kMsWrongAccessCode);
}

TEST_F(ManagerRoad, StandardCommandsOnABoard) {
    auto board = Board("QV00000000000001");
    board.writeProtected = true;
    Plug(board);
    // The context is filled in by hand and the board opened by its id, so neither a listing nor
    // the access code is involved.
    device::S_LegacyContext context;
    context.access = platform::scsi::ScsiAccessForEnvironment();
    context.vendor = "QUORVAN";
    context.product = "USB-ALL-WRITER";
    C_SCSIDevice scsi(context);
    scsi.OpenQVDevice("QV00000000000001", 20);
    EXPECT_EQ(scsi.TestUnitReady(), 0u);
    EXPECT_EQ(scsi.WriteProtectTest(), device::kWriteProtected);
    uint8_t inquiry[50] = {};
    EXPECT_EQ(scsi.Inquiry(inquiry), 0u);
    // The vendor field is eight characters from byte 8 of the INQUIRY data, padded with spaces, so
    // the seven letters are followed by one.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry) + 8, 8), "QUORVAN ");
    EXPECT_EQ(scsi.GetBoardKind(), 1u);
    const auto commands = Commands("QV00000000000001");
    // TEST UNIT READY is six zero bytes. Finding it first in the log shows that opening the device
    // sent no command of its own. The 0x1A after it is MODE SENSE(6), from the write-protect test.
    EXPECT_EQ(Bytes(commands[0].begin(), commands[0].begin() + 6), (Bytes{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(commands[1][0], 0x1A);

    // A board away gives 2 for every standard command.
    C_SCSIDevice absent(context);
    absent.OpenQVDevice("QV00000000000009", 20);
    EXPECT_EQ(absent.TestUnitReady(), device::kMsNoDevice);
    EXPECT_EQ(absent.Inquiry(inquiry), device::kMsNoDevice);
    // The board kind is a value and not a result code, so an absent board gives 0 here instead of
    // kMsNoDevice.
    EXPECT_EQ(absent.GetBoardKind(), 0u);
}

}  // namespace
}  // namespace legacy_road
