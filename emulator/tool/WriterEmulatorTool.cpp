// writer-emulator: plugs, unplugs, lists and inspects emulated writers, dumps their memories, sets
// their modes and faults and shows their command logs; plugs, unplugs, lists and sets faults of
// emulated legacy boards. The root folder is FUSEWRIGHT_EMULATOR or --root DIR.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "emulator/CommandLog.h"
#include "emulator/Emulator.h"
#include "emulator/LegacyBoards.h"
#include "emulator/NumberText.h"
#include "emulator/StateFile.h"
#include "emulator/WriterMemory.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

namespace {

using emulator::Emulator;

// Run prints this text to stdout with exit code 0 when help is asked for, and to stderr with exit
// code 2 when no command is given. The defaults it quotes are copies: SetTiming and SetOnline take
// the real ones from StepTiming and OnlineScript, so a changed default there needs a change here
// too.
const char kUsage[] =
    "usage: writer-emulator [--root DIR] COMMAND ...\n"
    "  plug SERIAL [--hub N] [--port N] [--vendor V] [--product P] [--firmware N] [--model N]\n"
    "             [--offset SECTOR]   (the application area's sector; without it the writer is blank)\n"
    "  unplug SERIAL\n"
    "  list\n"
    "  show SERIAL\n"
    "  dump SERIAL --mem TYPE --addr A --length N --out FILE   (address in the type's units)\n"
    "  set SERIAL firmware|model|modes|offset|absent-count|reset-absence VALUE\n"
    "  set SERIAL isp|powerkey|calibration on|off\n"
    "  set SERIAL fail N [--sense K/ASC/ASCQ] [--opcode X] [--subcode Y]\n"
    "  set SERIAL transport-error N [--opcode X] [--subcode Y]\n"
    "  set SERIAL erase|boot-header|boot-loader [--polls C] [--poll-ms T] [--done-after K]\n"
    "  set SERIAL online [--polls C] [--poll-ms T] [--pause S] [--first-pause F]\n"
    "                    [--statuses I,I,...] [--result R] [--absent N]\n"
    "  set SERIAL step-fault wrong-echo STEP|never-done|none [--subcode X]\n"
    "  log SERIAL [--clear]   (of a long log, the lines of its last 16 MiB)\n"
    "  program SERIAL N   (standalone: programs N chips from the download in the writer)\n"
    "  legacy plug SERIAL [--cdrom] [--vendor V] [--product P] [--revision R] [--identification T]\n"
    "  legacy unplug SERIAL\n"
    "  legacy list\n"
    "  legacy set SERIAL fail N [--sense K/ASC/ASCQ] [--opcode X] [--subcode Y]\n"
    "  legacy set SERIAL transport-error N [--opcode X] [--subcode Y]\n"
    "  legacy set SERIAL wrong-answer N|failing-chips MASK|check-on-any-failed-chip 0|1\n"
    "Numbers are decimal or hexadecimal with 0x. The timing and script settings replace the whole\n"
    "setting: an option left out takes its default (10 polls of 1000 ms, done after 3 polls; an\n"
    "on-line script without pauses or statuses, result 255, absent for the reset absence).\n"
    "A legacy board has a disk unit and, with --cdrom, a CD-ROM unit of the same serial; its\n"
    "identification is INQUIRY bytes 32-43 (default 1.00QV-TOOLS).\n";

// A usage error: message on stderr, exit code 2.
struct UsageError {
    // Holds the bare message; main adds the program name in front and the pointer to --help
    // behind. The struct does not derive from std::exception, so it needs the catch clause of its
    // own that main has.
    std::string text;
};

// Returns 1 so that a command can end with "return Fail(...)". Exit code 1 stands for a command
// that was understood but failed, 2 for a usage error.
int Fail(const std::string& text) {
    std::fprintf(stderr, "writer-emulator: %s\n", text.c_str());
    return 1;
}

// Whether everything printed so far reached the output.
bool OutputWritten() {
    // The flush reports bytes still in the buffer that cannot be written; ferror also catches a
    // write that failed earlier, which a later successful flush would not show.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// The end of a listing: what could not be read, or a listing that could not be written, fails.
int EndOfList(const std::string& error) {
    // The unwritten output is reported first and the read error is appended after a semicolon, so
    // neither hides the other.
    if (!OutputWritten()) {
        return Fail("cannot write the list: " + std::string(std::strerror(errno)) +
                    (error.empty() ? "" : "; " + error));
    }
    return error.empty() ? 0 : Fail(error);
}

// T is the type of the field or parameter the caller fills. Text that ParseUnsigned refuses
// becomes a usage error that names both the value's role and the text, so a bad number ends with
// exit code 2 before the command has changed anything.
template <typename T>
T Number(const std::string& what, const std::string& text) {
    T value{};
    if (!emulator::ParseUnsigned(text, value)) {
        throw UsageError{"bad " + what + " '" + text + "'"};
    }
    return value;
}

// The words of a command after its name: positional words and --options with a value.
class Arguments {
public:
    // Walks the words once, so options and positional words may be mixed in any order. Only the
    // form "--name value" is known: "--hub=1" is looked up as an option called "hub=1" and
    // refused. A word with a single dash counts as positional.
    Arguments(std::vector<std::string> words, std::vector<std::string> options,
              std::vector<std::string> flags) {
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i];
            if (word.starts_with("--")) {
                const std::string name = word.substr(2);
                // Flags are looked up before options and take no value, so the word after a flag
                // is read on its own. A repeated flag is accepted and has no further effect.
                if (Contains(flags, name)) {
                    flags_.push_back(name);
                } else if (Contains(options, name)) {
                    if (i + 1 >= words.size()) {
                        throw UsageError{"option " + word + " needs a value"};
                    }
                    // Value returns the first match, so without this check a second value for the
                    // same option would be silently ignored.
                    if (Has(name)) {
                        throw UsageError{"option " + word + " given twice"};
                    }
                    // The increment steps over the value, so the loop does not read it again as a
                    // word. The value is taken as it stands, even when it begins with two dashes:
                    // "--vendor --x" gives the vendor "--x".
                    options_.emplace_back(name, words[++i]);
                } else {
                    throw UsageError{"unknown option " + word};
                }
            } else {
                positional_.push_back(word);
            }
        }
    }

