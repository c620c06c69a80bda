#pragma once
// A small Standard MIDI File writer (format 1): a tempo track and one track
// per instrument, events placed by absolute tick.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace assets {

class MidiTrack {
public:
    void programChange(uint32_t tick, int channel, int program);
    void controller(uint32_t tick, int channel, int number, int value);
    void note(uint32_t tick, uint32_t length, int channel, int key, int velocity);
    void tempo(uint32_t tick, int microsecondsPerQuarter);
    void name(const std::string& text);
    // The track lasts at least until `tick`, so a looping player keeps the
    // rests at the end of the last bar.
    void endAt(uint32_t tick) { end_ = tick; }

    // The track chunk's data: events in time order, with every note-off of a
    // tick before that tick's note-ons so repeated notes sound again.
    std::vector<uint8_t> encode() const;

private:
    struct Event {
        uint32_t tick;
        int order;  // 0 meta/setup, 1 note off, 2 note on
        std::vector<uint8_t> bytes;
    };
    std::vector<Event> events_;
    uint32_t end_ = 0;
};

void writeMidiFile(const std::filesystem::path& path, int ticksPerQuarter,
                   const std::vector<MidiTrack>& tracks);

}  // namespace assets
