// The legacy board commands and transfer loops of the writer command layer against an emulated
// board; expected blocks are built here from the command layouts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "device/OTPSettingBlock.h"
#include "device/ResultCodes.h"
#include "emulator/LegacyMemory.h"
#include "foundation/common/QVDebugLib.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/Files.h"
#include "platform/testing/ProcessSandbox.h"
#include "platform/testing/SaveFaults.h"
#include "tests/legacy_road/LegacyBoardTest.h"

namespace legacy_road {
namespace {

// Sixteen characters, so with its terminator it exactly fills the 17-byte buffers that the tests
// hand to ConnectDevice.
constexpr char kSerial[] = "QV00000000000001";

// Stands in for the caller's progress display. It keeps what the writer reports in call order and
// answers each position with a value the test picks, so a test can let a loop run or stop it.
class RecordingProgress : public I_ProgressCallback {
public:
    int32_t SetProgressPos(int32_t i32Percent) override {
        positions.push_back(i32Percent);
        return answer;
    }
    // The record is copied, so a test can still read it after the writer call has returned.
    void ReportError(tagProgressErrorInfo* pRecord) override { errors.push_back(*pRecord); }
    void SetProgressText(const char*) override {}

    // Zero lets a transfer loop go on. Any other value is expected to end the loop and come back
    // as the operation's result, as with the 1 and the 5 used below.
    int32_t answer = 0;
    std::vector<int32_t> positions;
    std::vector<tagProgressErrorInfo> errors;
};

// Writes four bytes starting at the given index, highest byte first, without a range check, so at
// + 4 must lie within the block. For example 0x300 at index 2 makes bytes 2-5 read 00 00 03 00.
void PutBe32(Bytes& cdb, size_t at, uint32_t v) {
    base::StoreBe32(cdb.data() + at, v);
}

class BoardCommands : public LegacyBoardTest {
protected:
    // Connecting sends commands and waits once itself, so the log and the recorded waits are
    // cleared last. The tests can then compare both against their own calls alone. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        LegacyBoardTest::SetUp();
        Plug(Board(kSerial));
        char serial[17] = {};
        int32_t state = 0;
        ASSERT_EQ(Writer().ConnectDevice(serial, sizeof serial, &state), 0);
        ASSERT_EQ(state, device::kLegacyStateFound);
        boards_->ClearLog(kSerial);
        sleeper_.Clear();
    }

    // Makes the next count commands FD/sub fail with sense 05/24/00, which the writer is expected
    // to return as kSenseInvalidField. The board holds one fault at a time, so a second call
    // replaces the first, and a count of 0 switches it off.
    void Fault(uint8_t sub, uint32_t count) {
        boards_->Change(kSerial, [&](emulator::LegacyBoardState& s) {
            s.senseFault.count = count;
            s.senseFault.opcode = 0xFD;
            s.senseFault.subCode = sub;
            s.senseFault.senseKey = 0x05;
            s.senseFault.asc = 0x24;
            s.senseFault.ascq = 0x00;
        });
    }
    // Replaces the whole 512-byte setting block: the mask goes low byte first into bytes 0-1 and
    // everything else becomes zero. It writes the emulator's memory directly, so no command
    // appears in the log and tests may call it before comparing blocks.
    void EnableChips(uint16_t mask) {
        uint8_t block[512] = {};
        base::StoreLe16(block, mask);
        ASSERT_TRUE(boards_->WriteMemory(kSerial, emulator::LegacyArea::Setting, 0, 0, block, sizeof block));
    }
    // Takes a byte offset, not a sector number, so sector 128 is 128 * 512. The read check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    Bytes Sd(uint64_t offset, size_t length) {
        Bytes data(length);
        EXPECT_TRUE(boards_->ReadMemory(kSerial, emulator::LegacyArea::Sd, 0, offset, data.data(), length));
        return data;
    }
};

