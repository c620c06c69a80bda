#include "cpu/GuestArena.h"

#include "cpu/AddressTable.h"
#include "cpu/FreeRanges.h"
#include "cpu/RetainedPages.h"
#include "runtime/Errors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trevok {

namespace {
// Reserved once, committed page by page by the kernel as it is touched.
constexpr size_t kArenaSize = size_t{1} << 30;
constexpr uintptr_t kPreferredBase = 0x10000000;

size_t roundUp(size_t value, size_t to) { return (value + to - 1) & ~(to - 1); }
}  // namespace

struct GuestArena::Blocks {
    explicit Blocks(const ArenaMemory& memory)
        : retained([&memory](uintptr_t start, size_t bytes) {
              discardArenaPages(memory, start, bytes);
          }) {}

    FreeRanges free;
    AddressTable<size_t> live;  // start -> length
    // Nothing at or above this address has been handed out yet, so it still
    // reads as the zeros the kernel maps in: a block there needs no clearing
    // (and a large one touches no page before the program does).
    uintptr_t untouchedFrom = 0;
    // Pages of released large blocks, kept for reuse up to a limit.
    RetainedPages retained;
};

GuestArena& GuestArena::instance() {
    static GuestArena arena;
    return arena;
}

GuestArena::GuestArena() {
    memory_ = mapArenaMemory(kArenaSize, kPreferredBase);
    base_ = memory_.low;
    if (!base_) {
        std::fputs("Trevok: cannot reserve the guest memory arena below 2 GiB\n", stderr);
        std::abort();
    }
    size_ = memory_.size;
    guestRegion.begin = reinterpret_cast<uintptr_t>(base_);
    guestRegion.end = guestRegion.begin + size_;
    blocks_ = std::make_unique<Blocks>(memory_);
    // The first page stays unused so that no block has a guest address of 0.
    blocks_->free.give(reinterpret_cast<uintptr_t>(base_) + kPageSize, size_ - kPageSize);
    blocks_->untouchedFrom = reinterpret_cast<uintptr_t>(base_);
}

GuestArena::~GuestArena() {
    // The emulator may still hold mappings of this memory at process exit;
    // the kernel reclaims it.
}

void GuestArena::reserveForRuntime(const void* begin, size_t bytes) {
    guestRegion.reservedBegin = reinterpret_cast<uintptr_t>(begin);
    guestRegion.reservedEnd = guestRegion.reservedBegin + bytes;
}

const char* guestTextOrNull(uint32_t address) {
    const GuestArena& arena = GuestArena::instance();
    const auto* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
    if (!arena.guestOwns(text, 1)) return nullptr;
    const auto* end = reinterpret_cast<const char*>(arena.base() + arena.size());
    const void* terminator = std::memchr(text, 0, static_cast<size_t>(end - text));
    if (!terminator ||
        !arena.guestOwns(text,
                         static_cast<size_t>(static_cast<const char*>(terminator) - text) + 1))
        return nullptr;
    return text;
}

const char* checkedGuestText(uint32_t address) {
    const char* text = guestTextOrNull(address);
    if (!text) raise("Illegal memory address");
    return text;
}

void* GuestArena::allocate(size_t bytes, size_t alignment) {
    std::lock_guard lock(mutex_);
    return allocateLocked(bytes, alignment < 16 ? 16 : alignment);
}

void* GuestArena::allocatePages(size_t bytes) {
    if (bytes > size_) return nullptr;
    std::lock_guard lock(mutex_);
    return allocateLocked(roundUp(bytes ? bytes : 1, kPageSize), kPageSize);
}

void* GuestArena::allocateLocked(size_t bytes, size_t alignment) {
    if (bytes > size_) return nullptr;
    const size_t length = roundUp(bytes ? bytes : 1, FreeRanges::kGranule);
    const std::optional<uintptr_t> start = blocks_->free.take(length, alignment);
    if (!start) return nullptr;
    blocks_->live.put(*start, length);
    const uintptr_t end = *start + length;
    blocks_->retained.taken(*start, end);
    uintptr_t& untouchedFrom = blocks_->untouchedFrom;
    if (*start < untouchedFrom)
        std::memset(reinterpret_cast<void*>(*start), 0, std::min(end, untouchedFrom) - *start);
    untouchedFrom = std::max(untouchedFrom, end);
    return reinterpret_cast<void*>(*start);
}

void GuestArena::release(void* block) {
    if (!block) return;
    std::lock_guard lock(mutex_);
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const std::optional<size_t> taken = blocks_->live.take(start);
    if (!taken) return;
    const size_t length = *taken;
    // Large released blocks give their pages back to the kernel; the latest
    // ones keep them for the next blocks there, within limits (RetainedPages.h).
    if (length >= (size_t{1} << 20)) blocks_->retained.keep(start, length);
    blocks_->free.give(start, length);
}

size_t GuestArena::blockSize(const void* block) const {
    std::lock_guard lock(mutex_);
    const size_t* found = blocks_->live.find(reinterpret_cast<uintptr_t>(block));
    return found ? *found : 0;
}

size_t GuestArena::liveBlockCount() const {
    std::lock_guard lock(mutex_);
    return blocks_->live.size();
}

}  // namespace trevok
