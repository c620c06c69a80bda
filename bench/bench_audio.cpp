// The audio kit's cost per second of audio, beside the floor of the same
// work: 32 resampled, panned voices against a plain sum of 32 ready buffers,
// and a dense MIDI file through the kit against FluidSynth rendering it
// alone. Each iteration is one second of 44100 Hz stereo output; the ratios
// are printed at the end.
#include "audio/AudioEngine.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace trevok;
using platform::kOutputRate;

namespace {

constexpr size_t kChunk = 1024;
constexpr int kVoices = 32;

std::filesystem::path scratch(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("trevok-bench-audio-" + name);
}

// One second of a 440 Hz sine at 22050 Hz.
std::string sineFile() {
    std::string path = scratch("sine.wav");
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<float> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f * std::sin(2 * M_PI * 440 * i / 22050.0);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return path;
}

void putBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

// Fifteen instruments each striking a four-note chord sixteen times a
// second for ten seconds: far denser than game music.
std::string denseMidiFile() {
    constexpr int kDivision = 480;
    std::vector<uint8_t> track;
    for (int channel = 0; channel < 16; ++channel) {
        if (channel == 9) continue;
        track.insert(track.end(), {0x00, uint8_t(0xC0 | channel), uint8_t(channel * 8)});
    }
    // Each event's delta time comes first; the chord is released an eighth
    // of a second (240 ticks at 120 bpm) after it was struck.
    std::vector<uint8_t> delta = {0x00};
    auto event = [&](uint8_t status, uint8_t note, uint8_t velocity) {
        track.insert(track.end(), delta.begin(), delta.end());
        track.insert(track.end(), {status, note, velocity});
        delta = {0x00};
    };
    for (int step = 0; step < 10 * 16; ++step) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int channel = 0; channel < 16; ++channel) {
                if (channel == 9) continue;
                for (int note = 0; note < 4; ++note)
                    event(uint8_t((pass == 0 ? 0x90 : 0x80) | channel),
                          uint8_t(40 + channel + 4 * note + step % 12), pass == 0 ? 90 : 0);
            }
            if (pass == 0) delta = {0x81, 0x70};
        }
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    putBigEndian(file, kDivision, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    std::string path = scratch("dense.mid");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

void renderOneSecond(AudioEngine& kit, std::vector<int16_t>& out) {
    for (size_t done = 0; done < kOutputRate; done += kChunk)
        kit.render(out.data(), std::min(kChunk, kOutputRate - done));
}

// 32 looping voices, every one at its own rate and pan.
void BM_Mixer32Voices(benchmark::State& state) {
    auto kit = AudioEngine::open(AudioEngine::Output::Manual);
    int32_t sample = kit->loadSample(sineFile());
    kit->setSampleLoop(sample, SampleLoop::Normal);
    for (int i = 0; i < kVoices; ++i) {
        int32_t voice = kit->playSample(kAnyFree, sample);
        kit->setVoiceFrequency(voice, 11025 + 1000 * i);
        kit->setVoicePan(voice, 8 * i);
        kit->setVoiceVolume(voice, 200);
    }
    std::vector<int16_t> out(2 * kChunk);
    for (auto _ : state) {
        renderOneSecond(*kit, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Mixer32Voices)->Unit(benchmark::kMillisecond);

// The floor: 32 buffers already at the output rate and in stereo, summed
// and clipped.
void BM_PlainSum32Buffers(benchmark::State& state) {
    std::vector<std::vector<float>> buffers(kVoices, std::vector<float>(2 * kChunk));
    for (int v = 0; v < kVoices; ++v)
        for (size_t i = 0; i < 2 * kChunk; ++i)
            buffers[v][i] = 0.03f * std::sin(0.01f * (v + 1) * i);
    std::vector<float> sum(2 * kChunk);
    std::vector<int16_t> out(2 * kChunk);
    for (auto _ : state) {
        for (size_t done = 0; done < kOutputRate; done += kChunk) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (const auto& buffer : buffers)
                for (size_t i = 0; i < sum.size(); ++i) sum[i] += buffer[i];
            for (size_t i = 0; i < sum.size(); ++i)
                out[i] =
                    static_cast<int16_t>(std::lrintf(std::clamp(sum[i], -1.0f, 1.0f) * 32767.0f));
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_PlainSum32Buffers)->Unit(benchmark::kMillisecond);

void BM_KitDenseMidi(benchmark::State& state) {
    auto kit = AudioEngine::open(AudioEngine::Output::Manual);
    int32_t song = kit->loadSong(denseMidiFile());
    if (song == 0) {
        state.SkipWithError("no General MIDI soundfont");
        return;
    }
    kit->playSong(song);
    std::vector<int16_t> out(2 * kChunk);
    for (auto _ : state) {
        renderOneSecond(*kit, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_KitDenseMidi)->Unit(benchmark::kMillisecond);

// FluidSynth alone with the kit's settings: its own player and synth
// rendering float stereo, nothing else.
void BM_FluidSynthDenseMidi(benchmark::State& state) {
    std::string soundfont = platform::generalMidiSoundfont();
    if (soundfont.empty()) {
        state.SkipWithError("no General MIDI soundfont");
        return;
    }
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kOutputRate);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_synth_sfload(synth, soundfont.c_str(), 1);
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add(player, denseMidiFile().c_str());
    fluid_player_set_loop(player, -1);
    fluid_player_play(player);
    std::vector<float> out(2 * kChunk);
    for (auto _ : state) {
        for (size_t done = 0; done < kOutputRate; done += kChunk) {
            int frames = static_cast<int>(std::min(kChunk, kOutputRate - done));
            fluid_synth_write_float(synth, frames, out.data(), 0, 2, out.data(), 1, 2);
            benchmark::DoNotOptimize(out.data());
        }
    }
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
BENCHMARK(BM_FluidSynthDenseMidi)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration (one second of audio) for the
// ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.run_name.function_name] = run.GetAdjustedCPUTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

void printRatio(const RatioReporter& reporter, const char* what, const char* ours,
                const char* floor) {
    auto a = reporter.seconds.find(ours), b = reporter.seconds.find(floor);
    if (a == reporter.seconds.end() || b == reporter.seconds.end()) return;
    std::printf("%s: %.2f ms per second of audio (%.2f%% of a core), %.2f x %s\n", what,
                a->second * 1e3, a->second * 100, a->second / b->second, floor);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "32 voices", "BM_Mixer32Voices", "BM_PlainSum32Buffers");
    printRatio(reporter, "dense MIDI through the kit", "BM_KitDenseMidi", "BM_FluidSynthDenseMidi");
    benchmark::Shutdown();
    return 0;
}
