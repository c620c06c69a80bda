// Opening a file or starting a program without a shell: an executable file
// is started itself, anything else is handed to xdg-open.
#pragma once

#include <string>

namespace trevok::platform {

// Parameters are split at blanks (no shell, no quoting rules beyond that).
bool shellOpen(const std::string& file, const std::string& parameters);

}  // namespace trevok::platform
