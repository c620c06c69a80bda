/* Plays the sound file named on its command line and waits until it has
   ended. */
#include "trevok/module.h"

TREVOK_MAIN {
    int channel = PlaySound(LoadSound(CommandLine()));
    while (ChannelPlaying(channel)) Delay(10);
    Delay(100);
}
