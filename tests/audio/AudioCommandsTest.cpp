// The audio commands as compiled code calls them, in a run, with the kit's
// output rendered by the test so what would be heard is checked sample by
// sample.
#include "audio/AudioSystem.h"
#include "audio/AudioTestSupport.h"
#include "runtime/Run.h"
#include "support/CallCommand.h"
#include "support/Recorder.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace trevok::testing {
namespace {

// Fixture for tests that call the audio commands by their exported names inside a running program.
// A test writes its files into the scratch directory, hands its body to run, and there alternates
// commands with render. Sound advances only through render, so timing is counted in rendered
// frames and not by the clock, and a voice cannot end between two commands.
class AudioCommands : public ::testing::Test {
protected:
    // Runs `body` as a program; the kit mixes only when the test renders.
    void run(const std::function<void(AudioEngine&)>& body, bool debugChecks = true,
             const std::string& lastEvent = "info Program has ended") {
        // An ASSERT inside a lambda leaves only that lambda, so this flag tells the outer function
        // whether the body was reached at all.
        bool ran = false;
        auto events = runProgram(
            [&] {
                AudioSystem* audio = runPart<AudioSystem>();
                ASSERT_NE(audio, nullptr);
                // This has to come before the body, so that everything the body plays is mixed by
                // its own render calls.
                audio->kit().useManualOutput();
                ran = true;
                body(audio->kit());
            },
            debugChecks);
        EXPECT_TRUE(ran);
        ASSERT_FALSE(events.empty());
        // The last event shows how the program finished. Tests that expect a runtime error pass
        // that error's text, and the default demands a normal end, so an unexpected error fails
        // the test even if every check in the body held.
        EXPECT_EQ(events.back(), lastEvent);
    }

    std::string file(const std::string& name) const { return (scratch_ / name).string(); }

    // 440 Hz at half amplitude, 0.25 s at 22050 Hz.
    std::string sine() {
        std::string path = file("sine.wav");
        writeSine(path, 440, 0.25, 22050);
        return path;
    }

    // Returns the sound's handle, or 0 when the file cannot be loaded.
    uint32_t loadSound(const std::string& path) { return call("_floadsound", {str(path)}); }
    // Returns the channel's handle, or 0 when no voice is free.
    uint32_t playSound(uint32_t sound) { return call("_fplaysound", {sound}); }

    // Google Test builds a new fixture for each test, so files are not shared between tests, but
    // they do last through several runs within one test.
    ScratchDirectory scratch_{"trevok-audio"};
};

TEST_F(AudioCommands, PlaySoundIsHeardAtTheSineFrequency) {
    std::string path = sine();
    run([&](AudioEngine& kit) {
        uint32_t sound = loadSound(path);
        ASSERT_NE(sound, 0u);
        uint32_t channel = playSound(sound);
        ASSERT_NE(channel, 0u);
        EXPECT_EQ(callInt("_fchannelplaying", {channel}), 1);
        Rendered out = render(kit, 0.5);
        // Half of full scale is about 16383, and both sides reach it: a mono sound in the centre
        // is not attenuated by panning.
        EXPECT_NEAR(out.peak(0), 16383, 200);
        EXPECT_NEAR(out.peak(1), 16383, 200);
        // The 10000 frames measured lie inside the sound, which lasts 11025 frames at 44100 Hz
        // output. A window reaching into the silence would lower the count.
        EXPECT_NEAR(out.zeroCrossingHertz(0, 0, 10000), 440.0, 2.0);
        // The file's 0.25 s at its own rate, then silence.
        EXPECT_NEAR(double(out.soundingFrames()), 0.25 * platform::kOutputRate, 4);
        EXPECT_EQ(callInt("_fchannelplaying", {channel}), 0);
    });
}

TEST_F(AudioCommands, SampleDefaultsAreTheFilesOwn) {
    std::string path = sine();
    run([&](AudioEngine& kit) {
        uint32_t handle = loadSound(path);
        Sound* sound = runPart<AudioSystem>()->verifySound(handle);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->frequency, 22050);
        EXPECT_EQ(sound->volume, 255);
        // An untouched sound has pan 128, while SoundPan with 0 gives 127, as the next test shows.
        EXPECT_EQ(sound->pan, 128);
        EXPECT_EQ(sound->priority, 128);
        // The values came from the sample itself, so nothing is waiting to be written back to the
        // kit.
        EXPECT_TRUE(sound->defaultsApplied);
    });
}

