// A UI service for tests: records every message box and answers from a script (IDOK when the
// script is empty). Installed for one scope with ScopedUiService.
#pragma once

#include <deque>
#include <mutex>
#include <string>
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
    }

private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    std::deque<int> answers_;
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
