// RuntimeStats: the live string and object counts on standard error.
#pragma once

#include <cstdio>
#include <string>

namespace trevok {

// The report's text, one line per count and per live string record.
std::string runtimeStatsText();

namespace cmd {
void RuntimeStats();
}

}  // namespace trevok
