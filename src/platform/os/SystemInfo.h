// Answers for SystemProperty on this platform.
#pragma once

#include <string>

namespace trevok::platform {

// "cpu", "os", "appdir", "windowsdir", "systemdir", "tempdir"; anything
// else (or a failed query) gives the empty string. Folders end in "/".
std::string systemProperty(const std::string& lowerCaseName);

}  // namespace trevok::platform
