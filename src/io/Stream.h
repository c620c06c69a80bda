// trStream: every sequence of bytes a program reads or writes (files, TCP
// and UDP connections). A stream enters the process-wide live-stream set when
// it is made and leaves it when destroyed; its handle is how programs name
// it, and every stream command looks the handle up there first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace trevok {

class trStream {
public:
    virtual ~trStream();
    trStream(const trStream&) = delete;
    trStream& operator=(const trStream&) = delete;

    // Copies up to `count` bytes into `buffer`; the number copied, 0 at the
    // end of the data or on failure.
    virtual int32_t read(void* buffer, int32_t count) = 0;
    // Sends `count` bytes; the number accepted, 0 on failure.
    virtual int32_t write(const void* buffer, int32_t count) = 0;
    // Bytes that can be read now without waiting.
    virtual int32_t avail() = 0;
    // 0 while more data can come; 1 at the end of the data; -1 where a kind
    // reports failure this way.
    virtual int32_t eof() = 0;

    // The bytes up to the next line feed (taken, not kept) or to the end of
    // what the stream delivers, every carriage return left out. This reads a
    // byte at a time; a kind that reads ahead finds the line in what it holds.
    virtual std::string readLine();

    // True once the stream takes no more writes, which stops CopyStream.
    // For most kinds that is where eof() reports the end (a closed
    // connection); a file's eof() is about its reading side only.
    virtual bool writeEnded() { return eof() != 0; }

    // Non-zero, unique in the process for as long as the stream lives.
    uint32_t handle() const { return handle_; }

    // The live stream with this handle, or null.
    static trStream* find(uint32_t handle);
    static size_t liveCount();

protected:
    trStream();

private:
    uint32_t handle_;
};

// The live stream with this handle, or the runtime error "Stream does not
// exist". Handles are checked in every mode: a dead handle must never reach
// freed memory.
trStream& liveStream(uint32_t handle);

}  // namespace trevok
