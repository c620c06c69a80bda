/*
 * Forwards stream calls to the owned file, narrowing its results to 32 bits.
 */
#include "io/FileStream.h"

namespace trevok {

int32_t trFile::read(void* buffer, int32_t count) {
    // A negative count would become a huge size_t, so it stops here.
    if (count <= 0) return 0;
    return static_cast<int32_t>(file_->read(buffer, static_cast<size_t>(count)));
}

int32_t trFile::write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    return static_cast<int32_t>(file_->write(buffer, static_cast<size_t>(count)));
}

int32_t trFile::position() { return static_cast<int32_t>(file_->position()); }

int32_t trFile::seek(int32_t offset) { return static_cast<int32_t>(file_->seek(offset)); }

}  // namespace trevok
