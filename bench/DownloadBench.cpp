// A whole download of a 1 MB program into an emulated writer whose folder lies in RAM (/dev/shm),
// beside the same command blocks sent straight to the emulator. The engine's own work (building
// the image, the device information and the header, splitting the parts into 64 KB pieces and
// comparing every piece it reads back) should cost little beside what the writer does: the whole
// download at most 1.25 times the direct replay.
//
// The pauses the writer protocol asks for (the settle pause before a board list is read) are the
// writer's time, not the engine's work: the benchmark counts them without waiting and prints them
// apart.
//
// The direct replay is the command log of one engine download: the same blocks in the same order,
// the data of every write taken from the flash the engine wrote, each read into a buffer of its
// length. Its outcomes must equal the engine run's, else the figures are not comparable and the
// benchmark fails.
//
// Three benchmarks: the engine download and the replay alone give the two figures (the fastest of
// their passes); the third runs one after the other many times and gives the median of their
// ratios, which is the verdict.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/SCSICPApp.h"
#include "emulator/Emulator.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/agent/PartNameList.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "platform/Clock.h"
#include "platform/Module.h"
#include "platform/base/ByteOrder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr char kSerial[] = "QVBENCH00001";
constexpr uint32_t kProgramSize = 1u << 20;
constexpr uint32_t kSectorOffset = 0x80;
constexpr double kTargetRatio = 1.25;
constexpr int kPasses = 15;

Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
    }
    return bytes;
}

bool WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// One command of the replay.
struct Command {
    std::array<uint8_t, 16> cdb{};
    emulator::Direction direction = emulator::Direction::None;
    Bytes data;  // what a write sends; a read's buffer
    emulator::ScsiOutcome::Kind outcome = emulator::ScsiOutcome::Kind::Good;
};

// Adds up the pauses asked for instead of waiting.
class CountingSleeper : public platform::Sleeper {
public:
    void Sleep(uint32_t milliseconds) override { total += milliseconds; }
    uint64_t total = 0;
};

// The RAM-backed folder: the program folder (the writer library beside the program, the firmware
// image), the registry and the emulator's root. Made before the engine objects, which take the
// program folder when they are made.
struct Sandbox {
    Sandbox() {
        const char* shm = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(shm) + "/fw-download-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "no folder in " + std::string(shm);
            return;
        }
        root = pattern;
        const fs::path program = root / "program";
        std::error_code ec;
        fs::create_directories(program / "Firmware", ec);
        fs::create_directories(root / "emulator", ec);
        fs::create_directories(root / "registry", ec);
        setenv("FUSEWRIGHT_REGISTRY_DIR", (root / "registry").c_str(), 1);
        setenv("FUSEWRIGHT_EMULATOR", (root / "emulator").c_str(), 1);
        platform::OverrideProgramPathForTesting((program / "download_bench").string());
        previousSleeper = platform::SetSleeper(&sleeper);
        for (const char* name : {"libQuorvUsbLibEx.so", "libFusewrightLegacyBoards.so"}) {
            fs::copy_file(fs::path(FW_BIN_DIR) / name, program / name, fs::copy_options::overwrite_existing,
                          ec);
            if (ec) {
                error = std::string("cannot copy ") + name + " from " + FW_BIN_DIR;
                return;
            }
        }
    }
    ~Sandbox() {
        platform::SetSleeper(previousSleeper);
        platform::OverrideProgramPathForTesting("");
        std::error_code ec;
        if (!root.empty()) {
            fs::remove_all(root, ec);
        }
    }
    fs::path root;
    std::string error;
    CountingSleeper sleeper;
    platform::Sleeper* previousSleeper = nullptr;
};

