/*
 * Sums voices and songs into a float buffer that the caller has cleared, leaving clipping to the
 * caller. Starting a sound claims a voice slot and returns a handle made of slot and generation;
 * later calls resolve that handle through find and do nothing if the slot has been taken again.
 * Mixing walks the slots, steps through samples by position and pulls stream and song frames from
 * their decoders' rings, and clears the playing flag at the end of a sound. Samples and sources
 * are borrowed by pointer, so they must be stopped or removed here before they are destroyed.
 */
#include "audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace trevok {

namespace {

// Five bits number the 32 voices, so this must change together with kVoiceCount, which has to stay
// a power of two for the mask in find.
constexpr int32_t kIndexBits = 5;
// The generation gets the 26 bits above the index. Bit 31 stays clear, so a valid handle is never
// negative and cannot be confused with the -1 of a failed start.
constexpr uint32_t kGenerationMask = (1u << (31 - kIndexBits)) - 1;
// Far above any useful rate; keeps a wild pitch from stalling the mixer.
constexpr int32_t kMaxFrequency = 16 * platform::kOutputRate;

int32_t clampLevel(int32_t value) { return std::clamp(value, 0, 255); }

struct Gains {
    float left, right;
};

// Middle pan plays a mono sound at full level on both sides; moving it to
// one side fades the other out, down to silence at 0 or 255.
Gains gainsOf(const VoiceSettings& settings) {
    float level = static_cast<float>(settings.volume) / 255.0f;
    float pan = static_cast<float>(settings.pan);
    // At full volume, pan 192 gives left 63 / 127.5 = 0.49 and right 1.0. Pan 128 lies just past
    // the exact middle of 127.5, so left is 0.996.
    return {level * std::min(1.0f, (255.0f - pan) / 127.5f), level * std::min(1.0f, pan / 127.5f)};
}

// Source frames to advance per output frame: 22050 Hz gives 0.5, so each source frame covers two
// output frames. Frequency 0 gives 0, and the voice holds its place without ending.
double stepOf(const VoiceSettings& settings) {
    return static_cast<double>(settings.frequency) / platform::kOutputRate;
}

// Together with the clamping setters, this keeps steps from being negative, so a sample position
// cannot fall below zero.
VoiceSettings clamped(VoiceSettings settings) {
    settings.frequency = std::clamp(settings.frequency, 0, kMaxFrequency);
    settings.volume = clampLevel(settings.volume);
    settings.pan = clampLevel(settings.pan);
    return settings;
}

}  // namespace

// Room for 16 songs up front, so adding up to that many does not reallocate.
AudioMixer::AudioMixer() { songs_.reserve(16); }

// Voice 3 in generation 5 gives (5 << 5) | 3 = 163; find splits it back into 163 & 31 = 3 and 163
// >> 5 = 5.
int32_t AudioMixer::handleOf(int32_t index) const {
    return static_cast<int32_t>((voices_[index].generation << kIndexBits) |
                                static_cast<uint32_t>(index));
}

AudioMixer::Voice* AudioMixer::find(int32_t handle) {
    return const_cast<Voice*>(static_cast<const AudioMixer*>(this)->find(handle));
}

// A handle still resolves after its sound has ended, until the slot is claimed again, so callers
// that care must also look at `playing`.
const AudioMixer::Voice* AudioMixer::find(int32_t handle) const {
    if (handle < 0) return nullptr;
    const Voice& voice = voices_[handle & (kVoiceCount - 1)];
    if (voice.generation != (static_cast<uint32_t>(handle) >> kIndexBits)) return nullptr;
    return &voice;
}

// Any free voice is the lowest-numbered one that is not playing (a paused
// voice is still playing).
int32_t AudioMixer::claim(int32_t index) {
    // A negative index searches for a free slot. An explicit index takes that slot even while it
    // is playing, which cuts off the old sound and makes its handle stale.
    if (index < 0) {
        for (int32_t i = 0; i < kVoiceCount; ++i) {
            if (!voices_[i].playing) {
                index = i;
                break;
            }
        }
        if (index < 0) return -1;
    } else if (index >= kVoiceCount) {
        return -1;
    }
    Voice& voice = voices_[index];
    // Read before the reset below, which would set the generation back to 0 and let old handles
    // match again.
    uint32_t generation = (voice.generation + 1) & kGenerationMask;
    voice = Voice{};
    // Generation 0 belongs to slots that were never used. After 67108863 the count wraps to 1, so
    // handles given out start at 32.
    voice.generation = generation == 0 ? 1 : generation;
    voice.playing = true;
    return index;
}

