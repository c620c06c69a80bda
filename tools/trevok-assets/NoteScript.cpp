/*
 * Reads a tune written as text and writes it out as a MIDI file. ScriptReader goes through the
 * script once: tempo, bar and instrument lines fill the Tune, while parts and defines are only
 * stored as words. A 'song' line then places the named parts one after another, and that is when
 * notes, lengths and bars are parsed and checked. Whatever a part uses must therefore stand above
 * the song line, though not above the part. writeTuneMidi() turns the finished Tune into a tempo
 * track and one track per instrument.
 */
#include "NoteScript.h"

#include "SourceText.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace assets {

namespace {

// Ticks in a whole note; note lengths and bars are computed as fractions of it.
constexpr uint32_t kWhole = 4 * Tune::kTicksPerQuarter;

// Keys follow the General MIDI percussion map, where the key selects the drum instead of a pitch.
const std::map<std::string, int> kDrums = {
    {"kick", 36}, {"snare", 38}, {"clap", 39},  {"hat", 42},  {"openhat", 46}, {"lotom", 45},
    {"tom", 47},  {"hitom", 50}, {"crash", 49}, {"ride", 51}, {"shaker", 70},
};

// Holds a whole part, one entry per instrument line, each with its line number so that errors
// found while placing it point back to the script.
struct PartLine {
    std::vector<std::pair<int, std::vector<std::string>>>
        tokens;  // (line, words) per instrument line
};

class ScriptReader {
public:
    explicit ScriptReader(const std::filesystem::path& path) : source_(path) {}

    Tune read() {
        const auto& lines = source_.lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto words = splitWords(stripComment(lines[i].text));
            if (words.empty()) continue;
            line_ = lines[i].number;
            if (words[0] == "tempo" && words.size() == 2) {
                tune_.tempo = parseInt(source_, line_, words[1]);
                if (tune_.tempo < 30 || tune_.tempo > 300) fail("tempo must be 30..300");
            } else if (words[0] == "bar" && words.size() == 2) {
                readBar(words[1]);
            } else if (words[0] == "instrument" && words.size() >= 2) {
                readInstrument(words);
            } else if (words[0] == "part" && words.size() == 2) {
                if (parts_.count(words[1])) fail("part '" + words[1] + "' defined twice");
                // This loop advances the outer index, so reading goes on after the part's 'end'.
                // Running out of lines leaves i at the size, which the check below reports.
                auto& part = parts_[words[1]];
                for (++i; i < lines.size(); ++i) {
                    const auto partWords = splitWords(stripComment(lines[i].text));
                    if (partWords.empty()) continue;
                    if (partWords[0] == "end") break;
                    part.tokens.push_back({lines[i].number, partWords});
                }
                if (i == lines.size()) fail("part '" + words[1] + "' has no 'end'");
            } else if (words[0] == "define" && words.size() >= 3) {
                // The key keeps the '$' so expand() can look a word up as written. Defining a name
                // again replaces it for parts placed from then on.
                defines_["$" + words[1]] = std::vector<std::string>(words.begin() + 2, words.end());
            } else if (words[0] == "song") {
                // Parts are appended in the order named; a repeated name plays again, and another
                // song line carries on from the current end.
                for (size_t w = 1; w < words.size(); ++w) placePart(words[w]);
            } else {
                fail("expected tempo, bar, instrument, define, part or song");
            }
        }
        if (tune_.lengthTicks == 0)
            throw AssetError(source_.path().string() + ": the song plays no part");
        return tune_;
    }

private:
    [[noreturn]] void fail(const std::string& message) const { source_.fail(line_, message); }

    // The bar length is a share of the whole note: 3/4 gives three quarters of kWhole, and so does
    // 6/8. It applies to parts placed afterwards, not to those already in the tune.
    void readBar(const std::string& text) {
        const auto slash = text.find('/');
        if (slash == std::string::npos) fail("bar is written like 4/4");
        const int beats = parseInt(source_, line_, text.substr(0, slash));
        const int unit = parseInt(source_, line_, text.substr(slash + 1));
        if (beats <= 0 || (unit != 2 && unit != 4 && unit != 8)) fail("unsupported bar " + text);
        tune_.barTicks = uint32_t(beats) * kWhole / unit;
    }