// Each case fixes the command blocks and the transfer length of each command. The address is a
// byte address turned into sectors unless wordAddress is set, and byteAddress changes how the
// remainder's length is sent.
TEST_F(BoardCommands, WriteLoopBlocksFollowSizeChunkAndFlags) {
    struct Case {
        const char* what;
        uint32_t size;
        uint8_t sectorsPerChunk;
        uint32_t address;
        bool wordAddress, byteAddress;
        std::vector<Bytes> expected;
        std::vector<uint32_t> lengths;
    };
    // Builds the block of a sector-counted write: the address field in bytes 2-5, the 1 passed
    // after the address in byte 6, and the sector count in byte 8. Byte 7 stays zero because the
    // count fits one byte.
    auto block = [](uint32_t field, uint8_t sectors) {
        Bytes cdb = Cdb({0xFD, 0x2A});
        PutBe32(cdb, 2, field);
        cdb[6] = 1;
        cdb[8] = sectors;
        return cdb;
    };
    Bytes byteRemainder = Cdb({0xFD, 0x2A});
    // The first chunk moved 1024 bytes, which is 512 words, so the remainder's word address is
    // 0x100 + 512 = 0x300.
    PutBe32(byteRemainder, 2, 0x100 + 512);
    byteRemainder[6] = 1;
    // The command states the true length of 10 bytes, while the transfer itself is still a full
    // 512-byte sector, as the case's second length shows.
    PutBe32(byteRemainder, 7, 10);
    const Case cases[] = {
        // One whole chunk of 128 sectors, then 100 bytes in one sector at sector 128.
        {"64 KB + 100", 65536 + 100, 128, 0, false, false, {block(0, 128), block(128, 1)}, {65536, 512}},
        // A byte address of 1 MB is sector 2048; three chunks of one sector.
        {"three sectors",
         3 * 512,
         1,
         1024 * 1024,
         false,
         false,
         {block(2048, 1), block(2049, 1), block(2050, 1)},
         {512, 512, 512}},
        // Word addresses carried as they are, the remainder's length in bytes 7-10.
        {"word and byte address",
         1024 + 10,
         2,
         0x100,
         true,
         true,
         {block(0x100, 2), byteRemainder},
         {1024, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boards_->ClearLog(kSerial);
        const Bytes data(c.size, 0x5A);
        EXPECT_EQ(Writer().USB_WriteData(0xFD, 0x2A, data.data(), c.size, c.address, 1, c.sectorsPerChunk,
                                         c.wordAddress, c.byteAddress, 0, nullptr),
                  0);
        EXPECT_EQ(Commands(kSerial), c.expected);
        const auto log = boards_->ReadLog(kSerial);
        // Bounding the loop by both sizes avoids reading past a short log. A missing or extra
        // command has already been reported by the block comparison above.
        for (size_t i = 0; i < log.size() && i < c.lengths.size(); ++i) {
            EXPECT_EQ(log[i].length, c.lengths[i]);
        }
    }
    // The remainder sector of the first case holds 100 data bytes and zero fill.
    const Bytes sector = Sd(128 * 512, 512);
    // The writer must fill up the last sector itself: 100 + 412 = 512 bytes, so nothing beyond the
    // caller's 100 bytes is taken from its buffer.
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 100), Bytes(100, 0x5A));
    EXPECT_EQ(Bytes(sector.begin() + 100, sector.end()), Bytes(412, 0x00));
}

TEST_F(BoardCommands, ProgressAndChunkPauses) {
    RecordingProgress progress;
    const Bytes data(4 * 512, 1);
    EXPECT_EQ(Writer().USB_WriteData(0xFD, 0x2A, data.data(), 2048, 0, 1, 1, false, false, 0, &progress), 0);
    // The position is reported after each chunk, so four equal chunks give steps of 25.
    EXPECT_EQ(progress.positions, (std::vector<int32_t>{25, 50, 75, 100}));
    // One wait of 100 follows each chunk, the last one included.
    EXPECT_EQ(sleeper_.Waits(), (std::vector<uint32_t>{100, 100, 100, 100}));

    // A whole chunk and a remainder end at 100 too, never past it.
    progress.positions.clear();
    const Bytes odd(512 + 1, 1);
    EXPECT_EQ(Writer().USB_WriteData(0xFD, 0x2A, odd.data(), 513, 0, 1, 1, false, false, 0, &progress), 0);
    // The percentage counts chunks rather than bytes: 513 bytes are one whole sector plus a
    // remainder, two steps, so the first report is 50 although 512 of the 513 bytes have gone.
    EXPECT_EQ(progress.positions, (std::vector<int32_t>{50, 100}));

    // A non-zero answer stops the loop and is its result.
    progress.positions.clear();
    progress.answer = 1;
    boards_->ClearLog(kSerial);
    EXPECT_EQ(Writer().USB_WriteData(0xFD, 0x2A, data.data(), 2048, 0, 1, 1, false, false, 0, &progress), 1);
    // The callback is asked after the chunk has been sent, so the first of the four chunks still
    // reaches the board.
    EXPECT_EQ(Commands(kSerial).size(), 1u);
}

TEST_F(BoardCommands, WriteChunkRetries) {
    const Bytes data(512, 7);
    // A chunk is sent at most four times. Three failures leave the fourth attempt to succeed, and
    // the data must then be stored as if nothing had happened.
    Fault(0x2A, 3);
    EXPECT_EQ(Writer().USB_WriteData(0xFD, 0x2A, data.data(), 512, 0, 1, 1, false, false, 0, nullptr), 0);
    EXPECT_EQ(Commands(kSerial).size(), 4u);
    EXPECT_EQ(Sd(0, 512), data);

    boards_->ClearLog(kSerial);
    // Four failures use up every attempt, so the sense code becomes the result and no fifth
    // command goes out.
    Fault(0x2A, 4);
    EXPECT_EQ(Writer().USB_WriteData(0xFD, 0x2A, data.data(), 512, 0, 1, 1, false, false, 0, nullptr),
              static_cast<int32_t>(device::kSenseInvalidField));
    EXPECT_EQ(Commands(kSerial).size(), 4u);
}

