#include "language/String.h"

#include "runtime/Errors.h"

#include <utility>

namespace trevok {

namespace detail {
constinit StringPool stringPool;

namespace {
constexpr size_t kMaxRecords = kSlotMask - 1;
}  // namespace

void growStringPool() {
    StringPool& p = stringPool;
    const size_t first = p.slots;
    if (first + kStringsPerBlock > kMaxRecords) raise("Out of memory");
    p.blocks.push_back(std::make_unique<trString[]>(kStringsPerBlock));
    p.slots += kStringsPerBlock;
    trString* records = p.blocks.back().get();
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
    p.freeTop = nullptr;
    p.live = 0;
    p.slots = 0;
    p.blocks.clear();
    p.runGeneration = (p.runGeneration + 37) & detail::kGenerationMask;
}
}  // namespace

std::string stringTake(trString* s) {
    std::string text(stringView(s));
    stringRelease(s);
    return text;
}

size_t liveStringCount() { return detail::stringPool.live; }
size_t stringBlockCount() { return detail::stringPool.blocks.size(); }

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