    const std::vector<std::string>& Positional() const { return positional_; }
    // Counts the words after the command name, the serial included: "set S1 fail 3" has three.
    // Commands check the count before they index into Positional, which makes those accesses
    // valid.
    void ExpectPositional(size_t count) const {
        if (positional_.size() != count) {
            throw UsageError{"wrong number of arguments"};
        }
    }
    bool Has(const std::string& name) const {
        for (const auto& [key, value] : options_) {
            if (key == name) {
                return true;
            }
        }
        return false;
    }
    // Throws when the option is missing, so calling it without Has makes an option mandatory, as
    // Dump does with its four.
    std::string Value(const std::string& name) const {
        for (const auto& [key, value] : options_) {
            if (key == name) {
                return value;
            }
        }
        throw UsageError{"option --" + name + " is required"};
    }
    bool Flag(const std::string& name) const { return Contains(flags_, name); }
    // Lists only options that carry a value, not flags. OnlyOptions therefore cannot refuse a
    // flag; the commands that use it declare none.
    std::vector<std::string> OptionNames() const {
        std::vector<std::string> names;
        for (const auto& [key, value] : options_) {
            names.push_back(key);
        }
        return names;
    }

private:
    static bool Contains(const std::vector<std::string>& list, const std::string& name) {
        for (const std::string& item : list) {
            if (item == name) {
                return true;
            }
        }
        return false;
    }

    // In the order given; where a command names a serial, it is at index 0.
    std::vector<std::string> positional_;
    // Names are stored without their leading dashes, and each name occurs at most once.
    std::vector<std::pair<std::string, std::string>> options_;
    std::vector<std::string> flags_;
};

// The serial the command names: a writer's, or with legacy a board's.
std::string Serial(const Arguments& args, bool legacy = false) {
    // With no positional word, at() would throw std::out_of_range, which main reports as a failure
    // with exit code 1 and not as a usage error. Callers check the number of words first.
    const std::string& serial = args.Positional().at(0);
    // Writers and legacy boards have different rules for a serial, so a command for boards must
    // pass true here.
    if (!(legacy ? Emulator::IsValidName(serial) : Emulator::IsValidSerial(serial))) {
        throw UsageError{"invalid serial number '" + serial + "'"};
    }
    return serial;
}

int Plug(Emulator& emu, const std::vector<std::string>& words) {
    Arguments args(words, {"hub", "port", "vendor", "product", "firmware", "model", "offset"}, {});
    args.ExpectPositional(1);
    // Starts from the defaults of WriterState; only the options given overwrite a field. Without
    // --offset the sector offset keeps its default, which the usage text calls a blank writer.
    emulator::WriterState state;
    state.serial = Serial(args);
    if (args.Has("hub")) {
        state.hub = Number<uint16_t>("hub", args.Value("hub"));
    }
    if (args.Has("port")) {
        state.port = Number<uint16_t>("port", args.Value("port"));
    }
    if (args.Has("vendor")) {
        state.vendor = args.Value("vendor");
    }
    if (args.Has("product")) {
        state.product = args.Value("product");
    }
    if (args.Has("firmware")) {
        state.firmware = Number<uint16_t>("firmware version", args.Value("firmware"));
    }
    if (args.Has("model")) {
        state.model = Number<uint8_t>("model", args.Value("model"));
    }
    if (args.Has("offset")) {
        state.sectorOffset = Number<uint32_t>("offset", args.Value("offset"));
    }
    // Checked on the final state, so defaults and given values pass through the same test. List
    // prints these fields between tabs on one line per writer, and a tab or newline inside them
    // would break that layout.
    if (!Emulator::IsValidText(state.vendor) || !Emulator::IsValidText(state.product)) {
        throw UsageError{"vendor and product must not hold control characters"};
    }
    std::string error;
    return emu.PlugWithState(state, &error) ? 0 : Fail(error);
}

