// What the SG_IO backend does around each command for a real writer (finding the writer's node,
// the checks before the SG_IO call), over a sysfs tree shaped like the kernel's with 16 SCSI generic
// nodes: the writer, other writers and disks. The SG_IO call itself is left out (the executor
// answers GOOD at once): what is measured is the price the backend adds to every 64 KB transfer,
// which on a USB 2.0 wire takes about 1.6 ms. It should stay within 5 % of that:
//   - with the devices unchanged since the last command (the usual case),
//   - right after a device came or went elsewhere on the machine, so that the writer's node is
//     checked again.
// For comparison, the first command after the writer itself moved to another node, which searches
// all nodes once per move (every command paid that before the backend kept the node).
//
// sysfs lives in memory, so the tree is made in RAM (/dev/shm) where there is one. Each figure is
// the median of many passes of a few hundred commands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/quorvusb/SgIoBackend.h"
#include "platform/scsi/ScsiExecutor.h"
#include "platform/testing/FakeSysfs.h"

namespace {

using quorvusb::BackendWriter;
using quorvusb::SgIoBackend;
using quorvusb::TransferDirection;
using quorvusb::TransferResult;

constexpr double kWireMicroseconds = 1600.0;  // 64 KB on a USB 2.0 wire
constexpr double kTargetShare = 0.05;
constexpr uint32_t kTransfer = 64 * 1024;
constexpr int kCommandsPerPass = 200;
constexpr int kPasses = 25;
const std::string kPci = "pci0000:00/0000:00:14.0/";

// The SG_IO call left out: every command completes at once with GOOD.
class AnsweringExecutor final : public platform::scsi::ScsiExecutor {
public:
    platform::scsi::ScsiResult Execute(const platform::scsi::ScsiRequest& request) override {
        benchmark::DoNotOptimize(request.node.data());
        platform::scsi::ScsiResult result;
        result.transportOk = true;
        return result;
    }
};

// Sixteen nodes: the writer QVBENCH at sg9, seven more writers and eight disks, each on a USB port
// of its own behind a hub on bus 2.
class Machine {
public:
    Machine() {
        for (int i = 0; i < 16; ++i) {
            const std::string sg = "sg" + std::to_string(i);
            if (i == 9) {
                Plug(i, "QVBENCH", sg, true);
            } else {
                Plug(i, (i % 2 == 0 ? "DISK" : "QV") + std::to_string(i), sg, i % 2 != 0);
            }
        }
    }

