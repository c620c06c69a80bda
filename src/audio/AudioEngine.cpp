/*
 * Turns the program's sound calls into changes on one shared mixer, and gets its mix out through a
 * device, a clock thread, a catch-up step or the owner's own render calls. Opening a stream or
 * song puts its decoder on the source list; the feeding thread, or render itself in manual and
 * program time, fills those sources and the mixer drains them. Mixer changes go through mixing(),
 * while decoding runs under each source's own lock, outside the mixer's. Sounds are stopped in the
 * mixer before their data is rewound or released, because voices hold plain pointers. The id maps
 * have no lock and rely on calls coming from one thread.
 */
#include "audio/AudioEngine.h"

#include "platform/os/Clock.h"
#include "runtime/NeededLibrary.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace trevok {

using platform::clock;
using platform::kOutputRate;
using platform::millisecs;

namespace {

constexpr auto kFeedInterval = std::chrono::milliseconds(5);
// A block of 1024 frames lasts about 23 ms, so several wakes of the clock thread can pass before
// one is due.
constexpr auto kClockInterval = std::chrono::milliseconds(5);

// Scales to 16 bits and saturates: 1.0 gives 32767, -1.0 gives -32767, and 1.5 is held at 32767.
// The first test is negated so that NaN, which fails every comparison, lands there too and becomes
// silence; passing it on to lrintf would give an unspecified result.
int16_t clip(float value) {
    float scaled = value * 32767.0f;
    if (!(scaled > -32768.0f)) return scaled != scaled ? 0 : -32768;
    if (scaled > 32767.0f) return 32767;
    return static_cast<int16_t>(std::lrintf(scaled));
}

}  // namespace

AudioEngine::AudioEngine() = default;

// Records the wish and nothing more; output_ stays Manual until startOutput acts on it.
std::unique_ptr<AudioEngine> AudioEngine::open(Output wanted) {
    std::unique_ptr<AudioEngine> kit(new AudioEngine());
    kit->wanted_ = wanted;
    return kit;
}

// The flag is set before anything is tried, so a device that failed to open is not tried again on
// the next call. An output_ still Manual after that attempt means no device was opened, and the
// clock decides the fallback: program time if the program drives it, otherwise a thread.
void AudioEngine::startOutput() {
    if (outputStarted_) return;
    outputStarted_ = true;
    if (wanted_ == Output::Device) startDevice();
    if (output_ == Output::Manual && wanted_ != Output::Manual) {
        if (clock().programDriven()) {
            output_ = Output::ProgramTime;
            programStart_ = clock().nanos();
            discard_.resize(2 * kMixFrames);
        } else {
            startClockThread();
        }
    }
    // With program time nothing may run on its own: sources are decoded as
    // they are mixed.
    if (output_ != Output::ProgramTime) feeder_ = std::thread([this] { feed(); });
}

// Rendering ends before feeding does, so no output is still mixing while the sources go away. The
// flag changes under sourcesLock_, which the feeder holds when it tests it; a wake sent while the
// feeder is decoding is missed, but its timed wait then delays the join by no more than about one
// interval.
AudioEngine::~AudioEngine() {
    stopOutput();
    {
        std::lock_guard lock(sourcesLock_);
        stopping_ = true;
    }
    feedWake_.notify_all();
    if (feeder_.joinable()) feeder_.join();
}

void AudioEngine::startDevice() {
    device_ =
        platform::AudioDevice::open([this](int16_t* out, size_t frames) { render(out, frames); });
    if (device_) output_ = Output::Device;
}

// Renders what a device would have consumed by now on the runtime's clock,
// so playing, ending and looping sounds keep their time without a device.
void AudioEngine::startClockThread() {
    // Set before the thread starts, so its first render already sees Clock and leaves decoding to
    // the feeder.
    output_ = Output::Clock;
    clockStopping_ = false;
    clockThread_ = std::thread([this] {
        std::vector<int16_t> discard(2 * kMixFrames);
        const uint32_t start = millisecs();
        uint64_t rendered = 0;
        std::unique_lock lock(clockLock_);
        while (!clockStopping_) {
            // Released while rendering, so stopOutput can set the flag without waiting for a block
            // to finish.
            lock.unlock();
            // Frames owed since the start: after 24 ms, 24 * 44100 / 1000 = 1058, enough for one
            // block of 1024. The remaining 34 stay owed until a later wake.
            uint64_t due = static_cast<uint64_t>(millisecs() - start) * kOutputRate / 1000;
            // A clock that jumped far ahead is followed, not caught up with.
            if (due > rendered + kOutputRate) rendered = due - kOutputRate;
            // Whole blocks are rendered, so output trails the clock by less than 1024 frames.
            // After a 10 s jump from zero, due is 441000 and rendered becomes 396900, which leaves
            // 43 blocks to mix instead of 430.
            while (rendered + kMixFrames <= due) {
                render(discard.data(), kMixFrames);
                rendered += kMixFrames;
            }
            lock.lock();
            clockWake_.wait_for(lock, kClockInterval);
        }
    });
}

