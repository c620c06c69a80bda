// Sound files made by the tests themselves, and measurements of what the
// kit renders.
#pragma once

#include "audio/AudioEngine.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trevok::testing {

constexpr double kPi = 3.14159265358979323846;

// A 16-bit WAV (or any format libsndfile writes) of a sine.
inline void writeSine(const std::filesystem::path& path, double hertz, double seconds, int rate,
                      double amplitude = 0.5, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                      int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] =
                static_cast<float>(amplitude * std::sin(2 * kPi * hertz * i / rate));
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
}

// Stereo frames rendered by the kit.
struct Rendered {
    std::vector<int16_t> samples;  // interleaved left, right

    size_t frames() const { return samples.size() / 2; }
    int16_t at(size_t frame, int side) const { return samples[2 * frame + side]; }

    int peak(int side, size_t from = 0, size_t to = SIZE_MAX) const {
        int best = 0;
        for (size_t i = from; i < std::min(to, frames()); ++i)
            best = std::max(best, std::abs(int{at(i, side)}));
        return best;
    }
    bool silent(size_t from = 0, size_t to = SIZE_MAX) const {
        return peak(0, from, to) == 0 && peak(1, from, to) == 0;
    }

    // Frames up to the last one that is not silent.
    size_t soundingFrames() const {
        for (size_t i = frames(); i > 0; --i)
            if (at(i - 1, 0) != 0 || at(i - 1, 1) != 0) return i;
        return 0;
    }

    // The frequency of a steady tone from its rising zero crossings.
    double zeroCrossingHertz(int side, size_t from, size_t to) const {
        int crossings = 0;
        size_t first = 0, last = 0;
        for (size_t i = from + 1; i < std::min(to, frames()); ++i) {
            if (at(i - 1, side) < 0 && at(i, side) >= 0) {
                if (crossings == 0) first = i;
                last = i;
                ++crossings;
            }
        }
        if (crossings < 2) return 0.0;
        return (crossings - 1) * double(platform::kOutputRate) / double(last - first);
    }

    // Power of one frequency over a range of frames (Goertzel).
    double power(double hertz, size_t from, size_t to) const {
        double coefficient = 2 * std::cos(2 * kPi * hertz / platform::kOutputRate);
        double previous = 0, before = 0;
        for (size_t i = from; i < std::min(to, frames()); ++i) {
            double value = (at(i, 0) + at(i, 1)) / 65536.0 + coefficient * previous - before;
            before = previous;
            previous = value;
        }
        return previous * previous + before * before - coefficient * previous * before;
    }
};

inline Rendered render(AudioEngine& kit, double seconds) {
    Rendered out;
    out.samples.resize(2 * static_cast<size_t>(seconds * platform::kOutputRate));
    kit.render(out.samples.data(), out.frames());
    return out;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline void putBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

// A one-track MIDI file: the instrument, then each note in turn for
// `beats` quarter notes at 120 beats a minute.
inline void writeMidi(const std::filesystem::path& path, int program, const std::vector<int>& notes,
                      int beats = 2) {
    constexpr int kDivision = 480;
    std::vector<uint8_t> track = {0x00, 0xC0, uint8_t(program)};
    auto delta = [&](uint32_t ticks) {
        std::vector<uint8_t> encoded = {uint8_t(ticks & 0x7F)};
        while (ticks >>= 7) encoded.insert(encoded.begin(), uint8_t(0x80 | (ticks & 0x7F)));
        track.insert(track.end(), encoded.begin(), encoded.end());
    };
    for (int note : notes) {
        delta(0);
        track.insert(track.end(), {0x90, uint8_t(note), 100});
        delta(kDivision * beats);
        track.insert(track.end(), {0x80, uint8_t(note), 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    putBigEndian(file, kDivision, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    writeBytes(path, file);
}

// A four-channel tracker module: one looping square-wave instrument, and a
// note on the first row of its only pattern.
inline void writeTrackerModule(const std::filesystem::path& path) {
    std::vector<uint8_t> file(20, 0);  // title
    constexpr int kSampleWords = 32;
    for (int sample = 0; sample < 31; ++sample) {
        std::vector<uint8_t> header(22, 0);
        bool used = sample == 0;
        putBigEndian(header, used ? kSampleWords : 0, 2);  // length in words
        header.push_back(0);                               // finetune
        header.push_back(used ? 64 : 0);                   // volume
        putBigEndian(header, 0, 2);                        // loop start
        putBigEndian(header, used ? kSampleWords : 1, 2);  // loop length
        file.insert(file.end(), header.begin(), header.end());
    }
    file.push_back(1);                  // song length
    file.push_back(127);                // restart
    file.resize(file.size() + 128, 0);  // order table: pattern 0
    file.insert(file.end(), {'M', '.', 'K', '.'});
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    constexpr int kPeriod = 428;
    pattern[0] = uint8_t((1 & 0xF0) | (kPeriod >> 8));
    pattern[1] = uint8_t(kPeriod & 0xFF);
    pattern[2] = uint8_t((1 & 0x0F) << 4);
    file.insert(file.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 2 * kSampleWords; ++i) file.push_back(uint8_t(i % 16 < 8 ? 100 : -100));
    writeBytes(path, file);
}

}  // namespace trevok::testing
