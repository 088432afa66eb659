/*
 * Takes a 16-byte command block from its raw bytes to an outcome. Run checks the tag, looks the
 * handler up by the first two bytes, settles the data phase and calls the handler, while Decode
 * uses the same lookup to make the log's text. The outcome builders give the handlers one way to
 * report, and Restart and MarkRestarting carry a writer through its absence after a reset.
 */
#include "emulator/CommandSet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "emulator/DownloadParts.h"
#include "emulator/FolderFile.h"
#include "emulator/MemoryCommands.h"
#include "emulator/StepCommands.h"
#include "platform/base/HexDigits.h"
#include "platform/base/ScopedFd.h"

namespace emulator {

// The kind is left at its default, which therefore has to be Kind::Good.
ScsiOutcome Good(uint32_t transferred) {
    ScsiOutcome outcome;
    outcome.transferred = transferred;
    return outcome;
}

ScsiOutcome Check(uint8_t key, uint8_t asc, uint8_t ascq) {
    ScsiOutcome outcome;
    outcome.kind = ScsiOutcome::Kind::CheckCondition;
    outcome.senseKey = key;
    outcome.asc = asc;
    outcome.ascq = ascq;
    return outcome;
}

ScsiOutcome Check(const SenseCode& sense) {
    return Check(sense.key, sense.asc, sense.ascq);
}

ScsiOutcome CheckInvalidField() {
    return Check(kSenseInvalidField);
}

// The count is used for Ok alone. IoError leaves the switch and shares the internal failure below
// with a value outside the enumeration.
ScsiOutcome FromMemory(MemoryResult result, uint32_t transferred) {
    switch (result) {
        case MemoryResult::Ok:
            return Good(transferred);
        case MemoryResult::OutOfRange:
            return Check(kSenseAddressOutOfRange);
        case MemoryResult::BadType:
            return CheckInvalidField();
        case MemoryResult::ReadOnly:
            return Check(kSenseWriteProtected);
        case MemoryResult::IoError:
            break;
    }
    return Check(kSenseInternalFailure);
}

namespace {

// The last two of the block's 16 bytes, 51 56 in the log's hex.
bool HasTag(const uint8_t* cdb) {
    return cdb[14] == 'Q' && cdb[15] == 'V';
}

}  // namespace

bool Restart(WriterState& state, WriterMemory& memory, uint32_t absence) {
    // What the restart reads and stages comes first: one that cannot start its firmware changes
    // nothing.
    uint16_t next = state.firmwareAfterReset;
    // Zero means that no version was set for after the restart.
    if (next == 0) {
        // The writer starts the firmware image that the download in its application area carries.
        const DownloadedFirmware downloaded = DownloadedFirmwareVersion(memory, state);
        if (!downloaded.readable) {
            return false;
        }
        next = downloaded.version.value_or(state.firmware);
    }
    // An unchanged version needs no new identification block. Staging only prepares one: the
    // emulator commits it after saving the state, or discards it if the command fails.
    if (next != state.firmware && !memory.StageIdentification(next, state.model)) {
        return false;
    }
    // No failure can follow from here on, so the state changes as a whole or not at all.
    state.absentCount = absence;
    ++state.resetCount;
    // The version set serves one restart; the next looks at the download again.
    state.firmwareAfterReset = 0;
    state.firmware = next;
    return true;
}

// Asking for what is already so succeeds, since the emulator calls this before each save of a
// writer's state, mostly with nothing to change.
bool MarkRestarting(const Folder& folder, bool restarting, std::string* error) {
    if (restarting) {
        // A mark made now is a regular file; one that is there already must be one.
        if (base::ScopedFd(
                ::openat(folder.fd, kRestartingMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644))
                .Valid() ||
            (errno == EEXIST && OpenFolderFile(folder, kRestartingMark, O_RDONLY).Valid())) {
            return true;
        }
    } else if (::unlinkat(folder.fd, kRestartingMark, 0) == 0 || errno == ENOENT) {
        return true;
    }
    if (error != nullptr) {
        *error = FileFailure(restarting ? "make" : "remove", folder, kRestartingMark, errno);
    }
    return false;
}

// The first match wins, memory commands ahead of step commands. The result points into a family's
// table, which must outlive its use.
const CommandHandler* CommandSet::Find(const uint8_t* cdb) {
    // Further families (legacy commands) add their tables here.
    for (std::span<const CommandHandler> family : {MemoryCommandHandlers(), StepCommandHandlers()}) {
        for (const CommandHandler& handler : family) {
            if (handler.opcode == cdb[0] && handler.subCode == cdb[1]) {
                return &handler;
            }
        }
    }
    return nullptr;
}

// Gives text for any block, as the log also records refused ones: an unknown 12 00 without the tag
// reads "UNKNOWN op=0x12 sub=0x00 bad-tag".
std::string CommandSet::Decode(const uint8_t* cdb) {
    const CommandHandler* handler = Find(cdb);
    std::string text =
        handler ? handler->decode(cdb)
                : "UNKNOWN op=0x" + base::HexUpper(cdb[0], 2) + " sub=0x" + base::HexUpper(cdb[1], 2);
    if (!HasTag(cdb)) {
        text += " bad-tag";
    }
    return text;
}

ScsiOutcome CommandSet::Run(WriterState& state, WriterMemory& memory, const uint8_t* cdb, Direction direction,
                            uint8_t* data, uint32_t length) {
    // Tested before the lookup, so an unknown opcode without the tag reports an invalid field, not
    // an invalid opcode.
    if (!HasTag(cdb)) {
        return CheckInvalidField();
    }
    const CommandHandler* handler = Find(cdb);
    if (!handler) {
        return Check(kSenseInvalidOpcode);
    }
    // A missing data phase does not refuse the command: the handler still runs, and has to cope
    // with length 0 and null data.
    if (data == nullptr || direction == Direction::None || handler->data == Direction::None) {
        length = 0;
    } else if (direction != handler->data && length > 0) {
        // A data phase the wrong way: never read an input buffer as data or fill an output one.
        return CheckInvalidField();
    }
    CommandContext context{state, memory, cdb, length > 0 ? data : nullptr, length};
    // A handler may fail after changing the state; Execute then restores its copy and discards a
    // staged identification block.
    return handler->run(context);
}

}  // namespace emulator