    void readInstrument(const std::vector<std::string>& words) {
        const Settings s(source_, line_, words, 2);
        s.rejectUnknown({"channel", "program", "volume", "velocity", "gate"});
        ScriptInstrument instrument;
        instrument.name = words[1];
        instrument.channel = int(s.requiredNumber("channel"));
        instrument.program = int(s.number("program", 0));
        instrument.volume = int(s.number("volume", 100));
        instrument.velocity = int(s.number("velocity", 96));
        instrument.gate = s.number("gate", 0.9);
        if (instrument.channel < 0 || instrument.channel > 15 || instrument.program < 0 ||
            instrument.program > 127 || instrument.volume < 0 || instrument.volume > 127 ||
            instrument.velocity < 1 || instrument.velocity > 107 || instrument.gate <= 0 ||
            instrument.gate > 1)
            fail(
                "channel 0..15, program 0..127, volume 0..127, velocity 1..107 (accents add 20), "
                "gate 0..1");
        tune_.instruments.push_back(instrument);
    }

    // The reference points into tune_.instruments, so adding another instrument may invalidate it.
    ScriptInstrument& instrument(const std::string& name) {
        for (auto& candidate : tune_.instruments)
            if (candidate.name == name) return candidate;
        fail("no instrument '" + name + "'");
    }

    // Adds up pieces joined by '~': "4.~16" is a quarter, half of it again and a sixteenth, or
    // 7/16 of a whole note. The dot is stripped before the 't', so a length with both is written
    // "8t.".
    uint32_t parseLength(const std::string& text) {
        uint32_t total = 0;
        size_t start = 0;
        // With <= an empty piece, as after a trailing '~', is still parsed instead of being
        // dropped.
        while (start <= text.size()) {
            auto end = text.find('~', start);
            if (end == std::string::npos) end = text.size();
            std::string piece = text.substr(start, end - start);
            bool dotted = false, triplet = false;
            if (!piece.empty() && piece.back() == '.') {
                dotted = true;
                piece.pop_back();
            }
            if (!piece.empty() && piece.back() == 't') {
                triplet = true;
                piece.pop_back();
            }
            const int unit = parseInt(source_, line_, piece);
            if (unit != 1 && unit != 2 && unit != 4 && unit != 8 && unit != 16 && unit != 32)
                fail("length must be 1, 2, 4, 8, 16 or 32");
            uint32_t ticks = kWhole / unit;
            if (dotted) ticks += ticks / 2;
            // Three triplets take the time of two plain notes, so three of "8t" fill a quarter.
            if (triplet) ticks = ticks * 2 / 3;
            total += ticks;
            start = end + 1;
        }
        return total;
    }

    int parseKey(const std::string& name, bool drums) {
        if (drums) {
            const auto found = kDrums.find(name);
            if (found == kDrums.end()) fail("unknown drum '" + name + "'");
            return found->second;
        }
        // Semitones above C, indexed from A because the letter is used as the offset; octaves
        // change at C, which is why A is 9.
        static const int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
            fail("'" + name + "' is not a note like C5, F#4 or Bb3");
        int key = semitones[name[0] - 'A'];
        size_t at = 1;
        if (name[at] == '#') {
            ++key;
            ++at;
        } else if (name[at] == 'b') {
            --key;
            ++at;
        }
        const int octave = parseInt(source_, line_, name.substr(at));
        // C4 becomes 60, F#4 is 5 + 1 + 60 = 66 and Bb3 is 11 - 1 + 48 = 58. The accidental is
        // added before the octave, so Cb4 gives 59, the same key as B3.
        key += 12 * (octave + 1);
        if (key < 0 || key > 127) fail("note '" + name + "' is out of the MIDI range");
        return key;
    }

    // Expansion goes one level deep: a '$' word inside a definition is copied as it stands.
    std::vector<std::string> expand(const std::vector<std::string>& words) {
        std::vector<std::string> expanded;
        for (const auto& word : words) {
            if (word.size() > 1 && word[0] == '$') {
                const auto found = defines_.find(word);
                if (found == defines_.end()) fail("nothing is defined as '" + word.substr(1) + "'");
                expanded.insert(expanded.end(), found->second.begin(), found->second.end());
            } else {
                expanded.push_back(word);
            }
        }
        return expanded;
    }