// Can be repeated or called with nothing running: an empty device_ and an unjoinable thread are
// skipped. Output becomes Manual last, once no other thread renders; leaving ProgramTime this way
// also ends the catching up in mixing(). The feeding thread is not touched.
void AudioEngine::stopOutput() {
    device_.reset();  // waits for a callback in progress
    if (clockThread_.joinable()) {
        {
            std::lock_guard lock(clockLock_);
            clockStopping_ = true;
        }
        clockWake_.notify_all();
        clockThread_.join();
    }
    output_ = Output::Manual;
}

// Starting first marks the output as started, so a later play or open cannot bring the device or
// clock thread back.
void AudioEngine::useManualOutput() {
    startOutput();
    stopOutput();
}

// The catch-up comes before the lock because render takes mixLock_ itself, and std::mutex cannot
// be locked twice by one thread. Callers must hold neither mixLock_ nor a source's lock, since
// render also feeds the sources here. The returned lock has to be kept in a variable for as long
// as the mixer is used.
std::unique_lock<std::mutex> AudioEngine::mixing() {
    if (output_ == Output::ProgramTime) {
        int64_t elapsed = std::max<int64_t>(0, clock().nanos() - programStart_);
        // Nanoseconds are cut to microseconds before multiplying, which keeps the product far from
        // overflow. 10 ms is 10,000 microseconds, so 441 frames are due.
        uint64_t due = static_cast<uint64_t>(elapsed / 1000) * kOutputRate / 1'000'000;
        while (programRendered_ < due) {
            size_t frames =
                static_cast<size_t>(std::min<uint64_t>(due - programRendered_, kMixFrames));
            render(discard_.data(), frames);
            programRendered_ += frames;
        }
    }
    return std::unique_lock(mixLock_);
}

// Works in pieces that fit the accumulator: 2500 frames become 1024, 1024 and 452. `out` must hold
// two values per frame.
void AudioEngine::render(int16_t* out, size_t frames) {
    while (frames > 0) {
        size_t chunk = std::min(frames, kMixFrames);
        Output output = output_;
        // Done before the mix lock is taken, so decoding doesn't hold it up. Device and clock
        // output leave this to the feeding thread.
        if (output == Output::Manual || output == Output::ProgramTime) feedAll();
        {
            // The lock covers clipping as well, because the accumulator is shared by all callers
            // of render.
            std::lock_guard lock(mixLock_);
            std::fill_n(accumulator_.begin(), 2 * chunk, 0.0f);
            mixer_.mix(accumulator_.data(), chunk);
            // Clipped once, after everything is summed.
            for (size_t i = 0; i < 2 * chunk; ++i) out[i] = clip(accumulator_[i]);
        }
        out += 2 * chunk;
        frames -= chunk;
    }
}

// ---- decoding ----

void AudioEngine::feed() {
    // The shared pointers keep each source alive through the pass even if it is closed meanwhile.
    // Working from a copy frees sourcesLock_ during decoding, so adding or removing a source need
    // not wait for a decoder.
    std::vector<std::shared_ptr<DecodedSource>> snapshot;
    std::unique_lock lock(sourcesLock_);
    while (!stopping_) {
        snapshot.assign(sources_.begin(), sources_.end());
        lock.unlock();
        for (const auto& source : snapshot) {
            // Keeps this fill from running in the middle of a rewind on the program's thread.
            std::lock_guard decoding(source->lock);
            source->fill();
        }
        snapshot.clear();  // a source closed meanwhile is released here
        lock.lock();
        // An early or spurious wake does no harm: it just leads to another pass.
        feedWake_.wait_for(lock, kFeedInterval);
    }
}

void AudioEngine::feedAll() {
    std::vector<std::shared_ptr<DecodedSource>> snapshot;
    {
        std::lock_guard lock(sourcesLock_);
        snapshot = sources_;
    }
    for (const auto& source : snapshot) {
        std::lock_guard decoding(source->lock);
        source->fill();
    }
}

// The source must already be detached from the mixer.
void AudioEngine::rewindAndPrime(DecodedSource& source) {
    {
        // One lock spans both steps, so the feeder cannot fill the source between the rewind and
        // the priming.
        std::lock_guard decoding(source.lock);
        source.rewind();
        source.prime();
    }
    feedWake_.notify_all();
}