int Unplug(Emulator& emu, const std::vector<std::string>& words) {
    Arguments args(words, {}, {});
    args.ExpectPositional(1);
    const std::string serial = Serial(args);
    std::string error;
    // Set by Unplug when it succeeds on the remains of an incomplete plug. The command then says
    // so but still returns 0, because the remains are gone.
    bool deadPlug = false;
    if (!emu.Unplug(serial, &error, &deadPlug)) {
        return Fail(error);
    }
    if (deadPlug) {
        std::printf("writer %s was not wholly plugged: what its plug left is removed\n", serial.c_str());
    }
    return 0;
}

int List(Emulator& emu, const std::vector<std::string>& words) {
    Arguments args(words, {}, {});
    args.ExpectPositional(0);
    std::string error;
    // What could be read is listed; what could not is said after it, with a failing exit.
    const std::vector<emulator::WriterState> writers = emu.List(&error);
    for (const emulator::WriterState& s : writers) {
        // The temporary string built for "absent=" lives until printf has returned, so its c_str()
        // is valid for the whole call. A count of 0 prints "present", a count of 3 prints
        // "absent=3".
        std::printf("%s\t%s\t%s\thub=%u\tport=%u\t%s\n", s.serial.c_str(), s.vendor.c_str(),
                    s.product.c_str(), static_cast<unsigned>(s.hub), static_cast<unsigned>(s.port),
                    s.absentCount == 0 ? "present" : ("absent=" + std::to_string(s.absentCount)).c_str());
    }
    return EndOfList(error);
}

int Show(Emulator& emu, const std::vector<std::string>& words) {
    Arguments args(words, {}, {});
    args.ExpectPositional(1);
    const std::string serial = Serial(args);
    emulator::WriterState state;
    std::string error;
    if (!emu.GetState(serial, state, &error)) {
        return Fail(error);
    }
    // These calls return bytes, and an empty result is a legal size of 0, so only the error text
    // tells a failure. Each later read runs only while that text is still empty, which keeps the
    // first error from being overwritten.
    const size_t header = emu.BootHeader(serial, &error).size();
    const size_t storedHeader =
        error.empty() ? emu.StoredData(serial, emulator::StoredImage::BootHeader, &error).size() : 0;
    const size_t storedLoader =
        error.empty() ? emu.StoredData(serial, emulator::StoredImage::BootLoader, &error).size() : 0;
    if (!error.empty()) {
        return Fail(error);
    }
    // Nothing is printed until every read has succeeded, so a failure leaves no partial output.
    // The formatted state is followed directly by "boot-header-bytes", so StateFile::Format has to
    // end its text with a newline for that key to start a line.
    std::printf(
        "folder=%s\n%sboot-header-bytes=%zu\nstored-boot-header-bytes=%zu\nstored-boot-loader-bytes=%zu\n",
        emu.FolderOf(serial).c_str(), emulator::StateFile::Format(state).c_str(), header, storedHeader,
        storedLoader);
    return 0;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data) {
    // An existing file is emptied as soon as it is opened, so its old contents are gone even if
    // the write then fails.
    base::ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        return false;
    }
    const bool written = base::WriteFull(fd.Get(), data.data(), data.size());
    // Close stands first so that it runs also after a failed write. Its own result counts as well,
    // because some file systems report a write error only when the file is closed.
    return fd.Close() && written;
}

int Dump(Emulator& emu, const std::vector<std::string>& words) {
    Arguments args(words, {"mem", "addr", "length", "out"}, {});
    args.ExpectPositional(1);
    const std::string serial = Serial(args);
    const auto type = Number<uint8_t>("memory type", args.Value("mem"));
    const auto address = Number<uint32_t>("address", args.Value("addr"));
    const auto length = Number<uint32_t>("length", args.Value("length"));
    const std::string out = args.Value("out");
    // Tested before the buffer is allocated: without it, a length of 0xFFFFFFFF would ask for
    // almost 4 GiB. The length counts bytes, whereas the address is in units of the memory type.
    if (length > emulator::kFlashSize) {
        throw UsageError{"length larger than the flash"};
    }
    std::vector<uint8_t> data(length);
    std::string error;
    if (!emu.ReadMemory(serial, type, address, data.data(), length, &error)) {
        return Fail(error);
    }
    // The output file is opened only after the memory has been read, so a failed read leaves an
    // existing file untouched.
    return WriteWholeFile(out, data) ? 0 : Fail("cannot write " + out + ": " + std::strerror(errno));
}

