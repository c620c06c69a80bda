// The message-box backend for tests: installed for a scope, it keeps every
// box shown and answers from a queue (ok once the queue is empty).
#pragma once

#include "platform/window/MessageBox.h"

#include <deque>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace trevok::testing {

class RecordedBoxes final : public platform::MessageBoxBackend {
public:
    RecordedBoxes() { platform::setMessageBoxBackend(this); }
    ~RecordedBoxes() override { platform::setMessageBoxBackend(nullptr); }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

    void answer(std::initializer_list<platform::BoxAnswer> answers) {
        std::lock_guard lock(mutex_);
        answers_.insert(answers_.end(), answers);
    }

    std::vector<platform::MessageBoxRequest> boxes() const {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

    platform::BoxAnswer show(const platform::MessageBoxRequest& box) override {
        std::lock_guard lock(mutex_);
        boxes_.push_back(box);
        if (answers_.empty()) return platform::BoxAnswer::Ok;
        platform::BoxAnswer next = answers_.front();
        answers_.pop_front();
        return next;
    }

private:
    mutable std::mutex mutex_;
    std::vector<platform::MessageBoxRequest> boxes_;
    std::deque<platform::BoxAnswer> answers_;
};

}  // namespace trevok::testing
