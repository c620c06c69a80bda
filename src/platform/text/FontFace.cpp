/*
 * Turns a font name and style into a scaled monochrome face and draws its glyphs into a buffer of
 * one byte per pixel. Opening a face first has fontconfig choose a file, then has FreeType load
 * it, and fixes the ascent and underline rows that drawing relies on. Measuring and drawing both
 * load into the face's single glyph slot, so calls on one object must not overlap. Application
 * fonts change the configuration that the choice searches, which is why both take the same lock.
 */
#include "platform/text/FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace trevok::platform {

namespace {

// ---- fontconfig --------------------------------------------------------------

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

// Font configuration and the application fonts are process-wide: one lock
// keeps their users in step.
std::mutex& configLock() {
    static std::mutex lock;
    return lock;
}

bool configReady() {
    // The static keeps FcInit's first answer, so a failure is not retried in this process.
    static const bool ready = FcInit() == FcTrue;
    return ready;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // Folds ASCII letters alone, so the result does not depend on the locale and UTF-8 bytes pass
    // unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The families a family name stands for after the configuration's rules,
// in order, lower-cased.
std::vector<std::string> substitutedFamilies(const std::string& name) {
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    std::vector<std::string> families;
    FcChar8* family = nullptr;
    // The strings belong to the pattern, so they are copied before it is destroyed on return.
    for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILY, i, &family) == FcResultMatch; ++i)
        families.push_back(lower(reinterpret_cast<const char*>(family)));
    return families;
}

const char* const kGenericFamilies[] = {"monospace", "sans-serif", "serif"};

bool isGeneric(const std::string& name) {
    const std::string l = lower(name);
    return std::find(std::begin(kGenericFamilies), std::end(kGenericFamilies), l) !=
           std::end(kGenericFamilies);
}

// The families that may serve a name: the name itself and the aliases the
// configuration puts before the generic list it falls back on. The fallback
// is recognised as the longest tail that the name's families share with a
// generic name's own families. A generic name accepts its whole list.
std::vector<std::string> acceptedFamilies(const std::string& name) {
    std::vector<std::string> families = substitutedFamilies(name);
    if (isGeneric(name)) return families;
    // The configuration's rules are read once per process: so are the
    // generic lists they make.
    static const std::vector<std::vector<std::string>> fallbacks = [] {
        std::vector<std::vector<std::string>> lists;
        for (const char* generic : kGenericFamilies) lists.push_back(substitutedFamilies(generic));
        return lists;
    }();
    // The fallback that shares the longest tail decides the cut. With families {arial, liberation
    // sans, dejavu sans, sans} and a fallback {sans-serif, dejavu sans, sans}, shared reaches 2
    // and aliasEnd becomes 2, which keeps arial and its alias.
    size_t aliasEnd = families.size();
    for (const std::vector<std::string>& fallback : fallbacks) {
        size_t shared = 0;
        while (shared < fallback.size() && shared < families.size() &&
               families[families.size() - 1 - shared] == fallback[fallback.size() - 1 - shared])
            ++shared;
        aliasEnd = std::min(aliasEnd, families.size() - shared);
    }
    // One slot remains even if the whole list was shared tail. It then takes the requested name,
    // so that name is accepted whatever the rules put first.
    families.resize(std::max<size_t>(aliasEnd, 1));
    families.front() = lower(name);
    return families;
}

struct FaceChoice {
    std::string file;
    int index = 0;
    std::string family;
    bool needsBold = false;
    bool needsSlant = false;
};

// Matches on lower-cased names but hands back the font's own spelling. A font can carry several
// family names, so they are tried in turn; without a match `family` is left untouched.
bool fontHasFamily(FcPattern* font, const std::vector<std::string>& accepted, std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        const std::string candidate = lower(reinterpret_cast<const char*>(name));
        if (std::find(accepted.begin(), accepted.end(), candidate) != accepted.end()) {
            family = reinterpret_cast<const char*>(name);
            return true;
        }
    }
    return false;
}

