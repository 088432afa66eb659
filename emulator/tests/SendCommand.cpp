// Sends one command block to an emulated writer, as the programs do, for the tests that end or fail
// it at its system calls, and prints what the writer answered: "GOOD", "CHECK K/ASC/ASCQ" (hex) or
// "TRANSPORT ERROR".
//   fw_emulator_command --root ROOT reset SERIAL           the reset
//   fw_emulator_command --root ROOT online-finish SERIAL   the finish step of the on-line process
// Exits 0 whatever the writer answered, 2 on a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "emulator/Emulator.h"
#include "platform/testing/CommandBlock.h"

int main(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], "--root") != 0) {
        std::fprintf(stderr, "usage: fw_emulator_command --root ROOT reset|online-finish SERIAL\n");
        return 2;
    }
    const std::string command = argv[3];
    fwtest::Cdb cdb;
    uint8_t reply[512] = {};
    emulator::Direction direction = emulator::Direction::None;
    uint32_t length = 0;
    if (command == "reset") {
        cdb = fwtest::MakeCdb(0xFF, 0xFE);
    } else if (command == "online-finish") {
        cdb = fwtest::MakeCdb(0xF8, 0x33);
        cdb[6] = 3;
        direction = emulator::Direction::In;
        length = sizeof reply;
    } else {
        std::fprintf(stderr, "fw_emulator_command: unknown command '%s'\n", command.c_str());
        return 2;
    }
    emulator::Emulator emu(argv[2]);
    const emulator::ScsiOutcome outcome = emu.Execute(argv[4], cdb.data(), direction, reply, length, 3);
    switch (outcome.kind) {
        case emulator::ScsiOutcome::Kind::Good:
            std::printf("GOOD\n");
            break;
        case emulator::ScsiOutcome::Kind::CheckCondition:
            std::printf("CHECK %02X/%02X/%02X\n", outcome.senseKey, outcome.asc, outcome.ascq);
            break;
        case emulator::ScsiOutcome::Kind::TransportError:
            std::printf("TRANSPORT ERROR\n");
            break;
    }
    return 0;
}
