// The audio system of a run: the kit, the loaded sounds, every channel made,
// the pool of sound channels that PlaySound reuses, and the music cache.
#pragma once

#include "audio/AudioEngine.h"
#include "audio/Channel.h"
#include "runtime/HandleTable.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace trevok {

class AudioSystem;

// A loaded sample and the defaults the next PlaySound gives it.
struct Sound {
    AudioSystem* audio = nullptr;
    bool defaultsApplied = true;  // the kit's defaults equal the fields below
    int32_t frequency = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    int32_t priority = 0;
    int32_t sample = 0;  // the kit's sample
};

class AudioSystem {
public:
    // Opens the kit on the audio device (or on the clock when there is none).
    static std::unique_ptr<AudioSystem> open();
    explicit AudioSystem(std::unique_ptr<AudioEngine> kit);
    // Closes: channels newest first, then sounds, then the kit.
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Handles: 0 for none; `file` is the name as the program gave it.
    uint32_t loadSound(const std::string& file);
    void freeSound(uint32_t sound);  // anything but a live sound is ignored
    Sound* verifySound(uint32_t sound) const;
    uint32_t playSound(Sound& sound);
    uint32_t playMusic(const std::string& file);
    uint32_t playCDTrack(int32_t track, int32_t mode);

    // The channel a handle names, null for anything else.
    Channel* channel(uint32_t handle) const;

    AudioEngine& kit() { return *kit_; }

    // Under a program-driven clock the kit mixes only when told: this mixes
    // what the clock has passed since the system opened, so sounds end and
    // loop at the same program time in every replay.
    void renderToClock();

private:
    uint32_t adopt(std::unique_ptr<Channel> channel);
    uint32_t soundChannelFor(int32_t voice);
    std::unique_ptr<Channel> openMusicChannel(const std::string& file);

    std::unique_ptr<AudioEngine> kit_;
    bool byClock_ = false;
    int64_t openedAt_ = 0;  // by clock: clock nanoseconds when opened
    uint64_t framesRendered_ = 0;
    HandleTable<Sound> sounds_;
    HandleTable<Channel> channels_;        // every channel made
    std::vector<uint32_t> soundChannels_;  // in creation order
    std::unordered_map<std::string, uint32_t> musicCache_;
    uint32_t cdChannel_ = 0;
};

}  // namespace trevok