    // Appends one instrument line's notes from `start`; returns its end tick.
    uint32_t placeLine(ScriptInstrument& target, const std::vector<std::string>& lineWords,
                       uint32_t start) {
        const auto words = expand(lineWords);
        // Channels count from 0 here, so 9 is General MIDI's percussion channel; its notes are
        // drum names.
        const bool drums = target.channel == 9;
        uint32_t now = start, barStart = start;
        for (size_t w = 1; w < words.size(); ++w) {
            std::string token = words[w];
            if (token == "|") {
                // A bar is checked only when a '|' closes it. An empty one passes, so a line may
                // begin with '|'; notes after the last '|' are covered by the whole-bars check in
                // placePart().
                if (now != barStart && now - barStart != tune_.barTicks)
                    fail("a bar of " + target.name + " holds " + std::to_string(now - barStart) +
                         " ticks, not " + std::to_string(tune_.barTicks));
                barStart = now;
                continue;
            }
            bool accent = false;
            // The accent mark comes after the length, as in "C5-8!", and applies to each note of a
            // chord.
            if (token.back() == '!') {
                accent = true;
                token.pop_back();
            }
            // The last dash separates the length, so a negative octave works: "C-1-4" is the pitch
            // C-1, key 0, for a quarter.
            const auto dash = token.rfind('-');
            if (dash == std::string::npos || dash == 0)
                fail("'" + words[w] + "' needs a length, like C5-8");
            const uint32_t length = parseLength(token.substr(dash + 1));
            const std::string pitches = token.substr(0, dash);
            // A rest adds no note but still moves the time on below.
            if (pitches != "r") {
                size_t from = 0;
                while (from <= pitches.size()) {
                    auto plus = pitches.find('+', from);
                    if (plus == std::string::npos) plus = pitches.size();
                    // Notes of a chord such as "C5+E5-4" share the same tick and length, since now
                    // moves only after the last of them.
                    target.notes.push_back(
                        {now, length, parseKey(pitches.substr(from, plus - from), drums), accent});
                    from = plus + 1;
                }
            }
            now += length;
        }
        return now;
    }

    // Appends one part at the tune's current end. The notes go straight into the instruments, and
    // the length is updated only once every line has been placed and checked.
    void placePart(const std::string& name) {
        const auto found = parts_.find(name);
        if (found == parts_.end()) fail("no part '" + name + "'");
        std::map<std::string, uint32_t> ends;
        for (const auto& [number, words] : found->second.tokens) {
            line_ = number;
            auto& target = instrument(words[0]);
            // An instrument's first line starts with the part; a further line for it continues
            // where its previous one ended, so long parts can be split over several lines.
            const uint32_t start = ends.count(target.name) ? ends[target.name] : tune_.lengthTicks;
            ends[target.name] = placeLine(target, words, start);
        }
        uint32_t partEnd = tune_.lengthTicks;
        for (const auto& [instrumentName, end] : ends) partEnd = std::max(partEnd, end);
        // Instruments named in the part must all end together; one that is not named is simply
        // silent. Missing time has to be written as rests.
        for (const auto& [instrumentName, end] : ends)
            if (end != partEnd)
                source_.fail(
                    found->second.tokens.front().first,
                    "in part '" + name + "', " + instrumentName + " is shorter than the others");
        // An empty part has length 0 and passes, so front() is reached only when there is a line
        // to report.
        if ((partEnd - tune_.lengthTicks) % tune_.barTicks != 0)
            source_.fail(found->second.tokens.front().first,
                         "part '" + name + "' is not whole bars");
        tune_.lengthTicks = partEnd;
    }

    SourceText source_;
    Tune tune_;
    std::map<std::string, PartLine> parts_;
    std::map<std::string, std::vector<std::string>> defines_;
    // The line fail() reports; placePart() moves it to the part line being placed.
    int line_ = 0;
};

}  // namespace

Tune readNoteScript(const std::filesystem::path& path) { return ScriptReader(path).read(); }

// The tempo gets a track of its own, given in microseconds per quarter: 120 beats a minute become
// 500000.
void writeTuneMidi(const Tune& tune, const std::filesystem::path& path) {
    std::vector<MidiTrack> tracks(1);
    tracks[0].name("tempo");
    tracks[0].tempo(0, 60'000'000 / tune.tempo);
    for (const auto& instrument : tune.instruments) {
        MidiTrack track;
        track.name(instrument.name);
        // The percussion channel gets no program change; its sounds are chosen by key.
        if (instrument.channel != 9) track.programChange(0, instrument.channel, instrument.program);
        // Controller 7 is the channel volume.
        track.controller(0, instrument.channel, 7, instrument.volume);
        for (const auto& note : instrument.notes) {
            // The gate shortens only the sound, not the time until the next note: 100 ticks at 0.9
            // sound for 90. At least 1 tick is kept so that the note-off sorts after its note-on.
            const auto length =
                std::max<uint32_t>(1, uint32_t(std::lround(note.length * instrument.gate)));
            track.note(note.tick, length, instrument.channel, note.key,
                       std::min(127, instrument.velocity + (note.accent ? 20 : 0)));
        }
        tracks.push_back(std::move(track));
    }
    // Every track, the tempo track included, is held to the full length, so closing rests survive
    // when the tune loops.
    for (auto& track : tracks) track.endAt(tune.lengthTicks);
    writeMidiFile(path, Tune::kTicksPerQuarter, tracks);
}

}  // namespace assets
