// The pixel formats a display can have, named for tests run in each.
#pragma once

#include "graphics/PixelFormat.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace trevok::testing {

struct NamedFormat {
    const char* name;
    PixelFormat format;
};

// Test names and reports show the format's name, not its bytes.
inline void PrintTo(const NamedFormat& named, std::ostream* out) { *out << named.name; }

inline const NamedFormat kPixelFormats[] = {
    {"565", PixelFormat::rgb565()},
    {"555", PixelFormat::rgb555()},
    {"888", PixelFormat::rgb888()},
    {"x8888", PixelFormat::xrgb8888()},
};

// The suffix of a test run in one format: "f565", ...
inline std::string formatTestName(const ::testing::TestParamInfo<NamedFormat>& info) {
    return std::string("f") + info.param.name;
}

}  // namespace trevok::testing
