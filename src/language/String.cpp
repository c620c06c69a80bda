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

// Circular doubly linked lists with their own heads, over records in blocks
// of 512 that stay put until the run's close.
struct StringPool {
    trString freeHead{};
    trString liveHead{};
    size_t live = 0;
    std::vector<std::unique_ptr<trString[]>> blocks;
    // Records of a new run start at another generation, so a value kept
    // from an earlier run does not match a record of this one.
    uint32_t runGeneration = 0;

    StringPool() { reset(); }

    void reset() {
        freeHead.next = freeHead.previous = &freeHead;
        liveHead.next = liveHead.previous = &liveHead;
        live = 0;
        blocks.clear();
        runGeneration = (runGeneration + 37) & kGenerationMask;
    }

    trString* record(size_t slot) const {
        return &blocks[slot / kRecordsPerBlock][slot % kRecordsPerBlock];
    }
};

StringPool& pool() {
    static StringPool instance;
    return instance;
}

void unlink(trString* s) {
    s->previous->next = s->next;
    s->next->previous = s->previous;
}

void appendTo(trString& head, trString* s) {
    s->previous = head.previous;
    s->next = &head;
    head.previous->next = s;
    head.previous = s;
}

void growFreeList() {
    StringPool& p = pool();
    size_t first = p.blocks.size() * kRecordsPerBlock;
    if (first + kRecordsPerBlock > kMaxRecords) raise("Out of memory");
    p.blocks.push_back(std::make_unique<trString[]>(kRecordsPerBlock));
    trString* records = p.blocks.back().get();
    for (size_t i = 0; i < kRecordsPerBlock; ++i) {
        records[i].slot = static_cast<uint32_t>(first + i);
        records[i].generation = p.runGeneration;
        appendTo(p.freeHead, &records[i]);
    }
}

trString* takeFreeRecord() {
    StringPool& p = pool();
    if (p.freeHead.next == &p.freeHead) growFreeList();
    trString* s = p.freeHead.next;
    unlink(s);
    return s;
}

trString* makeLive(trString* s) {
    s->value = ((s->generation & kGenerationMask) << kSlotBits) | (s->slot + 1);
    appendTo(pool().liveHead, s);
    ++pool().live;
    return s;
}

trString* newRecord() { return makeLive(takeFreeRecord()); }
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
    unlink(s);
    if (s->text.capacity() > kKeptCapacity) std::string().swap(s->text);
    else s->text.clear();
    s->value = 0;
    ++s->generation;
    appendTo(p.freeHead, s);
    --p.live;
}

std::string stringTake(trString* s) {
    std::string text(stringView(s));
    stringRelease(s);
    return text;
}

uint32_t stringValue(const trString* s) { return s ? s->value : 0; }

trString* findString(uint32_t value) {
    const StringPool& p = pool();
    size_t slot = static_cast<size_t>(value & kSlotMask) - 1;  // wraps for 0
    if (slot >= p.blocks.size() * kRecordsPerBlock) return nullptr;
    trString* s = p.record(slot);
    return s->value == value ? s : nullptr;
}

trString* stringFromValue(uint32_t value) {
    if (value == 0) return nullptr;
    trString* s = findString(value);
    if (!s) raise(kNoSuchString);
    return s;
}

size_t liveStringCount() { return pool().live; }
size_t stringBlockCount() { return pool().blocks.size(); }

const trString* liveStringsHead() { return &pool().liveHead; }

void stringsReset() { pool().reset(); }

void stringsDestroyAll() {
    StringPool& p = pool();
    while (p.liveHead.next != &p.liveHead) stringRelease(p.liveHead.next);
    p.reset();
}

}  // namespace trevok
