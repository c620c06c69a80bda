#include "platform/os/SharedLibrary.h"

#include <dlfcn.h>

namespace trevok::platform {

SharedLibrary::SharedLibrary(const char* feature, const char* file)
    : feature_(feature), file_(file) {
    handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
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
    if (!failure_.empty()) throw LibraryUnavailable{failure_.c_str()};
}

}  // namespace trevok::platform
