#include "emulator/Emulator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "emulator/ChipSocket.h"
#include "emulator/CommandLog.h"
#include "emulator/CommandSet.h"
#include "emulator/FolderFile.h"
#include "emulator/PresenceMemo.h"
#include "emulator/StateFile.h"
#include "emulator/UnpluggedFolder.h"
#include "emulator/WriterLock.h"
#include "emulator/WriterMemory.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/HookSlot.h"
#include "platform/base/ScopedFd.h"
#include "platform/scsi/ScsiAccess.h"

namespace emulator {
namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

std::string StatePath(const std::string& folder) {
    return folder + "/state";
}

// Whether a writer's folder is at path: 0 where it is, ENOENT where nothing or a file that is no
// folder is there (file, when given, then says which), ELOOP where a link is (never followed, and
// no absence), else the errno of the failed look.
int LookAtFolder(const std::string& path, bool* file = nullptr) {
    struct stat st {};
    const int cause = LookAt(path, st);
    if (cause == 0 && S_ISLNK(st.st_mode)) {
        return ELOOP;
    }
    if (file) {
        *file = cause == 0 && !S_ISDIR(st.st_mode);
    }
    return cause == 0 && !S_ISDIR(st.st_mode) ? ENOENT : cause;
}

std::string CannotRead(const std::string& path, int cause) {
    return FileFailure("read", path, cause);
}

// Why the writer's folder at path cannot be read, with cause from LookAtFolder.
std::string CannotReadFolder(const std::string& path, int cause) {
    return cause == ELOOP ? LinkNotFollowed(path) : CannotRead(path, cause);
}

// Kept across forks, as the unplug's.
struct PlugHookTag;
base::HookSlot<void(const std::string& folder)>& PlugHook() {
    return base::ForkSafeSlot<PlugHookTag, void(const std::string& folder)>();
}

ScsiOutcome Transport() {
    ScsiOutcome outcome;
    outcome.kind = ScsiOutcome::Kind::TransportError;
    return outcome;
}

}  // namespace

void SetPlugHook(std::function<void(const std::string& folder)> hook) {
    PlugHook().Set(std::move(hook));
}

std::string RootFromEnvironment() {
    const char* root = std::getenv("FUSEWRIGHT_EMULATOR");
    return root ? root : "";
}

std::array<uint8_t, 18> ScsiOutcome::Sense() const {
    std::array<uint8_t, 18> sense{};
    if (kind == Kind::CheckCondition) {
        sense[0] = 0x70;
        sense[2] = senseKey & 0x0F;
        sense[7] = 10;  // additional sense length
        sense[12] = asc;
        sense[13] = ascq;
    }
    return sense;
}

