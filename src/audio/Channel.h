// What a program holds for anything playing: a sound on a voice, a stream,
// a song, or the CD. Channels live until the audio system closes; a channel
// handle stays valid for the whole run.
#pragma once

#include <cstdint>

namespace trevok {

class AudioEngine;

// The language's volume (0..1) and pan (-1..1) on the engine's 0..255 scales,
// truncated towards zero; the engine clamps what falls outside.
int32_t kitVolume(float volume);
int32_t kitPan(float pan);

class Channel {
public:
    virtual ~Channel() = default;
    virtual void stop() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void setPitch(int32_t hertz) = 0;
    virtual void setVolume(float volume) = 0;
    virtual void setPan(float pan) = 0;
    virtual bool isPlaying() const = 0;
    virtual void restart() {}
};

// A sample played by PlaySound; the pool of these is reused once their sound
// has ended.
class SoundChannel final : public Channel {
public:
    explicit SoundChannel(AudioEngine& kit) : kit_(kit) {}
    void attach(int32_t voice) { voice_ = voice; }
    int32_t voice() const { return voice_; }

    void stop() override;
    void setPaused(bool paused) override;
    void setPitch(int32_t hertz) override;
    void setVolume(float volume) override;
    void setPan(float pan) override;
    bool isPlaying() const override;

private:
    AudioEngine& kit_;
    int32_t voice_ = -1;
};

// A sound file played as it is decoded; the channel owns the stream.
class StreamChannel final : public Channel {
public:
    StreamChannel(AudioEngine& kit, int32_t stream);
    ~StreamChannel() override;

    void stop() override;
    void setPaused(bool paused) override;
    void setPitch(int32_t hertz) override;
    void setVolume(float volume) override;
    void setPan(float pan) override;
    bool isPlaying() const override;
    void restart() override;

private:
    AudioEngine& kit_;
    int32_t stream_;
    int32_t voice_ = -1;
};

// A MIDI file or tracker module; the channel owns the song.
class MusicChannel final : public Channel {
public:
    MusicChannel(AudioEngine& kit, int32_t song) : kit_(kit), song_(song) {}
    ~MusicChannel() override;

    void stop() override;
    void setPaused(bool paused) override;
    void setPitch(int32_t) override {}
    void setVolume(float volume) override;
    void setPan(float) override {}
    bool isPlaying() const override;
    void restart() override;

private:
    AudioEngine& kit_;
    int32_t song_;
};

// The one CD channel. With no drive nothing is heard, and it always answers
// that it plays.
class CDChannel final : public Channel {
public:
    explicit CDChannel(AudioEngine& kit) : kit_(kit) {}

    void stop() override;
    void setPaused(bool paused) override;
    void setPitch(int32_t) override {}
    void setVolume(float volume) override;
    void setPan(float) override {}
    bool isPlaying() const override { return true; }

private:
    AudioEngine& kit_;
};

}  // namespace trevok
