/*
 * Interprets a drawing script line by line and writes each picture it describes as a PNG.
 * SceneScript::run cuts out quoted text and comments, splits the rest into words and hands them to
 * a SceneRun, which keeps the current picture between lines. A 'picture' line starts a new canvas,
 * and the drawing commands after it paint over each other in script order. The finished canvas
 * must be saved before the next 'picture' line replaces it. Randomness comes from seeded
 * generators, so a script gives the same result on each run.
 */
#include "Scenes.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>

namespace assets {

namespace {

// 4 x 4 ordered dither thresholds: gradients stay within the palette
// while still looking smooth at 320 x 240.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The half step keeps both ends pure: fraction 0 picks the second colour nowhere (0 > 0.5 fails),
// and fraction 1 picks it everywhere (16 > 15.5). At 0.5 the thresholds 0 to 7 pass, which is 8
// pixels of each 16.
bool ditherPicksSecond(int x, int y, double fraction) {
    return fraction * 16.0 > kBayer[y & 3][x & 3] + 0.5;
}

// A small deterministic generator, so the same script draws the same picture.
class Noise {
public:
    // The added 1 gives seed 0 the state 1. From a state of zero the shifts and XORs below would
    // return zero forever.
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Gives 0 to limit - 1. The limit must be positive, since it is the divisor; callers with
    // computed limits clamp them to at least 1.
    int below(int limit) { return int(next() % uint32_t(limit)); }

private:
    uint32_t state_;
};

struct Wave {
    double amplitude;
    int cycles;
    double phase;
};

std::vector<Wave> parseWaves(const SourceText& source, int line, const std::string& text) {
    std::vector<Wave> waves;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        std::stringstream parts(item);
        std::string amplitude, cycles, phase;
        if (!std::getline(parts, amplitude, ':') || !std::getline(parts, cycles, ':') ||
            !std::getline(parts, phase))
            source.fail(line, "waves are written amplitude:cycles:phase,...");
        waves.push_back({parseNumber(source, line, amplitude), parseInt(source, line, cycles),
                         parseNumber(source, line, phase)});
    }
    return waves;
}

// Carries the state that outlives a single script line: the current canvas, its file name and the
// line number used in error messages. The sources it draws from are held by reference and must
// outlive it.
class SceneRun {
public:
    SceneRun(const SourceText& source, const Palette& palette, const BitmapFont& font,
             const std::map<std::string, SpriteSheet>& sheets)
        : source_(source), palette_(palette), font_(font), sheets_(sheets) {}

    void command(const SourceLine& line, std::vector<std::string> words,
                 const std::string& quoted) {
        // Set before anything can fail, because fail() and the parsing helpers report this number.
        line_ = line.number;
        const std::string verb = words[0];
        if (verb == "picture") {
            if (words.size() < 4) fail("expected: picture FILE WIDTH HEIGHT [fill=colour]");
            Settings settings(source_, line_, words, 4);
            settings.rejectUnknown({"fill"});
            // Destroys the previous canvas, so the caller has to save that one first. Without a
            // fill setting the canvas starts in the mask colour, and whatever is not painted stays
            // masked.
            picture_ = std::make_unique<Picture>(parseInt(source_, line_, words[2]),
                                                 parseInt(source_, line_, words[3]),
                                                 palette_.byName(settings.text("fill", "mask")));
            name_ = words[1];
            return;
        }
        if (!picture_) fail("drawing before 'picture'");
        // These two take positional words such as a sheet name and cell number, which Settings
        // would refuse for lacking '='. They must therefore branch off before it is built.
        if (verb == "sprite" || verb == "tile") {
            drawCells(verb, words);
            return;
        }
        Settings settings(source_, line_, words, 1);
        if (verb == "sky") sky(settings);
        else if (verb == "rect") rect(settings);
        else if (verb == "hills") hills(settings);
        else if (verb == "clouds") clouds(settings);
        else if (verb == "text") text(settings, quoted);
        else fail("unknown drawing command '" + verb + "'");
    }

    bool hasPicture() const { return picture_ != nullptr; }
    const Picture& picture() const { return *picture_; }
    const std::string& name() const { return name_; }

private:
    [[noreturn]] void fail(const std::string& message) const { source_.fail(line_, message); }
    Rgb colour(const Settings& settings, const std::string& key) const {
        if (!settings.has(key)) fail("missing " + key + "=");
        return palette_.byName(settings.text(key, ""));
    }
    int integer(const Settings& settings, const std::string& key) const {
        // Scripts may give fractions here; they round to the nearest whole number, halves away
        // from zero, so 2.5 becomes 3.
        return int(std::lround(settings.requiredNumber(key)));
    }

