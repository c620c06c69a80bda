#include "cpu/ArenaMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace trevok {

namespace {

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

constexpr size_t kSmallestArena = size_t{64} << 20;
constexpr int kReadWrite = PROT_READ | PROT_WRITE;

// A file descriptor closed when it goes out of scope; the mappings keep the
// memory file alive on their own.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Maps `bytes` of what `flags`/`fd` name below 2 GiB, at `preferredBase` when
// free; MAP_32BIT only offers the low 2 GiB window, which may hold less, so
// smaller sizes are tried down to kSmallestArena.
ArenaMemory mapLow(size_t bytes, uintptr_t preferredBase, int flags, int fd) {
    void* p = mmap(reinterpret_cast<void*>(preferredBase), bytes, kReadWrite,
                   flags | MAP_FIXED_NOREPLACE, fd, 0);
    if (p != MAP_FAILED && reinterpret_cast<uintptr_t>(p) == preferredBase)
        return {static_cast<uint8_t*>(p), bytes, nullptr, false};
    if (p != MAP_FAILED) munmap(p, bytes);
    for (size_t tryBytes = bytes; tryBytes >= kSmallestArena; tryBytes /= 2) {
        p = mmap(nullptr, tryBytes, kReadWrite, flags | MAP_32BIT, fd, 0);
        if (p != MAP_FAILED) return {static_cast<uint8_t*>(p), tryBytes, nullptr, false};
    }
    return {};
}

// Reserves the window (all of it inaccessible) and maps the file's first
// `bytes` at base + low; null when either step fails.
uint8_t* mapWindow(const uint8_t* low, size_t bytes, int fd) {
    const auto lowAddress = reinterpret_cast<uintptr_t>(low);
    if (lowAddress + bytes > ArenaMemory::kWindowSpan) return nullptr;
    const size_t reservation =
        ArenaMemory::kWindowGuard + ArenaMemory::kWindowSpan + ArenaMemory::kWindowGuard;
    void* reserved =
        mmap(nullptr, reservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return nullptr;
    uint8_t* base = static_cast<uint8_t*>(reserved) + ArenaMemory::kWindowGuard;
    // MAP_FIXED replaces part of this reservation, which no one else uses.
    void* view =
        mmap(base + lowAddress, bytes, kReadWrite, MAP_SHARED | MAP_FIXED | MAP_NORESERVE, fd, 0);
    if (view == MAP_FAILED) {
        munmap(reserved, reservation);
        return nullptr;
    }
    return base;
}

}  // namespace

ArenaMemory mapArenaMemory(size_t bytes, uintptr_t preferredBase) {
    Descriptor file(memfd_create("trevok-guest-arena", MFD_CLOEXEC));
    if (file.get() >= 0 && ftruncate(file.get(), static_cast<off_t>(bytes)) == 0) {
        ArenaMemory memory = mapLow(bytes, preferredBase, MAP_SHARED | MAP_NORESERVE, file.get());
        if (memory.low) {
            memory.shared = true;
            memory.window = mapWindow(memory.low, memory.size, file.get());
            return memory;
        }
    }
    return mapLow(bytes, preferredBase, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1);
}

void discardArenaPages(const ArenaMemory& memory, uintptr_t start, size_t bytes) {
    // Dropping a shared mapping's pages keeps the file's; removing them frees
    // the memory, and both mappings read zeros afterwards.
    madvise(reinterpret_cast<void*>(start), bytes, memory.shared ? MADV_REMOVE : MADV_DONTNEED);
}

}  // namespace trevok