Emulator::Emulator(std::string root) : root_(std::move(root)), presence_(std::make_shared<PresenceMemo>()) {
    while (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
}

bool Emulator::IsValidName(const std::string& name) {
    // A name that starts with '.' is the emulator's own (its root lock, a folder being built or
    // removed).
    if (name.empty() || name.front() == '.' || !IsValidText(name)) {
        return false;
    }
    return name.find('/') == std::string::npos;
}

bool Emulator::IsValidSerial(const std::string& serial) {
    // The boards' folder is no writer: its lock is theirs, and an unplug of it would end them all.
    return IsValidName(serial) && serial != platform::scsi::kEmulatedBoardsFolder;
}

bool Emulator::IsValidText(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

bool Emulator::Plug(const WriterIdentity& identity, std::string* error) {
    WriterState initial;
    initial.serial = identity.serial;
    initial.vendor = identity.vendor;
    initial.product = identity.product;
    initial.hub = identity.hub;
    initial.port = identity.port;
    return PlugWithState(initial, error);
}

bool Emulator::PlugWithState(const WriterState& initial, std::string* error) {
    if (!IsValidSerial(initial.serial)) {
        SetError(error, "invalid serial number '" + initial.serial + "'");
        return false;
    }
    if (!IsValidText(initial.vendor) || !IsValidText(initial.product)) {
        SetError(error, "vendor and product must not hold control characters");
        return false;
    }
    if (root_.empty()) {
        SetError(error, "no emulator root folder");
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(root_, ec);
    const std::string folder = FolderOf(initial.serial);
    WriterLock rootLock;
    std::string why;
    if (!rootLock.AcquireFile(RootLockPath(), true, &why)) {
        SetError(error, "cannot plug writer " + initial.serial + ": " + why);
        return false;
    }
    ClearHiddenFolders(root_);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
        // Under the root lock a folder at a serial is a whole writer; one without a state is what an
        // older or foreign road left, which this plug replaces.
        if (!S_ISDIR(st.st_mode)) {
            SetError(error,
                     "cannot plug writer " + initial.serial + ": " + folder + " is no writer's folder");
            return false;
        }
        // Only a state file known to be missing makes the folder no writer's.
        const int cause = LookAt(StatePath(folder), st);
        if (cause == 0) {
            SetError(error, "writer " + initial.serial + " is already plugged");
            return false;
        }
        if (cause != ENOENT) {
            SetError(error,
                     "cannot plug writer " + initial.serial + ": " + CannotRead(StatePath(folder), cause));
            return false;
        }
        const RetiredFolder retired = RetireFolder(folder, [] {});
        if (!retired.nameFree) {
            SetError(error, "cannot plug writer " + initial.serial + ": cannot remove " + folder + ": " +
                                std::strerror(retired.cause ? retired.cause : errno));
            return false;
        }
    }
    // The writer is built under a hidden name and shown whole by one rename: a folder at a serial is
    // always a writer, and what a plug that was killed left is a hidden folder the next plug or
    // unplug clears.
    const std::string built = HiddenFolderName(root_, kBuiltKind, initial.serial);
    if (::mkdir(built.c_str(), 0755) != 0) {
        SetError(error, "cannot plug writer " + initial.serial + ": cannot make " + built + ": " +
                            std::strerror(errno));
        return false;
    }
    PlugHook().CallIfSet(folder);
    // Its files are made relative to it, opened once, through no link.
    base::ScopedFd builtFd(::open(built.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const Folder files{builtFd.Get(), built};
    WriterMemory memory(files);
    WriterState state = initial;
    state.sequence = 0;
    // The writer's lock file, for the commands; closed at once, so that nothing of this plug holds a
    // file of the folder open should it have to remove it (FUSE keeps a removed file that is open).
    base::ScopedFd lockFile(
        builtFd.Valid()
            ? ::openat(builtFd.Get(), kLockFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
            : -1);
    bool ok = lockFile.Valid() && lockFile.Close();
    if (!ok) {
        SetError(error, "cannot make " + files.PathOf(kLockFileName) + ": " + std::strerror(errno));
    }
    ok = ok && memory.Create(state.firmware, state.model, error);
    if (ok && !CommandLog(files).Clear()) {
        ok = false;
        SetError(error, "cannot make " + files.PathOf(kLogFileName) + ": " + std::strerror(errno));
    }
    ok = ok && StateFile::Save(files, state, error);
    builtFd.Reset();
    if (ok && std::rename(built.c_str(), folder.c_str()) != 0) {
        ok = false;
        SetError(error, "cannot move " + built + " to " + folder + ": " + std::strerror(errno));
    }
    if (!ok) {
        if (error && error->empty()) {
            *error = "cannot set up " + folder;
        }
        if (error) {
            *error = "cannot plug writer " + initial.serial + ": " + *error;
        }
        DiscardBuiltFolder(built, folder, [&rootLock] { rootLock.Release(); });
        return false;
    }
    return true;
}

bool Emulator::Unplug(const std::string& serial, std::string* error, bool* deadPlug) {
    if (deadPlug) {
        *deadPlug = false;
    }
    if (!IsValidSerial(serial)) {
        SetError(error, "invalid serial number '" + serial + "'");
        return false;
    }
    const std::string folder = FolderOf(serial);
    WriterLock rootLock;
    std::string why;
    struct stat st {};
    if (LookAt(root_, st) == ENOENT) {
        SetError(error, "no writer " + serial + " is plugged");
        return false;
    }
    if (!rootLock.AcquireFile(RootLockPath(), true, &why)) {
        SetError(error, "cannot unplug writer " + serial + ": " + why);
        return false;
    }
    ClearHiddenFolders(root_);
    if (const int cause = LookAtFolder(folder); cause != 0) {
        SetError(error, cause == ENOENT
                            ? "no writer " + serial + " is plugged"
                            : "cannot unplug writer " + serial + ": " + CannotReadFolder(folder, cause));
        return false;
    }
    // The writer's own lock waits for a command in progress; a folder without a lock file is no
    // writer, and goes as it is. Any other failure to take it leaves the writer as it is: a command
    // that holds the lock would otherwise save the unplugged writer's state into the next plug's.
    WriterLock lock;
    if (!lock.Acquire(folder, false, &why) && lock.Cause() != ENOENT) {
        SetError(error, "cannot unplug writer " + serial + ": " + why);
        return false;
    }
    presence_->Forget(serial);
    const RetiredFolder retired = RetireFolder(folder, [&] {
        lock.Release();
        rootLock.Release();
    });
    if (!retired.ended) {
        SetError(error, "cannot unplug writer " + serial + ": cannot move or remove " + folder + ": " +
                            std::strerror(retired.cause));
        return false;
    }
    if (deadPlug) {
        *deadPlug = retired.noState;
    }
    return true;
}

bool Emulator::WithWriter(const std::string& serial, bool save, const Action& action, std::string* error,
                          bool remember, bool* absent, const std::function<void(bool kept)>& settled) {
    const std::string folder = FolderOf(serial);
    WriterLock lock;
    WriterState state;
    // Only what is known not to be there makes the writer absent; any other failure says why.
    std::string why;
    const int cause = IsValidSerial(serial) ? LookAtFolder(folder) : ENOENT;
    bool missing = cause == ENOENT;
    // The writer's folder is opened once, through no link, from the root's descriptor (the root may
    // be named through a link): each of its files is opened relative to it, so that what takes the
    // folder's place meanwhile is never reached.
    base::ScopedFd root;
    base::ScopedFd opened;
    if (cause != 0 && !missing) {
        why = CannotReadFolder(folder, cause);
    } else if (!missing &&
               !(root = base::ScopedFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))).Valid()) {
        missing = errno == ENOENT;
        why = missing ? "" : CannotRead(root_, errno);
    } else if (!missing && !lock.AcquireFolder(Folder{root.Get(), root_}, serial, opened, &why)) {
        missing = lock.Cause() == ENOENT;  // a folder without a lock file is no writer
        if (lock.Cause() == ELOOP) {
            why = CannotReadFolder(folder, ELOOP);
        }
    } else if (!missing) {
        // why stays empty where it loads
        StateFile::Load(Folder{opened.Get(), folder}, state, &why, &missing);
    }
    if (absent) {
        *absent = missing;
    }
    if (missing || !why.empty()) {
        presence_->Forget(serial);
        SetError(error, missing ? "no writer " + serial + " is plugged" : "writer " + serial + ": " + why);
        return false;
    }
    const bool presentBefore = state.absentCount == 0;
    const WriterState before = state;
    const Folder files{opened.Get(), folder};
    WriterMemory memory(files);
    bool ok = action(state, memory, error);
    bool saved = false;
    // The memo keeps the new state file open: the save hands it over instead of closing it.
    base::ScopedFd savedFile;
    // The restarting mark follows the state about to be saved, before the save: one that cannot be
    // set leaves the old state, and one a killed command left beside the old state is set right by
    // the next command.
    const bool marked = ok && save;
    if (marked) {
        ok = MarkRestarting(files, state.absentCount > 0, error);
    }
    if (ok && save) {
        const bool kept = remember || presence_->Knows(serial);
        saved = ok = StateFile::Save(files, state, error, kept ? &savedFile : nullptr);
    }
    if (memory.IdentificationStaged()) {
        if (!ok) {
            memory.DiscardIdentification();
        } else if (!memory.CommitIdentification(error)) {
            ok = false;
            if (saved) {
                // The state that goes with the block as it stays.
                std::string why;
                if (!StateFile::Save(files, before, &why) && error) {
                    AddProblem(*error, why);
                }
                saved = false;
                savedFile.Reset();
            }
        }
    }
    if (marked && !saved && (state.absentCount == 0) != presentBefore) {
        // The mark of the state as it stays.
        std::string why;
        if (!MarkRestarting(files, !presentBefore, &why) && error) {
            AddProblem(*error, why);
        }
    }
    if (settled) {
        settled(ok);
    }
    // Still under the lock: the state file holds what was saved, or else what was loaded.
    presence_->Remember(serial, files, saved ? state.absentCount == 0 : presentBefore, !remember,
                        std::move(savedFile));
    return ok;
}

std::vector<WriterIdentity> Emulator::Enumerate() {
    std::vector<WriterIdentity> writers;
    const std::vector<WriterState> plugged = List();
    std::vector<std::string> serials;
    for (const WriterState& listed : plugged) {
        serials.push_back(listed.serial);
    }
    presence_->KeepOnly(serials);
    for (const WriterState& listed : plugged) {
        bool present = false;
        WriterState state;
        WithWriter(
            listed.serial, true,
            [&](WriterState& s, WriterMemory&, std::string*) {
                present = s.absentCount == 0;
                if (!present) {
                    --s.absentCount;
                }
                state = s;
                return true;
            },
            nullptr);
        if (present) {
            writers.push_back(
                {listed.serial, state.vendor, state.product, state.hub, state.port, FolderOf(listed.serial)});
        }
    }
    return writers;
}

std::vector<WriterState> Emulator::List(std::string* error) {
    std::vector<std::string> serials;
    std::string problems;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsValidSerial(name)) {
            continue;
        }
        // A file in a writer's place is no writer, but no absence of one either.
        bool file = false;
        if (const int cause = LookAtFolder(FolderOf(name), &file); cause == 0) {
            serials.push_back(name);
        } else if (file) {
            AddProblem(problems, NotAFolder(FolderOf(name)));
        } else if (cause != ENOENT) {
            AddProblem(problems, CannotReadFolder(FolderOf(name), cause));
        }
    }
    if (ec && ec != std::errc::no_such_file_or_directory) {
        AddProblem(problems, "cannot read " + root_ + ": " + ec.message());
    }
    std::sort(serials.begin(), serials.end());
    std::vector<WriterState> writers;
    for (const std::string& serial : serials) {
        WriterState state;
        std::string why;
        bool absent = false;
        const bool read = WithWriter(
            serial, false,
            [&](WriterState& s, WriterMemory&, std::string*) {
                state = s;
                return true;
            },
            &why, false, &absent);
        if (read) {
            state.serial = serial;  // the folder names the writer
            writers.push_back(state);
        } else if (!absent) {
            AddProblem(problems, why);  // one unplugged meanwhile is not listed
        }
    }
    SetError(error, problems);
    return writers;
}

bool Emulator::IsPresent(const std::string& serial) {
    if (!IsValidSerial(serial)) {
        return false;
    }
    const std::string folder = FolderOf(serial);
    if (const std::optional<bool> known = presence_->Recall(serial, folder, StatePath(folder))) {
        return *known;
    }
    bool present = false;
    return WithWriter(
               serial, false,
               [&](WriterState& s, WriterMemory&, std::string*) {
                   present = s.absentCount == 0;
                   return true;
               },
               nullptr, true) &&
           present;
}

bool Emulator::GetState(const std::string& serial, WriterState& state, std::string* error) {
    return WithWriter(
        serial, false,
        [&](WriterState& s, WriterMemory&, std::string*) {
            state = s;
            return true;
        },
        error);
}

ScsiOutcome Emulator::Execute(const std::string& serial, const uint8_t cdb[16], Direction direction,
                              uint8_t* data, uint32_t length, uint32_t timeoutSeconds) {
    (void)timeoutSeconds;  // the emulator answers at once
    ScsiOutcome outcome = Transport();
    if (cdb == nullptr) {
        return outcome;
    }
    if (data == nullptr) {
        length = 0;
    }
    LogEntry entry;
    bool answered = false;
    Folder files;  // the writer's, while it is held
    WithWriter(
        serial, true,
        [&](WriterState& state, WriterMemory& memory, std::string*) {
            files = memory.Files();
            std::copy(cdb, cdb + 16, entry.cdb.begin());
            entry.direction = direction;
            entry.length = length;
            entry.decoded = CommandSet::Decode(cdb);
            if (state.absentCount > 0) {
                entry.note = "absent";
            } else if (state.transportFault.Matches(cdb)) {
                --state.transportFault.count;
                entry.note = "injected";
            } else if (state.senseFault.Matches(cdb)) {
                --state.senseFault.count;
                outcome = Check(state.senseFault.senseKey, state.senseFault.asc, state.senseFault.ascq);
                entry.note = "injected";
            } else if (state.dropFault.Matches(cdb)) {
                --state.dropFault.count;
                outcome = Good(direction == Direction::None ? 0 : length);
                entry.note = "dropped";
            } else {
                const WriterState before = state;
                outcome = CommandSet::Run(state, memory, cdb, direction, data, length);
                if (outcome.kind != ScsiOutcome::Kind::Good) {
                    // A command that fails leaves the writer as it was.
                    state = before;
                    if (memory.IdentificationStaged()) {
                        memory.DiscardIdentification();
                    }
                }
            }
            entry.sequence = ++state.sequence;
            answered = true;
            return true;
        },
        nullptr, false, nullptr,
        [&](bool kept) {
            if (!answered) {
                return;
            }
            // An answer whose change could not be kept is a failure of the writer's own.
            if (!kept && outcome.kind != ScsiOutcome::Kind::TransportError) {
                outcome = Check(kSenseInternalFailure);
            }
            entry.outcome = outcome;
            CommandLog(files).Append(entry);
        });
    return outcome;
}

namespace {

// A change of the state and the memories; one that fails says why.
template <typename F>
std::function<bool(WriterState&, WriterMemory&, std::string*)> Change(F f) {
    return [f](WriterState& s, WriterMemory& m, std::string* error) {
        errno = 0;
        const bool changed = f(s, m);
        if (!changed && !m.Failure().empty()) {
            SetError(error, m.Failure());  // the file it failed at
        } else if (!changed) {
            const int cause = errno;
            SetError(error, "cannot write the memories in " + m.Files().path +
                                (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string()));
        }
        return changed;
    };
}

}  // namespace

bool Emulator::SetFirmware(const std::string& serial, uint16_t version, std::string* error) {
    return WithWriter(serial, true, Change([version](WriterState& s, WriterMemory& m) {
                          s.firmware = version;
                          return m.StageIdentification(s.firmware, s.model);
                      }),
                      error);
}

bool Emulator::SetModel(const std::string& serial, uint8_t model, std::string* error) {
    return WithWriter(serial, true, Change([model](WriterState& s, WriterMemory& m) {
                          s.model = model;
                          return m.StageIdentification(s.firmware, s.model);
                      }),
                      error);
}

bool Emulator::SetModes(const std::string& serial, uint32_t modes, std::string* error) {
    return WithWriter(serial, true, Change([modes](WriterState& s, WriterMemory&) {
                          s.modes = modes;
                          return true;
                      }),
                      error);
}

bool Emulator::SetSectorOffset(const std::string& serial, uint32_t offset, std::string* error) {
    return WithWriter(serial, true, Change([offset](WriterState& s, WriterMemory&) {
                          s.sectorOffset = offset;
                          return true;
                      }),
                      error);
}

bool Emulator::SetAbsentCount(const std::string& serial, uint32_t count, std::string* error) {
    return WithWriter(serial, true, Change([count](WriterState& s, WriterMemory&) {
                          s.absentCount = count;
                          return true;
                      }),
                      error);
}

bool Emulator::SetResetAbsence(const std::string& serial, uint32_t count, std::string* error) {
    return WithWriter(serial, true, Change([count](WriterState& s, WriterMemory&) {
                          s.resetAbsence = count;
                          return true;
                      }),
                      error);
}

bool Emulator::SetSenseFault(const std::string& serial, const FaultRule& rule, std::string* error) {
    return WithWriter(serial, true, Change([&rule](WriterState& s, WriterMemory&) {
                          s.senseFault = rule;
                          return true;
                      }),
                      error);
}

bool Emulator::SetTransportFault(const std::string& serial, const FaultRule& rule, std::string* error) {
    return WithWriter(serial, true, Change([&rule](WriterState& s, WriterMemory&) {
                          s.transportFault = rule;
                          return true;
                      }),
                      error);
}

bool Emulator::SetDropFault(const std::string& serial, const FaultRule& rule, std::string* error) {
    return WithWriter(serial, true, Change([&rule](WriterState& s, WriterMemory&) {
                          s.dropFault = rule;
                          return true;
                      }),
                      error);
}

bool Emulator::SetFirmwareAfterReset(const std::string& serial, uint16_t version, std::string* error) {
    return WithWriter(serial, true, Change([version](WriterState& s, WriterMemory&) {
                          s.firmwareAfterReset = version;
                          return true;
                      }),
                      error);
}

bool Emulator::SetStepTiming(const std::string& serial, TimedOperation operation, const StepTiming& timing,
                             std::string* error) {
    return WithWriter(serial, true, Change([operation, timing](WriterState& s, WriterMemory&) {
                          switch (operation) {
                              case TimedOperation::ChipErase:
                                  s.eraseTiming = timing;
                                  break;
                              case TimedOperation::BootHeader:
                                  s.bootHeaderTiming = timing;
                                  break;
                              case TimedOperation::BootLoader:
                                  s.bootLoaderTiming = timing;
                                  break;
                          }
                          return true;
                      }),
                      error);
}

bool Emulator::SetOnlineScript(const std::string& serial, const OnlineScript& script, std::string* error) {
    return WithWriter(serial, true, Change([&script](WriterState& s, WriterMemory&) {
                          s.online = script;
                          return true;
                      }),
                      error);
}

bool Emulator::SetStepFault(const std::string& serial, const StepFault& fault, std::string* error) {
    return WithWriter(serial, true, Change([&fault](WriterState& s, WriterMemory&) {
                          s.stepFault = fault;
                          return true;
                      }),
                      error);
}

bool Emulator::SetMode(const std::string& serial, uint32_t mode, bool on, std::string* error) {
    return WithWriter(serial, true, Change([mode, on](WriterState& s, WriterMemory&) {
                          s.modes = on ? s.modes | mode : s.modes & ~mode;
                          return true;
                      }),
                      error);
}

bool Emulator::SetCalibration(const std::string& serial, bool present, std::string* error) {
    return WithWriter(serial, false,
                      Change([present](WriterState&, WriterMemory& m) { return m.SetCalibration(present); }),
                      error);
}

namespace {

std::string MemoryError(MemoryResult result, int cause, const WriterMemory& memory) {
    switch (result) {
        case MemoryResult::Ok:
            return "";
        case MemoryResult::OutOfRange:
            return "address outside the memory";
        case MemoryResult::BadType:
            return "unknown memory type";
        case MemoryResult::ReadOnly:
            return "memory is read-only";
        case MemoryResult::IoError:
            break;
    }
    if (!memory.Failure().empty()) {
        return memory.Failure();
    }
    return "cannot access the memory file" +
           (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string());
}

}  // namespace

bool Emulator::ReadMemory(const std::string& serial, uint8_t type, uint64_t address, uint8_t* data,
                          uint32_t length, std::string* error) {
    return WithWriter(
        serial, false,
        [&](WriterState& s, WriterMemory& m, std::string* e) {
            errno = 0;
            const MemoryResult r = m.Read(type, address, s.sectorOffset, data, length);
            SetError(e, MemoryError(r, errno, m));
            return r == MemoryResult::Ok;
        },
        error);
}

bool Emulator::WriteMemory(const std::string& serial, uint8_t type, uint64_t address, const uint8_t* data,
                           uint32_t length, std::string* error) {
    return WithWriter(
        serial, true,
        [&](WriterState& s, WriterMemory& m, std::string* e) {
            errno = 0;
            const MemoryResult r = m.Store(type, address, s.sectorOffset, data, length);
            SetError(e, MemoryError(r, errno, m));
            if (r == MemoryResult::Ok && type == kMemIdentification) {
                // The state follows what the identification block now says.
                uint8_t head[7] = {};
                if (m.Read(kMemIdentification, 0, 0, head, sizeof head) == MemoryResult::Ok) {
                    s.firmware = base::LoadLe16(head + 4);
                    s.model = head[6];
                }
            }
            return r == MemoryResult::Ok;
        },
        error);
}

std::vector<uint8_t> Emulator::BootHeader(const std::string& serial, std::string* error) {
    std::vector<uint8_t> data;
    WithWriter(
        serial, false, [&](WriterState&, WriterMemory& m, std::string* e) { return m.BootHeader(data, e); },
        error);
    return data;
}

std::vector<uint8_t> Emulator::StoredData(const std::string& serial, StoredImage image, std::string* error) {
    std::vector<uint8_t> data;
    WithWriter(
        serial, false,
        [&](WriterState&, WriterMemory& m, std::string* e) { return m.Stored(image, data, e); }, error);
    return data;
}

std::vector<LogEntry> Emulator::ReadLog(const std::string& serial, std::string* error, uint64_t* older) {
    std::vector<LogEntry> entries;
    WithWriter(
        serial, false,
        [&](WriterState&, WriterMemory& m, std::string* e) {
            return CommandLog(m.Files()).Read(entries, e, older);
        },
        error);
    return entries;
}

bool Emulator::ClearLog(const std::string& serial, std::string* error) {
    return WithWriter(
        serial, false,
        [&](WriterState&, WriterMemory& m, std::string* e) {
            const bool ok = CommandLog(m.Files()).Clear();
            SetError(e, ok ? "" : FileFailure("clear", m.Files(), kLogFileName, errno));
            return ok;
        },
        error);
}

bool Emulator::SetChip(const std::string& serial, const std::vector<uint8_t>& bytes, std::string* error) {
    return WithWriter(
        serial, false,
        [&](WriterState&, WriterMemory& m, std::string* e) {
            const bool stored = ChipSocket(m.Files()).Set(bytes);
            SetError(e, stored ? "" : "the chip cannot be stored");
            return stored;
        },
        error);
}

}  // namespace emulator
