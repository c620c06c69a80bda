// ReadLine and ReadString on a stream of arbitrary bytes, through the
// commands as a program calls them. The first byte chooses the mix of
// reads; whatever the data says, each read ends and the strings are sound.
#include "io/Stream.h"
#include "language/String.h"
#include "runtime/CommandRegistry.h"
#include "runtime/Errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
class BytesStream final : public trevok::trStream {
public:
    BytesStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int32_t read(void* buffer, int32_t count) override {
        size_t n = std::min(size_ - at_, static_cast<size_t>(std::max(count, 0)));
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t write(const void*, int32_t) override { return 0; }
    int32_t avail() override { return static_cast<int32_t>(size_ - at_); }
    int32_t eof() override { return at_ == size_ ? 1 : 0; }
    size_t position() const { return at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
}  // namespace

namespace {
const trevok::RegistryEntry& command(const char* link) {
    trevok::CommandRegistry& registry = trevok::CommandRegistry::instance();
    if (!registry.findByLinkName(link)) registry.fill();
    const trevok::RegistryEntry* entry = registry.findByLinkName(link);
    if (!entry) std::abort();
    return *entry;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const trevok::RegistryEntry& readLine = command("_freadline");
    static const trevok::RegistryEntry& readString = command("_freadstring");
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    BytesStream stream(data + 1, size - 1);
    trevok::stringsReset();
    try {
        for (int round = 0; !stream.eof(); ++round) {
            const size_t before = stream.position();
            const bool line = (choice >> (round % 8)) & 1;
            const uint32_t args[1] = {stream.handle()};
            trevok::trString* s = trevok::stringFromValue(trevok::invokeEntry(line ? readLine : readString, args));
            if (stream.position() == before) std::abort();  // a read that makes no progress
            if (s->text.size() > size) std::abort();
            trevok::stringRelease(s);
        }
    } catch (const trevok::trEx&) {
    }
    if (trevok::liveStringCount() != 0) std::abort();
    trevok::stringsDestroyAll();
    return 0;
}
