#include "emulator/StepCommands.h"

#include <algorithm>

#include "emulator/ChipSocket.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/HexDigits.h"

namespace emulator {
namespace {

// A step block: the operation's sub-code in byte 1, the step number in byte 6; the boot header
// and boot loader steps repeat their data command's address and lengths in bytes 2-5 and 7-13.
constexpr uint8_t kStepStart = 1, kStepPoll = 2, kStepFinish = 3;
constexpr uint16_t kDoneMark = 0xE0E0;
constexpr uint8_t kStatusDone = 255;

constexpr uint8_t kSubChipErase = 0x18;
constexpr uint8_t kSubBootHeaderData = 0x10;
constexpr uint8_t kSubBootHeaderSteps = 0x11;
constexpr uint8_t kSubBootLoaderData = 0x12;
constexpr uint8_t kSubBootLoaderSteps = 0x13;
constexpr uint8_t kSubOnline = 0x33;

// Step replies, little-endian: 0-1 poll count (start) or status / result index (on-line polls and
// finish), 2-3 poll time, 4-5 pause (on-line start) or the done mark (polls), 6-7 the step echo,
// 8-9 first pause (on-line start).
constexpr uint32_t kShortReply = 8;
constexpr uint32_t kOnlineReply = 16;

uint8_t StepOf(const uint8_t* cdb) {
    return cdb[6];
}

const char* StepName(uint8_t subCode) {
    switch (subCode) {
        case kSubChipErase:
            return "erase";
        case kSubBootHeaderSteps:
            return "boot-header";
        case kSubBootLoaderSteps:
            return "boot-loader";
        default:
            return "online";
    }
}

std::string ImageFields(const uint8_t* cdb) {
    return "addr=0x" + base::HexUpper(base::LoadBe32(cdb + 2), 8) +
           " sectors=" + std::to_string(base::LoadBe16(cdb + 7)) +
           " length-sectors=" + std::to_string(base::LoadBe32(cdb + 10));
}

std::string DecodeStep(const uint8_t* cdb) {
    std::string text = std::string("STEP ") + StepName(cdb[1]);
    if (cdb[1] == kSubBootHeaderSteps || cdb[1] == kSubBootLoaderSteps) {
        text.append(" ").append(ImageFields(cdb));
    }
    return text + " step=" + std::to_string(StepOf(cdb));
}

// A step that does not follow its operation's start, or a boot step without its data.
ScsiOutcome SequenceError() {
    return Check(kSenseSequenceError);
}

bool* PendingOf(WriterState& s, uint8_t subCode) {
    switch (subCode) {
        case kSubBootHeaderSteps:
            return &s.bootHeaderPending;
        case kSubBootLoaderSteps:
            return &s.bootLoaderPending;
        default:
            return nullptr;
    }
}

const StepTiming& TimingOf(const WriterState& s, uint8_t subCode) {
    switch (subCode) {
        case kSubBootHeaderSteps:
            return s.bootHeaderTiming;
        case kSubBootLoaderSteps:
            return s.bootLoaderTiming;
        default:
            return s.eraseTiming;
    }
}

// Fills a poll reply; returns whether it reports done.
bool AnswerPoll(WriterState& s, uint8_t subCode, uint8_t* reply) {
    if (s.stepPolls < UINT32_MAX) {
        ++s.stepPolls;
    }
    const bool neverDone = s.stepFault.Matches(StepFault::Kind::NeverDone, subCode);
    if (subCode != kSubOnline) {
        return !neverDone && s.stepPolls >= TimingOf(s, subCode).doneAfter;
    }
    // The on-line process: one scripted status per poll, then done.
    const std::vector<uint8_t>& statuses = s.online.statuses;
    const bool done = !neverDone && s.stepPolls > statuses.size();
    if (s.stepPolls <= statuses.size()) {
        reply[0] = statuses[s.stepPolls - 1];
    } else if (done) {
        reply[0] = kStatusDone;
    } else {
        reply[0] = statuses.empty() ? 0 : statuses.back();  // still at the last action
    }
    return done;
}

ScsiOutcome RunStep(CommandContext& c) {
    const uint8_t subCode = c.cdb[1];
    const uint8_t step = StepOf(c.cdb);
    const uint32_t replySize = subCode == kSubOnline ? kOnlineReply : kShortReply;
    if (step < kStepStart || step > kStepFinish || c.length < replySize) {
        return CheckInvalidField();
    }
    WriterState& s = c.state;
    bool* pending = PendingOf(s, subCode);
    if (step == kStepStart) {
        if (pending && !*pending) {
            return SequenceError();
        }
        // A start begins the operation afresh, also over one in progress.
        s.stepOperation = subCode;
        s.stepPolls = 0;
        s.stepDone = false;
    } else if (s.stepOperation != subCode) {
        return SequenceError();
    }

    uint8_t reply[kOnlineReply] = {};
    if (step == kStepStart) {
        if (subCode == kSubOnline) {
            base::StoreLe16(reply, s.online.polls);
            base::StoreLe16(reply + 2, s.online.pollMs);
            base::StoreLe16(reply + 4, s.online.pause);
            base::StoreLe16(reply + 8, s.online.firstPause);
        } else {
            base::StoreLe16(reply, TimingOf(s, subCode).polls);
            base::StoreLe16(reply + 2, TimingOf(s, subCode).pollMs);
        }
    } else if (step == kStepPoll) {
        if (AnswerPoll(s, subCode, reply)) {
            base::StoreLe16(reply + 4, kDoneMark);
            // The work is done when the writer first says so.
            if (!s.stepDone && subCode == kSubChipErase) {
                const MemoryResult erased = c.memory.EraseFlash();
                if (erased != MemoryResult::Ok) {
                    return FromMemory(erased, 0);
                }
            }
            s.stepDone = true;
        }
    } else {
        s.stepOperation = 0;
        if (pending) {
            *pending = false;
        }
        if (subCode == kSubOnline) {
            base::StoreLe16(reply, s.online.result);
            // The writer restarts after it left the time each action took and read a chip in the
            // socket into the target part. What can fail without a write goes first, the flash
            // last: a finish that fails leaves the flash as it was (and the command's state and
            // staged block go, see Emulator::Execute).
            if (!Restart(s, c.memory, s.online.absent.value_or(s.resetAbsence))) {
                return FromMemory(MemoryResult::IoError, 0);
            }
            if (!s.online.timeTags.empty()) {
                const MemoryResult stored =
                    c.memory.Store(kMemRegisters, kTimeTagAddress, 0, s.online.timeTags.data(),
                                   static_cast<uint32_t>(s.online.timeTags.size()));
                if (stored != MemoryResult::Ok) {
                    return FromMemory(stored, 0);
                }
            }
            const MemoryResult read = ChipSocket(c.memory.Files()).ReadIntoTarget(s, c.memory);
            if (read != MemoryResult::Ok) {
                return FromMemory(read, 0);
            }
        }
    }
    const bool wrongEcho =
        s.stepFault.Matches(StepFault::Kind::WrongEcho, subCode) && s.stepFault.step == step;
    // A wrong echo is another valid step number, so that a check for "any step" does not pass it.
    base::StoreLe16(reply + 6, wrongEcho ? static_cast<uint16_t>(step % kStepFinish + 1) : step);
    // The rest of the caller's buffer reads as zeros.
    std::fill(std::copy_n(reply, replySize, c.data), c.data + c.length, 0);
    return Good(c.length);
}

std::string DecodeStore(const uint8_t* cdb) {
    return std::string("STORE ") + (cdb[1] == kSubBootHeaderData ? "boot-header " : "boot-loader ") +
           ImageFields(cdb);
}

// Keeps the data phase, at most the sector count, as the writer's boot header or boot loader;
// its steps may follow.
ScsiOutcome RunStore(CommandContext& c) {
    const bool header = c.cdb[1] == kSubBootHeaderData;
    const uint32_t bytes =
        static_cast<uint32_t>(std::min<uint64_t>(c.length, base::LoadBe16(c.cdb + 7) * kSectorSize));
    if (bytes == 0) {
        return CheckInvalidField();
    }
    if (!c.memory.SaveStored(header ? StoredImage::BootHeader : StoredImage::BootLoader, c.data, bytes)) {
        return FromMemory(MemoryResult::IoError, 0);
    }
    (header ? c.state.bootHeaderPending : c.state.bootLoaderPending) = true;
    return Good(bytes);
}

std::string DecodeProbe(const uint8_t*) {
    return "PROBE";
}

// The boot loader of a writer in ISP mode does not know the probe.
ScsiOutcome RunProbe(CommandContext& c) {
    return (c.state.modes & kModeIsp) ? Check(kSenseInvalidOpcode) : Good();
}

const CommandHandler kHandlers[] = {
    {0xF8, 0x15, Direction::None, DecodeProbe, RunProbe},
    {0xF8, kSubChipErase, Direction::In, DecodeStep, RunStep},
    {0xF8, kSubBootHeaderData, Direction::Out, DecodeStore, RunStore},
    {0xF8, kSubBootHeaderSteps, Direction::In, DecodeStep, RunStep},
    {0xF8, kSubBootLoaderData, Direction::Out, DecodeStore, RunStore},
    {0xF8, kSubBootLoaderSteps, Direction::In, DecodeStep, RunStep},
    {0xF8, kSubOnline, Direction::In, DecodeStep, RunStep},
};

}  // namespace

std::span<const CommandHandler> StepCommandHandlers() {
    return kHandlers;
}

}  // namespace emulator