std::optional<FaceChoice> chooseFace(const FaceRequest& request) {
    std::lock_guard guard(configLock());
    if (!configReady()) return std::nullopt;
    const std::vector<std::string> accepted = acceptedFamilies(request.name);

    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(request.name.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                        request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // FcFontSort expects a pattern that has been through both steps: the configuration's rules,
    // then defaults for what is still unset.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // Sorted rather than matched: the first sorted font of an accepted
    // family is taken even where the matcher would weigh other things first.
    FontSet sorted(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted) return std::nullopt;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        FaceChoice choice;
        FcBool scalable = FcFalse;
        // Sorting ranks fonts without filtering them, so bitmap fonts can appear despite the
        // scalable request above.
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
            continue;
        if (!fontHasFamily(font, accepted, choice.family)) continue;
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        choice.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &choice.index);
        // A font that states no weight or slant keeps these values and counts as regular and
        // roman.
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        // Styles the family has no face for are made from the plain face.
        choice.needsBold = request.bold && weight < FC_WEIGHT_DEMIBOLD;
        // An oblique face passes for italic, as a demibold one passes for bold above.
        choice.needsSlant = request.italic && slant == FC_SLANT_ROMAN;
        return choice;
    }
    return std::nullopt;
}

// Counts, per path, the additions not yet undone. The map has no lock of its own: callers hold
// configLock().
std::map<std::string, int>& addedFiles() {
    static std::map<std::string, int> files;
    return files;
}

}  // namespace

// ---- FreeType ----------------------------------------------------------------

struct FontFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool synthesiseBold = false;
    bool synthesiseSlant = false;
    bool underline = false;
    // With an underline, open() keeps underlineTop + underlineRows within the cell height; without
    // one both stay 0.
    int32_t underlineTop = 0, underlineRows = 0;
    ~Impl() {
        // The face goes first, because FT_Done_FreeType also destroys the library's remaining
        // faces and would leave this pointer dangling.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::open(const FaceRequest& request) {
    if (request.cellHeight <= 0 || request.cellHeight > kMaxCellHeight) return nullptr;
    std::optional<FaceChoice> choice = chooseFace(request);
    if (!choice) return nullptr;
    auto impl = std::make_unique<Impl>();
    // From here on, Impl's destructor releases what an early return leaves behind.
    if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
    if (FT_New_Face(impl->library, choice->file.c_str(), choice->index, &impl->face) != 0)
        return nullptr;
    FT_Face face = impl->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    // The cell is the Windows ascent plus descent where the face states
    // them (the metric twins are made to match there), else its own.
    double ascender = face->ascender, descender = -face->descender;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF. In that case, or when the sum is
    // zero, the face's own values stay.
    if (os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
        ascender = os2->usWinAscent;
        descender = os2->usWinDescent;
    }
    if (ascender + descender <= 0) return nullptr;
    // For example, ascender 1854, descender 434, 2048 units per em and a cell of 16 give a scale
    // of 16 / 2288, an em of about 14.32 pixels and an ascent of 13.
    const double scale = request.cellHeight / (ascender + descender);
    const double emPixels = face->units_per_EM * scale;
    // The size is in 64ths of a point, and at 72 dpi a point is a pixel. The example's em is
    // passed as 917.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(emPixels * 64)), 72, 72) != 0)
        return nullptr;

    std::unique_ptr<FontFace> font(new FontFace(std::move(impl)));
    font->family_ = choice->family;
    font->cellHeight_ = request.cellHeight;
    font->ascent_ =
        std::clamp(static_cast<int32_t>(std::lround(ascender * scale)), 0, request.cellHeight);
    Impl& i = *font->impl_;
    i.synthesiseBold = choice->needsBold;
    i.synthesiseSlant = choice->needsSlant;
    i.underline = request.underline;
    if (i.underline) {
        // The face's underline position is the middle of the stroke.
        const int32_t rows =
            std::max(1, static_cast<int32_t>(std::lround(face->underline_thickness * scale)));
        // The position counts upwards from the baseline and is negative below it, so subtracting
        // moves down: ascent 13 and a scaled position of -1 give row 14.
        const int32_t middle =
            font->ascent_ - static_cast<int32_t>(std::lround(face->underline_position * scale));
        // Capping the rows first keeps the upper bound of the next clamp from falling below 0,
        // where std::clamp is undefined.
        i.underlineRows = std::min(rows, request.cellHeight);
        i.underlineTop = std::clamp(middle - rows / 2, 0, request.cellHeight - i.underlineRows);
    }
    return font;
}