// The set-up of a 1 MB program with the firmware and the device information, downloaded into one
// emulated writer. Everything is made once; the folder is removed at exit.
class Download {
public:
    Download() : root_(sandbox_.root), error_(sandbox_.error) {
        if (!error_.empty()) {
            return;
        }
        const fs::path program = root_ / "program";
        TheSCSICPApp().ResetForTesting();

        emulator_ = std::make_unique<emulator::Emulator>((root_ / "emulator").string());
        emulator::WriterIdentity id;
        id.serial = kSerial;
        if (!emulator_->Plug(id)) {
            error_ = "the emulated writer cannot be plugged";
            return;
        }
        Bytes boot(512, 0xFF);
        base::StoreLe32(boot.data() + 0x110, kSectorOffset);
        Bytes appTemplate(512, 0);
        appTemplate[0] = 'Q', appTemplate[1] = 'V', appTemplate[2] = 'A', appTemplate[3] = 'P';
        if (!WriteBytes(program / "Firmware" / "ZT9_Main.bin", Pattern(5000, 1)) ||
            !WriteBytes(program / "BootHeader.bin", boot) ||
            !WriteBytes(root_ / "AppHeader.bin", appTemplate) ||
            !WriteBytes(root_ / "program.bin", Pattern(kProgramSize, 3))) {
            error_ = "the set-up's files cannot be written";
            return;
        }
        std::ofstream(root_ / "Body.dev")
            << "[DeviceInfo]\nDeviceName=ZT9\nDefaultClockFreq=8000000\nReadClockFreq=8000000\n"
               "[CodeInfo]\nCodeSize="
            << kProgramSize << "\n";
        body_.Load((root_ / "Body.dev").c_str());
        agent_.SetBodyInfo(&body_, 1, 0);
        agent_.SetProgramAction(1);
        agent_.SetVerifyAction(1);
        agent_.SetAppHeaderFilePath((root_ / "AppHeader.bin").c_str());
        agent_.SetBootHeaderFilePath("BootHeader.bin");
        agent_.SetFilePath((root_ / "program.bin").c_str());
        parts_.PartName[0] = "FIRMWARE";
        parts_.PartName[1] = "DEV_INFO";
        parts_.PartName[2] = "TARGET_BIN";
        agent_.SetPartInfoHeader(&parts_);
        BuildPartNameList(names_);
        names_.RemoveAt(0);  // the header is written by the download itself
        writer_.SetFusewrightVidPid();
        if (writer_.GetFusewrightDeviceCount() != 1) {
            error_ = "the engine does not see the emulated writer";
            return;
        }
        if (const uint32_t result = EngineResult(); result != 0) {
            char text[80];
            std::snprintf(text, sizeof text, "the engine's download failed: 0x%08X", result);
            error_ = text;
            return;
        }
        RecordReplay();
    }
    ~Download() { emulator_.reset(); }

    const std::string& Error() const { return error_; }
    size_t Commands() const { return replay_.size(); }

    bool EnginePass() { return EngineResult() == 0; }
    // The image alone: the header, the device information and every part, handed to the agent.
    uint32_t BuildResult() {
        uint32_t generated = 0;
        return process_.GenerateDownloadData(names_, 512, 0, &generated, C_CLString("V1V0V0"));
    }
    uint64_t PausedMilliseconds() const { return sandbox_.sleeper.total; }

    uint32_t EngineResult() {
        if (!emulator_->ClearLog(kSerial)) {
            return ~0u;
        }
        return process_.DownloadToWriter(names_, kSerial, 0, C_CLString("V1V0V0"), nullptr, nullptr);
    }