TEST_F(BoardCommands, FailuresComeBeforeTheCallbacksAnswer) {
    RecordingProgress progress;
    // The remainder of a write fails four times.
    const Bytes data(100, 7);
    // 100 bytes are less than one chunk of 128 sectors, so the whole write is a remainder. It gets
    // the same four attempts as a whole chunk, hence four faults to make it fail.
    Fault(0x2A, 4);
    EXPECT_EQ(Writer().USB_WriteData(0xFD, 0x2A, data.data(), 100, 0, 1, 128, false, false, 0, &progress),
              static_cast<int32_t>(device::kSenseInvalidField));
    // Progress is reported only for work that succeeded. A failed step returns its own code
    // without asking the callback.
    EXPECT_TRUE(progress.positions.empty());

    // A single fault is enough here and for the erase below, since neither command is repeated.
    Fault(0x3B, 1);
    EXPECT_EQ(Writer().OTPEraseInfo(0, 16, 0xFF, &progress),
              static_cast<int32_t>(device::kSenseInvalidField));
    Fault(0x3D, 1);
    EXPECT_EQ(Writer().MTPErase(1, &progress), static_cast<int32_t>(device::kSenseInvalidField));
    EXPECT_TRUE(progress.positions.empty());
    // The fault has been used up by now, and with a chip enabled the same call succeeds and
    // reports 100 once.
    EnableChips(0x01);
    EXPECT_EQ(Writer().MTPErase(1, &progress), 0);
    EXPECT_EQ(progress.positions, std::vector<int32_t>{100});

    // A failing bank stops the comparison with its code.
    boards_->ClearLog(kSerial);
    progress.positions.clear();
    // Three banks are asked for, but the first one fails. The one logged command shows both that a
    // bank is not retried and that the later banks are not sent.
    Fault(0xF6, 1);
    EXPECT_EQ(Writer().CompareByBank(0xFD, 0xF6, 0, 3 * 65536, 65536, &progress),
              static_cast<int32_t>(device::kSenseInvalidField));
    EXPECT_EQ(Commands(kSerial).size(), 1u);
    EXPECT_TRUE(progress.positions.empty());
}

TEST_F(BoardCommands, CompareByBankBlocks) {
    // The SPI flash holds what the storage holds.
    const Bytes zeros(65536 + 1024, 0);
    ASSERT_TRUE(boards_->WriteMemory(kSerial, emulator::LegacyArea::Spi, 0, 0, zeros.data(), zeros.size()));
    EXPECT_EQ(Writer().CompareByBank(0xFD, 0xFC, 0, 65536 + 1024, 65536, nullptr), 0);
    Bytes bank = Cdb({0xFD, 0xFC});
    bank[9] = 128;  // bytes 7-9: sectors of a bank
    // The remaining 1024 bytes start where the 65536-byte bank ended: 65536 / 512 = sector 128 in
    // byte 5, and 1024 / 512 = 2 sectors in byte 9.
    Bytes rest = Cdb({0xFD, 0xFC, 0, 0, 0, 128});
    rest[9] = 2;
    EXPECT_EQ(Commands(kSerial), (std::vector<Bytes>{bank, rest}));
}

TEST_F(BoardCommands, ReadLoopBlankCheckStopsAtTheFirstDirtyChunk) {
    const Bytes erased(4 * 512, 0xFF);
    ASSERT_TRUE(boards_->WriteMemory(kSerial, emulator::LegacyArea::Sd, 0, 0, erased.data(), erased.size()));
    const uint8_t dirty = 0x12;
    // Byte 700 lies in the second 512-byte chunk (bytes 512-1023), so the first chunk passes the
    // check and the second must stop the loop.
    ASSERT_TRUE(boards_->WriteMemory(kSerial, emulator::LegacyArea::Sd, 0, 700, &dirty, 1));
    RecordingProgress progress;
    Bytes buffer(4 * 512);
    EXPECT_EQ(Writer().USB_ReadData(0xFD, 0x28, buffer.data(), 2048, 0, 1, 1, &progress, true),
              device::kLegacyBlankCheckFailed);
    // One record is expected, for the first byte that differs from 0xFF. Its address is counted
    // from the start of the read, 700, not from the start of the chunk, 188.
    ASSERT_EQ(progress.errors.size(), 1u);
    EXPECT_EQ(progress.errors[0].dwKind, 1u);
    EXPECT_EQ(progress.errors[0].dwAddress, 700u);
    EXPECT_EQ(progress.errors[0].byActual, 0x12);
    EXPECT_EQ(progress.errors[0].byExpected, 0xFF);
    const auto commands = Commands(kSerial);
    // Two of the four possible reads were sent, so nothing is read after the dirty chunk.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], Cdb({0xFD, 0x28, 0, 0, 0, 1, 1, 0, 1}));  // bytes 3-5 sector 1
    // A length of zero is refused with its own code instead of counting as a finished read.
    EXPECT_EQ(Writer().USB_ReadData(0xFD, 0x28, buffer.data(), 0, 0, 1, 1, nullptr, false),
              device::kLegacyNoTransfer);
}

