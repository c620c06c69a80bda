// Libraries loaded when a feature first needs them. A program that never
// plays a MIDI song or reads a picture neither pays for loading their
// libraries (and the dozens those pull in) at start-up nor fails to start
// where one is missing: it gets a clear error when it asks for the feature.
#pragma once

#include <string>

namespace trevok::platform {

// Thrown by a wrapper whose library cannot be loaded. The text lives as long
// as the process, so the runtime can report it as is.
struct LibraryUnavailable {
    const char* text;
};

class SharedLibrary {
public:
    // Where the library's own references to symbols are looked up first.
    // A large library with every internal symbol exported spends most of
    // its load on lookups that walk every library of the process before
    // reaching itself; OwnFirst looks in the library first (not under a
    // sanitizer, whose interceptors must come first).
    enum class Binding { ProcessFirst, OwnFirst };

    // Loads `file` (the library's soname) for `feature`, a plural noun
    // phrase for the error text ("MIDI songs").
    SharedLibrary(const char* feature, const char* file, Binding binding = Binding::ProcessFirst);
    // The library stays loaded for the rest of the process: it may have
    // started threads or registered exit handlers of its own.
    ~SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The function `name` of the library, or null (and the library counts
    // as unavailable) when it lacks it.
    template <typename Function>
    Function function(const char* name) {
        return reinterpret_cast<Function>(address(name));
    }

    // Throws LibraryUnavailable unless the library and every function asked
    // for were found.
    void require() const;

private:
    void* address(const char* name);

    std::string feature_;
    std::string file_;
    void* handle_ = nullptr;
    std::string failure_;
};

// The function table `Table` of a library (a struct with a SharedLibrary
// member `library` and a TREVOK_LIBRARY_FUNCTION entry per function), made on
// first use. Throws LibraryUnavailable while the library is missing.
template <typename Table>
const Table& libraryTable() {
    static const Table table;
    table.library.require();
    return table;
}

}  // namespace trevok::platform

// One entry of a wrapper's table of a library's functions: a member named as
// the function, of its type, found in `library` when the table is made.
// `name` is a declarator and a qualified name here, where parentheses do not go.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TREVOK_LIBRARY_FUNCTION(library, name) \
    decltype(&::name) name = library.function<decltype(&::name)>(#name)
// NOLINTEND(bugprone-macro-parentheses)
