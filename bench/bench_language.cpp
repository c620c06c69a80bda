// Language runtime throughput: string concatenation, load/release churn and
// object creation/deletion, each beside the plain C++ equivalent so that
// later changes can be compared in one run. The routines are called the way
// native code calls them (an entry's direct call through a pointer); code in
// the emulator adds the command gate's cost, measured in bench_cpu.
#include "cpu/GuestArena.h"
#include "language/BasicCommands.h"
#include "language/Objects.h"
#include "language/String.h"
#include "runtime/CommandRegistry.h"
#include "runtime/HostRoutines.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace trevok {
namespace {

// Entries as native code calls them: each entry's direct call, with the C
// types of its signature (string and object values as words).
template <typename Function>
Function direct(const char* linkName) {
    return reinterpret_cast<Function>(
        CommandRegistry::instance().findByLinkName(linkName)->handler.direct);
}

struct Entries {
    using Word = uint32_t;
    Word (*concat)(Word, Word) = direct<Word (*)(Word, Word)>("__trStrConcat");
    Word (*load)(Word) = direct<Word (*)(Word)>("__trStrLoad");
    void (*release)(Word) = direct<void (*)(Word)>("__trStrRelease");
    void (*store)(Word, Word) = direct<void (*)(Word, Word)>("__trStrStore");
    Word (*newObject)(Word) = direct<Word (*)(Word)>("__trObjNew");
    void (*deleteObject)(Word) = direct<void (*)(Word)>("__trObjDelete");
    Word (*midOf)(Word, int32_t, int32_t) = reinterpret_cast<Word (*)(Word, int32_t, int32_t)>(
        findHostRoutine("__trStrMidOf")->handler.direct);
    Word (*left)(Word, int32_t) = direct<Word (*)(Word, int32_t)>("_fleft");
};

// A run of the language module for the length of one benchmark.
struct Run {
    Run() { basicModule().create(); }
    ~Run() { basicModule().close(); }
};

// A two-field (int, string) type descriptor in guest memory.
struct TypeDescriptor {
    uint32_t* words = static_cast<uint32_t*>(GuestArena::instance().allocate(14 * 4));
    TypeDescriptor() {
        uint32_t tags =
            guestAddress(CommandRegistry::instance().findByLinkName("__trIntType")->handler.native);
        words[0] = kObjectTag;
        for (uint32_t* head : {words + 1, words + 6}) {
            head[1] = head[2] = guestAddress(head);
            head[4] = static_cast<uint32_t>(-1);
        }
        words[11] = 2;
        words[12] = tags;      // _trIntType
        words[13] = tags + 8;  // _trStrType (the tag words are consecutive)
    }
    ~TypeDescriptor() { GuestArena::instance().release(words); }
    uint32_t address() const { return guestAddress(words); }
};

void StringConcat_Runtime(benchmark::State& state) {
    Entries e;
    Run run;
    for (auto _ : state) {
        trString* text = stringNew("score: ");
        for (int i = 0; i < 8; ++i)
            text = stringFromValue(e.concat(stringValue(text), stringValue(stringNew("1234"))));
        benchmark::DoNotOptimize(text);
        stringRelease(text);
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(StringConcat_Runtime);

void StringConcat_StdString(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = "score: ";
        for (int i = 0; i < 8; ++i) {
            std::string piece = "1234";
            text += piece;
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(StringConcat_StdString);

void StringLoadRelease_Runtime(benchmark::State& state) {
    Entries e;
    Run run;
    auto* variable = static_cast<uint32_t*>(GuestArena::instance().allocate(4));
    e.store(guestAddress(variable), stringValue(stringNew("a short text")));
    for (auto _ : state) {
        uint32_t copy = e.load(guestAddress(variable));
        benchmark::DoNotOptimize(copy);
        e.release(copy);
    }
    e.store(guestAddress(variable), 0);
    GuestArena::instance().release(variable);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StringLoadRelease_Runtime);

void StringLoadRelease_StdString(benchmark::State& state) {
    std::string variable = "a short text";
    for (auto _ : state) {
        auto copy = std::make_unique<std::string>(variable);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StringLoadRelease_StdString);

// A word cut out of a line and its first letters kept, as a program does
// with Left(Mid(line$, 18, 4), 2): the native tier's code takes the word
// straight out of the variable (__trStrMidOf), cuts it and releases it.
constexpr const char* kLine = "player 12 scored 4500 points in level 7";

void StringMidLeft_Runtime(benchmark::State& state) {
    Entries e;
    Run run;
    auto* variable = static_cast<uint32_t*>(GuestArena::instance().allocate(4));
    e.store(guestAddress(variable), stringValue(stringNew(kLine)));
    for (auto _ : state) {
        uint32_t word = e.midOf(guestAddress(variable), 18, 4);
        uint32_t letters = e.left(word, 2);
        benchmark::DoNotOptimize(letters);
        e.release(letters);
    }
    e.store(guestAddress(variable), 0);
    GuestArena::instance().release(variable);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(StringMidLeft_Runtime);

void StringMidLeft_StdString(benchmark::State& state) {
    const std::string variable = kLine;
    for (auto _ : state) {
        std::string word = variable.substr(17, 4);
        std::string letters = word.substr(0, 2);
        benchmark::DoNotOptimize(letters);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(StringMidLeft_StdString);

void ObjectNewDelete_Runtime(benchmark::State& state) {
    Entries e;
    Run run;
    TypeDescriptor type;
    std::vector<uint32_t> objects(64);
    for (auto _ : state) {
        for (uint32_t& o : objects) o = e.newObject(type.address());
        for (uint32_t o : objects) e.deleteObject(o);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}
BENCHMARK(ObjectNewDelete_Runtime);

void ObjectNewDelete_NewDelete(benchmark::State& state) {
    struct Record {
        int32_t number = 0;
        std::string text;
    };
    std::vector<std::unique_ptr<Record>> objects(64);
    for (auto _ : state) {
        for (auto& o : objects) o = std::make_unique<Record>();
        benchmark::DoNotOptimize(objects.data());
        for (auto& o : objects) o.reset();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}
BENCHMARK(ObjectNewDelete_NewDelete);

}  // namespace
}  // namespace trevok

BENCHMARK_MAIN();
