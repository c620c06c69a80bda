/*
 * Grows, resets and walks the process-wide pool behind string values. When the free stack runs
 * dry, growth commits and constructs another block of records in the reserved table and pushes
 * them. Closing a run releases what is still live, then shares the reset used at create, which
 * empties the pool but keeps the reservation.
 */
#include "language/String.h"

#include "runtime/Errors.h"

#include <memory>
#include <new>

namespace trevok {

namespace detail {
constinit StringPool stringPool;

namespace {
constexpr size_t kMaxRecords = kSlotMask - 1;
// Rounded down to whole blocks: 33554430 / 512 gives 65535 blocks, at 64 bytes a record just under
// 2 GiB of address space.
constexpr size_t kTableBytes = kMaxRecords / kStringsPerBlock * kStringsPerBlock * sizeof(trString);
constexpr size_t kBlockBytes = kStringsPerBlock * sizeof(trString);
}  // namespace

StringPool::~StringPool() { std::destroy_n(records, slots); }

void growStringPool() {
    StringPool& p = stringPool;
    const size_t first = p.slots;
    if (first + kStringsPerBlock > kMaxRecords) raise("Out of memory");
    if (!p.records) {
        try {
            p.table = platform::ReservedMemory(kTableBytes);
        } catch (const std::bad_alloc&) {
            raise("Out of memory");
        }
        p.records = reinterpret_cast<trString*>(p.table.base());
    }
    // Raising here leaves slots and the free stack as they were, so no uncommitted record becomes
    // reachable.
    if (!p.table.commit(first * sizeof(trString), kBlockBytes)) raise("Out of memory");
    trString* records = p.records + first;
    for (size_t i = 0; i < kStringsPerBlock; ++i) std::construct_at(records + i);
    p.slots += kStringsPerBlock;
    // Pushed last to first, so that the lowest slot is taken first.
    for (size_t i = kStringsPerBlock; i-- > 0;) {
        records[i].slot = static_cast<uint32_t>(first + i);
        records[i].generation = p.runGeneration;
        records[i].nextFree = p.freeTop;
        p.freeTop = &records[i];
    }
}

void raiseNoSuchString() { raise(kNoSuchString); }
}  // namespace detail

namespace {
void resetPool() {
    detail::StringPool& p = detail::stringPool;
    // Must precede the discard: the destructors read the records to free their text buffers.
    std::destroy_n(p.records, p.slots);
    // The pages go back to the kernel; the reservation stays for the next run.
    p.table.discard(p.slots * sizeof(trString));
    p.freeTop = nullptr;
    p.live = 0;
    p.slots = 0;
    // The step is odd, so all 128 generations pass before one repeats: 37, 74, 111, then 148 & 127
    // = 20.
    p.runGeneration = (p.runGeneration + 37) & detail::kGenerationMask;
}
}  // namespace

std::string stringTake(trString* s) {
    // Copied first, because the release empties the text; null gives an empty string.
    std::string text(stringView(s));
    stringRelease(s);
    return text;
}

size_t liveStringCount() { return detail::stringPool.live; }
size_t stringBlockCount() { return detail::stringPool.slots / detail::kStringsPerBlock; }

void forEachLiveString(const std::function<void(const trString*)>& fn) {
    const detail::StringPool& p = detail::stringPool;
    for (size_t slot = 0; slot < p.slots; ++slot)
        if (const trString* s = p.record(slot); s->value != 0) fn(s);
}

void stringsReset() { resetPool(); }

void stringsDestroyAll() {
    const detail::StringPool& p = detail::stringPool;
    for (size_t slot = 0; slot < p.slots; ++slot)
        if (trString* s = p.record(slot); s->value != 0) stringRelease(s);
    resetPool();
}

}  // namespace trevok
