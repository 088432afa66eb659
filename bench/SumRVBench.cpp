// The byte sum of a 64 MB file in the page cache beside a plain read of the same file in the same
// 32,768-byte blocks. Summing is memory-bound, so the sum should cost little more than the read
// itself: its figure is printed with the read as its reference and the ratio between them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

void PlainRead(benchmark::State& state) {
    const std::string& path = TestFile();
    if (path.empty()) {
        state.SkipWithError("cannot make the test file");
        return;
    }
    alignas(64) static uint8_t block[C_SumRV::kBlockSize];
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        size_t total = 0;
        for (ssize_t n; (n = read(fd, block, sizeof(block))) > 0;) {
            total += static_cast<size_t>(n);
        }
        close(fd);
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void FileByteSum(benchmark::State& state) {
    const std::string& path = TestFile();
    if (path.empty()) {
        state.SkipWithError("cannot make the test file");
        return;
    }
    for (auto _ : state) {
        uint32_t sum = 0;
        if (C_SumRV::GetFileByteSum(path.c_str(), &sum, 0, C_SumRV::kToEndOfFile) != 1) {
            state.SkipWithError("the byte sum failed");
            break;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

double Fastest(const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

BENCHMARK(PlainRead)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(FileByteSum)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

// Keeps the fastest repetition of each benchmark: on a shared machine the minimum is what the code
// costs, the rest is other work.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                minimum_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Minimum(const std::string& name) const {
        const auto it = minimum_.find(name);
        return it != minimum_.end() ? it->second : 0.0;
    }

private:
    std::map<std::string, double> minimum_;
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
    const double read = reporter.Minimum("PlainRead");
    const double sum = reporter.Minimum("FileByteSum");
    if (read <= 0.0 || sum <= 0.0) {
        return 0;  // one of them was filtered out or failed
    }
    const double ratio = sum / read;
    std::printf("\nByte sum of a 64 MB file in the page cache, 32768-byte blocks: %.3f ms\n", sum);
    std::printf("Reference, a plain read of the same file in the same blocks:    %.3f ms\n", read);
    std::printf("Ratio %.3f, target at most %.2f: %s\n", ratio, kTargetRatio,
                ratio <= kTargetRatio ? "met" : "NOT met");
    return 0;
}