    void sky(const Settings& s) {
        s.rejectUnknown({"top", "bottom", "from", "to"});
        const int top = integer(s, "top"), bottom = integer(s, "bottom");
        const Rgb from = colour(s, "from"), to = colour(s, "to");
        for (int y = top; y < bottom; ++y) {
            // Dividing by the row count less one makes the last row reach exactly 1: for top=0
            // bottom=150, row 149 gives 149/149. A sky one row high would divide by zero, so it
            // takes the first colour.
            const double fraction = bottom - top > 1 ? double(y - top) / (bottom - top - 1) : 0.0;
            for (int x = 0; x < picture_->width(); ++x)
                picture_->set(x, y, ditherPicksSecond(x, y, fraction) ? to : from);
        }
    }

    void rect(const Settings& s) {
        s.rejectUnknown({"x", "y", "w", "h", "colour"});
        picture_->fillRect(integer(s, "x"), integer(s, "y"), integer(s, "w"), integer(s, "h"),
                           colour(s, "colour"));
    }

    // A ridge line made of sine waves whose cycle counts are whole, so the
    // ridge repeats exactly with the picture's width; filled down to the
    // bottom, with a lighter rim and a stipple of a darker colour.
    void hills(const Settings& s) {
        s.rejectUnknown({"base", "colour", "rim", "waves", "speckle", "seed", "bottom"});
        const double base = s.requiredNumber("base");
        const Rgb fill = colour(s, "colour");
        // The default is a wave of amplitude zero, which gives a flat ridge at the base height.
        const auto waves = parseWaves(source_, line_, s.text("waves", "0:1:0"));
        const int width = picture_->width();
        const int bottom = int(s.number("bottom", picture_->height()));
        Noise noise(uint32_t(s.number("seed", 1)));
        for (int x = 0; x < width; ++x) {
            double ridge = base;
            // Subtracted because y grows downwards, so a positive amplitude lifts the ridge. With
            // base 170, wave 12:1:0 and width 320, column 80 has a sine of 1 and its ridge at 158.
            for (const auto& wave : waves)
                ridge -= wave.amplitude *
                         std::sin(2 * std::numbers::pi * wave.cycles * x / width + wave.phase);
            const int top = int(std::lround(ridge));
            for (int y = top; y < bottom; ++y) picture_->set(x, y, fill);
            if (s.has("rim")) {
                picture_->set(x, top, colour(s, "rim"));
                picture_->set(x, top + 1, colour(s, "rim"));
            }
            // Speckles start six rows below the ridge, clear of the rim, and hit about one pixel
            // in 23. One number is drawn per pixel, column by column, so a change in ridge height
            // also moves the speckles in later columns.
            if (s.has("speckle"))
                for (int y = top + 6; y < bottom; ++y)
                    if (noise.below(23) == 0) picture_->set(x, y, colour(s, "speckle"));
        }
    }

    void disc(int cx, int cy, int radius, Rgb body, Rgb shade) {
        const int width = picture_->width();
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (dx * dx + dy * dy <= radius * radius) {
                    // The remainder of a negative number is negative in C++, hence the added
                    // width: at width 320, column -3 becomes 317. Rows do not wrap; set() drops
                    // those outside the picture.
                    const int x = ((cx + dx) % width + width) % width;  // wraps around the seam
                    // Shades the lower part only: with radius 7 the integer half is 3, so rows 4
                    // to 7 below the centre take the shade.
                    picture_->set(x, cy + dy, dy > radius / 2 ? shade : body);
                }
    }

    void clouds(const Settings& s) {
        s.rejectUnknown({"y", "count", "seed", "colour", "shade", "spread"});
        Noise noise(uint32_t(s.number("seed", 1)));
        const int count = integer(s, "count");
        const int y = integer(s, "y");
        const int spread = int(s.number("spread", 24));
        const Rgb body = colour(s, "colour"), shade = colour(s, "shade");
        // Gives each cloud its own stretch of the width: 4 clouds on 320 pixels get 80 each, and a
        // centre lies in the first 40 of its stretch. The clamp avoids dividing by zero when count
        // is 0.
        const int slot = picture_->width() / std::max(count, 1);
        for (int i = 0; i < count; ++i) {
            // The three draws for position, height and size must keep this order, or existing
            // seeds would give different skies.
            const int cx = i * slot + noise.below(std::max(slot / 2, 1));
            const int cy = y + noise.below(std::max(spread, 1));
            const int size = 6 + noise.below(5);
            // Two lower side discs and a larger upper one form a cloud; size 6 gives radii 5, 4
            // and 7. The upper disc comes last and covers the inner parts of the others.
            disc(cx - size, cy + 2, size - 1, body, shade);
            disc(cx + size, cy + 2, size - 2, body, shade);
            disc(cx, cy - size / 2, size + 1, body, shade);
        }
    }