void AudioEngine::addSource(std::shared_ptr<DecodedSource> source) {
    startOutput();
    {
        std::lock_guard lock(sourcesLock_);
        sources_.push_back(std::move(source));
    }
    feedWake_.notify_all();
}

// Drops the list's reference. A feeding pass under way may still hold its own, so the source can
// outlive this call briefly.
void AudioEngine::removeSource(const DecodedSource* source) {
    std::lock_guard lock(sourcesLock_);
    std::erase_if(sources_, [&](const auto& held) { return held.get() == source; });
}

// ---- samples and voices ----

int32_t AudioEngine::loadSample(const std::string& path) {
    std::unique_ptr<platform::SampleData> data =
        withNeededLibrary([&] { return platform::decodeSampleFile(path); });
    if (!data) return 0;
    Sample sample;
    // Starting from the file's own rate makes the sample play at its original pitch unless the
    // program changes it.
    sample.defaults.frequency = data->rate;
    // Held by pointer, so the data keeps its address when the Sample moves into the map; voices
    // refer to that address.
    sample.data = std::move(data);
    // Samples, streams and songs draw from one counter, so an id of one kind never matches
    // another.
    int32_t id = nextId_++;
    samples_.emplace(id, std::move(sample));
    return id;
}

void AudioEngine::freeSample(int32_t id) {
    auto it = samples_.find(id);
    if (it == samples_.end()) return;
    {
        // Voices reading the data must end before the erase frees it.
        auto lock = mixing();
        mixer_.stopAllOf(*it->second.data);
    }
    samples_.erase(it);
}

// An unknown id answers the plain defaults: 44100 Hz, volume 255, pan 128, priority 128.
SampleDefaults AudioEngine::sampleDefaults(int32_t id) const {
    auto it = samples_.find(id);
    return it == samples_.end() ? SampleDefaults{} : it->second.defaults;
}

// Frequency is kept as given here; the mixer limits it when a voice starts. Voices already playing
// keep the settings they were started with.
void AudioEngine::setSampleDefaults(int32_t id, const SampleDefaults& defaults) {
    auto it = samples_.find(id);
    if (it == samples_.end()) return;
    it->second.defaults = defaults;
    it->second.defaults.volume = std::clamp(defaults.volume, 0, 255);
    it->second.defaults.pan = std::clamp(defaults.pan, 0, 255);
}

void AudioEngine::setSampleLoop(int32_t id, SampleLoop loop) {
    auto it = samples_.find(id);
    if (it != samples_.end()) it->second.loop = loop;
}

int32_t AudioEngine::playSample(int32_t voice, int32_t id) {
    auto it = samples_.find(id);
    if (it == samples_.end()) return -1;
    const Sample& sample = it->second;
    // Comes before mixing() so that program time starts counting from here, and so that no device
    // is opened under the mix lock.
    startOutput();
    VoiceSettings settings{sample.defaults.frequency, sample.defaults.volume, sample.defaults.pan,
                           sample.loop == SampleLoop::Normal};
    auto lock = mixing();
    return mixer_.startSample(voice, *sample.data, settings);
}

// Like the other voice calls, this goes through mixing(), so in program time the sound up to now
// is rendered with the old state before the change applies.
void AudioEngine::stopVoice(int32_t voice) {
    auto lock = mixing();
    mixer_.stop(voice);
}

void AudioEngine::pauseVoice(int32_t voice, bool paused) {
    auto lock = mixing();
    mixer_.setPaused(voice, paused);
}

void AudioEngine::setVoiceFrequency(int32_t voice, int32_t frequency) {
    auto lock = mixing();
    mixer_.setFrequency(voice, frequency);
}

void AudioEngine::setVoiceVolume(int32_t voice, int32_t volume) {
    auto lock = mixing();
    mixer_.setVolume(voice, volume);
}

void AudioEngine::setVoicePan(int32_t voice, int32_t pan) {
    auto lock = mixing();
    mixer_.setPan(voice, pan);
}

// In program time the catch-up runs first, so a sound that should have ended by now is reported as
// ended.
bool AudioEngine::voicePlaying(int32_t voice) {
    auto lock = mixing();
    return mixer_.playing(voice);
}

// ---- streams ----

DecodedSource* AudioEngine::stream(int32_t id) const {
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second.get();
}

int32_t AudioEngine::openStream(const std::string& path) {
    std::unique_ptr<platform::AudioDecoder> decoder =
        withNeededLibrary([&] { return platform::openFileStream(path); });
    if (!decoder) return 0;
    auto source = std::make_shared<DecodedSource>(std::move(decoder));
    {
        // Primed before it joins the source list, so decoded audio can be ready before the
        // feeder's first pass.
        std::lock_guard decoding(source->lock);
        source->prime();
    }
    int32_t id = nextId_++;
    streams_.emplace(id, source);
    addSource(std::move(source));
    return id;
}

