// The files an editor has open, and what the front end makes of the program
// each belongs to. An open file is checked as part of the program that
// includes it (found by following `Include` lines in its folder and the one
// above), so an included file's globals and functions are known.
#pragma once

#include "basic/FrontEnd.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace trevok::basic::lsp {

namespace fs = std::filesystem;

std::optional<fs::path> pathOfUri(const std::string& uri);
std::string uriOfPath(const fs::path& path);

// One check of a program: its tree, diagnostics and symbols, and where its
// files are on disk.
struct Analysis {
    fs::path folder;  // the main file's folder: source names are relative to it
    FrontEndResult result;

    fs::path pathOf(int fileIndex) const;
    std::optional<int> fileIndexOf(const fs::path& path) const;
};

class Workspace {
public:
    explicit Workspace(const BuiltinTable& builtins) : builtins_(builtins) {}

    void open(const fs::path& path, std::string text);
    void close(const fs::path& path);
    const std::string* text(const fs::path& path) const;
    std::vector<fs::path> openPaths() const;

    // The program `path` belongs to, checked with the open files' texts.
    // Kept until a file changes.
    std::shared_ptr<const Analysis> analyse(const fs::path& path);

private:
    std::optional<std::string> contents(const fs::path& path) const;
    fs::path mainFileOf(const fs::path& path) const;

    const BuiltinTable& builtins_;
    std::map<fs::path, std::string> open_;
    std::map<fs::path, std::shared_ptr<const Analysis>> analyses_;  // by main file
};

}  // namespace trevok::basic::lsp
