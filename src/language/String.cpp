#include "language/String.h"

#include "runtime/Errors.h"

#include <memory>
#include <utility>
#include <vector>

namespace trevok {

namespace {
constexpr size_t kRecordsPerBlock = 512;

// A value is (generation << kSlotBits) | (slot + 1): never 0, and a slot
// number the pool can check against its size before touching a record.
constexpr unsigned kSlotBits = 25;
constexpr uint32_t kSlotMask = (uint32_t{1} << kSlotBits) - 1;
constexpr uint32_t kGenerationMask = (uint32_t{1} << (32 - kSlotBits)) - 1;
constexpr size_t kMaxRecords = kSlotMask - 1;

// A released text keeps its buffer for the next string unless it is large.
constexpr size_t kKeptCapacity = 256;

// Records in blocks of 512 that stay put until the run's close. The free
// ones form a stack: the next string takes the record released last, still
// in the cache and with the buffer it kept.
struct StringPool {
    trString* freeTop = nullptr;
    size_t live = 0;
    std::vector<std::unique_ptr<trString[]>> blocks;
    // Records of a new run start at another generation, so a value kept
    // from an earlier run does not match a record of this one.
    uint32_t runGeneration = 0;

    StringPool() { reset(); }

    void reset() {
        freeTop = nullptr;
        live = 0;
        blocks.clear();
        runGeneration = (runGeneration + 37) & kGenerationMask;
    }

    trString* record(size_t slot) const {
        return &blocks[slot / kRecordsPerBlock][slot % kRecordsPerBlock];
    }

    void pushFree(trString* s) {
        s->nextFree = freeTop;
        freeTop = s;
    }
};

// Process-wide, as the run's strings are; constructed at load time, so
// reaching it costs no guard on the hot paths (nothing uses strings before
// main).
StringPool stringPool;
StringPool& pool() { return stringPool; }

void growFreeList() {
    StringPool& p = pool();
    size_t first = p.blocks.size() * kRecordsPerBlock;
    if (first + kRecordsPerBlock > kMaxRecords) raise("Out of memory");
    p.blocks.push_back(std::make_unique<trString[]>(kRecordsPerBlock));
    trString* records = p.blocks.back().get();
    // Pushed last to first, so that the lowest slot is taken first.
    for (size_t i = kRecordsPerBlock; i-- > 0;) {
        records[i].slot = static_cast<uint32_t>(first + i);
        records[i].generation = p.runGeneration;
        p.pushFree(&records[i]);
    }
}

// The live record a value names, or null. Inline in both of its callers:
// every string argument of every command comes here.
inline trString* recordOf(uint32_t value) {
    const StringPool& p = pool();
    size_t slot = static_cast<size_t>(value & kSlotMask) - 1;  // wraps for 0
    if (slot >= p.blocks.size() * kRecordsPerBlock) return nullptr;
    trString* s = p.record(slot);
    return s->value == value ? s : nullptr;
}

trString* newRecord() {
    StringPool& p = pool();
    if (!p.freeTop) growFreeList();
    trString* s = p.freeTop;
    p.freeTop = s->nextFree;
    s->nextFree = nullptr;
    s->value = ((s->generation & kGenerationMask) << kSlotBits) | (s->slot + 1);
    ++p.live;
    return s;
}
}  // namespace

trString* stringNew(std::string_view text) {
    trString* s = newRecord();
    s->text.assign(text);
    return s;
}

trString* stringAdopt(std::string&& text) {
    trString* s = newRecord();
    s->text = std::move(text);
    return s;
}

void stringRelease(trString* s) {
    if (!s) return;
    if (s->value == 0) raise(kNoSuchString);
    StringPool& p = pool();
    if (s->text.capacity() > kKeptCapacity) std::string().swap(s->text);
    else s->text.clear();
    s->value = 0;
    // The raised generation tells the record's old value from its next one.
    ++s->generation;
    p.pushFree(s);
    --p.live;
}

std::string stringTake(trString* s) {
    std::string text(stringView(s));
    stringRelease(s);
    return text;
}

uint32_t stringValue(const trString* s) { return s ? s->value : 0; }

trString* findString(uint32_t value) { return recordOf(value); }

trString* stringFromValue(uint32_t value) {
    if (value == 0) return nullptr;
    trString* s = recordOf(value);
    if (!s) raise(kNoSuchString);
    return s;
}

size_t liveStringCount() { return pool().live; }
size_t stringBlockCount() { return pool().blocks.size(); }

void forEachLiveString(const std::function<void(const trString*)>& fn) {
    const StringPool& p = pool();
    for (size_t slot = 0; slot < p.blocks.size() * kRecordsPerBlock; ++slot)
        if (const trString* s = p.record(slot); s->value != 0) fn(s);
}

void stringsReset() { pool().reset(); }

void stringsDestroyAll() {
    StringPool& p = pool();
    for (size_t slot = 0; slot < p.blocks.size() * kRecordsPerBlock; ++slot)
        if (trString* s = p.record(slot); s->value != 0) stringRelease(s);
    p.reset();
}

}  // namespace trevok
