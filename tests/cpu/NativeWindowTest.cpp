// The native window: base + guest address is the arena's own page, and every
// other offset a 32-bit address (or an access starting at the last one) can
// reach from the base is inaccessible.
#include "cpu/GuestArena.h"
#include "cpu/RetainedPages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace trevok {
namespace {

// Whether the kernel can read or write a byte at `p`. The kernel's copy
// answers EFAULT for an inaccessible address instead of raising a signal, so
// probing needs no handler. Writing stores a zero byte.
bool kernelCanRead(const void* p) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const bool ok = write(pipeEnds[1], p, 1) == 1;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return ok;
}

bool kernelCanWrite(void* p) {
    const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    if (zero < 0) return false;
    const bool ok = read(zero, p, 1) == 1;
    close(zero);
    return ok;
}

struct Mapping {
    uintptr_t begin, end;
    std::string permissions;
};

std::vector<Mapping> processMappings() {
    std::ifstream maps("/proc/self/maps");
    std::vector<Mapping> mappings;
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        const size_t dash = range.find('-');
        mappings.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                            std::stoull(range.substr(dash + 1), nullptr, 16), permissions});
    }
    return mappings;
}

class NativeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window, nullptr) << "the kernel gave the arena no native window";
    }

    GuestArena& arena = GuestArena::instance();
    uint8_t* window = arena.nativeWindow();
    uint64_t arenaBegin = reinterpret_cast<uintptr_t>(arena.base());
    uint64_t arenaEnd = arenaBegin + arena.size();
};

TEST_F(NativeWindow, AWriteOnEitherSideIsSeenOnTheOther) {
    auto* block = static_cast<uint32_t*>(arena.allocate(2 * sizeof(uint32_t)));
    ASSERT_NE(block, nullptr);
    const uint32_t address = guestAddress(block);
    auto* throughWindow = reinterpret_cast<uint32_t*>(window + address);

    block[0] = 0x12345678;
    EXPECT_EQ(throughWindow[0], 0x12345678u);
    throughWindow[1] = 0x9abcdef0;
    EXPECT_EQ(guestPointer<uint32_t>(address + 4)[0], 0x9abcdef0u);
    arena.release(block);
}

TEST_F(NativeWindow, PagesGivenBackReadAsZeroThroughTheWindow) {
    // A large release hands its pages back to the kernel (once more recent
    // ones are kept in their place); the window must not keep a stale copy.
    const size_t bytes = size_t{2} << 20;
    auto* block = static_cast<uint8_t*>(arena.allocatePages(bytes));
    ASSERT_NE(block, nullptr);
    std::vector<void*> later;
    for (size_t k = 0; k < RetainedPages::kMaxRanges; ++k)
        later.push_back(arena.allocatePages(size_t{1} << 20));
    const uint32_t address = guestAddress(block);
    std::memset(block, 0xAB, bytes);
    arena.release(block);
    for (void* other : later) arena.release(other);
    EXPECT_EQ(window[address + bytes / 2], 0);
    EXPECT_EQ(*guestPointer<uint8_t>(address + bytes / 2), 0);
}

// The whole reservation, guards included, is mapped, and nothing in it but
// the arena's own view is accessible: the proof that no 32-bit offset from
// the base reaches host memory.
TEST_F(NativeWindow, EverythingButTheArenaIsInaccessible) {
    const uint64_t begin = reinterpret_cast<uintptr_t>(window) - ArenaMemory::kWindowGuard;
    const uint64_t end =
        reinterpret_cast<uintptr_t>(window) + ArenaMemory::kWindowSpan + ArenaMemory::kWindowGuard;
    const uint64_t viewBegin = reinterpret_cast<uintptr_t>(window) + arenaBegin;
    const uint64_t viewEnd = reinterpret_cast<uintptr_t>(window) + arenaEnd;
    uint64_t covered = begin;
    for (const Mapping& mapping : processMappings()) {
        if (mapping.end <= begin || mapping.begin >= end) continue;
        // The kernel merges a guard with a neighbouring inaccessible mapping
        // of someone else's (the sanitizers reserve such): count only the
        // part inside the window.
        EXPECT_EQ(std::max(mapping.begin, begin), covered)
            << "a hole in the window at " << std::hex << covered;
        covered = std::min(mapping.end, end);
        const bool insideView = mapping.begin >= viewBegin && mapping.end <= viewEnd;
        EXPECT_EQ(mapping.permissions, insideView ? "rw-s" : "---p")
            << std::hex << mapping.begin << "-" << mapping.end;
    }
    EXPECT_EQ(covered, end);

    struct Offset {
        const char* what;
        int64_t offset;  // from the window's base
        bool accessible;
    };
    const std::vector<Offset> offsets = {
        {"guest address 0", 0, false},
        {"just below the arena", static_cast<int64_t>(arenaBegin) - 1, false},
        {"the arena's first byte", static_cast<int64_t>(arenaBegin), true},
        {"the arena's last byte", static_cast<int64_t>(arenaEnd) - 1, true},
        {"just past the arena", static_cast<int64_t>(arenaEnd), false},
        {"the largest 32-bit address", 0xFFFFFFFF, false},
        {"an access running past the span", int64_t{1} << 32, false},
        {"below the base", -1, false},
    };
    for (const Offset& probe : offsets) {
        uint8_t* p = window + probe.offset;
        EXPECT_EQ(kernelCanRead(p), probe.accessible) << probe.what;
        // A write probe stores a zero, so it goes only where nothing lives.
        if (!probe.accessible) {
            EXPECT_FALSE(kernelCanWrite(p)) << probe.what;
        }
    }
}

// What the kernel refuses, the processor refuses too: a load from the window
// outside the arena ends a process with SIGSEGV (the native tier's fault
// handler will turn it into "Illegal memory address").
TEST_F(NativeWindow, ALoadOutsideTheArenaFaults) {
    for (const uint64_t offset : {uint64_t{16}, arenaEnd + 8, uint64_t{0xFFFFFFF0}}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The plain default action, whatever a sanitizer installed, and
            // no core file.
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            signal(SIGSEGV, SIG_DFL);
            volatile uint32_t value = *reinterpret_cast<volatile uint32_t*>(window + offset);
            (void)value;
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV)
            << std::hex << "offset " << offset;
    }
}

}  // namespace
}  // namespace trevok