// Doesn't rewind: play goes on from the current read position, and stopStream is what returns it
// to the start.
int32_t AudioEngine::playStream(int32_t voice, int32_t id) {
    DecodedSource* source = stream(id);
    if (!source) return -1;
    VoiceSettings settings{source->rate(), 255, 128, false};
    auto lock = mixing();
    mixer_.stopAllOf(*source);  // one read position: one voice at a time
    return mixer_.startStream(voice, *source, settings);
}

void AudioEngine::stopStream(int32_t id) {
    DecodedSource* source = stream(id);
    if (!source) return;
    {
        // This scope ends before the rewind, so decoding happens with the mixer free and no voice
        // reading the source.
        auto lock = mixing();
        mixer_.stopAllOf(*source);
    }
    rewindAndPrime(*source);
}

void AudioEngine::pauseStream(int32_t id, bool paused) {
    DecodedSource* source = stream(id);
    if (!source) return;
    auto lock = mixing();
    mixer_.pauseAllOf(*source, paused);
}

// The order matters: voices let go first, then the feeder's list, then the map.
void AudioEngine::closeStream(int32_t id) {
    auto it = streams_.find(id);
    if (it == streams_.end()) return;
    {
        auto lock = mixing();
        mixer_.stopAllOf(*it->second);
    }
    removeSource(it->second.get());
    streams_.erase(it);
}

// ---- songs ----

DecodedSource* AudioEngine::song(int32_t id) const {
    auto it = songs_.find(id);
    return it == songs_.end() ? nullptr : it->second.get();
}

int32_t AudioEngine::loadSong(const std::string& path) {
    std::unique_ptr<platform::AudioDecoder> decoder =
        withNeededLibrary([&] { return platform::openSong(path); });
    if (!decoder) return 0;
    auto source = std::make_shared<DecodedSource>(std::move(decoder));
    int32_t id = nextId_++;
    {
        auto lock = mixing();
        // Added in a stopped state, so it stays silent until playSong, which also rewinds and
        // primes it.
        mixer_.addSong(*source);
    }
    songs_.emplace(id, source);
    addSource(std::move(source));
    return id;
}

// Stops, rewinds, then starts, with the mix lock dropped during the decoding. Stopping first keeps
// the mixer from draining the source while it is rewound. Starting also clears a pause.
void AudioEngine::playSong(int32_t id) {
    DecodedSource* source = song(id);
    if (!source) return;
    {
        auto lock = mixing();
        mixer_.setSongPlaying(*source, false);
    }
    rewindAndPrime(*source);
    auto lock = mixing();
    mixer_.setSongPlaying(*source, true);
}

// Leaves the decoder where it is, since playSong rewinds anyway.
void AudioEngine::stopSong(int32_t id) {
    DecodedSource* source = song(id);
    if (!source) return;
    auto lock = mixing();
    mixer_.setSongPlaying(*source, false);
}

// A paused song still counts as playing in songPlaying.
void AudioEngine::pauseSong(int32_t id, bool paused) {
    DecodedSource* source = song(id);
    if (!source) return;
    auto lock = mixing();
    mixer_.setSongPaused(*source, paused);
}

void AudioEngine::setSongVolume(int32_t id, int32_t volume) {
    DecodedSource* source = song(id);
    if (!source) return;
    auto lock = mixing();
    mixer_.setSongVolume(*source, volume);
}

bool AudioEngine::songPlaying(int32_t id) {
    DecodedSource* source = song(id);
    if (!source) return false;
    auto lock = mixing();
    return mixer_.songPlaying(*source);
}

void AudioEngine::freeSong(int32_t id) {
    auto it = songs_.find(id);
    if (it == songs_.end()) return;
    {
        // The mixer's song entry holds a plain pointer, so it goes before the source can be
        // released.
        auto lock = mixing();
        mixer_.removeSong(*it->second);
    }
    removeSource(it->second.get());
    songs_.erase(it);
}

// ---- CD ----

void AudioEngine::cdPlayTrack(int32_t track) {
    cd_.track = track;
    cd_.started = true;
    cd_.paused = false;
}

void AudioEngine::cdStop() {
    cd_.started = false;
    cd_.paused = false;
}

void AudioEngine::cdPause(bool paused) { cd_.paused = paused; }

void AudioEngine::cdSetVolume(int32_t volume) { cd_.volume = std::clamp(volume, 0, 255); }

void AudioEngine::cdSetPlayMode(CdPlayMode mode) { cd_.mode = mode; }

CdState AudioEngine::cdState() const { return cd_; }

}  // namespace trevok
