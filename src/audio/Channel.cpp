/*
 * Forwards the controls a program has over playing audio to the kit, turning its float volume and
 * pan into the kit's integers on the way. Sound and stream channels set volume, pan and pitch on a
 * voice, while songs and the CD take a volume through calls of their own. Stream and music
 * channels release what they own when destroyed, so the kit must outlive them.
 */
#include "audio/Channel.h"

#include "audio/AudioEngine.h"

#include <cmath>

namespace trevok {

namespace {
// Products in extended precision, then truncated; out-of-range values land
// at the int32 limits for the kit to clamp.
int32_t truncatedLevel(long double value) {
    // Checked first, since a NaN fails both comparisons below and would reach a cast with no
    // defined result.
    if (std::isnan(value)) return INT32_MIN;
    if (value >= 2147483647.0L) return INT32_MAX;
    if (value <= -2147483648.0L) return INT32_MIN;
    return static_cast<int32_t>(value);
}
}  // namespace

// A volume of 0.5 gives 127.5, so 127; 1.0 gives 255.
int32_t kitVolume(float volume) {
    return truncatedLevel(static_cast<long double>(volume) * 255.0L);
}

// Pan -1 maps to 0, 0 to 127 (from 127.5) and 1 to 255.
int32_t kitPan(float pan) {
    return truncatedLevel((static_cast<long double>(pan) + 1.0L) * 127.5L);
}

void SoundChannel::stop() { kit_.stopVoice(voice_); }
void SoundChannel::setPaused(bool paused) { kit_.pauseVoice(voice_, paused); }
void SoundChannel::setPitch(int32_t hertz) { kit_.setVoiceFrequency(voice_, hertz); }
void SoundChannel::setVolume(float volume) { kit_.setVoiceVolume(voice_, kitVolume(volume)); }
void SoundChannel::setPan(float pan) { kit_.setVoicePan(voice_, kitPan(pan)); }
bool SoundChannel::isPlaying() const { return kit_.voicePlaying(voice_); }

StreamChannel::StreamChannel(AudioEngine& kit, int32_t stream) : kit_(kit), stream_(stream) {
    voice_ = kit_.playStream(kAnyFree, stream_);
}

StreamChannel::~StreamChannel() { kit_.closeStream(stream_); }

void StreamChannel::stop() {
    kit_.stopStream(stream_);
    // The voice is given up, so later volume, pan or pitch changes are sent to -1 and not to a
    // voice that may play something else.
    voice_ = -1;
}
void StreamChannel::setPaused(bool paused) { kit_.pauseStream(stream_, paused); }
void StreamChannel::setPitch(int32_t hertz) { kit_.setVoiceFrequency(voice_, hertz); }
void StreamChannel::setVolume(float volume) { kit_.setVoiceVolume(voice_, kitVolume(volume)); }
void StreamChannel::setPan(float pan) { kit_.setVoicePan(voice_, kitPan(pan)); }
bool StreamChannel::isPlaying() const { return kit_.voicePlaying(voice_); }

void StreamChannel::restart() {
    stop();
    voice_ = kit_.playStream(kAnyFree, stream_);
}

MusicChannel::~MusicChannel() { kit_.freeSong(song_); }

void MusicChannel::stop() { kit_.stopSong(song_); }
void MusicChannel::setPaused(bool paused) { kit_.pauseSong(song_, paused); }
void MusicChannel::setVolume(float volume) { kit_.setSongVolume(song_, kitVolume(volume)); }
bool MusicChannel::isPlaying() const { return kit_.songPlaying(song_); }
void MusicChannel::restart() { kit_.playSong(song_); }

void CDChannel::stop() { kit_.cdStop(); }
void CDChannel::setPaused(bool paused) { kit_.cdPause(paused); }
void CDChannel::setVolume(float volume) { kit_.cdSetVolume(kitVolume(volume)); }

}  // namespace trevok
