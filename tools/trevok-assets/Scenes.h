#pragma once
// Pictures better made by code than by hand (sky, hills, the title picture,
// the display bar), described by a short drawing script:
//
//   picture layer_3.png 320 240 fill=sky_high
//   sky top=0 bottom=150 from=sky_high to=sky_low
//   hills base=170 colour=hill_far rim=hill_far_rim waves=12:1:0,6:3:1.2
//   clouds y=40 count=4 seed=3 colour=white shade=cloud_shade
//   sprite background 1 0 224
//   text x=center y=40 scale=3 ink=yellow outline=outline "Pelkin & Varlo"
//
// Everything that runs across the whole width repeats with the picture's
// width, so the parallax layers tile without a seam.

#include "BitmapFont.h"
#include "Palette.h"
#include "SpriteSheet.h"

#include <map>
#include <string>

namespace assets {

class SceneScript {
public:
    SceneScript(const Palette& palette, const BitmapFont& font,
                const std::map<std::string, SpriteSheet>& sheets);

    // Draws every picture of the script and saves each into `outputDir`.
    // Returns the names of the files written.
    std::vector<std::string> run(const std::filesystem::path& script,
                                 const std::filesystem::path& outputDir) const;

private:
    const Palette& palette_;
    const BitmapFont& font_;
    const std::map<std::string, SpriteSheet>& sheets_;
};

}  // namespace assets
