#include "SourceStack.h"

#include "cpu/GuestArena.h"

#include <cstring>

namespace trevok::console {

namespace {
// Names and file names longer than this are cut: they are only shown.
constexpr size_t kLongestText = 200;
// Distinct texts kept; a program handing the hooks ever new ones gets "?".
constexpr size_t kMostTexts = 65536;
}  // namespace

SourceStack::SourceStack() { unnamed_ = &*texts_.emplace("?").first; }

const std::string* SourceStack::text(uint32_t address) {
    if (auto found = byAddress_.find(address); found != byAddress_.end()) return found->second;
    const char* guest = checkedGuestText(address);
    std::string read(guest, strnlen(guest, kLongestText));
    if (texts_.size() >= kMostTexts && !texts_.contains(read)) return unnamed_;
    const std::string* kept = &*texts_.insert(std::move(read)).first;
    if (byAddress_.size() < kMostTexts) byAddress_.emplace(address, kept);
    return kept;
}

void SourceStack::enter(uint32_t name, uint32_t file, int32_t line) {
    heard_ = true;
    if (frames_.size() >= kMostFrames) {
        ++framesNotKept_;
        return;
    }
    SourceFrame frame{text(name), text(file), line};
    if (frames_.empty() && !mainFile_) mainFile_ = frame.file;
    frames_.push_back(frame);
}

void SourceStack::leave() {
    if (framesNotKept_ > 0) {
        --framesNotKept_;
    } else if (!frames_.empty()) {
        frames_.pop_back();
    }
}

void SourceStack::statement(uint32_t file, int32_t line) {
    heard_ = true;
    if (file != lastFileAddress_ || !lastFile_) {
        lastFile_ = text(file);
        lastFileAddress_ = file;
    }
    // Statements too deep to be kept belong to no frame shown.
    if (framesNotKept_ > 0) return;
    // Statements before any function was entered: a frame without a name.
    if (frames_.empty()) frames_.push_back(SourceFrame{unnamed_, lastFile_, line});
    frames_.back().file = lastFile_;
    frames_.back().line = line;
}

}  // namespace trevok::console
