// trevok-assets SOURCE_DIR OUTPUT_DIR
//
// Builds the game's files from their readable sources:
//   SOURCE_DIR/gfx/palette.txt, *.sheet, parts/*.sheet, font.txt, scenes.txt ->
//   OUTPUT_DIR/gfx/*.png SOURCE_DIR/sfx/*.sfx (sound descriptions)                    ->
//   OUTPUT_DIR/sfx/*.wav SOURCE_DIR/sfx/*.notes (note scripts)                        ->
//   OUTPUT_DIR/sfx/*.mid SOURCE_DIR/data/legend.txt, levelNN.map                      ->
//   OUTPUT_DIR/data/levelNN.dat, enemyNN.dat

#include "BitmapFont.h"
#include "LevelMap.h"
#include "NoteScript.h"
#include "Palette.h"
#include "Scenes.h"
#include "SoundSynth.h"
#include "SpriteSheet.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>

namespace fs = std::filesystem;
using namespace assets;

namespace {

// Looks only at the folder itself, not below it, so a search of gfx doesn't pick up gfx/parts. The
// extension includes its dot and must match exactly. A folder that doesn't exist gives an empty
// list rather than an error.
std::vector<fs::path> filesWithExtension(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> found;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == extension)
                found.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes processing and printed output
    // repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

void buildPictures(const fs::path& source, const fs::path& output) {
    const fs::path gfx = source / "gfx";
    fs::create_directories(output / "gfx");
    const Palette palette(gfx / "palette.txt");
    std::map<std::string, SpriteSheet> sheets;
    for (const auto& path : filesWithExtension(gfx, ".sheet")) {
        // Sheets are keyed by file name without extension, and emplace keeps an existing entry. A
        // part that shares its stem with a sheet from gfx is therefore not added, and scenes get
        // the gfx one.
        const auto& sheet =
            sheets.emplace(path.stem().string(), SpriteSheet(path, palette)).first->second;
        sheet.strip().savePng(output / "gfx" / (path.stem().string() + ".png"));
    }
    // Parts are sheets the scenes draw from without being game files themselves.
    for (const auto& path : filesWithExtension(gfx / "parts", ".sheet"))
        sheets.emplace(path.stem().string(), SpriteSheet(path, palette));
    const BitmapFont font(gfx / "font.txt");
    // Scenes run last because they draw from the whole sheet map, parts included, and from the
    // font.
    SceneScript(palette, font, sheets).run(gfx / "scenes.txt", output / "gfx");
}

void buildSounds(const fs::path& source, const fs::path& output) {
    fs::create_directories(output / "sfx");
    for (const auto& path : filesWithExtension(source / "sfx", ".sfx")) {
        const auto sound = readSoundDescription(path);
        writeWav(output / "sfx" / (path.stem().string() + ".wav"), synthesize(sound), sound.rate);
    }
    for (const auto& path : filesWithExtension(source / "sfx", ".notes")) {
        const auto tune = readNoteScript(path);
        writeTuneMidi(tune, output / "sfx" / (path.stem().string() + ".mid"));
        std::printf("%s: %.1f s\n", path.filename().c_str(), tune.seconds());
    }
}

void buildLevels(const fs::path& source, const fs::path& output) {
    fs::create_directories(output / "data");
    const Legend legend(source / "data" / "legend.txt");
    for (const auto& path : filesWithExtension(source / "data", ".map")) {
        const std::string stem = path.stem().string();  // levelNN
        // rfind with position 0 tests only the start of the name, so it works as a starts-with
        // check. It also guarantees the five characters that substr(5) cuts off below.
        if (stem.rfind("level", 0) != 0)
            throw AssetError(path.string() + ": level maps are named levelNN.map");
        const auto level = compileLevel(path, legend);
        writeBytes(output / "data" / (stem + ".dat"), level.levelFile());
        // The text after 'level' is reused as it stands: level03.map gives level03.dat and
        // enemy03.dat, both from one compiled level.
        writeBytes(output / "data" / ("enemy" + stem.substr(5) + ".dat"), level.enemyFile());
        std::printf("%s: %d columns, %zu enemies\n", path.filename().c_str(), level.columns,
                    level.enemies.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: trevok-assets SOURCE_DIR OUTPUT_DIR\n";
        return 2;
    }
    FreeImage_Initialise();
    int status = 0;
    // The first exception ends the remaining steps, but files already written stay in the output
    // folder. Catching it here lets FreeImage_DeInitialise run on failure too, after unwinding has
    // destroyed the pictures held by the build functions.
    try {
        buildPictures(argv[1], argv[2]);
        buildSounds(argv[1], argv[2]);
        buildLevels(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "trevok-assets: " << error.what() << "\n";
        status = 1;
    }
    FreeImage_DeInitialise();
    return status;
}
