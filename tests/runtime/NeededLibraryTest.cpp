// Libraries loaded when a feature first needs them: a missing library or
// function is a runtime error that names the feature and the library.
#include "platform/os/SharedLibrary.h"
#include "runtime/NeededLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace trevok::testing {
namespace {

// The text of the runtime error that `use` raises, or "" when it raises none.
template <typename Use>
std::string errorOf(Use&& use) {
    try {
        withNeededLibrary(use);
    } catch (const trEx& error) {
        return error.text ? error.text : "(silent)";
    }
    return "";
}

TEST(NeededLibrary, AMissingLibraryIsARuntimeErrorNamingFeatureAndFile) {
    platform::SharedLibrary library("Test tunes", "libtrevok-no-such-library.so.1");
    auto cosine = library.function<double (*)(double)>("cos");
    EXPECT_EQ(cosine, nullptr);
    const std::string text = errorOf([&] { library.require(); });
    EXPECT_NE(text.find("Test tunes need libtrevok-no-such-library.so.1"), std::string::npos)
        << text;
    // The same error every time the feature is asked for again.
    EXPECT_EQ(errorOf([&] { library.require(); }), text);
}

TEST(NeededLibrary, AFunctionTheLibraryLacksMakesItUnavailable) {
    platform::SharedLibrary math("Sums", "libm.so.6");
    auto cosine = math.function<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(errorOf([&] { math.require(); }), "");
    EXPECT_EQ(math.function<void (*)()>("trevok_no_such_function"), nullptr);
    EXPECT_EQ(errorOf([&] { math.require(); }),
              "Sums need libm.so.6 with trevok_no_such_function, which this version lacks");
}

}  // namespace
}  // namespace trevok::testing
