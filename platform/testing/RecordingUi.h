// A UI service for tests: records every message box and file dialog and answers from a script
// (IDOK, or a cancelled dialog, when its script is empty). Installed for one scope with
// ScopedUiService.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/UiService.h"

namespace platform {

class RecordingUi final : public UiService {
public:
    struct Message {
        std::string text, caption;
        unsigned flags = 0;
    };

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back({text, caption, flags});
        if (answers_.empty())
            return IDOK;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    std::optional<std::string> FileDialog(const FileDialogRequest& request) override {
        std::lock_guard<std::mutex> lock(mutex_);
        dialogs_.push_back(request);
        if (paths_.empty())
            return std::nullopt;
        std::optional<std::string> path = paths_.front();
        paths_.pop_front();
        return path;
    }

    // The next file dialog's answer: a path, or nothing for Cancel.
    void AnswerDialog(std::optional<std::string> path) {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(std::move(path));
    }
    std::vector<FileDialogRequest> Dialogs() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return dialogs_;
    }

    void Answer(int answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(answer);
    }
    std::vector<Message> Messages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
        answers_.clear();
        dialogs_.clear();
        paths_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    std::deque<int> answers_;
    std::vector<FileDialogRequest> dialogs_;
    std::deque<std::optional<std::string>> paths_;
};

class ScopedUiService {
public:
    explicit ScopedUiService(UiService& service) : previous_(SetUiService(&service)) {}
    ~ScopedUiService() { SetUiService(previous_); }
    ScopedUiService(const ScopedUiService&) = delete;
    ScopedUiService& operator=(const ScopedUiService&) = delete;

private:
    UiService* previous_;
};

}  // namespace platform
