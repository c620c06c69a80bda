// What reaches the output: a compiled module heard through SDL's disk
// driver, and time kept on the clock when there is no device.
#include "audio/AudioTestSupport.h"
#include "platform/os/Clock.h"
#include "replay/VirtualClock.h"
#include "support/ClockSwap.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace trevok::testing {
namespace {

Rendered readRaw(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    Rendered out;
    int16_t sample;
    while (file.read(reinterpret_cast<char*>(&sample), sizeof sample))
        out.samples.push_back(sample);
    out.samples.resize(out.samples.size() & ~size_t{1});
    return out;
}

TEST(AudioOutput, AModulesSoundReachesTheDevice) {
    ScratchDirectory scratch("trevok-audio-out");
    auto sound = scratch / "tone.wav";
    auto output = scratch / "device.raw";
    writeSine(sound, 440, 0.5, 22050);
    std::string command = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + output.string() + " " +
                          TREVOK_BUILD_DIR "/bin/trevok-run " TREVOK_BUILD_DIR
                                           "/tests/modules/audio_playfile.tbm " +
                          sound.string() + " >" + (scratch / "log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Rendered heard = readRaw(output);
    ASSERT_GT(heard.frames(), size_t{platform::kOutputRate / 2});
    size_t first = 0;
    while (first < heard.frames() && heard.at(first, 0) == 0) ++first;
    ASSERT_LT(first, heard.frames());
    EXPECT_NEAR(heard.peak(0), 16383, 200);
    EXPECT_NEAR(heard.peak(1), 16383, 200);
    EXPECT_NEAR(heard.zeroCrossingHertz(0, first, first + 20000), 440.0, 2.0);
    EXPECT_NEAR(double(heard.soundingFrames() - first), 0.5 * platform::kOutputRate, 4);
}

// The sound card opens with the first voice: an engine that has only
// loaded a sample has not opened it (SDL's disk driver makes its file when
// the device opens).
TEST(AudioOutput, TheDeviceOpensWithTheFirstVoice) {
    ScratchDirectory scratch("trevok-audio-late");
    auto sound = scratch / "tone.wav";
    auto output = scratch / "device.raw";
    writeSine(sound, 440, 0.1, 22050);
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const std::string savedDriver = driver ? driver : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    {
        auto kit = AudioEngine::open();
        const int32_t sample = kit->loadSample(sound);
        ASSERT_NE(sample, 0);
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_GE(kit->playSample(kAnyFree, sample), 0);
        EXPECT_TRUE(std::filesystem::exists(output));
        EXPECT_EQ(kit->output(), AudioEngine::Output::Device);
    }
    if (driver) setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
}

// A clock the test moves by hand.
class HandClock final : public platform::Clock {
public:
    uint32_t millisecs() override { return now.load(); }
    void sleep(int32_t) override {}
    std::atomic<uint32_t> now{1000};
};

template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition condition) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// With the dummy driver nothing pulls the mix, so the kit renders on the
// runtime's clock: a sound lasts its length in clock time, not wall time.
TEST(AudioOutput, WithoutADeviceSoundsKeepTheClocksTime) {
    ScratchDirectory scratch("trevok-audio-clock");
    auto sound = scratch / "tone.wav";
    writeSine(sound, 440, 0.25, 22050);
    HandClock clock;
    testing::ClockSwap swap(clock);
    auto kit = AudioEngine::open();
    ASSERT_EQ(kit->output(), AudioEngine::Output::Clock);
    int32_t voice = kit->playSample(kAnyFree, kit->loadSample(sound));
    ASSERT_GE(voice, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(kit->voicePlaying(voice));
    clock.now += 200;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(kit->voicePlaying(voice));
    clock.now += 100;
    EXPECT_TRUE(within(std::chrono::seconds(5), [&] { return !kit->voicePlaying(voice); }));
}

// The program's thread loads, plays, changes and frees while the clock
// thread mixes and the feeding thread decodes: freed samples and closed
// streams are never read again.
TEST(AudioOutput, ProgramCallsRaceNothingTheMixerReads) {
    ScratchDirectory scratch("trevok-audio-race");
    auto sound = scratch / "tone.wav";
    auto stream = scratch / "stream.wav";
    writeSine(sound, 440, 0.02, 22050);
    writeSine(stream, 440, 0.5, 44100);
    auto kit = AudioEngine::open();
    ASSERT_EQ(kit->output(), AudioEngine::Output::Clock);
    for (int round = 0; round < 200; ++round) {
        int32_t sample = kit->loadSample(sound);
        kit->setSampleLoop(sample, round % 2 ? SampleLoop::Normal : SampleLoop::Off);
        for (int i = 0; i < 8; ++i) {
            int32_t voice = kit->playSample(kAnyFree, sample);
            kit->setVoiceFrequency(voice, 8000 + 1000 * i);
            kit->setVoicePan(voice, 30 * i);
        }
        int32_t opened = kit->openStream(stream);
        kit->playStream(kAnyFree, opened);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (round % 3 == 0) kit->stopStream(opened);
        kit->closeStream(opened);
        kit->freeSample(sample);
    }
    // Freeing a sample and closing a stream ended their voices: all are free.
    int32_t voice = kit->playSample(kAnyFree, kit->loadSample(sound));
    EXPECT_EQ(voice & (kVoiceCount - 1), 0);
}

// When time moves only by the program's waits (a replay), nothing renders
// on a thread: each call first mixes what is due, so a sound ends exactly
// when program time says.
TEST(AudioOutput, InProgramTimeSoundsEndWhenTheProgramsWaitsSay) {
    ScratchDirectory scratch("trevok-audio-program-time");
    auto sound = scratch / "tone.wav";
    writeSine(sound, 440, 0.25, 22050);
    replay::VirtualClock clock(1000, 0, false);
    testing::ClockSwap swap(clock);
    auto kit = AudioEngine::open();
    ASSERT_EQ(kit->output(), AudioEngine::Output::ProgramTime);
    int32_t voice = kit->playSample(kAnyFree, kit->loadSample(sound));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(kit->voicePlaying(voice));
    clock.sleep(249);
    EXPECT_TRUE(kit->voicePlaying(voice));
    clock.sleep(2);
    EXPECT_FALSE(kit->voicePlaying(voice));
}

}  // namespace
}  // namespace trevok::testing
