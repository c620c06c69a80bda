/*
 * Reads the tools' text scripts and parses their words, with errors that point to the place in the
 * file. SourceText keeps the lines with their numbers, free functions trim, split and convert
 * them, and Settings holds the key=value words of one line. Conversions report through
 * SourceText::fail, which throws "path:line: message".
 */
#include "SourceText.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace assets {

SourceText::SourceText(const std::filesystem::path& path) : path_(path) {
    std::ifstream in(path);
    if (!in) throw AssetError(path.string() + ": cannot open");
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Counts blank lines too and starts at 1, so the numbers match a text editor's.
        ++number;
        // Removes what getline leaves behind from CRLF line ends.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines_.push_back({number, text});
    }
}

void SourceText::fail(int line, const std::string& message) const {
    throw AssetError(path_.string() + ":" + std::to_string(line) + ": " + message);
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Without a '#', find returns npos and substr keeps the whole text.
std::string stripComment(const std::string& text) { return trim(text.substr(0, text.find('#'))); }

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

double parseNumber(const SourceText& source, int line, const std::string& word) {
    try {
        size_t used = 0;
        const double value = std::stod(word, &used);
        // stod accepts a numeric start, so "12px" gives 12 with used = 2 and is refused here.
        // Words it cannot convert or that overflow throw, and end in the same message.
        if (used == word.size()) return value;
    } catch (const std::exception&) {}
    source.fail(line, "'" + word + "' is not a number");
}

int parseInt(const SourceText& source, int line, const std::string& word) {
    try {
        size_t used = 0;
        const int value = std::stoi(word, &used);
        // Refuses "3.5", where stoi stops at the point with used = 1.
        if (used == word.size()) return value;
    } catch (const std::exception&) {}
    source.fail(line, "'" + word + "' is not a whole number");
}

Settings::Settings(const SourceText& source, int line, const std::vector<std::string>& words,
                   size_t first)
    : source_(source), line_(line) {
    for (size_t i = first; i < words.size(); ++i) {
        const auto equals = words[i].find('=');
        if (equals == std::string::npos || equals == 0)
            source.fail(line, "expected key=value, found '" + words[i] + "'");
        // Splits at the first '=' only, so "a=b=c" stores "b=c". An empty value is kept, and a
        // repeated key takes the last one.
        values_[words[i].substr(0, equals)] = words[i].substr(equals + 1);
    }
}

double Settings::number(const std::string& key, double fallback) const {
    const auto found = values_.find(key);
    return found == values_.end() ? fallback : parseNumber(source_, line_, found->second);
}

double Settings::requiredNumber(const std::string& key) const {
    if (!has(key)) source_.fail(line_, "missing " + key + "=");
    // The fallback is never used, since the key was just found.
    return number(key, 0);
}

std::string Settings::text(const std::string& key, const std::string& fallback) const {
    const auto found = values_.find(key);
    return found == values_.end() ? fallback : found->second;
}

void Settings::rejectUnknown(const std::vector<std::string>& known) const {
    // Makes a misspelt key an error; otherwise its default would apply unnoticed.
    for (const auto& [key, value] : values_)
        if (std::find(known.begin(), known.end(), key) == known.end())
            source_.fail(line_, "unknown setting '" + key + "'");
}

}  // namespace assets