// Splits at the first two slashes. For "3/0x11/0", a is 1 and b is 6, which gives the sense key 3,
// the code 0x11 and the qualifier 0.
void ParseSense(const std::string& text, emulator::FaultRule& rule) {
    const size_t a = text.find('/');
    // When the first slash is missing, b takes over npos from a, so the single test below covers
    // both a missing first and a missing second slash.
    const size_t b = a == std::string::npos ? a : text.find('/', a + 1);
    if (b == std::string::npos) {
        throw UsageError{"bad sense '" + text + "' (want K/ASC/ASCQ)"};
    }
    rule.senseKey = Number<uint8_t>("sense key", text.substr(0, a));
    rule.asc = Number<uint8_t>("additional sense code", text.substr(a + 1, b - a - 1));
    rule.ascq = Number<uint8_t>("additional sense code qualifier", text.substr(b + 1));
    // In SCSI sense data the sense key is a four-bit field, so 0x0F is the largest value it can
    // hold.
    if (rule.senseKey > 0x0F) {
        throw UsageError{"sense key above 0x0F"};
    }
}

// Refuses every option given that is not one of allowed.
void OnlyOptions(const Arguments& args, const std::string& what, const std::vector<std::string>& allowed) {
    // Set and LegacySet parse with the union of the options of all their settings. This narrows it
    // to the one setting named, so an option that would have no effect is refused instead of
    // ignored.
    for (const std::string& name : args.OptionNames()) {
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            throw UsageError{"option --" + name + " does not go with " + what};
        }
    }
}

// "fail" and "transport-error" take the fault's options, every other setting none; true for a fault.
bool FaultOptions(const Arguments& args, const std::string& what) {
    // Throws on an option that does not fit, so callers use it for that check as well as for its
    // result. It does not know the setting names: an unknown setting with an option is reported
    // for the option, and without one it passes here and is refused by the caller.
    if (what == "fail") {
        OnlyOptions(args, what, {"sense", "opcode", "subcode"});
    } else if (what == "transport-error") {
        OnlyOptions(args, what, {"opcode", "subcode"});
    } else {
        OnlyOptions(args, what, {});
    }
    return what == "fail" || what == "transport-error";
}

// A fault rule: the count and the options that narrow it.
emulator::FaultRule Fault(const Arguments& args, const std::string& count) {
    // Fields whose option is not given keep the defaults of FaultRule. Whether --sense fits the
    // kind of fault is not checked here, so FaultOptions has to run first.
    emulator::FaultRule rule;
    rule.count = Number<uint32_t>("count", count);
    if (args.Has("sense")) {
        ParseSense(args.Value("sense"), rule);
    }
    if (args.Has("opcode")) {
        rule.opcode = Number<uint8_t>("opcode", args.Value("opcode"));
    }
    if (args.Has("subcode")) {
        rule.subCode = Number<uint8_t>("sub-code", args.Value("subcode"));
    }
    return rule;
}

// T is deduced from the fallback, so a caller that passes a default taken from a struct gets the
// text parsed as that field's own type.
template <typename T>
T NumberOr(const Arguments& args, const std::string& name, T fallback) {
    return args.Has(name) ? Number<T>(name, args.Value(name)) : fallback;
}

// Decimal or 0x bytes separated by commas; the empty text is the empty list.
std::vector<uint8_t> ByteList(const std::string& text) {
    std::vector<uint8_t> list;
    size_t start = 0;
    // A missing comma is clamped to the end of the text, which makes the last piece run to the end
    // and moves start past it. For "1,2" the pieces begin at 0 and 2, then start is 4 and the loop
    // ends. A trailing comma leaves start equal to the size, so an empty last piece is still
    // handed to Number.
    while (start <= text.size() && !text.empty()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        list.push_back(Number<uint8_t>("status index", text.substr(start, comma - start)));
        start = comma + 1;
    }
    return list;
}

// Only these two exact lower-case words are accepted; "On" or "1" is a usage error.
bool OnOff(const std::string& what, const std::string& value) {
    if (value != "on" && value != "off") {
        throw UsageError{what + " takes on or off"};
    }
    return value == "on";
}

