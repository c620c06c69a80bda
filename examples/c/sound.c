/* Sound: writes a short tone as a WAV file with the file commands, loads it
   and plays it, then waits until the channel has finished. */
#include "trevok/module.h"

enum { RATE = 22050, SAMPLES = RATE / 4 };

/* A square wave: 16-bit mono PCM. */
static void write_tone(trString* path) {
    int file = WriteFile(path);
    WriteInt(file, 0x46464952);               /* "RIFF" */
    WriteInt(file, 36 + SAMPLES * 2);
    WriteInt(file, 0x45564157);               /* "WAVE" */
    WriteInt(file, 0x20746d66);               /* "fmt " */
    WriteInt(file, 16);
    WriteShort(file, 1);                      /* PCM */
    WriteShort(file, 1);                      /* mono */
    WriteInt(file, RATE);
    WriteInt(file, RATE * 2);
    WriteShort(file, 2);
    WriteShort(file, 16);
    WriteInt(file, 0x61746164);               /* "data" */
    WriteInt(file, SAMPLES * 2);
    for (int i = 0; i < SAMPLES; ++i) WriteShort(file, (i / 25) % 2 ? 6000 : -6000);
    CloseFile(file);
}

TREVOK_MAIN {
    static trString* path;
    _trStrStore(&path, _trStrConcat(SystemProperty(TREVOK_STR("tempdir")), TREVOK_STR("trevok-tone.wav")));
    write_tone(_trStrLoad(&path));
    int tone = LoadSound(_trStrLoad(&path));
    if (!tone) {
        DebugLog(TREVOK_STR("no sound device"));
    } else {
        int channel = PlaySound(tone);
        while (ChannelPlaying(channel)) Delay(10);
        DebugLog(TREVOK_STR("played the tone"));
        FreeSound(tone);
    }
    DeleteFile(_trStrLoad(&path));
    _trStrStore(&path, 0);
}
