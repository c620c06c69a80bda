/* Plays the sound file named on the command line and flips until the channel
   stops playing; sound_frames is the frame the end was first seen after. */
#include "trevok/module.h"

int sound_frames = 0;

TREVOK_MAIN {
    int sound = LoadSound(CommandLine());
    if (!sound) {
        DebugLog(_trStrConst("no sound"));
        return;
    }
    int channel = PlaySound(sound);
    for (int frame = 1; frame <= 600; ++frame) {
        Flip(1);
        if (!ChannelPlaying(channel)) {
            sound_frames = frame;
            return;
        }
    }
}