// SoundVolume and SoundPan reach the kit as the sample's defaults at the
// next PlaySound, converted to 0..255 by truncation.
TEST_F(AudioCommands, VolumeAndPanConversions) {
    std::string path = sine();
    struct Case {
        float volume, pan;
        int32_t kitVolume, kitPan;
    };
    // 0.5 becomes 127 because 127.5 is truncated. Values out of range end at the nearest limit, as
    // with volume 2 giving 255 and pan -3 giving 0.
    const Case cases[] = {
        {1.0f, 0.0f, 255, 127}, {0.5f, -1.0f, 127, 0}, {0.0f, 1.0f, 0, 255}, {2.0f, -3.0f, 255, 0}};
    run([&](AudioEngine& kit) {
        uint32_t handle = loadSound(path);
        Sound* sound = runPart<AudioSystem>()->verifySound(handle);
        for (const Case& c : cases) {
            call("_fsoundvolume", {handle, word(c.volume)});
            call("_fsoundpan", {handle, word(c.pan)});
            // The two commands only change the sound's own record and mark it as not applied.
            // PlaySound writes the values to the sample, so the kit's defaults can be read only
            // after it.
            EXPECT_FALSE(sound->defaultsApplied);
            playSound(handle);
            EXPECT_TRUE(sound->defaultsApplied);
            SampleDefaults defaults = kit.sampleDefaults(sound->sample);
            EXPECT_EQ(defaults.volume, std::clamp(c.kitVolume, 0, 255)) << c.volume;
            EXPECT_EQ(defaults.pan, std::clamp(c.kitPan, 0, 255)) << c.pan;
        }
    });
}

TEST_F(AudioCommands, VolumeHalfGivesHalfTheAmplitude) {
    std::string path = sine();
    run([&](AudioEngine& kit) {
        uint32_t sound = loadSound(path);
        playSound(sound);
        // Rendering 0.3 s outlasts the 0.25 s sound, so the first voice has ended before the
        // second starts and the two peaks are not added together.
        int full = render(kit, 0.3).peak(0);
        call("_fsoundvolume", {sound, word(0.5f)});
        playSound(sound);
        int half = render(kit, 0.3).peak(0);
        // Volume 0.5 is stored as 127 of 255, so the expected ratio is about 0.498.
        EXPECT_NEAR(double(half) / full, 127.0 / 255.0, 0.003);
    });
}

TEST_F(AudioCommands, PanLeftSilencesTheRightSide) {
    std::string path = sine();
    run([&](AudioEngine& kit) {
        uint32_t sound = loadSound(path);
        call("_fsoundpan", {sound, word(-1.0f)});
        playSound(sound);
        Rendered left = render(kit, 0.3);
        EXPECT_GT(left.peak(0), 16000);
        EXPECT_EQ(left.peak(1), 0);
        // And ChannelPan moves a playing sound to the other side.
        uint32_t channel = playSound(sound);
        // The pan changes before anything of this voice is mixed, so the left side must be exactly
        // zero throughout, although the sound's own pan is still fully left.
        call("_fchannelpan", {channel, word(1.0f)});
        Rendered right = render(kit, 0.3);
        EXPECT_EQ(right.peak(0), 0);
        EXPECT_GT(right.peak(1), 16000);
    });
}

