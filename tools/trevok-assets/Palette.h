#pragma once
// The one palette every picture of the game is drawn with: a character per
// colour for the pixel grids, and a name per colour for the code-drawn scenes.

#include "Picture.h"
#include "SourceText.h"

#include <map>
#include <string>

namespace assets {

class Palette {
public:
    explicit Palette(const std::filesystem::path& path);

    bool hasKey(char key) const { return byKey_.count(key) != 0; }
    Rgb byKey(char key) const { return byKey_.at(key); }
    Rgb byName(const std::string& name) const;
    char keyOf(const std::string& name) const;

private:
    std::map<char, Rgb> byKey_;
    std::map<std::string, Rgb> byName_;
    std::map<std::string, char> keyByName_;
};

}  // namespace assets