// set SERIAL erase|boot-header|boot-loader: what the start reply announces; omitted options take
// their defaults.
int SetTiming(Emulator& emu, const Arguments& args, const std::string& serial, const std::string& what) {
    // Two words, the serial and the setting: these settings take no value, only options.
    args.ExpectPositional(2);
    OnlyOptions(args, what, {"polls", "poll-ms", "done-after"});
    // Taken from a fresh StepTiming and not from the writer's present state. So "set S1 erase
    // --polls 5" also puts poll-ms and done-after back to their defaults.
    const emulator::StepTiming defaults;
    const emulator::StepTiming timing{.polls = NumberOr(args, "polls", defaults.polls),
                                      .pollMs = NumberOr(args, "poll-ms", defaults.pollMs),
                                      .doneAfter = NumberOr(args, "done-after", defaults.doneAfter)};
    // The last branch takes every other name as the boot loader, which relies on Set calling this
    // function for its three names only.
    const emulator::TimedOperation operation = what == "erase"         ? emulator::TimedOperation::ChipErase
                                               : what == "boot-header" ? emulator::TimedOperation::BootHeader
                                                                       : emulator::TimedOperation::BootLoader;
    std::string error;
    return emu.SetStepTiming(serial, operation, timing, &error) ? 0 : Fail(error);
}

// set SERIAL online: the whole script; omitted options take their defaults.
int SetOnline(Emulator& emu, const Arguments& args, const std::string& serial) {
    args.ExpectPositional(2);
    OnlyOptions(args, "online", {"polls", "poll-ms", "pause", "first-pause", "statuses", "result", "absent"});
    // As with SetTiming, the base is a fresh object, so nothing of an earlier script survives a
    // new "set SERIAL online".
    const emulator::OnlineScript defaults;
    emulator::OnlineScript script{
        .polls = NumberOr(args, "polls", defaults.polls),
        .pollMs = NumberOr(args, "poll-ms", defaults.pollMs),
        .pause = NumberOr(args, "pause", defaults.pause),
        .firstPause = NumberOr(args, "first-pause", defaults.firstPause),
        .statuses = args.Has("statuses") ? ByteList(args.Value("statuses")) : defaults.statuses,
        .result = NumberOr(args, "result", defaults.result),
        .absent = defaults.absent};
    // Parsed explicitly as uint32_t, where NumberOr would parse into the type of the field itself.
    // Without the option the field keeps its default, for which the usage text says that the reset
    // absence applies.
    if (args.Has("absent")) {
        script.absent = Number<uint32_t>("absent", args.Value("absent"));
    }
    std::string error;
    return emu.SetOnlineScript(serial, script, &error) ? 0 : Fail(error);
}

// set SERIAL step-fault wrong-echo STEP|never-done|none [--subcode X]
int SetStepFault(Emulator& emu, const Arguments& args, const std::string& serial) {
    // The number of words depends on the fault, four for wrong-echo and three for the others, so
    // it is tested together with the name below instead of by ExpectPositional.
    OnlyOptions(args, "step-fault", {"subcode"});
    const auto& p = args.Positional();
    // For "none" this object is passed on with its default kind and sub-code, which replaces the
    // fault set before.
    emulator::StepFault fault;
    if (p.size() == 4 && p[2] == "wrong-echo") {
        fault.kind = emulator::StepFault::Kind::WrongEcho;
        fault.step = Number<uint8_t>("step", p[3]);
        // The field could hold more than the three steps that a wrong echo can be set for, so 0
        // and anything above 3 are refused here.
        if (fault.step < 1 || fault.step > 3) {
            throw UsageError{"step must be 1, 2 or 3"};
        }
    } else if (p.size() == 3 && p[2] == "never-done") {
        fault.kind = emulator::StepFault::Kind::NeverDone;
    } else if (p.size() == 3 && p[2] == "none") {
        if (args.Has("subcode")) {
            throw UsageError{"option --subcode does not go with none"};
        }
    } else {
        throw UsageError{"step-fault takes wrong-echo STEP, never-done or none"};
    }
    // Reached only for wrong-echo and never-done when the option is given; without it the sub-code
    // keeps the default of StepFault.
    if (args.Has("subcode")) {
        fault.subCode = Number<uint8_t>("sub-code", args.Value("subcode"));
    }
    std::string error;
    return emu.SetStepFault(serial, fault, &error) ? 0 : Fail(error);
}