TEST_F(AudioCommands, DoublePitchHalvesTheDurationAndDoublesTheFrequency) {
    std::string path = sine();
    run([&](AudioEngine& kit) {
        uint32_t sound = loadSound(path);
        // Pitch is a sample rate in hertz. 44100 is twice the file's 22050, so 0.25 s shrinks to
        // 0.125 s and 440 Hz rises to 880.
        call("_fsoundpitch", {sound, word(int32_t{44100})});
        playSound(sound);
        Rendered fast = render(kit, 0.5);
        EXPECT_NEAR(double(fast.soundingFrames()), 0.125 * platform::kOutputRate, 4);
        EXPECT_NEAR(fast.zeroCrossingHertz(0, 0, 5000), 880.0, 4.0);
        // ChannelPitch on a playing sound changes it from there on.
        uint32_t channel = playSound(sound);
        // 11025 is half the file's own rate and replaces the 44100 set on the sound, giving 0.5 s
        // at 220 Hz.
        call("_fchannelpitch", {channel, word(int32_t{11025})});
        Rendered slow = render(kit, 0.7);
        EXPECT_NEAR(double(slow.soundingFrames()), 0.5 * platform::kOutputRate, 4);
        EXPECT_NEAR(slow.zeroCrossingHertz(0, 0, 10000), 220.0, 2.0);
    });
}

TEST_F(AudioCommands, LoopSoundPlaysPastTheEndUntilStopped) {
    std::string path = sine();
    run([&](AudioEngine& kit) {
        uint32_t sound = loadSound(path);
        call("_floopsound", {sound});
        uint32_t channel = playSound(sound);
        Rendered out = render(kit, 1.0);
        // Looks only at the last tenth of the second, long after a single pass of 0.25 s would
        // have ended.
        EXPECT_GT(out.peak(0, platform::kOutputRate * 9 / 10), 16000);
        EXPECT_EQ(callInt("_fchannelplaying", {channel}), 1);
        call("_fstopchannel", {channel});
        // The stop shows at once, with no render needed in between.
        EXPECT_EQ(callInt("_fchannelplaying", {channel}), 0);
        EXPECT_TRUE(render(kit, 0.1).silent());
    });
}

TEST_F(AudioCommands, SoundChannelsAreReusedOnceTheirSoundEnded) {
    std::string path = sine();
    run([&](AudioEngine& kit) {
        uint32_t sound = loadSound(path);
        uint32_t first = playSound(sound);
        uint32_t second = playSound(sound);
        uint32_t third = playSound(sound);
        EXPECT_NE(first, second);
        EXPECT_NE(second, third);
        EXPECT_NE(first, third);
        // Voices end only as the kit mixes. Without this render all three would still be sounding
        // and the next PlaySound would need a new channel.
        render(kit, 0.3);
        // Free channels are handed out again in the order they were first made.
        EXPECT_EQ(playSound(sound), first);
        EXPECT_EQ(playSound(sound), second);
        // A kept handle controls whatever sound it was handed to last.
        call("_fstopchannel", {first});
        EXPECT_EQ(callInt("_fchannelplaying", {first}), 0);
        EXPECT_EQ(callInt("_fchannelplaying", {second}), 1);
    });
}

TEST_F(AudioCommands, AThirtyThirdVoiceGivesNoChannel) {
    std::string path = sine();
    run([&](AudioEngine& kit) {
        uint32_t sound = loadSound(path);
        call("_fsoundvolume", {sound, word(0.2f)});
        // Nothing is rendered inside the loop, so no voice ends and all 32 are held at the same
        // time.
        for (int i = 0; i < 32; ++i) ASSERT_NE(playSound(sound), 0u) << i;
        EXPECT_EQ(playSound(sound), 0u);
        // 32 voices at 0.2 each sum past full scale: clipped, never wrapped.
        Rendered out = render(kit, 0.01);
        for (size_t i = 0; i < out.frames(); ++i) {
            // Volume 0.2 is stored as 51 of 255, so the sum peaks at 32 * 0.2 * 0.5 = 3.2 times
            // full scale. Dividing i by 2 turns output frames into the file's samples, as the
            // output runs at twice its rate.
            double expected = 32 * 51 / 255.0 * 0.5 * std::sin(2 * kPi * 440 * (i / 2.0) / 22050);
            // Only frames clearly past full scale are checked. The small margin leaves out those
            // next to the limit, where rounding could decide the result.
            if (expected > 1.01) {
                EXPECT_EQ(out.at(i, 0), 32767) << i;
            } else if (expected < -1.01) {
                // The negative limit may be -32767 or -32768, so both are accepted.
                EXPECT_LE(out.at(i, 0), -32767) << i;
            }
        }
        // Takes all 32 voices past their end, which frees them for the next PlaySound.
        render(kit, 0.3);
        EXPECT_NE(playSound(sound), 0u);
    });
}