TEST_F(BoardCommands, ReadToFileKeepsNoFileOfAFailedRead) {
    const std::string path = root_ + "/read.bin";
    std::ofstream(path) << "older";
    // Ten faults are enough to make the read fail despite any retries; those left over are dropped
    // with a count of 0 further down.
    Fault(0x28, 10);
    EXPECT_EQ(Writer().USB_ReadToFile(0xFD, 0x28, 0, 1, 1024, path.c_str(), nullptr, false),
              static_cast<int32_t>(device::kSenseInvalidField));
    std::ifstream older(path);
    // The target must keep its old content when the read fails, so it may not be truncated or
    // overwritten before the data has arrived.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older");
    // Looks for leftovers named after the target with a further suffix, so a partly written file
    // next to the target would be found too.
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("read.bin.")) << entry.path();
    }

    Fault(0x28, 0);
    const Bytes data(1024, 0x3C);
    ASSERT_TRUE(boards_->WriteMemory(kSerial, emulator::LegacyArea::Sd, 0, 0, data.data(), data.size()));
    EXPECT_EQ(Writer().USB_ReadToFile(0xFD, 0x28, 0, 1, 1024, path.c_str(), nullptr, false), 0);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), data);
    EXPECT_EQ(Writer().USB_ReadToFile(0xFD, 0x28, 0, 1, 1024, (root_ + "/no/such/folder/f").c_str(), nullptr,
                                      false),
              device::kLegacyFileFailed);
}

// Every return of an operation writes its exit line with the result: loops stopped by the
// callback, refused arguments and a missing path alike.
TEST_F(BoardCommands, EveryReturnWritesTheExitLine) {
    fwtest::ProcessSandbox sandbox("legacy_road_tests", 3,
                                   std::string("[Settings]\nDeviceAccessCode=") + kAccessCode + "\n");
    // Reset once the sandbox is in place and again at the end, so that state held by the logging
    // class is not carried into this test or out of it.
    C_QVDebugLib::ResetForTesting();
    EnableChips(0x01);
    RecordingProgress stop;
    stop.answer = 5;
    Bytes buffer(2048);
    struct Case {
        const char* exit;
        // The lambdas hold references to buffer and stop, so both must stay alive until the loop
        // below has run.
        std::function<int32_t()> run;
    };
    // The 5 is the callback's answer passed through. The -1 results come from a zero read length,
    // a zero chunk size, null data and a zero bank size; 6 comes from a null version buffer and 1
    // from a null path.
    const Case cases[] = {
        {"<= C_USBWriter::USB_ReadData(), i32RetVal = 5",
         [&] { return Writer().USB_ReadData(0xFD, 0x28, buffer.data(), 2048, 0, 1, 1, &stop, false); }},
        {"<= C_USBWriter::USB_ReadData(), i32RetVal = -1",
         [&] { return Writer().USB_ReadData(0xFD, 0x28, buffer.data(), 0, 0, 1, 1, nullptr, false); }},
        {"<= C_USBWriter::USB_ProgramOTPData(), i32RetVal = 5",
         [&] { return Writer().USB_ProgramOTPData(0xFD, 0x37, 0, 2048, 1, &stop); }},
        {"<= C_USBWriter::USB_ProgramIFBlock(), i32RetVal = -1",
         [&] { return Writer().USB_ProgramIFBlock(0xFD, 0x34, 0, 512, 0, nullptr); }},
        {"<= C_USBWriter::USB_WriteData(), i32RetVal = -1",
         [&] { return Writer().USB_WriteData(0xFD, 0x2A, nullptr, 512, 0, 1, 1, false, false, 0, nullptr); }},
        {"<= C_USBWriter::CompareByBank(), i32RetVal = -1",
         [&] { return Writer().CompareByBank(0xFD, 0xFC, 0, 1024, 0, nullptr); }},
        {"<= C_USBWriter::GetBoardVersion(), i32RetVal = 6",
         [&] { return Writer().GetBoardVersion(nullptr, 16); }},
        {"<= C_USBWriter::USB_ReadToFile(), i32RetVal = 1",
         [&] { return Writer().USB_ReadToFile(0xFD, 0x28, 0, 1, 512, nullptr, nullptr, false); }},
    };
    for (const Case& c : cases) {
        // Only text added after this mark is searched, so an exit line written by an earlier case
        // cannot satisfy a later one.
        const size_t before = fwtest::DebugLogText().size();
        // The return value is dropped because the test judges the result printed in the log line.
        c.run();
        EXPECT_NE(fwtest::DebugLogText().substr(before).find(c.exit), std::string::npos) << c.exit;
    }
    C_QVDebugLib::ResetForTesting();
}

