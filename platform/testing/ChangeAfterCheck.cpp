/*
 * Changes a file at the moment a reader's check of it has passed, and tests that the reader still
 * gives the right answer. The constructor registers a static hook, which finds its object through
 * one process-wide pointer; the first matching open runs the change and later opens pass
 * untouched. ExpectReadsOnlyTheCheckedFile does this for each kind of change in a forked child,
 * then judges in the parent what is left on disk.
 */
#include "platform/testing/ChangeAfterCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/base/RegularFile.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/MemoryBound.h"

namespace fwtest {
namespace {

ChangeAfterCheck* g_active = nullptr;

}  // namespace

ChangeAfterCheck::ChangeAfterCheck(std::string path, std::function<void(const std::string& path)> change,
                                   Match match)
    : path_(std::move(path)), change_(std::move(change)), match_(match) {
    EXPECT_EQ(g_active, nullptr) << "one change after a check at a time";
    g_active = this;
    base::SetRegularFileOpenedHook(&ChangeAfterCheck::Opened);
}

ChangeAfterCheck::~ChangeAfterCheck() {
    base::SetRegularFileOpenedHook(nullptr);
    g_active = nullptr;
}

void ChangeAfterCheck::Opened(const char* path) {
    ChangeAfterCheck* active = g_active;
    const auto matches = [active](const std::string& opened) {
        return opened == active->path_ ||
               (active->match_ == Match::Name && opened.ends_with("/" + active->path_));
    };
    if (active != nullptr && !active->changed_ && matches(path)) {
        // Set before the change runs, so that an open of the same path made by the change itself
        // does not start it again.
        active->changed_ = true;
        active->change_(active->path_);
    }
}

void PutFifoInPlace(const std::string& path) {
    const std::string fifo = path + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
    ASSERT_EQ(std::rename(fifo.c_str(), path.c_str()), 0) << path;
}

void GrowFile(const std::string& path, uint64_t bytes) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    ASSERT_EQ(truncate(path.c_str(), st.st_size + static_cast<off_t>(bytes)), 0) << path;
}

void ExpectReadsOnlyTheCheckedFile(const std::string& path, const std::function<void()>& make,
                                   const std::function<bool()>& read) {
    // make() must write at least one byte: an empty file grows to exactly kGrowth, which the
    // strict comparison below does not count as grown.
    constexpr uint64_t kGrowth = uint64_t{256} << 20;
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
        // Whether the change took place, as seen afterwards.
        std::function<bool(const struct stat&)> changed;
    } changes[] = {
        {"as it stands", [](const std::string&) {}, [](const struct stat& st) { return S_ISREG(st.st_mode); }},
        {"a fifo put in its place after the check", PutFifoInPlace,
         [](const struct stat& st) { return S_ISFIFO(st.st_mode); }},
        {"grown after the check", [](const std::string& file) { GrowFile(file, kGrowth); },
         [](const struct stat& st) { return static_cast<uint64_t>(st.st_size) > kGrowth; }},
    };
    for (const auto& c : changes) {
        // The round before may have left a fifo here, and opening that for writing in make() could
        // wait for a reader.
        std::remove(path.c_str());
        make();
        // The child ends itself with the answer; the alarm ends one that waits.
        EXPECT_TRUE(AnswersWithin(10, [&]() -> bool {
            const ChangeAfterCheck change(path, c.change);
            ExitWithinMemory([&] { return read() && change.Changed(); }, 64);
        })) << c.what << ": " << path;
        // The child's changed_ is lost with its memory, but the file system is shared, so the
        // parent looks there.
        struct stat st {};
        EXPECT_TRUE(lstat(path.c_str(), &st) == 0 && c.changed(st)) << c.what << ": " << path;
    }
    std::remove(path.c_str());
}

}  // namespace fwtest
