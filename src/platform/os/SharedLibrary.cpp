/*
 * Loads a library with dlopen and keeps the first failure as text instead of throwing on the spot.
 * The constructor and address() record it and require() throws it, so require() belongs after the
 * lookups.
 */
#include "platform/os/SharedLibrary.h"

#include <dlfcn.h>

namespace trevok::platform {

namespace {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
}  // namespace

SharedLibrary::SharedLibrary(const char* feature, const char* file, Binding binding)
    : feature_(feature), file_(file) {
    const int order = binding == Binding::OwnFirst && !kSanitized ? RTLD_DEEPBIND : 0;
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load,
    // not a later call.
    handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL | order);
    if (!handle_) {
        const char* why = dlerror();
        failure_ = feature_ + " need " + file_ + ", which cannot be loaded" +
                   (why ? std::string(": ") + why : "");
    }
}

void* SharedLibrary::address(const char* name) {
    if (!handle_) return nullptr;
    void* found = dlsym(handle_, name);
    if (!found && failure_.empty())
        failure_ = feature_ + " need " + file_ + " with " + name + ", which this version lacks";
    return found;
}

void SharedLibrary::require() const {
    // The exception points into failure_ without copying it, so this object must outlive the
    // text's readers.
    if (!failure_.empty()) throw LibraryUnavailable{failure_.c_str()};
}

}  // namespace trevok::platform