int Set(Emulator& emu, const std::vector<std::string>& words) {
    Arguments args(words,
                   {"sense", "opcode", "subcode", "polls", "poll-ms", "done-after", "pause", "first-pause",
                    "statuses", "result", "absent"},
                   {});
    // Only the serial and the setting name are certain at this point. The exact count differs
    // between settings and is checked once the setting is known.
    if (args.Positional().size() < 2) {
        throw UsageError{"wrong number of arguments"};
    }
    const std::string serial = Serial(args);
    const std::string what = args.Positional()[1];
    // These settings, online and step-fault have their own rules for words and options, so they
    // must branch off before the fixed count of three and the option check below.
    if (what == "erase" || what == "boot-header" || what == "boot-loader") {
        return SetTiming(emu, args, serial, what);
    }
    if (what == "online") {
        return SetOnline(emu, args, serial);
    }
    if (what == "step-fault") {
        return SetStepFault(emu, args, serial);
    }
    args.ExpectPositional(3);
    const std::string& value = args.Positional()[2];
    // Called for every remaining setting, not just for faults, because it also refuses stray
    // options: "set S1 firmware 5 --opcode 1" fails here, before anything is changed.
    const bool isFault = FaultOptions(args, what);
    std::string error;
    bool ok = false;
    if (what == "firmware") {
        ok = emu.SetFirmware(serial, Number<uint16_t>("firmware version", value), &error);
    } else if (what == "model") {
        ok = emu.SetModel(serial, Number<uint8_t>("model", value), &error);
    } else if (what == "modes") {
        ok = emu.SetModes(serial, Number<uint32_t>("modes", value), &error);
    } else if (what == "isp") {
        // Passes a single mode constant together with on or off, as powerkey does, whereas "modes"
        // hands over the whole number at once.
        ok = emu.SetMode(serial, emulator::kModeIsp, OnOff(what, value), &error);
    } else if (what == "powerkey") {
        ok = emu.SetMode(serial, emulator::kModePowerKey, OnOff(what, value), &error);
    } else if (what == "calibration") {
        ok = emu.SetCalibration(serial, OnOff(what, value), &error);
    } else if (what == "offset") {
        ok = emu.SetSectorOffset(serial, Number<uint32_t>("offset", value), &error);
    } else if (what == "absent-count") {
        ok = emu.SetAbsentCount(serial, Number<uint32_t>("count", value), &error);
    } else if (what == "reset-absence") {
        ok = emu.SetResetAbsence(serial, Number<uint32_t>("count", value), &error);
    } else if (isFault) {
        // For a fault the third word is the count N; the options only narrow which commands it
        // hits and, for "fail", set the sense.
        const emulator::FaultRule rule = Fault(args, value);
        ok = what == "fail" ? emu.SetSenseFault(serial, rule, &error)
                            : emu.SetTransportFault(serial, rule, &error);
    } else {
        throw UsageError{"unknown setting '" + what + "'"};
    }
    return ok ? 0 : Fail(error);
}

// Standalone programming: one line per chip with the serial number it got, then what is left of
// the program limit. Exit code 1 when fewer chips than asked could be programmed; where the flash
// failed, the chips programmed before it, then the failure.
int Program(Emulator& emu, const std::vector<std::string>& words) {
    Arguments args(words, {}, {});
    args.ExpectPositional(2);
    const std::string serial = Serial(args);
    const auto count = Number<uint32_t>("chip count", args.Positional().at(1));
    Emulator::StandaloneRun run;
    std::string error;
    // Each chip is printed as soon as its program is used up: a run that is ended on the way has
    // shown every program it used up.
    size_t printed = 0;
    // The callback runs once for each chip while ProgramChips is still working. It captures the
    // counter by reference, which is valid because the counter outlives the call; numbering starts
    // at 1.
    const bool ran =
        emu.ProgramChips(serial, count, run, &error, [&printed](const Emulator::ProgrammedChip& chip) {
            std::printf("chip %zu: serial %s\n", ++printed, chip.serial.empty() ? "-" : chip.serial.c_str());
            // Output to a pipe or file is normally buffered in full, so without this flush the
            // lines of chips already programmed would be lost if the process were killed.
            std::fflush(stdout);
        });
    if (!ran) {
        // Flushed before the message so that, where both streams go to the same place, the chips
        // appear ahead of the failure.
        std::fflush(stdout);
        return Fail(error);
    }
    if (run.limited) {
        std::printf("programs-left=%u\n", run.programsLeft);
    } else {
        std::printf("programs-left=unlimited\n");
    }
    // Running out of programs is not an error of ProgramChips, so it is detected by comparing
    // counts: with 5 asked for and 3 in run.chips, the message says 3 and the exit code is 1.
    if (run.chips.size() < count) {
        std::fprintf(stderr, "writer-emulator: the program limit is used up after %zu chips\n",
                     run.chips.size());
        return 1;
    }
    return 0;
}

