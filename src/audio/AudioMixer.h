// The software mixer: 32 voices, each playing a sample or a decoded stream
// at its own rate (linear interpolation), volume and pan, plus the songs,
// summed into a float accumulator. Not thread-safe by itself: the engine calls
// every operation under its mix lock, and nothing here allocates, decodes or
// waits, so the lock is only ever held briefly.
#pragma once

#include "audio/DecodedSource.h"
#include "platform/audio/AudioDecoders.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trevok {

constexpr int32_t kVoiceCount = 32;

struct VoiceSettings {
    int32_t frequency = platform::kOutputRate;
    int32_t volume = 255;  // 0..255
    int32_t pan = 128;     // 0 left, 128 middle, 255 right
    bool loop = false;
};

class AudioMixer {
public:
    AudioMixer();

    // A voice handle holds the voice's index and the generation of the play
    // that took it, so a handle kept after its sound ended never controls the
    // next sound on the same voice. Negative when no voice was free.
    // `index` is a voice to take over, or -1 for any free one.
    int32_t startSample(int32_t index, const platform::SampleData& sample,
                        const VoiceSettings& settings);
    int32_t startStream(int32_t index, DecodedSource& source, const VoiceSettings& settings);

    bool playing(int32_t handle) const;
    void stop(int32_t handle);
    void setPaused(int32_t handle, bool paused);
    void setFrequency(int32_t handle, int32_t frequency);
    void setVolume(int32_t handle, int32_t volume);
    void setPan(int32_t handle, int32_t pan);

    // Ends every voice reading this data, so it can be freed or rewound.
    void stopAllOf(const platform::SampleData& sample);
    void stopAllOf(const DecodedSource& source);
    void pauseAllOf(const DecodedSource& source, bool paused);

    // Songs are mixed beside the voices, at the output rate, with a master
    // volume. Adding may allocate: the program's thread does it.
    void addSong(DecodedSource& song);
    void removeSong(const DecodedSource& song);
    void setSongPlaying(const DecodedSource& song, bool playing);
    void setSongPaused(const DecodedSource& song, bool paused);
    void setSongVolume(const DecodedSource& song, int32_t volume);
    bool songPlaying(const DecodedSource& song) const;

    // Adds `frames` stereo frames of everything playing into `accumulator`.
    void mix(float* accumulator, size_t frames);

private:
    struct Voice {
        uint32_t generation = 0;
        bool playing = false;
        bool paused = false;
        VoiceSettings settings;
        const platform::SampleData* sample = nullptr;
        DecodedSource* stream = nullptr;
        double position = 0.0;  // sample voices: frames into the sample
        double fraction = 0.0;  // stream voices: between `current` and `next`
        float current[2] = {0.0f, 0.0f};
        float next[2] = {0.0f, 0.0f};
    };
    struct Song {
        DecodedSource* source = nullptr;
        bool playing = false;
        bool paused = false;
        int32_t volume = 255;
    };

    Voice* find(int32_t handle);
    const Voice* find(int32_t handle) const;
    int32_t claim(int32_t index);
    int32_t handleOf(int32_t index) const;
    Song* findSong(const DecodedSource& source);
    const Song* findSong(const DecodedSource& source) const;

    void mixSample(Voice& voice, float* out, size_t frames);
    void mixStream(Voice& voice, float* out, size_t frames);
    void mixSong(Song& song, float* out, size_t frames);

    std::array<Voice, kVoiceCount> voices_;
    std::vector<Song> songs_;
};

}  // namespace trevok