    // A device on port (place % 7 + 1) of hub (place / 7 + 1).
    void Plug(int place, const std::string& serial, const std::string& sg, bool writer) {
        const std::string hub = std::to_string(place / 7 + 1), port = std::to_string(place % 7 + 1);
        const std::string devpath = hub + "." + port;
        sys_.AddUsbStorage(kPci + "usb2/2-" + hub + "/2-" + devpath, "2", devpath, serial, sg,
                           writer ? "QUORVAN" : "ATA", writer ? "USB-MSDC_DISK_A" : "Samsung SSD 860");
    }
    fwtest::FakeSysfs& Sys() { return sys_; }
    std::string Root() const { return sys_.Root(); }

private:
    fwtest::FakeSysfs sys_;
};

Machine& TheMachine() {
    static const bool inRam = [] {
        std::error_code ec;
        // Where the test folder of the tree is made.
        return std::filesystem::is_directory("/dev/shm", ec) && setenv("TMPDIR", "/dev/shm", 1) == 0;
    }();
    (void)inRam;
    static Machine machine;
    return machine;
}

struct Pass {
    double microseconds = 0;  // per command
    bool ok = true;
};

// Times `commands` transfers of 64 KB for the writer by the backend that backend() gives; before each
// one, untimed, prepare() changes what it needs to.
template <typename Backend, typename Prepare>
Pass TimeCommands(Backend backend, const BackendWriter& writer, int commands, Prepare prepare) {
    using Clock = std::chrono::steady_clock;
    static std::vector<uint8_t> data(kTransfer);
    const uint8_t cdb[16] = {0xFF, 0x2A};
    Clock::duration spent{};
    Pass pass;
    for (int i = 0; i < commands; ++i) {
        prepare();
        SgIoBackend& b = backend();
        const auto t0 = Clock::now();
        const TransferResult r = b.Transfer(writer, cdb, TransferDirection::Out, data.data(), kTransfer, 10);
        spent += Clock::now() - t0;
        pass.ok = pass.ok && r.kind == TransferResult::Kind::Good;
    }
    pass.microseconds = std::chrono::duration<double, std::micro>(spent).count() / commands;
    return pass;
}

// The three cases; each gives the cost of one command in microseconds, or nullopt when a command
// did not reach the writer.
enum class Case { Unchanged, AfterChange, AfterMove };

std::unique_ptr<SgIoBackend> NewBackend() {
    return std::make_unique<SgIoBackend>(TheMachine().Root(), "/dev", std::make_unique<AnsweringExecutor>());
}

std::optional<double> MedianCost(Case c) {
    Machine& m = TheMachine();
    std::unique_ptr<SgIoBackend> backend = NewBackend();
    const std::vector<BackendWriter> listed = backend->Enumerate({});
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [](const BackendWriter& w) { return w.serial == "QVBENCH"; });
    if (it == listed.end()) {
        return std::nullopt;
    }
    const BackendWriter writer = *it;
    // Listed at sg2, which is a disk now: a backend that has not seen the writer since searches
    // every node.
    BackendWriter moved = writer;
    moved.path = "/dev/sg2";
    auto current = [&]() -> SgIoBackend& { return *backend; };
    std::vector<double> costs;
    for (int p = 0; p < kPasses; ++p) {
        Pass pass;
        switch (c) {
            case Case::Unchanged:
                pass = TimeCommands(current, writer, kCommandsPerPass, [] {});
                break;
            case Case::AfterChange:
                pass = TimeCommands(current, writer, kCommandsPerPass, [&m] { m.Sys().CountEvent(); });
                break;
            case Case::AfterMove:
                // A fresh backend for each command, made untimed.
                pass = TimeCommands(current, moved, kCommandsPerPass / 4,
                                    [&backend] { backend = NewBackend(); });
                break;
        }
        if (!pass.ok) {
            return std::nullopt;
        }
        costs.push_back(pass.microseconds);
    }
    std::sort(costs.begin(), costs.end());
    return costs[costs.size() / 2];
}

void Report(benchmark::State& state, Case c, const char* what, bool judged) {
    std::optional<double> cost;
    for (auto _ : state) {
        cost = MedianCost(c);
        if (!cost) {
            state.SkipWithError("a command did not reach the writer");
            return;
        }
    }
    const double share = *cost / kWireMicroseconds;
    state.counters["us_per_command"] = *cost;
    state.counters["share_of_wire"] = share;
    if (judged) {
        state.counters["target"] = kTargetShare;
    }
    std::printf("SG_IO per 64 KB transfer, %s: %.1f us = %.2f %% of the %.1f ms wire time%s%s\n", what, *cost,
                share * 100, kWireMicroseconds / 1000, judged ? " (target at most 5 %)" : " (once per move)",
                judged && share > kTargetShare ? "  ** above target **" : "");
}

void BM_SgIoUnchanged(benchmark::State& state) {
    Report(state, Case::Unchanged, "devices unchanged", true);
}
void BM_SgIoAfterChange(benchmark::State& state) {
    Report(state, Case::AfterChange, "right after a device change", true);
}
void BM_SgIoAfterMove(benchmark::State& state) {
    Report(state, Case::AfterMove, "first after the writer moved", false);
}

BENCHMARK(BM_SgIoUnchanged)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SgIoAfterChange)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SgIoAfterMove)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
