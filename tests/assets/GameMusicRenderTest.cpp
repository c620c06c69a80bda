// The game's music as the runtime plays it: PlayMusic of overworld.mid
// through the audio kit's MIDI player, rendered by the test.
#include "audio/AudioSystem.h"
#include "audio/AudioTestSupport.h"
#include "runtime/Run.h"
#include "support/CallCommand.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace trevok::testing {
namespace {

TEST(GameMusicRender, OverworldSoundsForOverAMinuteAndLoops) {
    const std::string path =
        (std::filesystem::path(TREVOK_BUILD_DIR) / "game" / "sfx" / "overworld.mid").string();
    bool ran = false;
    runProgram([&] {
        AudioSystem* audio = runPart<AudioSystem>();
        ASSERT_NE(audio, nullptr);
        audio->kit().useManualOutput();
        ran = true;
        const uint32_t music = call("_fplaymusic", {str(path)});
        ASSERT_NE(music, 0u);
        // Every half second carries sound (the drums and bass never stop),
        // loud enough to hear and below clipping, through the tune's 65 s and
        // on into its second time round.
        int loudest = 0;
        for (int half = 0; half < 140; ++half) {
            const Rendered out = render(audio->kit(), 0.5);
            const int peak = std::max(out.peak(0), out.peak(1));
            ASSERT_GT(peak, 300) << "silent at " << half * 0.5 << " s";
            loudest = std::max(loudest, peak);
        }
        EXPECT_GT(loudest, 3000);
        EXPECT_LT(loudest, 32767) << "clipped";
        call("_fstopchannel", {music});
    });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace trevok::testing
