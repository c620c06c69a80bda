#pragma once
// Sound effects synthesized from short descriptions: a list of tones, each an
// oscillator with a pitch sweep and an envelope, played one after another
// (or at a given time) and mixed into a mono 16-bit WAV through libsndfile.
//
//   rate 22050
//   tone wave=square from=988 length=0.07 volume=0.45 duty=0.5
//   tone wave=square from=1319 length=0.3 volume=0.45 fade=1

#include <filesystem>
#include <vector>

namespace assets {

struct Tone {
    enum class Wave { Square, Triangle, Saw, Sine, Noise };
    Wave wave = Wave::Square;
    double start = 0;         // seconds
    double length = 0.1;      // seconds
    double from = 440;        // Hz at the start
    double to = 440;          // Hz at the end (sweeps are exponential in pitch)
    double volume = 0.5;      // 0..1
    double duty = 0.5;        // square waves
    double attack = 0.002;    // seconds of linear fade in
    double release = 0.01;    // seconds of linear fade out
    double fade = 0;          // 0: held; 1: falls linearly to silence over the tone
    double vibratoDepth = 0;  // semitones
    double vibratoRate = 6;   // Hz
};

struct SoundDescription {
    int rate = 22050;
    std::vector<Tone> tones;
};

SoundDescription readSoundDescription(const std::filesystem::path& path);
std::vector<float> synthesize(const SoundDescription& sound);
void writeWav(const std::filesystem::path& path, const std::vector<float>& samples, int rate);

}  // namespace assets
