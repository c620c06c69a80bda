/*
 * Loads and plays sounds, music and CD tracks through one kit and hands out integer handles for
 * them, with 0 meaning failure. Channels stay in a table until the system closes, so a finished
 * sound channel or a cached song is started again under the handle it already has. Under a
 * program-driven clock nothing is mixed until renderToClock is called, which turns the clock time
 * passed into a count of frames. Channels refer to the kit, so they are destroyed before it.
 */
#include "audio/AudioSystem.h"

#include "io/FileSystem.h"
#include "platform/os/Clock.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace trevok {

namespace {

// Names that play as streams: tested case-sensitively anywhere in the name,
// so "MUSIC.WAV" goes to the music player.
bool namesStream(std::string_view file) {
    static constexpr std::array<std::string_view, 6> kStreamExtensions = {".raw", ".wav", ".mp2",
                                                                          ".mp3", ".wma", ".asf"};
    for (std::string_view extension : kStreamExtensions)
        if (file.find(extension) != std::string_view::npos) return true;
    return false;
}

// Modes other than 2 and 3, out-of-range numbers included, play once.
CdPlayMode cdModeOf(int32_t mode) {
    switch (mode) {
        case 2: return CdPlayMode::Loop;
        case 3: return CdPlayMode::Continue;
        default: return CdPlayMode::Once;
    }
}

}  // namespace

std::unique_ptr<AudioSystem> AudioSystem::open() {
    const bool byClock = platform::clock().programDriven();
    using Output = AudioEngine::Output;
    auto system =
        std::make_unique<AudioSystem>(AudioEngine::open(byClock ? Output::Manual : Output::Device));
    if (byClock) {
        system->byClock_ = true;
        system->openedAt_ = platform::clock().nanos();
    }
    return system;
}

AudioSystem::AudioSystem(std::unique_ptr<AudioEngine> kit) : kit_(std::move(kit)) {
    cdChannel_ = adopt(std::make_unique<CDChannel>(*kit_));
}

void AudioSystem::renderToClock() {
    if (!byClock_) return;
    constexpr size_t kChunk = 1024;
    const int64_t elapsed = platform::clock().nanos() - openedAt_;
    // The due count is taken from the total elapsed time, so the rounding down does not add up
    // over many calls. The 128-bit product keeps nanoseconds times the rate from overflowing in a
    // long run.
    const uint64_t due = static_cast<uint64_t>(static_cast<__int128>(elapsed) *
                                               platform::kOutputRate / 1'000'000'000);
    std::array<int16_t, 2 * kChunk> discard;
    while (framesRendered_ < due) {
        // With 2500 frames due, the passes render 1024, 1024 and 452.
        const size_t frames =
            static_cast<size_t>(std::min<uint64_t>(kChunk, due - framesRendered_));
        kit_->render(discard.data(), frames);
        framesRendered_ += frames;
    }
}

AudioSystem::~AudioSystem() {
    // Channel destructors still call the kit to close streams and free songs, so this comes before
    // the kit goes.
    channels_.clear();
    sounds_.forEach([this](uint32_t, const Sound& sound) { kit_->freeSample(sound.sample); });
    sounds_.clear();
    soundChannels_.clear();
    musicCache_.clear();
    kit_.reset();
}

uint32_t AudioSystem::adopt(std::unique_ptr<Channel> channel) {
    return channels_.add(std::move(channel));
}

Channel* AudioSystem::channel(uint32_t handle) const { return channels_.find(handle); }

uint32_t AudioSystem::loadSound(const std::string& file) {
    auto path = FileSystem::hostPath(file);
    int32_t sample = path ? kit_->loadSample(*path) : 0;
    if (sample == 0) return 0;
    SampleDefaults defaults = kit_->sampleDefaults(sample);
    auto sound = std::make_unique<Sound>();
    sound->audio = this;
    sound->frequency = defaults.frequency;
    sound->volume = defaults.volume;
    sound->pan = defaults.pan;
    sound->priority = defaults.priority;
    sound->sample = sample;
    return sounds_.add(std::move(sound));
}

void AudioSystem::freeSound(uint32_t handle) {
    std::unique_ptr<Sound> sound = sounds_.remove(handle);
    if (sound) kit_->freeSample(sound->sample);
}

Sound* AudioSystem::verifySound(uint32_t handle) const { return sounds_.find(handle); }

uint32_t AudioSystem::playSound(Sound& sound) {
    // The fields are pushed to the kit before the voice starts, and once per change, since the
    // flag is set again here.
    if (!sound.defaultsApplied) {
        kit_->setSampleDefaults(sound.sample,
                                {sound.frequency, sound.volume, sound.pan, sound.priority});
        sound.defaultsApplied = true;
    }
    int32_t voice = kit_->playSample(kAnyFree, sound.sample);
    if (voice < 0) return 0;
    return soundChannelFor(voice);
}

// The first pooled channel whose sound has ended takes the new voice; a new
// channel joins the pool only when all are busy.
uint32_t AudioSystem::soundChannelFor(int32_t voice) {
    for (uint32_t handle : soundChannels_) {
        // The cast holds because soundChannels_ takes in only handles of channels made below, and
        // the handle resolves because channels are not removed before closing.
        auto* pooled = static_cast<SoundChannel*>(channels_.find(handle));
        if (!pooled->isPlaying()) {
            // An old handle to this channel now controls the new sound.
            pooled->attach(voice);
            return handle;
        }
    }
    auto channel = std::make_unique<SoundChannel>(*kit_);
    channel->attach(voice);
    uint32_t handle = adopt(std::move(channel));
    soundChannels_.push_back(handle);
    return handle;
}

uint32_t AudioSystem::playMusic(const std::string& file) {
    // The key is the name as given; a file that failed to open is not cached and is tried again.
    if (auto cached = musicCache_.find(file); cached != musicCache_.end()) {
        channels_.find(cached->second)->restart();
        return cached->second;
    }
    std::unique_ptr<Channel> channel = openMusicChannel(file);
    if (!channel) return 0;
    uint32_t handle = adopt(std::move(channel));
    musicCache_.emplace(file, handle);
    return handle;
}

std::unique_ptr<Channel> AudioSystem::openMusicChannel(const std::string& file) {
    auto found = FileSystem::hostPath(file);
    if (!found) return nullptr;
    const std::string& path = *found;
    if (namesStream(file)) {
        int32_t stream = kit_->openStream(path);
        if (stream == 0) return nullptr;
        return std::make_unique<StreamChannel>(*kit_, stream);
    }
    int32_t song = kit_->loadSong(path);
    if (song == 0) return nullptr;
    auto channel = std::make_unique<MusicChannel>(*kit_, song);
    // Unlike StreamChannel, whose constructor starts playing, a MusicChannel has to be started.
    channel->restart();
    return channel;
}

uint32_t AudioSystem::playCDTrack(int32_t track, int32_t mode) {
    kit_->cdStop();
    kit_->cdSetPlayMode(cdModeOf(mode));
    kit_->cdPlayTrack(track);
    return cdChannel_;
}

}  // namespace trevok
