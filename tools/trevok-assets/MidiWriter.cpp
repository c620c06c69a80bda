/*
 * Collects MIDI events with absolute ticks in any order and turns them into the bytes of a
 * Standard MIDI File. Each MidiTrack method appends a ready-made message; encode() sorts these and
 * replaces absolute ticks with the distance from the previous event. writeMidiFile() encodes each
 * track and puts the chunk headers around the results.
 */
#include "MidiWriter.h"

#include "SourceText.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace assets {

namespace {

// Seven bits per byte, highest group first, with the top bit set on all but the last byte: 200
// splits into 0x48 and 1 and is written 0x81 0x48. Five groups are enough for 32 bits.
void putVariableLength(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value);
    while (count-- > 0) out.push_back(uint8_t(groups[count] | (count ? 0x80 : 0)));
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

void MidiTrack::programChange(uint32_t tick, int channel, int program) {
    events_.push_back({tick, 0, {uint8_t(0xC0 | channel), uint8_t(program)}});
}

void MidiTrack::controller(uint32_t tick, int channel, int number, int value) {
    events_.push_back({tick, 0, {uint8_t(0xB0 | channel), uint8_t(number), uint8_t(value)}});
}

// The length must be at least 1: at 0 the note-off would sort before its own note-on.
void MidiTrack::note(uint32_t tick, uint32_t length, int channel, int key, int velocity) {
    events_.push_back({tick, 2, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)}});
    events_.push_back({tick + length, 1, {uint8_t(0x80 | channel), uint8_t(key), 0}});
}

void MidiTrack::tempo(uint32_t tick, int microsecondsPerQuarter) {
    std::vector<uint8_t> bytes = {0xFF, 0x51, 0x03};
    putBigEndian(bytes, uint32_t(microsecondsPerQuarter), 3);
    events_.push_back({tick, 0, bytes});
}

void MidiTrack::name(const std::string& text) {
    std::vector<uint8_t> bytes = {0xFF, 0x03};
    putVariableLength(bytes, uint32_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    events_.push_back({0, 0, bytes});
}

std::vector<uint8_t> MidiTrack::encode() const {
    auto ordered = events_;
    // The sort is stable, so setup events of one tick keep the order in which they were added.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> data;
    uint32_t now = 0;
    for (const auto& event : ordered) {
        putVariableLength(data, event.tick - now);
        now = event.tick;
        data.insert(data.end(), event.bytes.begin(), event.bytes.end());
    }
    // An end_ earlier than the last event adds no time, as the unsigned difference would wrap.
    putVariableLength(data, end_ > now ? end_ - now : 0);
    data.insert(data.end(), {0xFF, 0x2F, 0x00});  // end of track
    return data;
}

void writeMidiFile(const std::filesystem::path& path, int ticksPerQuarter,
                   const std::vector<MidiTrack>& tracks) {
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    // Six bytes follow in the header: format, track count and ticks per quarter, two each.
    putBigEndian(file, 6, 4);
    putBigEndian(file, 1, 2);  // format 1: simultaneous tracks
    putBigEndian(file, uint32_t(tracks.size()), 2);
    putBigEndian(file, uint32_t(ticksPerQuarter), 2);
    for (const auto& track : tracks) {
        // Encoded before its header is written, because the chunk's length comes ahead of its
        // data.
        const auto data = track.encode();
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        putBigEndian(file, uint32_t(data.size()), 4);
        file.insert(file.end(), data.begin(), data.end());
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out) throw AssetError(path.string() + ": cannot write the MIDI file");
}

}  // namespace assets
