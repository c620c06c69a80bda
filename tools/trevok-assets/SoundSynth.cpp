/*
 * Turns a text description of tones into mono samples and writes them as a WAV file.
 * readSoundDescription checks each tone and fixes its start time, synthesize adds all tones into
 * one float buffer, and writeWav stores that buffer as 16-bit samples. The rate used for synthesis
 * must also be passed to writeWav, or pitch and duration change.
 */
#include "SoundSynth.h"

#include "SourceText.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace assets {

namespace {

Tone::Wave parseWave(const SourceText& source, int line, const std::string& name) {
    if (name == "square") return Tone::Wave::Square;
    if (name == "triangle") return Tone::Wave::Triangle;
    if (name == "saw") return Tone::Wave::Saw;
    if (name == "sine") return Tone::Wave::Sine;
    if (name == "noise") return Tone::Wave::Noise;
    source.fail(line, "unknown wave '" + name + "' (square, triangle, saw, sine, noise)");
}

// Expects a phase from 0 up to but not including 1 and returns -1 to 1. The triangle runs from -1
// at phase 0 through 1 at 0.5 and back. Noise needs a value kept between samples, so synthesize
// handles it itself.
double oscillator(Tone::Wave wave, double phase, double duty) {
    switch (wave) {
        case Tone::Wave::Square: return phase < duty ? 1.0 : -1.0;
        case Tone::Wave::Triangle: return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
        case Tone::Wave::Saw: return 2 * phase - 1;
        case Tone::Wave::Sine: return std::sin(2 * std::numbers::pi * phase);
        case Tone::Wave::Noise: break;
    }
    return 0;
}

}  // namespace

SoundDescription readSoundDescription(const std::filesystem::path& path) {
    const SourceText source(path);
    SoundDescription sound;
    double cursor = 0;  // where the next tone starts unless it says at=
    for (const auto& line : source.lines()) {
        const auto words = splitWords(stripComment(line.text));
        if (words.empty()) continue;
        if (words[0] == "rate" && words.size() == 2) {
            sound.rate = parseInt(source, line.number, words[1]);
            if (sound.rate < 8000 || sound.rate > 48000)
                source.fail(line.number, "rate must be 8000..48000");
            continue;
        }
        if (words[0] != "tone")
            source.fail(line.number, "expected 'rate N' or 'tone key=value...'");
        const Settings s(source, line.number, words, 1);
        s.rejectUnknown({"wave", "at", "gap", "length", "from", "to", "volume", "duty", "attack",
                         "release", "fade", "vibrato", "vibrato_rate"});
        Tone tone;
        tone.wave = parseWave(source, line.number, s.text("wave", "square"));
        // An explicit at= overrides both the cursor and gap=. After a first tone of 0.07 s,
        // gap=0.05 starts the next at 0.12 s.
        tone.start = s.number("at", cursor + s.number("gap", 0));
        tone.length = s.requiredNumber("length");
        tone.from = s.requiredNumber("from");
        tone.to = s.number("to", tone.from);
        tone.volume = s.number("volume", tone.volume);
        tone.duty = s.number("duty", tone.duty);
        tone.attack = s.number("attack", tone.attack);
        tone.release = s.number("release", tone.release);
        tone.fade = s.number("fade", tone.fade);
        tone.vibratoDepth = s.number("vibrato", 0);
        tone.vibratoRate = s.number("vibrato_rate", tone.vibratoRate);
        // The sweep divides by the start pitch and raises the ratio to a power, so both pitches
        // must be above zero.
        if (tone.length <= 0 || tone.length > 10 || tone.from <= 0 || tone.to <= 0 ||
            tone.start < 0 || tone.volume < 0 || tone.volume > 1 || tone.duty <= 0 ||
            tone.duty >= 1)
            source.fail(line.number,
                        "length 0..10 s, positive pitches, volume 0..1, duty between 0 and 1");
        // Follows the tone just read, even one placed by at=, so later tones continue from its
        // end.
        cursor = tone.start + tone.length;
        sound.tones.push_back(tone);
    }
    if (sound.tones.empty()) throw AssetError(path.string() + ": no tones");
    return sound;
}

std::vector<float> synthesize(const SoundDescription& sound) {
    double end = 0;
    // Tones may overlap or be listed out of time order, so the latest end counts, not the last
    // tone's.
    for (const auto& tone : sound.tones) end = std::max(end, tone.start + tone.length);
    std::vector<float> mix(size_t(std::ceil(end * sound.rate)) + 1, 0.0f);

    // Shared by all noise tones and started from a constant: the same description always gives the
    // same samples, but inserting a noise tone changes the noise after it.
    uint32_t noiseState = 0x1234567u;
    for (const auto& tone : sound.tones) {
        const size_t first = size_t(tone.start * sound.rate);
        const size_t count = size_t(tone.length * sound.rate);
        double phase = 0;
        double held = 0;  // noise holds one random value per cycle, like a chip's noise channel
        for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double t = double(i) / sound.rate;
            const double progress = double(i) / count;
            // Equal times cover equal musical intervals: from 440 to 1760 Hz the halfway pitch is
            // 880, not 1100.
            double frequency = tone.from * std::pow(tone.to / tone.from, progress);
            // The depth is in semitones, so it is divided by 12 to get octaves; a depth of 12
            // swings between half and double the pitch.
            if (tone.vibratoDepth > 0)
                frequency *=
                    std::pow(2.0, tone.vibratoDepth / 12 *
                                      std::sin(2 * std::numbers::pi * tone.vibratoRate * t));
            phase += frequency / sound.rate;
            double value;
            if (tone.wave == Tone::Wave::Noise) {
                // A phase of 1 or more marks a finished cycle. The wrap further down must stay
                // after this test, or the noise would keep its first value for the whole tone.
                if (phase >= 1 || i == 0) {
                    noiseState ^= noiseState << 13;
                    noiseState ^= noiseState >> 17;
                    noiseState ^= noiseState << 5;
                    // Maps the low 16 bits onto -1 to 1: 0 gives -1 and 65535 gives 65535 /
                    // 32767.5 - 1 = 1.
                    held = (noiseState & 0xFFFF) / 32767.5 - 1.0;
                }
                value = held;
            } else {
                value = oscillator(tone.wave, phase - std::floor(phase), tone.duty);
            }
            phase -= std::floor(phase);
            double envelope = 1.0 - tone.fade * progress;
            // An attack of zero never passes this test, so it cannot divide by zero; the release
            // test below works the same way.
            if (t < tone.attack) envelope *= t / tone.attack;
            const double left = tone.length - t;
            if (left < tone.release) envelope *= left / tone.release;
            mix[first + i] += float(value * envelope * tone.volume);
        }
    }
    // Overlapping tones are summed and can leave the range: two peaks of 0.7 make 1.4, which is
    // cut to 1.
    for (auto& sample : mix) sample = std::clamp(sample, -1.0f, 1.0f);
    return mix;
}

namespace {
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
}  // namespace

void writeWav(const std::filesystem::path& path, const std::vector<float>& samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.string().c_str(), SFM_WRITE, &info));
    // No handle exists after a failed open, so the library's general error is asked for with a
    // null pointer.
    if (!file) throw AssetError(path.string() + ": " + sf_strerror(nullptr));
    // With one channel a frame is one sample, so a count below the buffer's size means a failed
    // write.
    if (sf_writef_float(file.get(), samples.data(), sf_count_t(samples.size())) !=
        sf_count_t(samples.size()))
        throw AssetError(path.string() + ": " + sf_strerror(file.get()));
}

}  // namespace assets
