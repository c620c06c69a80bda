/*
 * Answers system queries by name, some with fixed strings and others by asking the kernel or the
 * environment again at each call.
 */
#include "platform/os/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace trevok::platform {

namespace {
std::string withSlash(std::string path) {
    // An empty path stays empty; a slash added to it would name the root folder.
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string executableFolder() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return withSlash(exe.parent_path().string());
}

std::string osName() {
    utsname name{};
    if (uname(&name) != 0) return {};
    return std::string(name.sysname) + " " + name.release;
}

std::string tempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp, and a value of /var/tmp comes back as
    // /var/tmp/.
    return withSlash(tmp && *tmp ? tmp : "/tmp");
}
}  // namespace

std::string systemProperty(const std::string& name) {
    if (name == "cpu") return "Intel";
    if (name == "os") return osName();
    if (name == "appdir") return executableFolder();
    if (name == "windowsdir") return "/etc/";
    if (name == "systemdir") return "/usr/lib/";
    if (name == "tempdir") return tempFolder();
    return {};
}

}  // namespace trevok::platform
