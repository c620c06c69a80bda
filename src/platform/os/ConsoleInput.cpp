/*
 * Delivers standard input line by line from a wait that another thread can break. readLine first
 * hands out what is already buffered, and otherwise polls standard input together with a pipe that
 * wake() writes to. fillBuffer appends the bytes to pending_ and takeLine cuts them at line feeds.
 * The buffer has no lock, so only one thread at a time may call readLine.
 */
#include "platform/os/ConsoleInput.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <stdexcept>

namespace trevok::platform {

ConsoleInput::ConsoleInput() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot make the console's wake pipe");
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
}

ConsoleInput::~ConsoleInput() {
    close(wakeRead_);
    close(wakeWrite_);
}

void ConsoleInput::wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] ssize_t written = write(wakeWrite_, &byte, 1);
}

bool ConsoleInput::fromTerminal() const { return isatty(STDIN_FILENO) == 1; }

ConsoleInput::Result ConsoleInput::readLine(std::string& line) {
    for (;;) {
        if (takeLine(line)) return Result::Line;
        if (ended_) {
            // An unfinished last line is handed out once; the next call finds pending_ empty and
            // reports the end.
            if (pending_.empty()) return Result::End;
            line.swap(pending_);
            pending_.clear();
            return Result::Line;
        }
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ended_ = true;
            continue;
        }
        if (watched[1].revents & POLLIN) {
            char drained[64];
            // The pipe does not block, so this stops when it is empty, and several wake() calls
            // before it give a single Woken.
            while (read(wakeRead_, drained, sizeof drained) > 0) {}
            return Result::Woken;
        }
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ended_ = !fillBuffer();
    }
}

bool ConsoleInput::takeLine(std::string& line) {
    const size_t end = pending_.find('\n');
    if (end == std::string::npos) return false;
    line.assign(pending_, 0, end);
    pending_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool ConsoleInput::fillBuffer() {
    char chunk[512];
    ssize_t got;
    do {
        got = read(STDIN_FILENO, chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    for (ssize_t i = 0; i < got; ++i) {
        const char c = chunk[i];
        // The line feed is kept even after a cut: a line of 5000 characters is stored as its first
        // 4096 plus the line feed. The count lives in a member because a line can span several
        // reads of 512 bytes.
        if (c == '\n') {
            pending_ += c;
            lineLength_ = 0;
        } else if (lineLength_ < kMaxLine) {
            pending_ += c;
            ++lineLength_;
        }
    }
    return true;
}

}  // namespace trevok::platform
