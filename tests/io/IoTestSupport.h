// Calls commands through the registry the way compiled code does, inside a
// run frame, with real files in a scratch directory.
#pragma once

#include "language/String.h"
#include "runtime/CommandRegistry.h"
#include "runtime/Errors.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::testing {

inline uint32_t call(std::string_view linkName, std::initializer_list<uint32_t> args = {}) {
    const RegistryEntry* entry = CommandRegistry::instance().findByLinkName(linkName);
    if (!entry) ADD_FAILURE() << "no entry " << linkName;
    if (!entry) return 0;
    EXPECT_EQ(entry->handler.argCount, args.size()) << linkName;
    std::vector<uint32_t> words(args);
    words.resize(8);
    return invokeEntry(*entry, words.data());
}

// A new string argument; the command consumes it.
inline uint32_t str(std::string_view text) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stringNew(text)));
}
inline uint32_t word(float value) { return std::bit_cast<uint32_t>(value); }
inline uint32_t word(int32_t value) { return static_cast<uint32_t>(value); }
inline float asFloat(uint32_t result) { return std::bit_cast<float>(result); }
// The text of a returned string, which the caller owns and releases here.
inline std::string text(uint32_t result) {
    return stringTake(reinterpret_cast<trString*>(static_cast<uintptr_t>(result)));
}

// The error text a call raises, "" when it returns normally.
template <typename F>
std::string raised(F&& body) {
    try {
        body();
    } catch (const trEx& ex) {
        return ex.text ? ex.text : "(silent end)";
    }
    return "";
}

inline std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each test runs in a scratch directory of its own, which is also the
// current directory while it runs.
class IoTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() /
               ("trevok-io-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(saved_);
        std::filesystem::remove_all(dir_);
    }

    // Runs the body as a program with debugChecks as given; answers the
    // debugger's record.
    std::vector<std::string> run(std::function<void()> body, bool debugChecks = true) {
        RecordingDebugger debugger;
        runNative(std::move(body), &debugger, "", debugChecks);
        return debugger.events();
    }

    std::filesystem::path dir_;
    std::filesystem::path saved_;
};

}  // namespace trevok::testing
