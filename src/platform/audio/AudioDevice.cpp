#include "platform/audio/AudioDevice.h"

#include "platform/audio/AudioDecoders.h"

#include <SDL.h>

#include <cstring>

namespace trevok::platform {

namespace {
// At most 512 frames per device buffer (~12 ms), so a sound starts within
// about 25 ms of being played.
constexpr Uint16 kDeviceFrames = 512;
}  // namespace

AudioDevice::AudioDevice(Render render) : render_(std::move(render)) {}

std::unique_ptr<AudioDevice> AudioDevice::open(Render render) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<AudioDevice> device(new AudioDevice(std::move(render)));
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = &AudioDevice::callback;
    want.userdata = device.get();
    SDL_AudioSpec have{};
    device->id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->id_ == 0) return nullptr;  // the destructor quits the subsystem
    SDL_PauseAudioDevice(device->id_, 0);
    return device;
}

AudioDevice::~AudioDevice() {
    if (id_ != 0) SDL_CloseAudioDevice(id_);  // waits for a callback in progress
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* device, uint8_t* stream, int bytes) {
    static_cast<AudioDevice*>(device)->render_(reinterpret_cast<int16_t*>(stream),
                                               static_cast<size_t>(bytes) / (2 * sizeof(int16_t)));
}

}  // namespace trevok::platform
