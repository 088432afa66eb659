// The emulator's command handlers: a writer plugged with a state made from the input runs a
// sequence of command blocks with their data phases. No answer moves more than its data phase, the
// writer's state stays loadable after every command, and the command log holds one line per
// command in order.
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "fuzz/EmulatorFuzz.h"
#include "fuzz/FuzzSupport.h"

namespace {

using emulator::Direction;

// Builds a writer state from the input, plugs it into a long-lived emulator under this one serial
// and runs up to 24 command blocks against it. After each command the amount moved is checked and
// the state is loaded again; at the end the log is checked and the writer unplugged. State and the
// command loop read the input strictly in order, and the seed lambdas lay out their bytes in that
// same order, so a change to one needs the same change in the other.
constexpr char kSerial[] = "FUZZ";

emulator::StepTiming Timing(fwfuzz::Input& in) {
    emulator::StepTiming t;
    t.polls = in.U16();
    t.pollMs = in.U16();
    // Keeps the count between 0 and 7.
    t.doneAfter = static_cast<uint16_t>(in.Byte() % 8);
    return t;
}

emulator::WriterState State(fwfuzz::Input& in) {
    emulator::WriterState s;
    s.serial = kSerial;
    s.firmware = in.U16();
    s.model = in.Byte();
    s.modes = in.Byte();
    s.sectorOffset = in.U32();
    // A byte of 0 gives an absence of 1, so the seeds write 1 here to get 0.
    s.absentCount = in.Byte() % 3 == 0 ? 1 : 0;  // mostly present
    s.resetAbsence = in.Byte() % 4;
    s.lastJump = in.U32();
    s.jumpCount = in.U32();
    s.resetCount = in.U32();
    s.senseFault = fwfuzz::Fault(in);
    s.transportFault = fwfuzz::Fault(in);
    // With the flag set, numbering starts within 255 of the largest 64-bit value, so a short run
    // can reach the top of the range. The flag also decides whether one byte or four follow.
    s.sequence = in.Flag() ? UINT64_MAX - in.Byte() : in.U32();
    s.eraseTiming = Timing(in);
    s.bootHeaderTiming = Timing(in);
    s.bootLoaderTiming = Timing(in);
    s.online.polls = in.U16();
    s.online.pollMs = in.U16();
    s.online.pause = in.U16();
    s.online.firstPause = in.U16();
    const std::string statuses = in.Text(16);
    s.online.statuses.assign(statuses.begin(), statuses.end());
    s.online.result = in.U16();
    if (in.Flag()) {
        s.online.absent = in.Byte();
    }
    s.stepFault.kind = static_cast<emulator::StepFault::Kind>(in.Byte() % 3);
    s.stepFault.step = in.Byte();
    const uint8_t sub = in.Byte();
    // An odd byte gives -1 and an even one is the code itself.
    s.stepFault.subCode = (sub & 1) ? -1 : sub;
    s.stepOperation = in.Byte();
    s.stepPolls = in.Byte();
    s.stepDone = in.Flag();
    s.bootHeaderPending = in.Flag();
    s.bootLoaderPending = in.Flag();
    return s;
}

emulator::Emulator& TheEmulator() {
    // One emulator serves every input of the process and is never destroyed, so whatever is
    // plugged in outlives a single call.
    static emulator::Emulator* emu = new emulator::Emulator(fwfuzz::Scratch("writers"));
    return *emu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    emulator::Emulator& emu = TheEmulator();
    // The result is ignored because normally nothing is plugged in yet; the call only makes sure
    // that no earlier writer holds the serial.
    emu.Unplug(kSerial);
    const emulator::WriterState initial = State(in);
    std::string error;
    FW_FUZZ_CHECK(emu.PlugWithState(initial, &error), "a writer cannot be plugged: " + error);

    size_t commands = 0;
    std::vector<uint8_t> phase;
    // The cap bounds the time one input can take. A command that starts on the last bytes is still
    // run, with its missing bytes read as 0.
    while (!in.Empty() && commands < 24) {
        uint8_t cdb[16];
        const uint8_t flags = in.Byte();
        for (uint8_t& b : cdb) {
            b = in.Byte();
        }
        // Random bytes would seldom form the two-byte tag, so one flag bit sets it; without that
        // bit the block keeps whatever the input gave.
        if (flags & 1) {
            cdb[14] = 'Q';
            cdb[15] = 'V';
        }
        // Bit 1 forces one of two opcodes and bit 2 picks which: flags 0x02 gives 0xFF and 0x06
        // gives 0xF8.
        if (flags & 2) {
            cdb[0] = (flags & 4) ? 0xF8 : 0xFF;
        }
        const Direction direction = static_cast<Direction>((flags >> 3) % 3);
        // The top three bits modulo 3 give a shift of 0 to 2, so 0x80 yields 4 % 3 = 1.
        fwfuzz::Phase(in, direction, (flags >> 5) % 3, phase);
        // Taken after the phase is built, because outgoing bytes longer than the stated length
        // enlarge the buffer.
        const uint32_t offered = static_cast<uint32_t>(phase.size());
        // An empty phase is passed as a null pointer, since data() of an empty vector need not be
        // null.
        const emulator::ScsiOutcome outcome =
            emu.Execute(kSerial, cdb, direction, phase.empty() ? nullptr : phase.data(), offered, 5);
        ++commands;
        FW_FUZZ_CHECK(outcome.transferred <= offered, "an answer moves more than its data phase");
        emulator::WriterState state;
        // Loading after each command, not once at the end, ties a broken state to the command that
        // caused it.
        FW_FUZZ_CHECK(emu.GetState(kSerial, state, &error),
                      "the writer's state does not load after a command: " + error);
    }
    const std::vector<emulator::LogEntry> log = emu.ReadLog(kSerial);
    // Failed commands are counted too, so each Execute call must have left its line.
    fwfuzz::CheckLog(log, commands);
    FW_FUZZ_CHECK(emu.Unplug(kSerial), "the writer cannot be unplugged");
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    auto state = [](fwfuzz::SeedWriter& w) {
        w.U16(0x0100).Byte(0x21).Byte(0).U32(0).Byte(1).Byte(2).U32(0).U32(0).U32(0);
        for (int fault = 0; fault < 2; ++fault) {
            // The last two bytes are odd, which sets opcode and sub-code to -1; an even byte would
            // make Fault read a further value for it.
            w.Byte(0).Byte(3).Byte(0x11).Byte(0).Byte(1).Byte(1);
        }
        w.Byte(0).U32(0);
        for (int timing = 0; timing < 3; ++timing) {
            w.U16(10).U16(1000).Byte(3);
        }
        // The closing 0 is the absence flag, so no absence byte follows it.
        w.U16(10).U16(1000).U16(0).U16(0).Text(std::string("\x00\x01\x02", 3), 16).U16(255).Byte(0);
        w.Byte(0).Byte(0).Byte(1).Byte(0).Byte(0).Byte(0).Byte(0).Byte(0);
    };
    // flags: bit 0 the tag, bits 3-4 the direction (0 none, 1 in, 2 out), bits 5-6 the length's shift.
    auto command = [](fwfuzz::SeedWriter& w, std::vector<uint8_t> head, uint8_t direction, uint16_t length,
                      const std::string& out = {}) {
        // Pads the block to its 16 bytes; the harness then overwrites the last two with the tag.
        head.resize(16, 0);
        // Direction 2 gives 0x11: tag set, opcode left as written, direction 2 and shift 0.
        w.Byte(static_cast<uint8_t>(1 | direction << 3));
        for (uint8_t b : head) {
            w.Byte(b);
        }
        w.U16(length);
        // Phase reads a text only for outgoing data, so writing one for another direction would
        // shift all later commands.
        if (direction == 2) {
            w.Text(out, 1024);
        }
    };
    std::vector<std::string> seeds;
    {
        fwfuzz::SeedWriter w;
        state(w);
        command(w, {0xFF, 0x20, 0, 0, 0, 0, 0x06}, 0, 0);                                    // erase
        command(w, {0xFF, 0x2A, 0, 0, 0, 0, 0x06, 0, 1}, 2, 512, std::string(512, '\x5A'));  // write
        command(w, {0xFF, 0x28, 0, 0, 0, 0, 0x06, 0, 1}, 1, 512);                            // read
        command(w, {0xFF, 0x28, 0xB1, 0, 0x7E, 0, 0x03, 0, 2}, 1, 1024);                     // registers
        command(w, {0xFF, 0x28, 0, 0, 0, 0, 0x77, 0, 1}, 1, 512);                            // ident
        command(w, {0xFF, 0xFF, 0, 0, 0x10, 0}, 0, 0);                                       // jump
        seeds.push_back(w.str());
    }
    {
        fwfuzz::SeedWriter w;
        state(w);
        std::string header(0x200, '\0');
        header[0x110] = 0x10;
        command(w, {0xFF, 0x51, 0, 0, 0, 0, 0x83, 0, 1}, 2, 512, header);  // boot header
        command(w, {0xF8, 0x15}, 0, 0);                                    // probe
        command(w, {0xF8, 0x18, 1}, 1, 64);                                // chip erase start
        command(w, {0xF8, 0x18, 2}, 1, 64);                                // poll
        command(w, {0xF8, 0x18, 3}, 1, 64);                                // finish
        command(w, {0xF8, 0x10, 0, 0, 0, 0, 0, 0, 1}, 2, 512, header);     // keep a boot header
        command(w, {0xF8, 0x11, 1}, 1, 64);
        command(w, {0xF8, 0x33, 1}, 1, 64);  // on-line process
        command(w, {0xF8, 0x33, 2}, 1, 64);
        command(w, {0xFF, 0xFE}, 0, 0);  // reset
        command(w, {0xFF, 0x28, 0, 0, 0, 0, 0x83, 0, 1}, 1, 512);
        seeds.push_back(w.str());
    }
    return seeds;
}
