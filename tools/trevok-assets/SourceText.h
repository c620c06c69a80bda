#pragma once
// Reading the asset sources: line-oriented text files whose errors name the
// file and line, so a mistake in a level map or a sprite points at itself.

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace assets {

class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SourceLine {
    int number = 0;
    std::string text;
};

class SourceText {
public:
    explicit SourceText(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    const std::vector<SourceLine>& lines() const { return lines_; }

    [[noreturn]] void fail(int line, const std::string& message) const;

private:
    std::filesystem::path path_;
    std::vector<SourceLine> lines_;
};

// A line with its `#` comment removed and trailing blanks trimmed.
std::string stripComment(const std::string& text);
std::vector<std::string> splitWords(const std::string& text);
std::string trim(const std::string& text);

// key=value words after the first, as used by the sound and scene
// descriptions: "tone wave=square from=330 to=990".
class Settings {
public:
    Settings(const SourceText& source, int line, const std::vector<std::string>& words,
             size_t first);

    double number(const std::string& key, double fallback) const;
    double requiredNumber(const std::string& key) const;
    std::string text(const std::string& key, const std::string& fallback) const;
    bool has(const std::string& key) const { return values_.count(key) != 0; }
    // Reports keys the reader never asked for: a typo must not pass silently.
    void rejectUnknown(const std::vector<std::string>& known) const;

private:
    const SourceText& source_;
    int line_;
    std::map<std::string, std::string> values_;
};

double parseNumber(const SourceText& source, int line, const std::string& word);
int parseInt(const SourceText& source, int line, const std::string& word);

}  // namespace assets