TEST_F(BoardCommands, ReadToFileKeepsTheModeWritesThroughALinkAndSurvivesFaults) {
    const Bytes data(1024, 0x5A);
    ASSERT_TRUE(boards_->WriteMemory(kSerial, emulator::LegacyArea::Sd, 0, 0, data.data(), data.size()));
    const auto read = [&](const std::string& path) {
        return Writer().USB_ReadToFile(0xFD, 0x28, 0, 1, 1024, path.c_str(), nullptr, false);
    };
    const std::string path = root_ + "/read.bin";
    // The umask belongs to the whole process. It is fixed at 022 so the expected mode does not
    // depend on the environment, and put back before anything else can create files.
    const mode_t mask = umask(022);
    EXPECT_EQ(read(path), 0);
    umask(mask);
    EXPECT_EQ(fwtest::ModeOf(path), 0644u);  // a new file: 0666 less the umask
    // Under a umask of 022 a newly created file would get 0644, so finding 0664 after the next
    // read shows that the existing mode was carried over.
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    // The link's target is relative and is resolved in the link's own folder, root_, so it names
    // the file just read.
    ASSERT_EQ(symlink("read.bin", (root_ + "/link.bin").c_str()), 0);
    EXPECT_EQ(read(root_ + "/link.bin"), 0);
    EXPECT_EQ(fwtest::ModeOf(path), 0664u);
    struct stat link {};
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been replaced by a plain file.
    ASSERT_EQ(lstat((root_ + "/link.bin").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced";
    EXPECT_EQ(fwtest::ReadBytes(path), data);

    // The callback tells the helper whether a save to the given target succeeded, so the helper
    // can repeat the read under its faults.
    fwtest::ExpectSaveSurvivesFaults([&](const std::string& target) { return read(target) == 0; },
                                     "read.bin");
}

TEST_F(BoardCommands, WriteFileSendsTheWholeFile) {
    const std::string path = root_ + "/image.bin";
    // 3000 is not a multiple of 512: five sectors take 2560 bytes and 440 remain, so the padded
    // last sector is exercised as well.
    const Bytes data(3000, 0x42);
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete before the writer opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    EXPECT_EQ(Writer().USB_WriteFile(0xFD, 0x2A, 0, 1, path.c_str()), 0);
    EXPECT_EQ(Sd(0, 3000), data);
    // Creates a file of length zero. An empty file and an absent one are expected to give the same
    // failure code.
    std::ofstream(root_ + "/empty.bin");
    EXPECT_EQ(Writer().USB_WriteFile(0xFD, 0x2A, 0, 1, (root_ + "/empty.bin").c_str()),
              device::kLegacyFileFailed);
    EXPECT_EQ(Writer().USB_WriteFile(0xFD, 0x2A, 0, 1, (root_ + "/absent.bin").c_str()),
              device::kLegacyFileFailed);
}

TEST_F(BoardCommands, ProgramLoopsCarryTheirAddresses) {
    EnableChips(0x01);
    EXPECT_EQ(Writer().USB_ProgramIFBlock(0xFD, 0x34, 16 * 512, 3 * 64 * 512, 64, nullptr), 0);
    std::vector<Bytes> expected;
    // The address is sent in sectors: byte address 16 * 512 is sector 16, and each chunk of 64
    // sectors adds 64. The length in bytes 7-10 is in bytes, 64 * 512 = 32768.
    for (uint32_t sector : {16u, 80u, 144u}) {
        Bytes cdb = Cdb({0xFD, 0x34});
        PutBe32(cdb, 2, sector);
        PutBe32(cdb, 7, 64 * 512);
        cdb[12] = 2;
        expected.push_back(cdb);
    }
    EXPECT_EQ(Commands(kSerial), expected);

    boards_->ClearLog(kSerial);
    EXPECT_EQ(Writer().USB_ProgramOTPData(0xFD, 0x37, 0x100, 32768 + 6, 64, nullptr), 0);
    Bytes first = Cdb({0xFD, 0x37});
    PutBe32(first, 2, 0x100);
    // This 3 is put in byte 6 by the writer, as the call has no argument for it. In the read
    // further down, the same byte comes from the caller's argument.
    first[6] = 3;
    PutBe32(first, 7, 32768);
    Bytes rest = first;
    // Here the address is a byte address, unlike the sector address above: 0x100 + 0x8000 =
    // 0x8100. The 6 remaining bytes are sent with their exact length.
    PutBe32(rest, 2, 0x100 + 32768);
    PutBe32(rest, 7, 6);
    EXPECT_EQ(Commands(kSerial), (std::vector<Bytes>{first, rest}));

    boards_->ClearLog(kSerial);
    // The buffer has room for exactly the 32773 bytes asked for, one fewer than the two commands
    // request together, because the odd tail of 5 is requested as 6.
    Bytes otp(32768 + 5);
    EXPECT_EQ(Writer().USB_ReadOTPData(0xFD, 0x38, otp.data(), 32768 + 5, 0x200, 3, 64, nullptr, false, 2),
              0);
    Bytes read = Cdb({0xFD, 0x38});
    PutBe32(read, 2, 0x200);
    read[6] = 3;
    PutBe32(read, 7, 32768);
    // The last argument of the call is expected in byte 11 of every block, the remainder's
    // included.
    read[11] = 2;
    Bytes readRest = read;
    PutBe32(readRest, 2, 0x200 + 32768);
    PutBe32(readRest, 7, 6);  // rounded up to an even length
    EXPECT_EQ(Commands(kSerial), (std::vector<Bytes>{read, readRest}));
}

TEST_F(BoardCommands, SingleCommands) {
    // The sub-code for each step, by index. The values jump from 0x08 to 0x0D after step 4, so a
    // step cannot be turned into its sub-code by adding an offset.
    const uint8_t power[8] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x0D, 0x0E, 0x0F};
    for (uint32_t step = 0; step < 8; ++step) {
        EXPECT_EQ(Writer().OTPControlPower(step), 0);
    }
    Writer().OTPControlPower(8);  // any other step: opcode and sub-code 0
    EXPECT_EQ(Writer().SetLEDON(true), 0);
    EXPECT_EQ(Writer().SetOperationState(12), 0);
    EXPECT_EQ(Writer().SendSimpleCommand(0xFD, 0x0A), 0);
    // Sends nothing by itself. The index is kept in the writer and shows up as byte 11 of the
    // QuickBlankCheck block, so it has to be set first.
    Writer().SetICIndex(5);
    EnableChips(0x01);
    EXPECT_EQ(Writer().QuickBlankCheck(0x10, 0x20), 0);
    std::vector<Bytes> expected;
    for (uint8_t sub : power)
        expected.push_back(Cdb({0xFD, sub}));
    expected.push_back(Cdb({0x00, 0x00}));
    expected.push_back(Cdb({0xFD, 0x00}));
    expected.push_back(Cdb({0xFD, 0x0C, 12}));
    expected.push_back(Cdb({0xFD, 0x0A}));
    // The first argument goes to bytes 2-5 and the second to bytes 7-10, with byte 6 left zero.
    expected.push_back(Cdb({0xFD, 0x35, 0, 0, 0, 0x10, 0, 0, 0, 0, 0x20, 5}));
    const auto commands = Commands(kSerial);
    // The block with opcode 0 goes out; the board refuses it.
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(sleeper_.Waits(), std::vector<uint32_t>{100});  // after the LED

    EXPECT_EQ(Writer().GetPowerPinStatus(), 3u);
    // One fault makes the call fail, so this read is not retried; a special value stands for the
    // failure because the return value otherwise carries the pins.
    Fault(0x40, 1);
    EXPECT_EQ(Writer().GetPowerPinStatus(), device::kPowerPinReadFailed);
    uint8_t version[12] = {};
    // The ten characters of the version need 11 bytes with their terminator, exactly the size
    // passed. The twelfth byte of the array stays outside the call's reach.
    EXPECT_EQ(Writer().GetBoardVersion(version, 11), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(version), "QVLB-V2.10");
}

TEST_F(BoardCommands, FurtherSingleCommandBlocks) {
    uint8_t record[C_USBWriter::kBoardRecordLength] = {};
    const uint8_t parameters[C_USBWriter::kParameterBytes] = {1, 2, 3, 4, 5, 6, 7};
    // The results of these calls are left unchecked, because what matters here is the layout of
    // the blocks sent.
    Writer().ReadBoardRecord(record);
    Writer().SendTwoByteCommand(0xA5, 0x5A);
    Writer().SendParameterCommand(0xFD, 0x21, parameters);
    // The first argument fills bytes 3-5 with byte 2 left zero, and the second fills bytes 6-9,
    // both highest byte first. The distinct digits would expose a swapped byte.
    Writer().SectorRangeCommandF5(0x123456, 0x01020304);
    Writer().SectorRangeCommandF6(16, 128);
    const std::vector<Bytes> expected = {
        Cdb({0xFD, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 14}),
        Cdb({0xFD, 0x0B, 0xA5, 0x5A}),
        Cdb({0xFD, 0x21, 1, 2, 3, 4, 5, 6, 7}),
        Cdb({0xFD, 0xF5, 0, 0x12, 0x34, 0x56, 0x01, 0x02, 0x03, 0x04}),
        Cdb({0xFD, 0xF6, 0, 0, 0, 16, 0, 0, 0, 128}),
    };
    EXPECT_EQ(Commands(kSerial), expected);
    EXPECT_EQ(sleeper_.Waits(), std::vector<uint32_t>{100}) << "only after the seven-byte command";
    // A null pointer is refused before any command is built, which the unchanged command count
    // below confirms.
    EXPECT_EQ(Writer().ReadBoardRecord(nullptr), static_cast<int32_t>(device::kMsInvalidParameter));
    EXPECT_EQ(Writer().SendParameterCommand(0xFD, 0x21, nullptr),
              static_cast<int32_t>(device::kMsInvalidParameter));
    EXPECT_EQ(Commands(kSerial).size(), expected.size()) << "refused calls send nothing";
}

TEST_F(BoardCommands, StatusBlockWords) {
    EnableChips(0x03);
    boards_->Change(kSerial, [](emulator::LegacyBoardState& s) {
        s.failingChips = 0x02;
        s.boardId = 0x1234;
    });
    // The check returns 0 although one enabled chip fails: the result covers the command only, and
    // the chips' outcome has to be fetched from the status block afterwards.
    EXPECT_EQ(Writer().QuickBlankCheck(0, 16), 0);
    // The argument is a word index into the status block, so word n sits at bytes 2n and 2n + 1;
    // index 9 below gives bytes 18-19.
    EXPECT_EQ(Writer().GetDeviceStatus(2), 0x0002);  // failed-chip mask
    EXPECT_EQ(Writer().GetDeviceStatus(9), 0x1234);  // board id at bytes 18-19
    const auto last = Commands(kSerial).back();
    EXPECT_EQ(last, Cdb({0xFD, 0x02, 0, 0, 0, 0, 0, 0, 1}));
    Fault(0x02, 1);
    // A failed read yields 0 rather than an error code, so the value alone does not distinguish a
    // failure from a word that is zero.
    EXPECT_EQ(Writer().GetDeviceStatus(9), 0);
}

TEST_F(BoardCommands, SettingBlockWithAndWithoutTheStorageCopy) {
    // byCopyFlag is not assigned for the first half, so that half relies on its default meaning no
    // storage copy. The values are chosen so that most fields placed at a wrong offset would show.
    S_OTPSetting s;
    s.wSIEEnableBitMask = 0x00FF;
    s.byVDDIndex = 0x11;
    s.byVPPIndex = 0x12;
    s.byNormalMode = 1;
    s.wClockFreqDivider = 0x1314;
    s.wSIESelect = 0x1516;
    s.byPageMode = 0x17;
    s.byMCUSpecialMode = 0x18;
    s.bySPlusOTPMode = 0x19;
    s.byProgramWithVerify = 0x1A;
    s.byMemType = 0x1B;
    s.wReadSleepTime = 0x1C1D;
    s.wWriteSleepTime = 0x1E1F;
    s.byMTPProgramMode = 0x21;
    s.wReadClockFreqDivider = 0x2223;
    s.byReadVDDIndex = 0x24;
    s.byReadVPPIndex = 0x25;
    s.wWriteEndDelay = 0x2627;
    s.wReadEndDelay = 0x2829;
    s.wClkLowEn = 0x2A2B;
    // 0x77 occurs nowhere in the expected block, so comparing all 512 bytes also checks that this
    // field is not sent.
    s.byReadVppOn = 0x77;
    s.byDelayAfterReset = 0x31;
    s.byDelayAfterMode = 0x32;
    s.byCommandAfterPowerOn = 0x33;
    s.byVppOnDelay = 0x34;
    s.byEraseCount = 0x35;
    s.byFpgaTimeOut = 0x36;
    s.byRetryCount = 0x37;
    s.wSecurityCheckValue = 0x4142;
    s.byTrailingValue = 0x43;

    // Starts as all zeros, so each offset not filled in below is required to be zero in the block
    // the board stores.
    Bytes golden(512, 0);
    // Two-byte fields go low byte first, the reverse of the command blocks: 0x1314 at offset 12
    // becomes 14 13.
    auto le16 = [&](size_t at, uint16_t v) { base::StoreLe16(golden.data() + at, v); };
    le16(0, 0x00FF);
    golden[6] = 0x11;
    golden[8] = 0x12;
    golden[10] = 6;
    le16(12, 0x1314);
    le16(14, 0x1516);
    golden[16] = 0x17;
    golden[40] = 0x18;
    golden[42] = 0x19;
    golden[44] = 0x1A;
    golden[48] = 0x1B;
    le16(64, 0x1C1D);
    le16(66, 0x1E1F);
    le16(200, 0x4142);
    golden[218] = 0x43;
    golden[384] = 0x21;
    le16(386, 0x2223);
    golden[388] = 0x24;
    golden[390] = 0x25;
    le16(392, 0x2627);
    le16(394, 0x2829);
    le16(396, 0x2A2B);
    const uint8_t delays[7] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
    // The offsets run in steps of two except that 402 is passed over, so that byte must remain
    // zero.
    const size_t delayAt[7] = {398, 400, 404, 406, 408, 410, 412};
    for (int i = 0; i < 7; ++i)
        golden[delayAt[i]] = delays[i];

    EXPECT_EQ(Writer().OTPSetSetting(s), 0);
    Bytes stored(512);
    ASSERT_TRUE(boards_->ReadMemory(kSerial, emulator::LegacyArea::Setting, 0, 0, stored.data(), 512));
    EXPECT_EQ(stored, golden);
    EXPECT_EQ(Commands(kSerial), (std::vector<Bytes>{Cdb({0xFD, 0x03, 0, 0, 0, 0, 0, 0, 1})}));
    // The storage at the copy's address must still be untouched while the flag is off.
    EXPECT_EQ(Sd(0x10000000, 512), Bytes(512, 0));

    // With the copy flag the block also lands at byte 0x10000000 of the storage (sector 0x80000).
    s.byCopyFlag = 1;
    s.byNormalMode = 0;
    // Setting the copy flag and clearing byNormalMode is expected to change just two bytes of the
    // block: byte 10 goes from 6 to 7 and byte 414 becomes 1.
    golden[10] = 7;
    golden[414] = 1;
    boards_->ClearLog(kSerial);
    EXPECT_EQ(Writer().OTPSetSetting(s), 0);
    EXPECT_EQ(Sd(0x10000000, 512), golden);
    EXPECT_EQ(Commands(kSerial), (std::vector<Bytes>{Cdb({0xFD, 0x03, 0, 0, 0, 0, 0, 0, 1}),
                                                     Cdb({0xFD, 0x2A, 0x00, 0x08, 0x00, 0x00, 1, 0, 1})}));

    // A failing block write sends no copy.
    boards_->ClearLog(kSerial);
    // The block write has four attempts as well. All four fail, and a total of exactly four
    // commands leaves no room for the storage copy.
    Fault(0x03, 4);
    EXPECT_EQ(Writer().OTPSetSetting(s), static_cast<int32_t>(device::kSenseInvalidField));
    EXPECT_EQ(Commands(kSerial).size(), 4u);
}

// A separate fixture without the automatic connection, so each test starts with no board plugged
// and decides itself when boards appear.
class Connect : public LegacyBoardTest {};

TEST_F(Connect, NoneOneAndTwoBoards) {
    char serial[17];
    int32_t state = -1;
    // Filled with characters and no terminator, so the empty string expected below can only come
    // from the call itself.
    std::memset(serial, 'x', sizeof serial);
    // Finding no board is not an error for ConnectDevice: it returns 0 and tells the outcome
    // through state.
    EXPECT_EQ(Writer().ConnectDevice(serial, sizeof serial, &state), 0);
    EXPECT_EQ(state, device::kLegacyStateNoBoard);
    EXPECT_STREQ(serial, "");
    EXPECT_STREQ(Writer().GetDeviceString(), "");
    EXPECT_EQ(sleeper_.Waits(), std::vector<uint32_t>{100});

    Plug(Board("QV00000000000007"));
    sleeper_.Clear();
    EXPECT_EQ(Writer().ConnectDevice(serial, sizeof serial, &state), 0);
    EXPECT_EQ(state, device::kLegacyStateFound);
    EXPECT_STREQ(serial, "QV00000000000007");
    EXPECT_STREQ(Writer().GetDeviceString(), "QV00000000000007");
    EXPECT_EQ(sleeper_.Waits(), std::vector<uint32_t>{100});

    // The first board of the list: disk units in node order.
    Plug(Board("QV00000000000003"));
    EXPECT_EQ(Writer().ConnectDevice(serial, sizeof serial, &state), 0);
    // The board plugged first is still chosen although the second has the lower serial, so the
    // serials do not decide the order.
    EXPECT_STREQ(serial, "QV00000000000007");

    // Another product is another selector.
    auto gang = Board("QV0000000000000G");
    gang.product = "USB-GANG-WRITER";
    Plug(gang);
    // Selector 1 skips both ordinary boards, although they come earlier in the list, and finds the
    // one with the gang product name.
    EXPECT_EQ(Writer().ConnectDevice_SetDevice(serial, sizeof serial, 1), 0);
    EXPECT_STREQ(serial, "QV0000000000000G");
    // No blank board is plugged yet, so this selector matches nothing. Unlike ConnectDevice, the
    // call then returns an error, and it also clears the serial and device string left from the
    // previous connection.
    EXPECT_EQ(Writer().ConnectDevice_SetDevice(serial, sizeof serial, 7),
              static_cast<int32_t>(device::kMsNoDevice));
    EXPECT_STREQ(serial, "");
    EXPECT_STREQ(Writer().GetDeviceString(), "");

    // Any other selector looks for a blank vendor as well as a blank product.
    auto blank = Board("QV0000000000000B");
    blank.vendor = "";
    blank.product = "";
    Plug(blank);
    EXPECT_EQ(Writer().ConnectDevice_SetDevice(serial, sizeof serial, 2), 0);
    EXPECT_STREQ(serial, "QV0000000000000B");
}

TEST_F(Connect, ABoardGoneBeforeTheSecondListIsNoConnection) {
    Plug(Board("QV00000000000007"));
    // The hook runs during the wait inside ConnectDevice, which falls between its two looks at the
    // board list. The board is thus seen the first time and gone the second.
    sleeper_.SetOnSleep([this](uint32_t) { boards_->Unplug("QV00000000000007"); });
    char serial[17] = {};
    int32_t state = 0;
    // A board lost midway gives kMsNoDevice, whereas having none from the start gives 0 with the
    // no-board state.
    EXPECT_EQ(Writer().ConnectDevice(serial, sizeof serial, &state),
              static_cast<int32_t>(device::kMsNoDevice));
    EXPECT_STREQ(serial, "");
    EXPECT_STREQ(Writer().GetDeviceString(), "");
    // The hook captures this, so it is removed before the fixture goes away.
    sleeper_.SetOnSleep(nullptr);
}

TEST_F(Connect, ALongSerialGivesABoundedDeviceString) {
    Plug(Board("QV000000000000012345678901234567890"));
    char serial[17];
    int32_t state = 0;
    EXPECT_EQ(Writer().ConnectDevice(serial, sizeof serial, &state), 0);
    // The 17-byte buffer takes the first 16 characters and a terminator, and the device string is
    // cut to the same length.
    EXPECT_STREQ(serial, "QV00000000000001");
    EXPECT_STREQ(Writer().GetDeviceString(), "QV00000000000001");
    // The connection still works after the cut, so reaching the board does not depend on the
    // shortened string matching its full serial.
    EXPECT_EQ(Writer().SetLEDON(false), 0);
}

}  // namespace
}  // namespace legacy_road
