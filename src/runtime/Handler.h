// How a registered entry is called. Compiled code passes every argument as a
// 32-bit word on its stack; a Handler turns those words into a typed call of
// the native function and its result back into one word.
//
// Words and types:
//   int32_t / uint32_t   the word itself
//   float                the word's bits as an IEEE single
//   trString*            a string value, checked to be a live string of the
//                        run ("String does not exist" otherwise; 0 is null)
//   T*                   a guest address (guest addresses are host pointers
//                        below 4 GiB, see cpu/GuestArena.h), checked to hold
//                        a whole T inside the arena ("Illegal memory
//                        address" otherwise; 0 is null); a routine that
//                        reads further checks the rest itself
// A float result is returned as its bits; `result` tells the executor to
// put it on the x87 stack instead of in EAX.
#pragma once

#include "runtime/GuestRange.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace trevok {

struct trString;
struct trObject;
// How a word names a record the runtime keeps for compiled code (a string, an
// object) and how a string result becomes a word again. Specialised beside
// each record type (language/String.h, language/Objects.h), so that the
// check inlines into every entry; an entry whose file lacks the record's
// header does not compile.
template <typename Record>
struct RecordWord;

enum class ResultKind : uint8_t { None, Word, Float };

using Invoker = uint32_t (*)(const uint32_t* args);

struct Handler {
    Invoker invoke = nullptr;  // null for data symbols (type tag words)
    uint8_t argCount = 0;
    ResultKind result = ResultKind::None;
    const void* native = nullptr;  // the native function, or the tag word
    // The C types of the result and the arguments, one code each:
    //   v nothing  i int32  u uint32  f float  s trString*  p other pointer
    // ("si" is a string result from one int). The executor checks pointer
    // arguments with it; the module SDK header declares entries from it.
    const char* types = "";
    // The same call for host code (the native tier): a C function taking and
    // returning the C types of the entry's signature (int32/uint32 words,
    // floats as floats), decoding each argument exactly as `invoke` does.
    const void* direct = nullptr;
};

// The native function whose direct entry was called last on this thread:
// set by every direct call, read when an error is described. Initial-exec:
// position-independent code would otherwise reach it through a call to
// __tls_get_addr on every command call (8 bytes of the static TLS that
// glibc keeps for libraries loaded later, as libtrevok.so may be).
extern thread_local constinit const void* directEntryCalled
    __attribute__((tls_model("initial-exec")));

namespace detail {

template <typename T>
using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;

template <typename T>
constexpr bool isStringPointer = std::is_pointer_v<T>&& std::is_same_v<Pointee<T>, trString>;

template <typename T>
constexpr bool isRecordPointer = isStringPointer<T> ||
                                 (std::is_pointer_v<T> && std::is_same_v<Pointee<T>, trObject>);

// The bytes a pointer argument must have inside the arena: its object, or
// one byte for untyped memory and texts.
template <typename T>
constexpr size_t pointeeBytes() {
    if constexpr (std::is_void_v<Pointee<T>>) return 1;
    else return sizeof(Pointee<T>);
}

template <typename T>
T fromWord(uint32_t word) {
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<float>(word);
    } else if constexpr (isRecordPointer<T>) {
        return RecordWord<Pointee<T>>::record(word);
    } else if constexpr (std::is_pointer_v<T>) {
        if (word == 0) return nullptr;
        return static_cast<T>(checkedGuestRange(word, pointeeBytes<T>()));
    } else {
        static_assert(std::is_integral_v<T> && sizeof(T) <= 4, "unsupported argument type");
        return static_cast<T>(word);
    }
}

template <typename T>
uint32_t toWord(T value) {
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<uint32_t>(value);
    } else if constexpr (isStringPointer<T>) {
        return RecordWord<Pointee<T>>::word(value);
    } else if constexpr (std::is_pointer_v<T>) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    } else {
        static_assert(std::is_integral_v<T> && sizeof(T) <= 4, "unsupported result type");
        return static_cast<uint32_t>(value);
    }
}

template <typename T>
constexpr char typeCode() {
    if constexpr (std::is_void_v<T>) return 'v';
    else if constexpr (std::is_same_v<T, float>) return 'f';
    else if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, trString> &&
                       std::is_pointer_v<T>)
        return 's';
    else if constexpr (std::is_pointer_v<T>) return 'p';
    else if constexpr (std::is_signed_v<T>) return 'i';
    else return 'u';
}

// How host code passes an argument or receives a result of type T: floats
// as floats, everything else as its 32-bit word.
template <typename T>
using DirectWord = std::conditional_t<
    std::is_same_v<T, float>, float,
    std::conditional_t<std::is_signed_v<T> && std::is_integral_v<T>, int32_t, uint32_t>>;

template <typename T>
T fromDirect(DirectWord<T> value) {
    if constexpr (std::is_same_v<T, float>) return value;
    else return fromWord<T>(static_cast<uint32_t>(value));
}

template <auto Fn>
struct HandlerFor;

template <typename R, typename... A, R (*Fn)(A...)>
struct HandlerFor<Fn> {
    template <size_t... I>
    static uint32_t call(const uint32_t* args, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            Fn(fromWord<A>(args[I])...);
            return 0;
        } else {
            return toWord<R>(Fn(fromWord<A>(args[I])...));
        }
    }
    static uint32_t invoke(const uint32_t* args) {
        return call(args, std::index_sequence_for<A...>{});
    }
    static auto direct(DirectWord<A>... args) {
        directEntryCalled = reinterpret_cast<const void*>(Fn);
        if constexpr (std::is_void_v<R>) Fn(fromDirect<A>(args)...);
        else if constexpr (std::is_same_v<R, float>) return Fn(fromDirect<A>(args)...);
        else return static_cast<DirectWord<R>>(toWord<R>(Fn(fromDirect<A>(args)...)));
    }
    static constexpr uint8_t arity = sizeof...(A);
    static constexpr char types[] = {typeCode<R>(), typeCode<A>()..., '\0'};
    static constexpr ResultKind result() {
        if constexpr (std::is_void_v<R>) return ResultKind::None;
        else if constexpr (std::is_same_v<R, float>) return ResultKind::Float;
        else return ResultKind::Word;
    }
};

}  // namespace detail

// The Handler of a native function: handler<&cmd::LoadImage>().
template <auto Fn>
Handler handler() {
    using H = detail::HandlerFor<Fn>;
    return Handler{&H::invoke,  H::arity,
                   H::result(), reinterpret_cast<const void*>(Fn),
                   H::types,    reinterpret_cast<const void*>(&H::direct)};
}

}  // namespace trevok