    bool DirectPass() {
        for (Command& c : replay_) {
            const emulator::ScsiOutcome o = emulator_->Execute(
                kSerial, c.cdb.data(), c.direction, c.data.data(), static_cast<uint32_t>(c.data.size()), 10);
            if (o.kind != c.outcome) {
                return false;
            }
        }
        return true;
    }

private:
    // The blocks of the engine's last download, with the data each carried.
    void RecordReplay() {
        const Bytes boot = [this] {
            Bytes b(512);
            std::ifstream(root_ / "program" / "BootHeader.bin", std::ios::binary)
                .read(reinterpret_cast<char*>(b.data()), 512);
            return b;
        }();
        for (const emulator::LogEntry& e : emulator_->ReadLog(kSerial)) {
            Command c;
            c.cdb = e.cdb;
            c.direction = e.direction;
            c.outcome = e.outcome.kind;
            c.data.assign(e.length, 0);
            if (e.direction == emulator::Direction::Out && e.cdb[0] == 0xFF && e.cdb[1] == 0x2A) {
                if (!emulator_->ReadMemory(kSerial, e.cdb[6], base::LoadBe32(e.cdb.data() + 2), c.data.data(),
                                           e.length)) {
                    error_ = "a written block cannot be read back for the replay";
                }
            } else if (e.direction == emulator::Direction::Out && e.cdb[0] == 0xFF && e.cdb[1] == 0x51) {
                std::copy_n(boot.begin(), std::min<size_t>(boot.size(), c.data.size()), c.data.begin());
            }
            replay_.push_back(std::move(c));
        }
        if (replay_.empty()) {
            error_ = "the engine's download sent nothing";
        }
    }

    Sandbox sandbox_;
    fs::path root_;
    std::string error_;
    std::unique_ptr<emulator::Emulator> emulator_;
    C_WriterDaughterBoardInfo body_;
    tagPartInfoHeader parts_;
    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
    C_USBWriterAgent writer_;
    C_WriterProcess process_{&writer_, &agent_, &common_};
    TextList names_;
    std::vector<Command> replay_;
};

Download& TheDownload() {
    static Download download;
    return download;
}

bool Usable(benchmark::State& state) {
    if (!TheDownload().Error().empty()) {
        state.SkipWithError(TheDownload().Error().c_str());
        return false;
    }
    return true;
}

void BM_EngineDownload(benchmark::State& state) {
    if (!Usable(state)) {
        return;
    }
    const uint64_t pausedBefore = TheDownload().PausedMilliseconds();
    for (auto _ : state) {
        if (!TheDownload().EnginePass()) {
            state.SkipWithError("the engine's download failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kProgramSize);
    state.counters["pause_ms"] = static_cast<double>(TheDownload().PausedMilliseconds() - pausedBefore) /
                                 static_cast<double>(state.iterations());
}

// The image alone, to show how the engine's share divides.
void BM_ImageBuild(benchmark::State& state) {
    if (!Usable(state)) {
        return;
    }
    for (auto _ : state) {
        if (TheDownload().BuildResult() != 0) {
            state.SkipWithError("the image cannot be built");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kProgramSize);
}

void BM_DirectReplay(benchmark::State& state) {
    if (!Usable(state)) {
        return;
    }
    for (auto _ : state) {
        if (!TheDownload().DirectPass()) {
            state.SkipWithError("the replay's outcomes differ from the engine's");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kProgramSize);
    state.counters["commands"] = static_cast<double>(TheDownload().Commands());
}

// Engine and replay one right after the other; the median ratio of the pairs.
void BM_EngineOverDirect(benchmark::State& state) {
    if (!Usable(state)) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        ratios.clear();
        for (int i = 0; i < kPasses; ++i) {
            const auto t0 = Clock::now();
            const bool engine = TheDownload().EnginePass();
            const auto t1 = Clock::now();
            const bool direct = TheDownload().DirectPass();
            const auto t2 = Clock::now();
            if (!engine || !direct) {
                state.SkipWithError("a pass failed");
                return;
            }
            ratios.push_back(std::chrono::duration<double>(t1 - t0).count() /
                             std::chrono::duration<double>(t2 - t1).count());
        }
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    state.counters["ratio"] = median;
    state.counters["target"] = kTargetRatio;
    std::printf("download of 1 MB: engine / direct emulator path = %.3f (target at most %.2f)%s\n", median,
                kTargetRatio, median <= kTargetRatio ? "" : "  ** above target **");
}

BENCHMARK(BM_EngineDownload)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImageBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DirectReplay)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EngineOverDirect)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