int Log(Emulator& emu, const std::vector<std::string>& words) {
    Arguments args(words, {}, {"clear"});
    args.ExpectPositional(1);
    const std::string serial = Serial(args);
    std::string error;
    // Clearing returns at once, so the log is not shown before it is emptied.
    if (args.Flag("clear")) {
        return emu.ClearLog(serial, &error) ? 0 : Fail(error);
    }
    uint64_t older = 0;
    const std::vector<emulator::LogEntry> entries = emu.ReadLog(serial, &error, &older);
    // ReadLog has no success flag, and an empty list is a valid answer for an empty log, so the
    // error text alone decides.
    if (!error.empty()) {
        return Fail(error);
    }
    // older is the number of bytes in front of the part that was read. The notice goes to stderr,
    // so stdout holds log lines and nothing else for a program that reads it.
    if (older > 0) {
        std::fprintf(stderr,
                     "writer-emulator: only the lines of the last %llu bytes of %s/commands.log are shown: "
                     "the %llu bytes before them hold older lines\n",
                     static_cast<unsigned long long>(emulator::kLogReadLimit), emu.FolderOf(serial).c_str(),
                     static_cast<unsigned long long>(older));
    }
    for (const emulator::LogEntry& entry : entries) {
        std::printf("%s\n", entry.line.c_str());
    }
    return 0;
}

// legacy plug SERIAL [--cdrom] [--vendor V] [--product P] [--revision R] [--identification T]
int LegacyPlug(emulator::LegacyBoards& boards, const std::vector<std::string>& words) {
    Arguments args(words, {"vendor", "product", "revision", "identification"}, {"cdrom"});
    args.ExpectPositional(1);
    emulator::LegacyBoardState state;
    state.serial = Serial(args, true);
    state.cdrom = args.Flag("cdrom");
    // Each pair holds an option name and a pointer into state, so writing through the pointer
    // fills the board's own field. The literals decay to const char*, which gives all four pairs
    // the one type a braced list needs.
    for (auto [name, field] :
         {std::pair{"vendor", &state.vendor}, std::pair{"product", &state.product},
          std::pair{"revision", &state.revision}, std::pair{"identification", &state.identification}}) {
        if (args.Has(name)) {
            *field = args.Value(name);
        }
        // Runs for fields left at their default as well, since it tests the field and not the
        // option.
        if (!Emulator::IsValidText(*field)) {
            throw UsageError{std::string(name) + " must not hold control characters"};
        }
    }
    // INQUIRY bytes 32 to 43 are 43 - 32 + 1 = 12 bytes, so a longer text would not fit. A shorter
    // one is accepted.
    if (state.identification.size() > 12) {
        throw UsageError{"identification longer than 12 characters"};
    }
    std::string error;
    return boards.Plug(state, &error) ? 0 : Fail(error);
}

int LegacyUnplug(emulator::LegacyBoards& boards, const std::vector<std::string>& words) {
    Arguments args(words, {}, {});
    args.ExpectPositional(1);
    const std::string serial = Serial(args, true);
    bool deadPlug = false;
    std::string error;
    // The two result pointers come in the opposite order to Emulator::Unplug. Their types differ,
    // so a mix-up does not compile.
    if (!boards.Unplug(serial, &deadPlug, &error)) {
        return Fail(error);
    }
    if (deadPlug) {
        std::printf("legacy board %s was not wholly plugged: what its plug left is removed\n",
                    serial.c_str());
    }
    return 0;
}

int LegacyList(emulator::LegacyBoards& boards, const std::vector<std::string>& words) {
    Arguments args(words, {}, {});
    args.ExpectPositional(0);
    std::string error;
    const std::vector<emulator::LegacyBoardState> listed = boards.List(&error);
    // Boards that could be read are printed before EndOfList reports the error, so one unreadable
    // board gives a partial list and exit code 1.
    for (const emulator::LegacyBoardState& b : listed) {
        // The unit number is used only when the board has a CD-ROM unit: 5 gives "cdrom=sg5", and
        // a board without one shows "cdrom=none".
        const std::string cdrom = b.cdrom ? "sg" + std::to_string(b.cdromSg) : "none";
        std::printf("%s\t%s\t%s\t%s\tdisk=sg%d\tcdrom=%s\n", b.serial.c_str(), b.vendor.c_str(),
                    b.product.c_str(), b.identification.c_str(), b.diskSg, cdrom.c_str());
    }
    return EndOfList(error);
}

