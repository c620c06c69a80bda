// Numbers, strings and lines on any stream, and stream-to-stream copies.
// Multi-byte values are little-endian; floats are IEEE singles.
#include "io/StreamCommands.h"

#include "io/Stream.h"
#include "language/String.h"
#include "runtime/Errors.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

namespace trevok {

static_assert(std::endian::native == std::endian::little,
              "stream values are copied in host byte order");

namespace {
constexpr int32_t kMaxCopyBuffer = 1048576;
// A length prefix is trusted only as far as the stream delivers bytes:
// strings are read in chunks of this size, never allocated whole.
constexpr int32_t kStringChunk = 65536;

// Reads `width` bytes into the low end of a cleared word: bytes the stream
// does not deliver stay 0.
int32_t readWord(uint32_t stream, int32_t width) {
    trStream& source = liveStream(stream);
    int32_t value = 0;
    source.read(&value, width);
    return value;
}

void writeWord(uint32_t stream, int32_t value, int32_t width) {
    liveStream(stream).write(&value, width);
}

std::string readCounted(trStream& source, int32_t length) {
    std::string text;
    char chunk[kStringChunk];
    while (static_cast<int32_t>(text.size()) < length) {
        int32_t wanted =
            std::min<int32_t>(kStringChunk, length - static_cast<int32_t>(text.size()));
        int32_t got = source.read(chunk, wanted);
        if (got > 0) text.append(chunk, static_cast<size_t>(got));
        if (got < wanted) break;
    }
    return text;
}
}  // namespace

namespace cmd {

int32_t Eof(uint32_t stream) { return liveStream(stream).eof(); }

int32_t ReadAvail(uint32_t stream) { return liveStream(stream).avail(); }

int32_t ReadByte(uint32_t stream) { return readWord(stream, 1); }

int32_t ReadShort(uint32_t stream) { return readWord(stream, 2); }

int32_t ReadInt(uint32_t stream) { return readWord(stream, 4); }

float ReadFloat(uint32_t stream) { return std::bit_cast<float>(readWord(stream, 4)); }

// A negative length reads as empty; a short stream gives only the bytes it
// delivered.
trString* ReadString(uint32_t stream) {
    trStream& source = liveStream(stream);
    int32_t length = 0;
    if (source.read(&length, 4) == 0 || length <= 0) return stringNew();
    return stringNew(readCounted(source, length));
}

trString* ReadLine(uint32_t stream) { return stringNew(liveStream(stream).readLine()); }

void WriteByte(uint32_t stream, int32_t value) { writeWord(stream, value, 1); }

void WriteShort(uint32_t stream, int32_t value) { writeWord(stream, value, 2); }

// Also WriteFloat: the word holds the float's bits.
void WriteInt(uint32_t stream, int32_t value) { writeWord(stream, value, 4); }

void WriteString(uint32_t stream, trString* string) {
    std::string text = stringTake(string);
    trStream& target = liveStream(stream);
    int32_t length = static_cast<int32_t>(text.size());
    target.write(&length, 4);
    if (length > 0) target.write(text.data(), length);
}

void WriteLine(uint32_t stream, trString* string) {
    std::string text = stringTake(string);
    text += "\r\n";
    liveStream(stream).write(text.data(), static_cast<int32_t>(text.size()));
}

// Stops when the source reports its end, when the destination takes no more
// writes, or after a short read.
void CopyStream(uint32_t sourceStream, uint32_t destStream, int32_t bufferSize) {
    trStream& source = liveStream(sourceStream);
    trStream& dest = liveStream(destStream);
    // Checked in every mode: a size of 0 would never finish, a negative one
    // cannot be allocated.
    if (bufferSize < 1 || bufferSize > kMaxCopyBuffer) raise("Illegal buffer size");
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    while (source.eof() == 0 && !dest.writeEnded()) {
        int32_t got = source.read(buffer.data(), bufferSize);
        dest.write(buffer.data(), got);
        if (got < bufferSize) break;
    }
}

}  // namespace cmd

void stream_register(RegisterSymbolFn reg) {
    reg("%Eof%stream", handler<&cmd::Eof>());
    reg("%ReadAvail%stream", handler<&cmd::ReadAvail>());
    reg("%ReadByte%stream", handler<&cmd::ReadByte>());
    reg("%ReadShort%stream", handler<&cmd::ReadShort>());
    reg("%ReadInt%stream", handler<&cmd::ReadInt>());
    reg("#ReadFloat%stream", handler<&cmd::ReadFloat>());
    reg("$ReadString%stream", handler<&cmd::ReadString>());
    reg("$ReadLine%stream", handler<&cmd::ReadLine>());
    reg("WriteByte%stream%byte", handler<&cmd::WriteByte>());
    reg("WriteShort%stream%short", handler<&cmd::WriteShort>());
    reg("WriteInt%stream%int", handler<&cmd::WriteInt>());
    // The float's 32 bits go out as they are, exactly as WriteInt's.
    reg("WriteFloat%stream#float", handler<&cmd::WriteInt>());
    reg("WriteString%stream$string", handler<&cmd::WriteString>());
    reg("WriteLine%stream$string", handler<&cmd::WriteLine>());
    reg("CopyStream%src_stream%dest_stream%buffer_size=16384", handler<&cmd::CopyStream>());
}

// Streams belong to the modules that made them; those close them.
CommandModule streamModule() { return plainModule("stream", stream_register); }

}  // namespace trevok
