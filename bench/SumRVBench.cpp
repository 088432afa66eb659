// The byte sum of a 64 MB file in the page cache beside a plain read of the same file in the same
// 32,768-byte blocks. Summing is memory-bound, so the sum should cost little more than the read
// itself: at most 1.15 times as much.
//
// Three benchmarks: the read alone and the sum alone give the two figures (the fastest of their
// passes); the third times a read and a sum one right after the other, many times, and gives the
// median of their ratios. Pairs see the same state of a shared machine, so that ratio is the
// verdict.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/common/SumRV.h"
#include "platform/TempDir.h"

namespace {

constexpr size_t kFileSize = 64u << 20;
constexpr double kTargetRatio = 1.15;
constexpr int kPasses = 60;

// The test file, made once and read once so that it sits in the page cache.
const std::string& TestFile() {
    static const std::string path = [] {
        std::string file;
        const int fd = platform::CreateTempFile("bench-64mb-", file);
        if (fd < 0) {
            return std::string();
        }
        std::vector<uint8_t> data(kFileSize);
        uint32_t x = 12345;
        for (uint8_t& b : data) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(x >> 24);
        }
        bool ok = true;
        for (size_t done = 0; ok && done < data.size();) {
            const ssize_t n = write(fd, data.data() + done, data.size() - done);
            ok = n > 0 || (n < 0 && errno == EINTR);
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        close(fd);
        uint32_t sum = 0;
        return ok && C_SumRV::GetFileByteSum(file.c_str(), &sum, 0, C_SumRV::kToEndOfFile) == 1
                   ? file
                   : std::string();
    }();
    return path;
}

// The file read in blocks as the sum reads it, each block dropped.
bool ReadPass(const std::string& path) {
    alignas(64) static uint8_t block[C_SumRV::kBlockSize];
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    size_t total = 0;
    for (ssize_t n; (n = read(fd, block, sizeof(block))) > 0;) {
        total += static_cast<size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(total);
    benchmark::ClobberMemory();
    return total == kFileSize;
}

bool SumPass(const std::string& path) {
    uint32_t sum = 0;
    const bool ok = C_SumRV::GetFileByteSum(path.c_str(), &sum, 0, C_SumRV::kToEndOfFile) == 1;
    benchmark::DoNotOptimize(sum);
    return ok;
}

void Run(benchmark::State& state, bool (*pass)(const std::string&)) {
    const std::string& path = TestFile();
    if (path.empty()) {
        state.SkipWithError("cannot make the test file");
        return;
    }
    for (auto _ : state) {
        if (!pass(path)) {
            state.SkipWithError("the file could not be read");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void PlainRead(benchmark::State& state) {
    Run(state, ReadPass);
}

void FileByteSum(benchmark::State& state) {
    Run(state, SumPass);
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Each iteration times one read and one sum; the iteration's time is the sum's, the counter the
// median ratio of sum to read.
void SumOverRead(benchmark::State& state) {
    const std::string& path = TestFile();
    if (path.empty()) {
        state.SkipWithError("cannot make the test file");
        return;
    }
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool read = ReadPass(path);
        const auto t1 = std::chrono::steady_clock::now();
        const bool summed = SumPass(path);
        const auto t2 = std::chrono::steady_clock::now();
        if (!read || !summed) {
            state.SkipWithError("the file could not be read");
            break;
        }
        state.SetIterationTime(Seconds(t2 - t1));
        ratios.push_back(Seconds(t2 - t1) / Seconds(t1 - t0));
    }
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<ptrdiff_t>(ratios.size() / 2),
                         ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
}

double Fastest(const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

BENCHMARK(PlainRead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kPasses)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(FileByteSum)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kPasses)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(SumOverRead)->Unit(benchmark::kMillisecond)->Iterations(2 * kPasses)->UseManualTime();

// Keeps the fastest pass of each figure and the paired ratio.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                fastest_[name] = run.GetAdjustedRealTime();
            }
            const auto ratio = run.counters.find("ratio");
            if (run.run_type == Run::RT_Iteration && ratio != run.counters.end()) {
                ratio_ = ratio->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Fastest(const std::string& name) const {
        const auto it = fastest_.find(name);
        return it != fastest_.end() ? it->second : 0.0;
    }
    double Ratio() const { return ratio_; }

private:
    std::map<std::string, double> fastest_;
    double ratio_ = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double read = reporter.Fastest("PlainRead");
    const double sum = reporter.Fastest("FileByteSum");
    if (read > 0.0 && sum > 0.0) {
        std::printf("\nByte sum of a 64 MB file in the page cache, 32768-byte blocks: %.3f ms\n", sum);
        std::printf("Reference, a plain read of the same file in the same blocks:    %.3f ms\n", read);
    }
    if (reporter.Ratio() > 0.0) {
        std::printf("Sum over read, median of %d pairs: %.3f, target at most %.2f: %s\n", 2 * kPasses,
                    reporter.Ratio(), kTargetRatio, reporter.Ratio() <= kTargetRatio ? "met" : "NOT met");
    }
    return 0;
}
