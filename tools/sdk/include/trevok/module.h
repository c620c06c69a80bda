/* Writing Trevok modules in C.
 *
 * A module is compiled with gcc -m32 -ffreestanding -fno-pic (the CMake
 * function trevok_add_module does it) and calls the runtime's commands by
 * their names, declared in trevok/commands.h with what each one does. Its
 * entry is
 *
 *     TREVOK_MAIN { DebugLog(TREVOK_STR("hello")); }
 *
 * There is no C library: only the compiler's freestanding headers
 * (stdint.h, stddef.h, stdbool.h, stdarg.h, float.h, limits.h) and the
 * runtime's commands. examples/ holds small complete programs.
 *
 * ---- Strings --------------------------------------------------------------
 * Text crosses the command interface as trString*, a string value the
 * runtime owns, never as a C char pointer (passing one is a compile error):
 *
 *   - TREVOK_STR("text") makes a new string value from a C literal.
 *   - A command or support routine CONSUMES every string argument: the value
 *     is gone after the call, so never pass the same value twice, and never
 *     use it again. Make another (TREVOK_STR, or _trStrLoad of a variable).
 *   - A returned string is the caller's: pass it on to a command (which
 *     consumes it) or release it with _trStrRelease.
 *   - To keep a string, store it in a variable: _trStrStore(&var, value)
 *     hands the value over (releasing what the variable held);
 *     _trStrLoad(&var) returns a new copy each time; a variable holding 0
 *     reads as "". At the end, _trStrStore(&var, 0) releases it.
 *
 *     static trString* name;                          // a string variable
 *     _trStrStore(&name, TREVOK_STR("Pelkin"));        // kept
 *     Text(10, 10, _trStrLoad(&name), 0, 0);           // a copy, consumed by Text
 *     DebugLog(_trStrConcat(_trStrLoad(&name), _trStrFromInt(score)));
 *
 * ---- Errors ---------------------------------------------------------------
 * A runtime error ends the program with its text and where it happened:
 * trevok-run prints the command and the module's functions that called it
 * ("in DrawImage, called from draw_player+0x25"), the stand-alone game
 * shows the same under the text of its "Error!" box. */
#ifndef TREVOK_MODULE_H
#define TREVOK_MODULE_H

#include "trevok/commands.h"
#include "trevok/keys.h"

/* The module's entry: called with no arguments, returns nothing. */
#define TREVOK_MAIN void __MAIN(void)

/* A new string value from a C string literal (or any zero-terminated text
   in the module), owned by the caller. */
#define TREVOK_STR(text) _trStrConst(text)

/* ---- User types ---------------------------------------------------------
 * An object is a five-word header followed by one word per field. */
typedef struct trObjectHeader {
    int* fields; /* null once the object is deleted */
    struct trObjectHeader* next;
    struct trObjectHeader* previous;
    const void* type;
    int references;
} trObjectHeader;

#define TREVOK_FIELD_TYPES(...) ((const void* const[]){__VA_ARGS__})
#define TREVOK_COUNT_FIELDS(...) \
    (int)(sizeof(TREVOK_FIELD_TYPES(__VA_ARGS__)) / sizeof(const void*))

/* A user type with the given field types, in order, such as
 *     TREVOK_TYPE(point_t, &_trIntType, &_trFltType, &_trStrType);
 * Both list heads start linked to themselves. The variable must stay
 * writable: the runtime links its objects through the heads. */
#define TREVOK_TYPE(name, ...)                                    \
    struct {                                                      \
        int tag;                                                  \
        trObjectHeader live;                                      \
        trObjectHeader free;                                      \
        int fieldCount;                                           \
        const void* fieldTypes[TREVOK_COUNT_FIELDS(__VA_ARGS__)]; \
    } name = {5,                                                  \
              {0, &name.live, &name.live, 0, -1},                 \
              {0, &name.free, &name.free, 0, -1},                 \
              TREVOK_COUNT_FIELDS(__VA_ARGS__),                   \
              {__VA_ARGS__}}

/* Field i of an object, by its kind. */
#define TREVOK_INT_FIELD(object, i) (((trObjectHeader*)(object))->fields[(i)])
#define TREVOK_FLOAT_FIELD(object, i) (((float*)((trObjectHeader*)(object))->fields)[(i)])
#define TREVOK_STR_FIELD(object, i) (((trString**)((trObjectHeader*)(object))->fields)[(i)])
#define TREVOK_OBJ_FIELD(object, i) (((void**)((trObjectHeader*)(object))->fields)[(i)])

/* ---- Arrays -------------------------------------------------------------
 * A global array of `dims` dimensions; element kind 3 holds strings, 5
 * objects, anything else plain values. Before _trDimArray, sizes[k] holds
 * the highest index of dimension k; after it, the running products. */
#define TREVOK_ARRAY_STRINGS 3
#define TREVOK_ARRAY_OBJECTS 5
#define TREVOK_ARRAY_VALUES 1
#define TREVOK_ARRAY(name, elementKind, dims) \
    struct {                                  \
        void* storage;                        \
        int kind;                             \
        int dimensions;                       \
        int sizes[dims];                      \
    } name = {0, elementKind, dims, {0}}

/* A fixed-size array type of `count` elements of the given type. */
#define TREVOK_VECTOR_TYPE(name, count, element) \
    const struct {                               \
        int tag;                                 \
        int elements;                            \
        const void* elementType;                 \
    } name = {6, count, element}

/* ---- The data table -----------------------------------------------------
 *     TREVOK_DATA(__DATA) { TREVOK_INT(5), TREVOK_FLOAT(2.75f),
 *                           TREVOK_TEXT("12"), TREVOK_END };
 * then _trRestore(__DATA) and _trReadInt() ... */
typedef union {
    int i;
    float f;
    const char* text;
} trevok_data_word;

#define TREVOK_DATA(name) trevok_data_word name[] =
#define TREVOK_INT(value) \
    {.i = 1}, { .i = (value) }
#define TREVOK_FLOAT(value) \
    {.i = 2}, { .f = (value) }
#define TREVOK_TEXT(value) \
    {.i = 4}, { .text = (value) }
#define TREVOK_END \
    { .i = 0 }

#endif