// Keeps a pointer to the sample, not a copy; the caller must use stopAllOf before freeing it.
int32_t AudioMixer::startSample(int32_t index, const platform::SampleData& sample,
                                const VoiceSettings& settings) {
    index = claim(index);
    if (index < 0) return -1;
    Voice& voice = voices_[index];
    voice.settings = clamped(settings);
    voice.sample = &sample;
    return handleOf(index);
}

int32_t AudioMixer::startStream(int32_t index, DecodedSource& source,
                                const VoiceSettings& settings) {
    index = claim(index);
    if (index < 0) return -1;
    Voice& voice = voices_[index];
    voice.settings = clamped(settings);
    voice.stream = &source;
    voice.fraction = 2.0;  // two frames to read before the first one sounds
    return handleOf(index);
}

// True for a paused voice too.
bool AudioMixer::playing(int32_t handle) const {
    const Voice* voice = find(handle);
    return voice && voice->playing;
}

// Clearing the pointers means stopAllOf and pauseAllOf no longer match this voice once its data is
// gone.
void AudioMixer::stop(int32_t handle) {
    if (Voice* voice = find(handle)) {
        voice->playing = false;
        voice->sample = nullptr;
        voice->stream = nullptr;
    }
}

// A pause left on an ended voice has no effect on the next sound, because claim resets the slot.
void AudioMixer::setPaused(int32_t handle, bool paused) {
    if (Voice* voice = find(handle)) voice->paused = paused;
}

void AudioMixer::setFrequency(int32_t handle, int32_t frequency) {
    if (Voice* voice = find(handle))
        voice->settings.frequency = std::clamp(frequency, 0, kMaxFrequency);
}

void AudioMixer::setVolume(int32_t handle, int32_t volume) {
    if (Voice* voice = find(handle)) voice->settings.volume = clampLevel(volume);
}

void AudioMixer::setPan(int32_t handle, int32_t pan) {
    if (Voice* voice = find(handle)) voice->settings.pan = clampLevel(pan);
}

// Builds each handle from the slot's current generation, so the stop always finds its voice.
void AudioMixer::stopAllOf(const platform::SampleData& sample) {
    for (int32_t i = 0; i < kVoiceCount; ++i)
        if (voices_[i].sample == &sample) stop(handleOf(i));
}

void AudioMixer::stopAllOf(const DecodedSource& source) {
    for (int32_t i = 0; i < kVoiceCount; ++i)
        if (voices_[i].stream == &source) stop(handleOf(i));
}

void AudioMixer::pauseAllOf(const DecodedSource& source, bool paused) {
    for (Voice& voice : voices_)
        if (voice.stream == &source) voice.paused = paused;
}

AudioMixer::Song* AudioMixer::findSong(const DecodedSource& source) {
    return const_cast<Song*>(static_cast<const AudioMixer*>(this)->findSong(source));
}

const AudioMixer::Song* AudioMixer::findSong(const DecodedSource& source) const {
    for (const Song& song : songs_)
        if (song.source == &source) return &song;
    return nullptr;
}

// Adding the same source twice has no effect; two entries would drain one ring between them.
void AudioMixer::addSong(DecodedSource& song) {
    if (!findSong(song)) songs_.push_back(Song{&song});
}

void AudioMixer::removeSong(const DecodedSource& song) {
    std::erase_if(songs_, [&](const Song& held) { return held.source == &song; });
}

// Clears the pause whether starting or stopping, so a song that was paused and then stopped is
// heard when played again. The volume is kept.
void AudioMixer::setSongPlaying(const DecodedSource& source, bool playing) {
    if (Song* song = findSong(source)) {
        song->playing = playing;
        song->paused = false;
    }
}

void AudioMixer::setSongPaused(const DecodedSource& source, bool paused) {
    if (Song* song = findSong(source)) song->paused = paused;
}

void AudioMixer::setSongVolume(const DecodedSource& source, int32_t volume) {
    if (Song* song = findSong(source)) song->volume = clampLevel(volume);
}

bool AudioMixer::songPlaying(const DecodedSource& source) const {
    const Song* song = findSong(source);
    return song && song->playing;
}