TEST_F(AudioCommands, PlayMusicOfTheSameNameRestartsTheSameChannel) {
    std::string path = file("theme.wav");
    writeSine(path, 880, 0.5, 44100);
    run([&](AudioEngine& kit) {
        uint32_t music = call("_fplaymusic", {str(path)});
        ASSERT_NE(music, 0u);
        // Stops 0.1 s short of the end, so a call that merely let the music run on would leave 0.1
        // s and not the 0.5 s expected below.
        render(kit, 0.4);
        EXPECT_EQ(call("_fplaymusic", {str(path)}), music);
        // From the start again: the whole half second still to come.
        Rendered again = render(kit, 1.0);
        EXPECT_NEAR(double(again.soundingFrames()), 0.5 * platform::kOutputRate, 8);
        EXPECT_EQ(callInt("_fchannelplaying", {music}), 0);
    });
}

// The stream test is by case-sensitive substring: a name in capitals goes to
// the music player, which reads no WAV.
TEST_F(AudioCommands, StreamNamesAreCaseSensitive) {
    std::string lower = file("tone.wav");
    std::string upper = file("TONE.WAV");
    writeSine(lower, 880, 0.2, 44100);
    writeSine(upper, 880, 0.2, 44100);
    run([&](AudioEngine&) {
        // The file exists and holds a valid WAV, so the 0 comes from the way its name is sorted
        // and not from a failed lookup.
        EXPECT_EQ(call("_fplaymusic", {str(upper)}), 0u);
        EXPECT_NE(call("_fplaymusic", {str(lower)}), 0u);
        EXPECT_EQ(call("_fplaymusic", {str(file("missing.wav"))}), 0u);
        // The two missing names cover both paths, the stream and the music player.
        EXPECT_EQ(call("_fplaymusic", {str(file("missing.mid"))}), 0u);
    });
}

// Sounds and music are found by Windows names, as files are; a drive
// letter without its setting is nowhere.
TEST_F(AudioCommands, SoundsAndMusicTakeWindowsNames) {
    std::filesystem::create_directories(scratch_ / "sfx");
    writeSine(file("sfx/jump.wav"), 440, 0.1, 22050);
    writeSine(file("sfx/theme.wav"), 440, 0.1, 22050);
    run([&](AudioEngine&) {
        // The files were written in lower case with forward slashes, so finding them takes both
        // separator conversion and a search that ignores case.
        EXPECT_NE(loadSound(scratch_.path().string() + "\\SFX\\Jump.WAV"), 0u);
        EXPECT_NE(call("_fplaymusic", {str(scratch_.path().string() + "\\Sfx\\THEME.wav")}), 0u);
        // Clears any setting from the machine's environment, so the result does not depend on
        // where the test runs.
        unsetenv("TREVOK_DRIVE_Q");
        EXPECT_EQ(loadSound("Q:\\sfx\\jump.wav"), 0u);
    });
}

