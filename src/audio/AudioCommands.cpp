/*
 * Implements the sound, music and channel commands of the running program and registers them under
 * their signatures. Each command looks up the audio system of the current run on every call, so no
 * state is kept here. Commands that change or play a sound raise an error on a bad handle, while
 * channel commands silently ignore one. Playing yields a channel handle, which the channel
 * commands then take. The module's create step has to open the audio system before loading can
 * give anything but 0.
 */
#include "audio/AudioCommands.h"

#include "audio/AudioSystem.h"
#include "language/String.h"
#include "runtime/Errors.h"
#include "runtime/Handler.h"
#include "runtime/Run.h"

namespace trevok {

namespace {

// Can be null, so callers test the result before using it.
AudioSystem* audioSystem() { return runPart<AudioSystem>(); }

// Sound values are checked in every mode: a dead or foreign value raises
// the command's error instead of reaching freed memory.
Sound& checkedSound(uint32_t handle) {
    AudioSystem* system = audioSystem();
    Sound* sound = system ? system->verifySound(handle) : nullptr;
    // Without an audio system this is reached for every handle, including the 0 that LoadSound
    // then gives. The dereference below relies on raise not returning.
    if (!sound) raise("Sound does not exist");
    return *sound;
}

// Channel 0, and any value that is no channel of this run, does nothing.
Channel* channelOf(uint32_t handle) {
    AudioSystem* system = audioSystem();
    return system && handle != 0 ? system->channel(handle) : nullptr;
}

}  // namespace

namespace cmd {

uint32_t LoadSound(trString* filename) {
    // The string is taken before the system is tested, so the argument is consumed on the path
    // that returns 0 too.
    std::string file = stringTake(filename);
    AudioSystem* system = audioSystem();
    return system ? system->loadSound(file) : 0;
}

void FreeSound(uint32_t sound) {
    // The handle skips checkedSound, so with no audio system this does nothing instead of raising
    // an error.
    if (AudioSystem* system = audioSystem()) system->freeSound(sound);
}

// There is no way back to one-shot playing.
void LoopSound(uint32_t sound) {
    Sound& checked = checkedSound(sound);
    checked.audio->kit().setSampleLoop(checked.sample, SampleLoop::Normal);
}

void SoundPitch(uint32_t sound, int32_t pitch) {
    Sound& checked = checkedSound(sound);
    checked.frequency = pitch;
    // Only the stored value changes here; clearing the flag marks the sound's defaults as still to
    // be applied. SoundVolume and SoundPan follow the same pattern.
    checked.defaultsApplied = false;
}

void SoundVolume(uint32_t sound, float volume) {
    Sound& checked = checkedSound(sound);
    checked.volume = kitVolume(volume);
    checked.defaultsApplied = false;
}

void SoundPan(uint32_t sound, float pan) {
    Sound& checked = checkedSound(sound);
    checked.pan = kitPan(pan);
    checked.defaultsApplied = false;
}

uint32_t PlaySound(uint32_t sound) {
    Sound& checked = checkedSound(sound);
    return checked.audio->playSound(checked);
}

uint32_t PlayMusic(trString* midifile) {
    std::string file = stringTake(midifile);
    AudioSystem* system = audioSystem();
    return system ? system->playMusic(file) : 0;
}

uint32_t PlayCDTrack(int32_t track, int32_t mode) {
    AudioSystem* system = audioSystem();
    return system ? system->playCDTrack(track, mode) : 0;
}

void StopChannel(uint32_t channel) {
    if (Channel* held = channelOf(channel)) held->stop();
}

void PauseChannel(uint32_t channel) {
    if (Channel* held = channelOf(channel)) held->setPaused(true);
}

void ResumeChannel(uint32_t channel) {
    if (Channel* held = channelOf(channel)) held->setPaused(false);
}

void ChannelPitch(uint32_t channel, int32_t pitch) {
    if (Channel* held = channelOf(channel)) held->setPitch(pitch);
}

void ChannelVolume(uint32_t channel, float volume) {
    if (Channel* held = channelOf(channel)) held->setVolume(volume);
}

void ChannelPan(uint32_t channel, float pan) {
    if (Channel* held = channelOf(channel)) held->setPan(pan);
}

int32_t ChannelPlaying(uint32_t channel) {
    Channel* held = channelOf(channel);
    // A value that is no channel gives 0, the same answer as a channel that is not playing.
    return held && held->isPlaying() ? 1 : 0;
}

}  // namespace cmd

void audio_register(RegisterSymbolFn reg) {
    // The signature must match the handler's C++ types: a leading % marks an integer result, and
    // before a parameter % is an integer, # a float and $ a string. In PlayCDTrack, "%mode=1"
    // gives mode a default of 1.
    reg("%LoadSound$filename", handler<&cmd::LoadSound>());
    reg("FreeSound%sound", handler<&cmd::FreeSound>());
    reg("LoopSound%sound", handler<&cmd::LoopSound>());
    reg("SoundPitch%sound%pitch", handler<&cmd::SoundPitch>());
    reg("SoundVolume%sound#volume", handler<&cmd::SoundVolume>());
    reg("SoundPan%sound#pan", handler<&cmd::SoundPan>());
    reg("%PlaySound%sound", handler<&cmd::PlaySound>());
    reg("%PlayMusic$midifile", handler<&cmd::PlayMusic>());
    reg("%PlayCDTrack%track%mode=1", handler<&cmd::PlayCDTrack>());
    reg("StopChannel%channel", handler<&cmd::StopChannel>());
    reg("PauseChannel%channel", handler<&cmd::PauseChannel>());
    reg("ResumeChannel%channel", handler<&cmd::ResumeChannel>());
    reg("ChannelPitch%channel%pitch", handler<&cmd::ChannelPitch>());
    reg("ChannelVolume%channel#volume", handler<&cmd::ChannelVolume>());
    reg("ChannelPan%channel#pan", handler<&cmd::ChannelPan>());
    reg("%ChannelPlaying%channel", handler<&cmd::ChannelPlaying>());
}

// A run without an audio system is allowed: loading and playing then give 0.
bool audio_create() {
    if (Run* run = Run::current()) run->open(AudioSystem::open());
    return true;
}

bool audio_close() {
    if (Run* run = Run::current()) run->close<AudioSystem>();
    return true;
}

CommandModule audioModule() {
    return plainModule("audio", audio_register, audio_create, audio_close);
}

}  // namespace trevok