// legacy set SERIAL fail|transport-error N [...] | wrong-answer N | failing-chips MASK |
//   check-on-any-failed-chip 0|1
int LegacySet(emulator::LegacyBoards& boards, const std::vector<std::string>& words) {
    Arguments args(words, {"sense", "opcode", "subcode"}, {});
    args.ExpectPositional(3);
    const std::string serial = Serial(args, true);
    const std::string& what = args.Positional()[1];
    const std::string& value = args.Positional()[2];
    // The value is parsed in full before Change is called and only the finished edit is handed
    // over, so a bad value throws while the board is still untouched.
    std::function<void(emulator::LegacyBoardState&)> change;
    if (FaultOptions(args, what)) {
        const emulator::FaultRule rule = Fault(args, value);
        // Decided here and captured as a bool, together with a copy of the rule, so the edit does
        // not refer back to the command's words.
        const bool sense = what == "fail";
        change = [sense, rule](emulator::LegacyBoardState& s) {
            (sense ? s.senseFault : s.transportFault) = rule;
        };
    } else if (what == "wrong-answer") {
        const auto count = Number<uint32_t>("count", value);
        change = [count](emulator::LegacyBoardState& s) { s.wrongAnswer = count; };
    } else if (what == "failing-chips") {
        const auto mask = Number<uint16_t>("chip mask", value);
        change = [mask](emulator::LegacyBoardState& s) { s.failingChips = mask; };
    } else if (what == "check-on-any-failed-chip") {
        const auto on = Number<uint32_t>("flag", value);
        // The value is read as a number, so the words on and off, which some writer settings take,
        // are refused here, as is anything above 1.
        if (on > 1) {
            throw UsageError{"check-on-any-failed-chip takes 0 or 1"};
        }
        change = [on](emulator::LegacyBoardState& s) { s.checkOnAnyFailedChip = on == 1; };
    } else {
        throw UsageError{"unknown legacy setting '" + what + "'"};
    }
    std::string error;
    return boards.Change(serial, change, &error) ? 0 : Fail(error);
}

int Legacy(const std::string& root, std::vector<std::string> words) {
    if (words.empty()) {
        throw UsageError{"legacy needs a command"};
    }
    // Boards are kept under the same root folder as the writers, so --root and the environment
    // apply to both.
    emulator::LegacyBoards boards(root);
    // A copy, because the erase below removes this word from the list and the error message at the
    // end still needs it.
    const std::string command = words[0];
    words.erase(words.begin());
    if (command == "plug") {
        return LegacyPlug(boards, words);
    }
    if (command == "unplug") {
        return LegacyUnplug(boards, words);
    }
    if (command == "list") {
        return LegacyList(boards, words);
    }
    if (command == "set") {
        return LegacySet(boards, words);
    }
    throw UsageError{"unknown legacy command '" + command + "'"};
}

int Run(std::vector<std::string> words) {
    // The environment gives the starting value, and --root replaces it when present.
    std::string root = emulator::RootFromEnvironment();
    // Searches all words, so --root may stand before or after the command. It has to be taken out
    // here, because the option lists of the commands do not contain it and would refuse it.
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--root") {
            if (i + 1 >= words.size()) {
                throw UsageError{"option --root needs a value"};
            }
            root = words[i + 1];
            // Removes the option and its value together. The loop ends after the first hit, so a
            // second --root stays among the words and is refused later.
            words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
            break;
        }
    }
    // Tested before the root folder is required, so the help can be read with no root set.
    if (words.empty() || words[0] == "--help" || words[0] == "-h") {
        std::fputs(kUsage, words.empty() ? stderr : stdout);
        return words.empty() ? 2 : 0;
    }
    if (root.empty()) {
        throw UsageError{"no root folder: set FUSEWRIGHT_EMULATOR or give --root DIR"};
    }
    // One object serves whichever writer command follows; the legacy command ignores it and builds
    // its LegacyBoards from the same root.
    Emulator emu(root);
    const std::string command = words[0];
    words.erase(words.begin());
    if (command == "plug") {
        return Plug(emu, words);
    }
    if (command == "unplug") {
        return Unplug(emu, words);
    }
    if (command == "list") {
        return List(emu, words);
    }
    if (command == "show") {
        return Show(emu, words);
    }
    if (command == "dump") {
        return Dump(emu, words);
    }
    if (command == "set") {
        return Set(emu, words);
    }
    if (command == "log") {
        return Log(emu, words);
    }
    if (command == "program") {
        return Program(emu, words);
    }
    if (command == "legacy") {
        return Legacy(root, words);
    }
    throw UsageError{"unknown command '" + command + "'"};
}

}  // namespace

// Turns the outcome of Run into an exit code: 0 for success, 1 for a command that failed or whose
// output was lost, and 2 for a usage error.
int main(int argc, char** argv) {
    // A file that would grow past the file size limit fails its write (EFBIG) instead of ending the
    // tool, so that a plug fails with its message and clears what it made.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const int code = Run(std::vector<std::string>(argv + 1, argv + argc));
        // What a command printed counts only where it reached the output.
        if (code == 0 && !OutputWritten()) {
            return Fail("cannot write the output: " + std::string(std::strerror(errno)));
        }
        return code;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "writer-emulator: %s (see writer-emulator --help)\n", e.text.c_str());
        return 2;
    } catch (const std::exception& e) {
        // Takes what the standard library throws, such as std::bad_alloc, so that it ends with a
        // message and exit code 1 instead of std::terminate.
        return Fail(e.what());
    }
}