bool FontFace::hasGlyph(uint32_t codePoint) const {
    // FT_Get_Char_Index answers 0 for an unmapped character, and glyph 0 is the missing-glyph box.
    return codePoint != kMissingGlyph && FT_Get_Char_Index(impl_->face, codePoint) != 0;
}

// Replaces the content of the face's glyph slot, which holds until the next load. The imitated
// styles are applied here because emboldening can also widen the advance: measuring and drawing
// thus see the same glyph.
bool FontFace::loadGlyph(uint32_t codePoint) {
    FT_Face face = impl_->face;
    const FT_UInt index = codePoint == kMissingGlyph ? 0 : FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
    if (impl_->synthesiseSlant) FT_GlyphSlot_Oblique(face->glyph);
    if (impl_->synthesiseBold) FT_GlyphSlot_Embolden(face->glyph);
    return true;
}

int32_t FontFace::advance(uint32_t codePoint) {
    if (!loadGlyph(codePoint)) return 0;
    // Adding 32 rounds 64ths to the nearest pixel: 600 gives 632 >> 6, which is 9. A negative
    // advance becomes 0.
    return std::max<int32_t>(0, static_cast<int32_t>((impl_->face->glyph->advance.x + 32) >> 6));
}

void FontFace::draw(uint32_t codePoint, int32_t width, std::span<uint8_t> ink) {
    // set() checks coordinates but not the buffer's size, so it depends on this test.
    if (width <= 0 || ink.size() < static_cast<size_t>(width) * cellHeight_) return;
    auto set = [&](int32_t x, int32_t y) {
        if (x >= 0 && x < width && y >= 0 && y < cellHeight_)
            ink[static_cast<size_t>(y) * width + x] = 1;
    };
    // Drawn before the glyph is loaded, so a glyph that fails to load still gets its underline.
    if (impl_->underline)
        for (int32_t y = impl_->underlineTop; y < impl_->underlineTop + impl_->underlineRows; ++y)
            for (int32_t x = 0; x < width; ++x) set(x, y);
    if (!loadGlyph(codePoint)) return;
    FT_GlyphSlot slot = impl_->face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return;
    // bitmap_top is the height of the bitmap's first row above the baseline: ascent 13 and
    // bitmap_top 9 start it at row 4.
    const int32_t left = slot->bitmap_left, top = ascent_ - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // The pitch can be negative, so the row is made signed first; an unsigned product would
        // wrap.
        const uint8_t* bits = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        // Eight pixels share a byte, the leftmost in the highest bit: column 10 is byte 1 with
        // mask 0x20.
        for (unsigned col = 0; col < bitmap.width; ++col)
            if (bits[col >> 3] & (0x80u >> (col & 7)))
                set(left + static_cast<int32_t>(col), top + static_cast<int32_t>(row));
    }
}

// ---- application fonts -----------------------------------------------------------

bool addFontFile(const std::string& path) {
    std::lock_guard guard(configLock());
    if (!configReady()) return false;
    auto& files = addedFiles();
    if (auto it = files.find(path); it != files.end()) {
        ++it->second;
        return true;
    }
    if (FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) != FcTrue)
        return false;
    // Recorded only once fontconfig has accepted the file, so a refused one leaves no count
    // behind.
    files.emplace(path, 1);
    return true;
}

// fontconfig can only drop all application fonts at once: the ones still
// wanted are added again.
void removeFontFile(const std::string& path) {
    std::lock_guard guard(configLock());
    auto& files = addedFiles();
    auto it = files.find(path);
    if (it == files.end()) return;
    if (--it->second > 0) return;
    // Erased before the fonts are cleared, so the loop below does not add this file again.
    files.erase(it);
    FcConfigAppFontClear(nullptr);
    for (const auto& [kept, count] : files)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(kept.c_str()));
}

}  // namespace trevok::platform
