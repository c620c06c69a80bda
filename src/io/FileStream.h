// trFile: a file as a stream of raw bytes.
#pragma once

#include "io/Stream.h"
#include "platform/os/File.h"

#include <memory>

namespace trevok {

class trFile final : public trStream {
public:
    explicit trFile(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}

    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    // A file reports no read-ahead: programs test eof() instead.
    int32_t avail() override { return 0; }
    int32_t eof() override { return file_->atEnd() ? 1 : 0; }
    bool writeEnded() override { return !file_->writable(); }

    // Offset from the start, or -1.
    int32_t position();
    // The new offset, or -1.
    int32_t seek(int32_t offset);

private:
    std::unique_ptr<platform::File> file_;  // closing it flushes what was written
};

}  // namespace trevok