TEST_F(AudioCommands, StreamPausesAndContinues) {
    std::string path = file("stream.wav");
    writeSine(path, 660, 0.6, 22050, 0.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    run([&](AudioEngine& kit) {
        uint32_t music = call("_fplaymusic", {str(path)});
        ASSERT_NE(music, 0u);
        Rendered start = render(kit, 0.2);
        // Skips the first 100 frames, so the peak comes from a stream already under way.
        EXPECT_GT(start.peak(0, 100), 16000);
        EXPECT_NEAR(start.zeroCrossingHertz(1, 0, 8000), 660.0, 3.0);
        call("_fpausechannel", {music});
        EXPECT_TRUE(render(kit, 0.3).silent());
        // A paused channel still counts as playing, so this command cannot tell a pause from
        // sound.
        EXPECT_EQ(callInt("_fchannelplaying", {music}), 1);
        call("_fresumechannel", {music});
        // The 0.4 s left of it, then the end.
        Rendered rest = render(kit, 0.6);
        // 0.6 s less the 0.2 s heard before the pause leaves 0.4 s. The 0.3 s rendered while
        // paused must not use up any of the stream.
        EXPECT_NEAR(double(rest.soundingFrames()), 0.4 * platform::kOutputRate, 8);
        EXPECT_EQ(callInt("_fchannelplaying", {music}), 0);
    });
}

TEST_F(AudioCommands, MidiMusicPlaysItsNotes) {
    std::string path = file("tune.mid");
    writeMidi(path, 73, {69}, 4);  // a flute holding A4 (440 Hz) for two seconds
    run([&](AudioEngine& kit) {
        uint32_t music = call("_fplaymusic", {str(path)});
        ASSERT_NE(music, 0u);
        EXPECT_EQ(callInt("_fchannelplaying", {music}), 1);
        Rendered out = render(kit, 1.0);
        // Leaves out the first quarter second, where the note is still setting in.
        size_t from = platform::kOutputRate / 4, to = platform::kOutputRate;
        EXPECT_GT(out.peak(0, from, to), 1000);
        double tone = out.power(440, from, to);
        // None of these is a multiple of 440, so the instrument's own overtones cannot disturb the
        // comparison.
        for (double other : {220.0, 330.0, 550.0, 660.0})
            EXPECT_GT(tone, 20 * out.power(other, from, to)) << other;
        call("_fchannelvolume", {music, word(0.0f)});
        Rendered muted = render(kit, 0.2);
        EXPECT_TRUE(muted.silent(2048));
        call("_fstopchannel", {music});
        EXPECT_EQ(callInt("_fchannelplaying", {music}), 0);
    });
}

// Songs loop until stopped; a MIDI file that does not parse gives no
// channel (and never hangs the player).
TEST_F(AudioCommands, SongsLoopAndBrokenMidiFilesGiveNoChannel) {
    std::string tune = file("short.mid");
    writeMidi(tune, 0, {60, 64}, 1);  // two half-second notes
    std::string broken = file("broken.mid");
    writeMidi(broken, 0, {60, 64, 67}, 1);
    // Cutting the end off leaves the header whole while the track data stops early, so the fault
    // appears only once the track is read.
    std::filesystem::resize_file(broken, std::filesystem::file_size(broken) - 12);
    run([&](AudioEngine& kit) {
        EXPECT_EQ(call("_fplaymusic", {str(broken)}), 0u);
        uint32_t music = call("_fplaymusic", {str(tune)});
        ASSERT_NE(music, 0u);
        Rendered out = render(kit, 2.5);
        // The two notes take one second together, so sound between 2.0 and 2.5 s can only come
        // from the song repeating.
        EXPECT_GT(out.peak(0, platform::kOutputRate * 2, platform::kOutputRate * 5 / 2), 1000);
        EXPECT_EQ(callInt("_fchannelplaying", {music}), 1);
    });
}

TEST_F(AudioCommands, TrackerModulePlays) {
    std::string path = file("tune.mod");
    writeTrackerModule(path);
    run([&](AudioEngine& kit) {
        uint32_t music = call("_fplaymusic", {str(path)});
        ASSERT_NE(music, 0u);
        Rendered out = render(kit, 0.5);
        // The peaks are added because a module may place its notes on one side.
        EXPECT_GT(out.peak(0) + out.peak(1), 1000);
        call("_fpausechannel", {music});
        EXPECT_TRUE(render(kit, 0.2).silent());
        call("_fresumechannel", {music});
        EXPECT_FALSE(render(kit, 0.2).silent());
    });
}

TEST_F(AudioCommands, CdTracksKeepTheirModesWithoutADrive) {
    struct Case {
        int32_t mode;
        CdPlayMode kitMode;
    };
    // Modes 1, 2 and 3 have their own meaning, and the other values tried, 7 and 0, fall back to
    // playing once.
    const Case cases[] = {{1, CdPlayMode::Once},
                          {2, CdPlayMode::Loop},
                          {3, CdPlayMode::Continue},
                          {7, CdPlayMode::Once},
                          {0, CdPlayMode::Once}};
    run([&](AudioEngine& kit) {
        uint32_t cd = 0;
        for (const Case& c : cases) {
            uint32_t channel = call("_fplaycdtrack", {word(int32_t{4}), word(c.mode)});
            // Keeps the first handle, against which each later call is compared: CD playback uses
            // one channel throughout.
            if (cd == 0) cd = channel;
            EXPECT_EQ(channel, cd);
            EXPECT_EQ(kit.cdState().mode, c.kitMode) << c.mode;
            EXPECT_EQ(kit.cdState().track, 4);
        }
        call("_fstopchannel", {cd});
        EXPECT_FALSE(kit.cdState().started);
        // The CD channel reports playing even after a stop, unlike a sound's channel, and it still
        // takes a new volume.
        EXPECT_EQ(callInt("_fchannelplaying", {cd}), 1);
        call("_fchannelvolume", {cd, word(0.5f)});
        EXPECT_EQ(kit.cdState().volume, 127);
    });
}

// Sounds are checked in every mode: a freed sound, or a value that never was
// one, raises the command's error instead of reaching freed memory.
TEST_F(AudioCommands, DeadSoundsRaiseTheirErrorInEveryMode) {
    std::string path = sine();
    // The command, and its second word (none for Play and Loop).
    const std::pair<const char*, std::optional<uint32_t>> commands[] = {
        {"_floopsound", std::nullopt},
        {"_fplaysound", std::nullopt},
        {"_fsoundpitch", 100},
        {"_fsoundvolume", word(1.0f)},
        {"_fsoundpan", 0}};
    // The error ends the program, so each pairing of command and mode needs a run of its own: five
    // commands in two modes make ten.
    for (bool debugChecks : {true, false}) {
        for (auto [command, argument] : commands) {
            SCOPED_TRACE(std::string(command) + (debugChecks ? " with" : " without") + " checks");
            run(
                [&](AudioEngine&) {
                    uint32_t sound = loadSound(path);
                    call("_ffreesound", {sound});
                    // The second word is an ordinary value for its command, which leaves the freed
                    // sound as the only cause of the error.
                    if (argument) call(command, {sound, *argument});
                    else call(command, {sound});
                },
                debugChecks, "error Sound does not exist");
        }
    }
}

// FreeSound ignores what is not a live sound; channel commands on 0 or on
// a value that is no channel do nothing.
TEST_F(AudioCommands, ValuesThatAreNoSoundOrChannelAreIgnored) {
    std::string path = sine();
    for (bool debugChecks : {true, false}) {
        run(
            [&](AudioEngine&) {
                uint32_t sound = loadSound(path);
                uint32_t channel = playSound(sound);
                // Freeing takes the sample away from a channel that is still sounding. The calls
                // after it try the same handle again, a channel's handle and 0, and run's check of
                // the last event proves that none of them raised an error.
                call("_ffreesound", {sound});
                call("_ffreesound", {sound});
                call("_ffreesound", {channel});
                call("_ffreesound", {0});
                EXPECT_EQ(callInt("_fchannelplaying", {channel}),
                          0);  // its sample went with the sound
                // Zero, the handle of a freed sound, and a number that was never handed out.
                for (uint32_t bad : {0u, sound, 0x7fffffffu}) {
                    for (const char* command :
                         {"_fstopchannel", "_fpausechannel", "_fresumechannel"})
                        call(command, {bad});
                    for (const char* command :
                         {"_fchannelpitch", "_fchannelvolume", "_fchannelpan"})
                        call(command, {bad, 0});
                    EXPECT_EQ(callInt("_fchannelplaying", {bad}), 0);
                }
                EXPECT_EQ(loadSound(file("missing.wav")), 0u);
                // A directory exists at this path but is no sound file, so it fails like a missing
                // one.
                EXPECT_EQ(loadSound(scratch_.path().string()), 0u);
            },
            debugChecks);
    }
}

}  // namespace
}  // namespace trevok::testing
