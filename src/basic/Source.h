// Source files and diagnostics of the Trevok BASIC front end. The front end
// never prints or exits: everything it has to say is a Diagnostic with a
// file, line and column, which a tool formats (text with a caret, or JSON).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevok::basic {

struct SourcePos {
    int file = 0;    // index into the SourceSet
    int line = 0;    // 1-based
    int column = 0;  // 1-based, in bytes
};

struct SourceFile {
    std::string name;  // as the program names it, relative to the main file's folder
    std::string text;
    std::string_view lineText(int line) const;
};

// Reads a source file by its name relative to the main file's folder;
// nullopt when it does not exist or cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& name)>;

struct Diagnostic {
    SourcePos pos;
    std::string message;
};

class SourceSet {
public:
    int add(std::string name, std::string text);
    const SourceFile& file(int index) const { return files_[static_cast<size_t>(index)]; }
    size_t size() const { return files_.size(); }
    // The index of a file already added under this name, or -1.
    int find(std::string_view name) const;

private:
    std::vector<SourceFile> files_;
};

class Diagnostics {
public:
    void error(SourcePos pos, std::string message);
    bool hasErrorOnLine(int file, int line) const;
    bool empty() const { return list_.empty(); }
    const std::vector<Diagnostic>& list() const { return list_; }
    // Forgets what was reported after the first `count` (a parser's retry).
    void truncate(size_t count) {
        if (count < list_.size()) list_.resize(count);
    }

private:
    std::vector<Diagnostic> list_;
};

// "FILE:LINE:COLUMN: error: TEXT", the source line and a caret under the column.
// File names are shown with `folder` (the main file's, ending in "/", or "") in front.
std::string formatDiagnostic(const Diagnostic& diagnostic, const SourceSet& sources,
                             std::string_view folder = "");
// [{"file":..,"line":..,"column":..,"severity":"error","message":..}, ...]
std::string diagnosticsJson(const std::vector<Diagnostic>& diagnostics, const SourceSet& sources,
                            std::string_view folder = "");

// The candidate closest to a misspelt name (case-insensitive edit distance),
// or "" when none is close enough to be a likely meaning.
std::string closestName(std::string_view name, const std::vector<std::string>& candidates);
// " (did you mean X?)" or "".
std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates);

std::string lowerCase(std::string_view text);
bool sameName(std::string_view a, std::string_view b);

}  // namespace trevok::basic