// Paused voices and songs are skipped without advancing, so they resume at the same place.
void AudioMixer::mix(float* accumulator, size_t frames) {
    for (Voice& voice : voices_) {
        if (!voice.playing || voice.paused) continue;
        if (voice.sample) mixSample(voice, accumulator, frames);
        else if (voice.stream) mixStream(voice, accumulator, frames);
    }
    for (Song& song : songs_)
        if (song.playing && !song.paused) mixSong(song, accumulator, frames);
}

void AudioMixer::mixSample(Voice& voice, float* out, size_t frames) {
    const float* data = voice.sample->frames.data();
    const size_t length = voice.sample->frames.size();
    const double end = static_cast<double>(length);
    const double step = stepOf(voice.settings);
    const Gains gains = gainsOf(voice.settings);
    const bool loop = voice.settings.loop;
    double position = voice.position;
    for (size_t i = 0; i < frames; ++i) {
        // Checked before reading, so an empty sample that doesn't loop ends at once without
        // touching its data.
        if (position >= end) {
            if (!loop) {
                voice.playing = false;
                voice.sample = nullptr;
                return;
            }
            // Keeps the part beyond the end, so the loop stays in time: with 100 frames, 100.5
            // becomes 0.5. The remainder also copes with a step longer than the whole sample, as
            // 25 in a sample of 10 becomes 5.
            position = std::fmod(position, end);
        }
        size_t at = static_cast<size_t>(position);
        float fraction = static_cast<float>(position - static_cast<double>(at));
        // The last frame has no successor, so it blends toward the first frame when looping and
        // toward silence otherwise. This also keeps the read within the data.
        float after = at + 1 < length ? data[at + 1] : (loop ? data[0] : 0.0f);
        // At position 2.25 this is frame 2 plus a quarter of the difference to frame 3.
        float value = data[at] + (after - data[at]) * fraction;
        out[2 * i] += value * gains.left;
        out[2 * i + 1] += value * gains.right;
        position += step;
    }
    // Held in a local during the loop and stored for the next block; a voice that ended returned
    // earlier and needs no position.
    voice.position = position;
}

void AudioMixer::mixStream(Voice& voice, float* out, size_t frames) {
    AudioRing& ring = voice.stream->ring();
    const double step = stepOf(voice.settings);
    const Gains gains = gainsOf(voice.settings);
    for (size_t i = 0; i < frames; ++i) {
        // A new voice starts with fraction 2.0: the first pop puts frame A in `next`, the second
        // moves A to `current` and puts B in `next`, and at fraction 0 A sounds. Later, a step of
        // 0.5 pops once per two output frames and a step of 2 pops twice per frame.
        while (voice.fraction >= 1.0) {
            float left, right;
            if (!ring.pop(left, right)) {
                // Drained: the end of the stream, or the decoder fell
                // behind (then the rest of this block is silent).
                if (voice.stream->ended()) {
                    voice.playing = false;
                    voice.stream = nullptr;
                }
                // The fraction is still at least 1 here, so the next block tries the same pop
                // again and no decoded frame is skipped.
                return;
            }
            voice.current[0] = voice.next[0];
            voice.current[1] = voice.next[1];
            voice.next[0] = left;
            voice.next[1] = right;
            voice.fraction -= 1.0;
        }
        float fraction = static_cast<float>(voice.fraction);
        float left = voice.current[0] + (voice.next[0] - voice.current[0]) * fraction;
        float right = voice.current[1] + (voice.next[1] - voice.current[1]) * fraction;
        out[2 * i] += left * gains.left;
        out[2 * i + 1] += right * gains.right;
        voice.fraction += step;
    }
}

// Takes one ring frame per output frame, with no rate conversion. An empty ring leaves the rest of
// the block without this song and ends it only when the source reports its end; the entry stays in
// the list, so the song can be started again.
void AudioMixer::mixSong(Song& song, float* out, size_t frames) {
    AudioRing& ring = song.source->ring();
    const float gain = static_cast<float>(song.volume) / 255.0f;
    for (size_t i = 0; i < frames; ++i) {
        float left, right;
        if (!ring.pop(left, right)) {
            if (song.source->ended()) song.playing = false;
            return;
        }
        out[2 * i] += left * gain;
        out[2 * i + 1] += right * gain;
    }
}

}  // namespace trevok
