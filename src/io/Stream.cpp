/*
 * Maps each live stream's handle to its object without owning it: construction adds the entry,
 * destruction removes it, and liveStream turns a failed lookup into a runtime error.
 */
#include "io/Stream.h"

#include "runtime/Errors.h"
#include "runtime/HandleTable.h"

#include <unordered_map>

namespace trevok {

namespace {
std::unordered_map<uint32_t, trStream*>& liveStreams() {
    // Built on first use, so it exists before the first stream enters itself.
    static std::unordered_map<uint32_t, trStream*> streams;
    return streams;
}
}  // namespace

trStream::trStream() : handle_(detail::nextHandleValue()) { liveStreams().emplace(handle_, this); }

trStream::~trStream() { liveStreams().erase(handle_); }

std::string trStream::readLine() {
    std::string line;
    char byte = 0;
    // A failed read ends the line just as the end of data does, so an empty result may also be a
    // blank line; "a\r\nb" gives "a".
    while (read(&byte, 1) == 1) {
        if (byte == '\n') break;
        if (byte != '\r') line.push_back(byte);
    }
    return line;
}

trStream* trStream::find(uint32_t handle) {
    auto it = liveStreams().find(handle);
    return it == liveStreams().end() ? nullptr : it->second;
}

size_t trStream::liveCount() { return liveStreams().size(); }

trStream& liveStream(uint32_t handle) {
    trStream* stream = trStream::find(handle);
    if (!stream) raise("Stream does not exist");
    return *stream;
}

}  // namespace trevok
