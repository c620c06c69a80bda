#include "language/String.h"

#include "language/TrackedBlocks.h"
#include "runtime/Errors.h"

#include <new>
#include <utility>

namespace trevok {

namespace {
constexpr size_t kRecordsPerBlock = 512;

// Circular doubly linked lists with their own heads.
struct StringPool {
    trString freeHead{};
    trString liveHead{};
    size_t live = 0;

    StringPool() { reset(); }

    void reset() {
        freeHead.next = freeHead.previous = &freeHead;
        liveHead.next = liveHead.previous = &liveHead;
        live = 0;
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
    auto* records = static_cast<trString*>(
        trackedBlockAllocate(sizeof(trString) * kRecordsPerBlock));
    if (!records) raise("Out of memory");
    for (size_t i = 0; i < kRecordsPerBlock; ++i) appendTo(pool().freeHead, &records[i]);
}
}  // namespace

namespace {
trString* takeFreeRecord() {
    StringPool& p = pool();
    if (p.freeHead.next == &p.freeHead) growFreeList();
    trString* s = p.freeHead.next;
    unlink(s);
    return s;
}

trString* makeLive(trString* s) {
    appendTo(pool().liveHead, s);
    ++pool().live;
    return s;
}
}  // namespace

trString* stringNew(std::string_view text) {
    trString* s = takeFreeRecord();
    new (&s->text) std::string(text);
    return makeLive(s);
}

trString* stringAdopt(std::string&& text) {
    trString* s = takeFreeRecord();
    new (&s->text) std::string(std::move(text));
    return makeLive(s);
}

void stringRelease(trString* s) {
    if (!s) return;
    StringPool& p = pool();
    unlink(s);
    s->text.~basic_string();
    appendTo(p.freeHead, s);
    --p.live;
}

std::string stringTake(trString* s) {
    std::string text(stringView(s));
    stringRelease(s);
    return text;
}

size_t liveStringCount() { return pool().live; }

const trString* liveStringsHead() { return &pool().liveHead; }

void stringsReset() { pool().reset(); }

void stringsDestroyAll() {
    StringPool& p = pool();
    while (p.liveHead.next != &p.liveHead) stringRelease(p.liveHead.next);
    p.reset();
}

}  // namespace trevok
