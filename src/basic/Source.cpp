/*
 * Keeps source texts and the errors found in them, and formats those errors as text or JSON. A
 * position carries a file index handed out by SourceSet::add, so a diagnostic must be formatted
 * with the set its index came from. The remaining functions compare names without regard to case
 * and pick a likely candidate for a misspelt one, which didYouMean wraps as a phrase to append to
 * a message.
 */
#include "basic/Source.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace trevok::basic {

// Counts newlines from the top on each call. A line past the end gives an empty view, a number
// below 1 the first line. The result points into text and is valid only while that string is
// unchanged.
std::string_view SourceFile::lineText(int line) const {
    size_t start = 0;
    for (int current = 1; current < line; ++current) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return {};
        start = end + 1;
    }
    size_t end = text.find('\n', start);
    std::string_view result(text.data() + start,
                            (end == std::string::npos ? text.size() : end) - start);
    if (!result.empty() && result.back() == '\r') result.remove_suffix(1);
    return result;
}

// The index is the position in files_ and stays valid, but a reference from file() may not survive
// another add, since the vector can reallocate. Duplicate names are not rejected.
int SourceSet::add(std::string name, std::string text) {
    files_.push_back(SourceFile{std::move(name), std::move(text)});
    return static_cast<int>(files_.size()) - 1;
}

// Case counts here, unlike in sameName.
int SourceSet::find(std::string_view name) const {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].name == name) return static_cast<int>(i);
    return -1;
}

bool Diagnostics::hasErrorOnLine(int file, int line) const {
    for (const Diagnostic& existing : list_)
        if (existing.pos.file == file && existing.pos.line == line) return true;
    return false;
}

void Diagnostics::error(SourcePos pos, std::string message) {
    // One complaint per place: a cascade at the same spot says nothing new.
    for (const Diagnostic& existing : list_)
        if (existing.pos.file == pos.file && existing.pos.line == pos.line &&
            existing.pos.column == pos.column)
            return;
    list_.push_back(Diagnostic{pos, std::move(message)});
}

std::string formatDiagnostic(const Diagnostic& d, const SourceSet& sources,
                             std::string_view folder) {
    const SourceFile& file = sources.file(d.pos.file);
    std::string text = std::string(folder) + file.name + ":" + std::to_string(d.pos.line) + ":" +
                       std::to_string(d.pos.column) + ": error: " + d.message + "\n";
    std::string_view line = file.lineText(d.pos.line);
    text += std::string(line) + "\n";
    // Tabs stay tabs under the caret, so it lines up in any tab width.
    std::string caret;
    // Padding stops at the end of the line, so a column past it puts the caret just after the last
    // byte: column 9 on a line of 4 bytes gives 4 blanks.
    for (int i = 1; i < d.pos.column && static_cast<size_t>(i - 1) < line.size(); ++i)
        caret += line[static_cast<size_t>(i - 1)] == '\t' ? '\t' : ' ';
    return text + caret + "^\n";
}

namespace {
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up do not test as below 0x20 where char is signed; they
    // pass through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
}  // namespace

std::string diagnosticsJson(const std::vector<Diagnostic>& diagnostics, const SourceSet& sources,
                            std::string_view folder) {
    std::string out = "[";
    for (size_t i = 0; i < diagnostics.size(); ++i) {
        const Diagnostic& d = diagnostics[i];
        out += (i ? ",\n " : "\n ");
        out += "{\"file\":" + jsonString(std::string(folder) + sources.file(d.pos.file).name) +
               ",\"line\":" + std::to_string(d.pos.line) +
               ",\"column\":" + std::to_string(d.pos.column) +
               ",\"severity\":\"error\",\"message\":" + jsonString(d.message) + "}";
    }
    return out + (diagnostics.empty() ? "]\n" : "\n]\n");
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values other than EOF, hence the inner cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lowerCase(a) == lowerCase(b);
}

namespace {
// Edits to turn a into b: insertions, deletions, substitutions, and swaps
// of two neighbours (the most common slip of a typing hand). `a` is in lower
// case; `b` is compared without regard to case.
size_t editDistance(std::string_view a, std::string_view b) {
    const size_t width = b.size() + 1;
    std::vector<size_t> d((a.size() + 1) * width);
    // at(i, j) is the cost of turning the first i letters of a into the first j of b.
    auto at = [&](size_t i, size_t j) -> size_t& { return d[i * width + j]; };
    auto letter = [&](size_t j) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(b[j])));
    };
    for (size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1,
                                 at(i - 1, j - 1) + (a[i - 1] == letter(j - 1) ? 0 : 1)});
            // A swap costs one edit on top of the prefixes before both letters: "pritn" to "print"
            // gives 1, where two substitutions would give 2.
            if (i > 1 && j > 1 && a[i - 1] == letter(j - 2) && a[i - 2] == letter(j - 1))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(a.size(), b.size());
}
}  // namespace

std::string closestName(std::string_view name, const std::vector<std::string>& candidates) {
    std::string wanted = lowerCase(name);
    // Close enough: about a third of the name may differ.
    // Names of one or two letters are too short to guess at.
    size_t allowed = wanted.size() <= 2 ? 0 : std::max<size_t>(1, wanted.size() / 3);
    // Names of 3 to 5 letters allow one edit, 6 to 8 two, 9 to 11 three.
    if (allowed == 0) return "";
    size_t best = SIZE_MAX;
    std::string answer;
    for (const std::string& candidate : candidates) {
        // The distance is at least the difference in length: most names
        // are ruled out without measuring (a file full of mistakes has many).
        size_t gap = candidate.size() > wanted.size() ? candidate.size() - wanted.size()
                                                      : wanted.size() - candidate.size();
        // A gap equal to best cannot beat it either, and on a tie the earlier candidate stays.
        if (gap > allowed || gap >= best) continue;
        size_t distance = editDistance(wanted, candidate);
        if (distance < best) {
            best = distance;
            answer = candidate;
        }
    }
    // A distance of 0 means the name itself is among the candidates, differing at most in case, so
    // there is nothing to suggest.
    return best <= allowed && best > 0 ? answer : "";
}

std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates) {
    std::string closest = closestName(name, candidates);
    return closest.empty() ? "" : " (did you mean " + closest + "?)";
}

}  // namespace trevok::basic