    void text(const Settings& s, const std::string& quoted) {
        s.rejectUnknown({"x", "y", "scale", "ink", "outline", "shadow"});
        TextStyle style;
        style.scale = int(s.number("scale", 1));
        style.ink = colour(s, "ink");
        if (s.has("outline")) {
            style.outlined = true;
            style.outline = colour(s, "outline");
        }
        if (s.has("shadow")) {
            style.shadowed = true;
            style.shadow = colour(s, "shadow");
        }
        int x = 0;
        // A missing x yields the empty fallback here and so reaches integer(), which reports it.
        // For centring, the measured width is scaled first: 50 units at scale 3 on 320 pixels
        // start at x = 85.
        if (s.text("x", "") == "center")
            x = (picture_->width() - font_.measure(quoted) * style.scale) / 2;
        else x = integer(s, "x");
        font_.draw(*picture_, x, integer(s, "y"), quoted, style);
    }

    // sprite SHEET CELL X Y [mirror]       one cell, masked
    // tile SHEET CELL X Y W H              a cell repeated over a rectangle
    void drawCells(const std::string& verb, const std::vector<std::string>& words) {
        const bool isTile = verb == "tile";
        // The counts include the verb itself, and this check must precede any access to the words
        // by index.
        if (words.size() < (isTile ? 7u : 5u))
            fail(isTile ? "expected: tile SHEET CELL X Y W H"
                        : "expected: sprite SHEET CELL X Y [mirror]");
        const auto sheet = sheets_.find(words[1]);
        if (sheet == sheets_.end()) fail("no sprite sheet '" + words[1] + "'");
        const int index = parseInt(source_, line_, words[2]);
        if (index < 0 || index >= sheet->second.count()) fail("cell out of range");
        Picture cell = sheet->second.cell(index);
        const int x = parseInt(source_, line_, words[3]), y = parseInt(source_, line_, words[4]);
        if (!isTile) {
            if (words.size() == 6 && words[5] == "mirror") cell = mirrored(cell);
            picture_->drawMasked(cell, x, y);
            return;
        }
        const int w = parseInt(source_, line_, words[5]), h = parseInt(source_, line_, words[6]);
        // Steps by whole cells and does not cut the last one: w=40 with cells 16 wide draws at
        // offsets 0, 16 and 32 and so reaches 48. Magenta pixels leave what was painted before.
        for (int ty = y; ty < y + h; ty += cell.height())
            for (int tx = x; tx < x + w; tx += cell.width()) picture_->drawMasked(cell, tx, ty);
    }

    const SourceText& source_;
    const Palette& palette_;
    const BitmapFont& font_;
    const std::map<std::string, SpriteSheet>& sheets_;
    std::unique_ptr<Picture> picture_;
    std::string name_;
    int line_ = 0;
};

}  // namespace

SceneScript::SceneScript(const Palette& palette, const BitmapFont& font,
                         const std::map<std::string, SpriteSheet>& sheets)
    : palette_(palette), font_(font), sheets_(sheets) {}

std::vector<std::string> SceneScript::run(const std::filesystem::path& script,
                                          const std::filesystem::path& outputDir) const {
    const SourceText source(script);
    std::vector<std::string> written;
    SceneRun run(source, palette_, font_, sheets_);
    // Does nothing until a first picture exists, so it can be called ahead of the first 'picture'
    // line and for a script without any.
    auto save = [&] {
        if (run.hasPicture()) {
            run.picture().savePng(outputDir / run.name());
            written.push_back(run.name());
        }
    };
    for (const auto& line : source.lines()) {
        // A quoted text runs to the line's last quote; comments come after it.
        std::string text = line.text;
        std::string quoted;
        const auto open = text.find('"');
        if (open != std::string::npos) {
            const auto close = text.rfind('"');
            if (close == open) source.fail(line.number, "unclosed quote");
            // Taken out before comments are stripped, so a '#' inside the quotes stays part of the
            // text.
            quoted = text.substr(open + 1, close - open - 1);
            text = text.substr(0, open) + text.substr(close + 1);
        }
        const auto words = splitWords(stripComment(text));
        if (words.empty()) continue;
        // This must happen before command() replaces the canvas. It stands outside the try block,
        // so a failed write is reported with the PNG's path and not as an error of this script
        // line.
        if (words[0] == "picture") save();
        try {
            run.command(line, words, quoted);
        } catch (const AssetError& error) {
            // Errors raised through the source already start with the script's path and pass
            // unchanged. Others, such as an unknown colour name from the palette, get path and
            // line added here.
            if (std::string(error.what()).starts_with(script.string())) throw;
            source.fail(line.number, error.what());
        } catch (const std::exception& error) {
            source.fail(line.number, error.what());
        }
    }
    // No further 'picture' line follows the last canvas, so it is saved here.
    save();
    return written;
}

}  // namespace assets
