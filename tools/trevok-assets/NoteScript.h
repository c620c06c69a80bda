#pragma once
// Music as a readable note script, compiled to a General MIDI file.
//
//   tempo 128
//   bar 4/4
//   instrument melody channel=0 program=80 velocity=100 gate=0.85
//   instrument drums channel=9 velocity=90 gate=0.5
//   part verse
//     melody | E5-8 G5-8 C6-4 r-4 G5-4 |
//     drums  | kick+hat-8 hat-8 snare+hat-8 hat-8 kick+hat-8 hat-8 snare+hat-8 hat-8 |
//   end
//   song verse verse
//
// A note is NAME OCTAVE - LENGTH: C5-8 is the C above middle C for an eighth;
// '.' dots a length, 't' makes it a triplet, '~' ties lengths (G4-2~8), '+'
// joins notes into a chord, 'r' rests, a trailing '!' accents. Drums use
// names (kick, snare, hat, openhat, crash, ride, clap, tom, hitom, lotom,
// shaker). Every '|' checks that the bar before it is full.
// 'define NAME words...' names a run of notes that '$NAME' repeats.

#include "MidiWriter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace assets {

struct ScriptNote {
    uint32_t tick = 0;
    uint32_t length = 0;
    int key = 0;
    bool accent = false;
};

struct ScriptInstrument {
    std::string name;
    int channel = 0;
    int program = 0;
    int volume = 100;
    int velocity = 96;
    double gate = 0.9;
    std::vector<ScriptNote> notes;
};

struct Tune {
    static constexpr int kTicksPerQuarter = 96;
    int tempo = 120;  // quarter notes per minute
    uint32_t barTicks = 4 * kTicksPerQuarter;
    uint32_t lengthTicks = 0;
    std::vector<ScriptInstrument> instruments;

    double seconds() const { return lengthTicks * 60.0 / (tempo * kTicksPerQuarter); }
};

Tune readNoteScript(const std::filesystem::path& path);
void writeTuneMidi(const Tune& tune, const std::filesystem::path& path);

}  // namespace assets
