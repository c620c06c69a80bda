// The audio engine: samples, voices, streams, songs and CD bookkeeping over
// one output at 44100 Hz stereo. The program's thread makes every call; the
// output (the sound card's callback, or a thread keeping time on the clock
// when there is no device) renders; a feeding thread decodes streams and songs.
// The output and the feeding thread start with the first voice or source (or
// the first question about the output): a program that plays nothing opens
// no sound card and starts no thread.
#pragma once

#include "audio/AudioMixer.h"
#include "audio/DecodedSource.h"
#include "platform/audio/AudioDecoders.h"
#include "platform/audio/AudioDevice.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace trevok {

constexpr int32_t kAnyFree = -1;

struct SampleDefaults {
    int32_t frequency = platform::kOutputRate;
    int32_t volume = 255;
    int32_t pan = 128;
    int32_t priority = 128;
};

enum class SampleLoop : int32_t { Off = 1, Normal = 2 };

enum class CdPlayMode : int32_t { Continue = 0, Once = 1, Loop = 2 };

// There is no CD drive: the engine keeps what was asked of it and plays nothing.
struct CdState {
    int32_t track = 0;
    bool started = false;
    bool paused = false;
    int32_t volume = 255;
    CdPlayMode mode = CdPlayMode::Once;
};

class AudioEngine {
public:
    enum class Output {
        Device,       // the sound card pulls what is heard
        Clock,        // no device (or the dummy driver): a thread renders on the clock
        ProgramTime,  // the clock moves only by the program's waits: each
                      // call first renders what is due by the clock's time
        Manual,       // nothing renders unless the owner calls render
    };

    // Never fails: without a usable device the engine keeps time on the clock.
    static std::unique_ptr<AudioEngine> open(Output wanted = Output::Device);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    Output output() {
        startOutput();
        return output_.load();
    }
    // Stops the device or the clock thread; from now on only `render` mixes.
    void useManualOutput();

    // Mixes `frames` stereo frames of 16-bit output: the one render entry,
    // used by the device, the clock thread and tests. In manual output it
    // first tops up the decoded sources itself.
    void render(int16_t* out, size_t frames);

    // Samples: ids are positive, 0 is none.
    int32_t loadSample(const std::string& path);
    void freeSample(int32_t sample);
    SampleDefaults sampleDefaults(int32_t sample) const;
    void setSampleDefaults(int32_t sample, const SampleDefaults& defaults);
    void setSampleLoop(int32_t sample, SampleLoop loop);
    // A voice handle, negative when no voice is free.
    int32_t playSample(int32_t voice, int32_t sample);

    // Voices, by the handle a play answered; a stale handle does nothing.
    void stopVoice(int32_t voice);
    void pauseVoice(int32_t voice, bool paused);
    void setVoiceFrequency(int32_t voice, int32_t frequency);
    void setVoiceVolume(int32_t voice, int32_t volume);
    void setVoicePan(int32_t voice, int32_t pan);
    bool voicePlaying(int32_t voice);

    // Streams: decoded from the file while they play.
    int32_t openStream(const std::string& path);
    int32_t playStream(int32_t voice, int32_t stream);
    void stopStream(int32_t stream);  // and back to its start
    void pauseStream(int32_t stream, bool paused);
    void closeStream(int32_t stream);

    // Songs: MIDI files and tracker modules.
    int32_t loadSong(const std::string& path);
    void playSong(int32_t song);  // from the start
    void stopSong(int32_t song);
    void pauseSong(int32_t song, bool paused);
    void setSongVolume(int32_t song, int32_t volume);
    bool songPlaying(int32_t song);
    void freeSong(int32_t song);

    // CD audio.
    void cdPlayTrack(int32_t track);
    void cdStop();
    void cdPause(bool paused);
    void cdSetVolume(int32_t volume);
    void cdSetPlayMode(CdPlayMode mode);
    CdState cdState() const;

private:
    struct Sample {
        std::unique_ptr<platform::SampleData> data;
        SampleDefaults defaults;
        SampleLoop loop = SampleLoop::Off;
    };

    AudioEngine();
    // Starts the output asked for at open, and the feeding thread, once.
    void startOutput();
    void startDevice();
    void startClockThread();
    void stopOutput();
    // Renders up to the clock's time in ProgramTime output; then locks the
    // mixer.
    std::unique_lock<std::mutex> mixing();
    void feed();
    void feedAll();
    void rewindAndPrime(DecodedSource& source);
    void addSource(std::shared_ptr<DecodedSource> source);
    void removeSource(const DecodedSource* source);
    DecodedSource* stream(int32_t id) const;
    DecodedSource* song(int32_t id) const;

    std::atomic<Output> output_{Output::Manual};
    Output wanted_ = Output::Manual;
    bool outputStarted_ = false;

    // The mixer and everything it reads; held only while mixing or changing
    // voices, never while decoding or loading.
    mutable std::mutex mixLock_;
    AudioMixer mixer_;
    static constexpr size_t kMixFrames = 1024;
    std::array<float, 2 * kMixFrames> accumulator_{};

    int32_t nextId_ = 1;
    std::unordered_map<int32_t, Sample> samples_;
    std::unordered_map<int32_t, std::shared_ptr<DecodedSource>> streams_;
    std::unordered_map<int32_t, std::shared_ptr<DecodedSource>> songs_;
    CdState cd_;

    // The sources the feeding thread tops up.
    std::mutex sourcesLock_;
    std::vector<std::shared_ptr<DecodedSource>> sources_;
    std::condition_variable feedWake_;
    bool stopping_ = false;
    std::thread feeder_;

    std::unique_ptr<platform::AudioDevice> device_;
    std::mutex clockLock_;
    std::condition_variable clockWake_;
    bool clockStopping_ = false;
    std::thread clockThread_;
    int64_t programStart_ = 0;  // ProgramTime: the clock's nanoseconds at open
    uint64_t programRendered_ = 0;
    std::vector<int16_t> discard_;
};

}  // namespace trevok
