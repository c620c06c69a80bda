// The sound card: an SDL audio device at 44100 Hz stereo, 16-bit, that pulls
// what is heard from a render function on SDL's audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace trevok::platform {

class AudioDevice {
public:
    using Render = std::function<void(int16_t* out, size_t frames)>;

    // Null when there is no device that consumes sound: none can be opened,
    // or the driver is the dummy one, which consumes nothing and keeps no
    // time.
    static std::unique_ptr<AudioDevice> open(Render render);
    // Returns once no callback runs any more.
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

private:
    explicit AudioDevice(Render render);
    static void callback(void* device, uint8_t* stream, int bytes);

    Render render_;
    uint32_t id_ = 0;
};

}  // namespace trevok::platform
