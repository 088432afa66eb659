// What a reader of a file sees when the file changes right after the reader checked it: for the
// tests of readers that must read a file through the descriptor of their check
// (base::OpenRegularFile) and no further than the size it had there, never opening it again by
// its name. A reader that opens the name again gets what was put in its place (a fifo, which it
// waits for); one that reads to the end reads what was added.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace fwtest {

// One at a time in a process.
class ChangeAfterCheck {
public:
    // Which opens are the path's: those of exactly this path, or (Name) also those of a path that
    // ends in "/" and it, so that one name is met whether a reader opens the file by its whole path
    // or relative to its folder.
    enum class Match { Path, Name };
    // change runs once, right after the first open of exactly this path that passes the check.
    ChangeAfterCheck(std::string path, std::function<void(const std::string& path)> change,
                     Match match = Match::Path);
    ~ChangeAfterCheck();  // the opens after it run as ever
    ChangeAfterCheck(const ChangeAfterCheck&) = delete;
    ChangeAfterCheck& operator=(const ChangeAfterCheck&) = delete;

    bool Changed() const { return changed_; }

private:
    static void Opened(const char* path);

    std::string path_;
    std::function<void(const std::string& path)> change_;
    Match match_;
    bool changed_ = false;
};

// The changes: a new fifo renamed over the path (the checked file lives on only in the reader's
// descriptor), and the file grown by bytes of zeros (sparse: they take no room on disk). A change
// that fails is a test failure.
void PutFifoInPlace(const std::string& path);
void GrowFile(const std::string& path, uint64_t bytes);

// Checks that read, a reader of the file at path, reads the file that passed its check and no more
// of it. make() writes the file afresh; read() gives whether the reader read it as made. It must
// give true as it stands, with a fifo put in the path's place right after the check, and with the
// file grown there by 256 MB: each time in a child given a few seconds and 64 MB more memory, and
// each time through the check of base::OpenRegularFile.
void ExpectReadsOnlyTheCheckedFile(const std::string& path, const std::function<void()>& make,
                                   const std::function<bool()>& read);

}  // namespace fwtest
