// The emulated legacy board's command handlers: a board plugged with a state made from the input
// runs a sequence of command blocks with their data phases on its units. No answer moves more than
// its data phase, no range a block names sizes a buffer before it is checked (the fuzzer's memory
// limit ends a run that does), the board's state stays loadable after every command, and the
// command log holds one line per command in order.
#include <string>
#include <vector>

#include "emulator/LegacyBoards.h"
#include "fuzz/EmulatorFuzz.h"
#include "fuzz/FuzzSupport.h"

namespace {

using emulator::Direction;

constexpr char kSerial[] = "LBFUZZ";

emulator::LegacyBoardState State(fwfuzz::Input& in) {
    emulator::LegacyBoardState s;
    s.serial = kSerial;
    s.cdrom = in.Flag();
    s.diskUnitIndex = in.Byte();
    s.cdromUnitIndex = in.Byte();
    s.tableWord0 = in.U16();
    s.tableWord1 = in.U16();
    s.boardId = in.U16();
    s.powerPin = in.U16();
    s.writeProtected = in.Flag();
    s.failingChips = static_cast<uint16_t>(in.Byte());
    s.checkOnAnyFailedChip = in.Flag();
    s.senseFault = fwfuzz::Fault(in);
    s.transportFault = fwfuzz::Fault(in);
    s.wrongAnswer = in.Byte() % 4;
    return s;
}

emulator::LegacyBoards& TheBoards() {
    static emulator::LegacyBoards* boards = new emulator::LegacyBoards(fwfuzz::Scratch("boards"));
    return *boards;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    emulator::LegacyBoards& boards = TheBoards();
    boards.Unplug(kSerial);
    const emulator::LegacyBoardState initial = State(in);
    std::string error;
    FW_FUZZ_CHECK(boards.Plug(initial, &error), "a board cannot be plugged: " + error);
    emulator::LegacyBoardState plugged;
    FW_FUZZ_CHECK(boards.GetState(kSerial, plugged), "the plugged board's state does not load");

    size_t commands = 0;
    std::vector<uint8_t> phase;
    while (!in.Empty() && commands < 24) {
        uint8_t cdb[16];
        const uint8_t flags = in.Byte();
        for (uint8_t& b : cdb) {
            b = in.Byte();
        }
        // bit 0 the tag, bits 1-2 the opcode (as given, 0xFD, 0xF0, 0xFF), bits 3-4 the direction,
        // bits 5-6 the length's shift, bit 7 the CD-ROM unit.
        if (flags & 1) {
            cdb[14] = 'Q';
            cdb[15] = 'V';
        }
        static constexpr uint8_t kOpcodes[] = {0, 0xFD, 0xF0, 0xFF};
        if (const uint8_t opcode = kOpcodes[(flags >> 1) & 3]; opcode != 0) {
            cdb[0] = opcode;
        }
        const uint8_t cdbLength = (flags & 1) ? 16 : static_cast<uint8_t>(6 + in.Byte() % 11);
        const Direction direction = static_cast<Direction>((flags >> 3) % 3);
        fwfuzz::Phase(in, direction, (flags >> 5) % 3, phase);
        const int sg = (flags & 0x80) && plugged.cdrom ? plugged.cdromSg : plugged.diskSg;
        const uint32_t offered = static_cast<uint32_t>(phase.size());
        const emulator::ScsiOutcome outcome =
            boards.Execute(boards.DevRoot() + "/sg" + std::to_string(sg), cdb, cdbLength, direction,
                           phase.empty() ? nullptr : phase.data(), offered);
        ++commands;
        FW_FUZZ_CHECK(outcome.transferred <= offered, "an answer moves more than its data phase");
        FW_FUZZ_CHECK(
            outcome.kind != emulator::ScsiOutcome::Kind::TransportError || initial.transportFault.count > 0,
            "a command on the board's own node reaches nothing");
        emulator::LegacyBoardState state;
        FW_FUZZ_CHECK(boards.GetState(kSerial, state), "the board's state does not load after a command");
    }
    const std::vector<emulator::LogEntry> log = boards.ReadLog(kSerial);
    fwfuzz::CheckLog(log, commands);
    FW_FUZZ_CHECK(boards.Unplug(kSerial), "the board cannot be unplugged");
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    // A board with a CD-ROM unit, chip 1 failing, no faults.
    auto state = [](fwfuzz::SeedWriter& w) {
        w.Byte(1).Byte(0).Byte(1).U16(1).U16(2).U16(0x0100).U16(3).Byte(0).Byte(0x02).Byte(0);
        for (int fault = 0; fault < 2; ++fault) {
            w.Byte(0).Byte(3).Byte(0x11).Byte(0).Byte(1).Byte(1);
        }
        w.Byte(0);
    };
    // A tagged board command (flags bit 0, opcode 0xFD) with bytes 1 on as given.
    auto command = [](fwfuzz::SeedWriter& w, std::vector<uint8_t> from1, uint8_t direction, uint16_t length,
                      const std::string& out = {}) {
        std::vector<uint8_t> block = {0xFD};
        block.insert(block.end(), from1.begin(), from1.end());
        block.resize(16, 0);
        w.Byte(static_cast<uint8_t>(1 | 1 << 1 | direction << 3));
        for (uint8_t b : block) {
            w.Byte(b);
        }
        w.U16(length);
        if (direction == 2) {
            w.Text(out, 1024);
        }
    };
    constexpr uint8_t kAll = 0xFF;
    std::string setting(512, '\0');
    setting[0] = 0x03;  // chips 0 and 1
    std::vector<std::string> seeds;
    {
        fwfuzz::SeedWriter w;
        state(w);
        command(w, {0x03}, 2, 512, setting);                                  // setting block
        command(w, {0x00}, 0, 0);                                             // LED on
        command(w, {0x02}, 1, 512);                                           // status block
        command(w, {0x2A, 0, 0, 0, 0, 0}, 2, 512, std::string(512, '\x5A'));  // SRAM write
        command(w, {0x28, 0, 0, 0, 0, 0, 0, 1}, 1, 512);                      // SRAM read
        command(w, {0x2A, 0, 0, 0, 0, 1}, 2, 512, std::string(512, '\x3C'));  // SD write
        command(w, {0x37, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 0, 0);                  // OTP program
        command(w, {0x36, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 0, 0);                  // quick verify
        command(w, {0x38, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 1, 512);                // OTP read
        command(w, {0xF6, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 0);                     // OTP with SD
        command(w, {0xFC, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 0);                     // SD with SPI
        seeds.push_back(w.str());
    }
    {
        // The largest ranges each command can name.
        fwfuzz::SeedWriter w;
        state(w);
        command(w, {0x03}, 2, 512, setting);
        for (const uint8_t sub : {0x34, 0x35, 0x36, 0x37, 0x3B}) {
            command(w, {sub, 0, 0, 0, 0, 0, kAll, kAll, kAll, kAll}, 0, 0);
            command(w, {sub, 0, 0, 0, 0, 0, 0x80, 0, 0, 0}, 0, 0);
        }
        for (const uint8_t sub : {0xF6, 0xFC}) {
            command(w, {sub, 0, 0, 0, 0, 0, kAll, kAll, kAll}, 0, 0);
            command(w, {sub, 0, 0, 0, 0, 0, 0x40, 0, 0}, 0, 0);
        }
        command(w, {0x3D}, 0, 0);  // MTP erase
        seeds.push_back(w.str());
    }
    return seeds;
}
