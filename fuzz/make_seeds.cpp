// Makes the seed corpora of the fuzz targets that read whole runtime files,
// from fixtures the build already has, with the runtime's own writers:
//
//   make_seeds streams DIR TEXT...   for each text file: the file itself,
//       its lines written by WriteLine, by WriteString, and by the two in
//       turn (DIR/<name>.raw, .lines, .strings, .mixed)
//   make_seeds bound FILE MODULE     the module bound as a resource into a
//       small file that is not an executable, as the loader finds one
//   make_seeds pe DIR MODULE         the module as resource RT_RCDATA 1111 of
//       a PE32 and a PE32+ executable (DIR/game32.exe, DIR/game64.exe)
//
// Seeds are remade whenever a fixture changes; nothing here is committed.
#include "formats/Resources.h"
#include "io/FileSystem.h"
#include "io/StreamCommands.h"
#include "language/String.h"
#include "support/PeWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace trevok;
namespace fs = std::filesystem;

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

enum class Writer { Line, String, Both };

bool writeSeed(const fs::path& out, const std::vector<std::string>& lines, Writer writer) {
    FileSystem files;
    uint32_t stream = files.openFile(out.string(), FileOpenMode::Write);
    if (!stream) return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        bool asLine = writer == Writer::Line || (writer == Writer::Both && i % 2 == 0);
        // The commands take the string over, as they do from compiled code.
        trString* text = stringNew(lines[i]);
        asLine ? cmd::WriteLine(stream, text) : cmd::WriteString(stream, text);
    }
    return files.closeFile(stream);
}

bool makeStreamSeeds(const fs::path& dir, const std::vector<fs::path>& texts) {
    fs::create_directories(dir);
    for (const fs::path& text : texts) {
        const fs::path stem = dir / text.stem();
        auto lines = linesOf(text);
        std::error_code error;
        fs::copy_file(text, fs::path(stem) += ".raw", fs::copy_options::overwrite_existing, error);
        if (error || !writeSeed(fs::path(stem) += ".lines", lines, Writer::Line) ||
            !writeSeed(fs::path(stem) += ".strings", lines, Writer::String) ||
            !writeSeed(fs::path(stem) += ".mixed", lines, Writer::Both))
            return false;
    }
    return true;
}

bool makeBoundSeed(const fs::path& out, const fs::path& module) {
    const std::string note = "not an executable: a file with a module appended\n";
    std::vector<uint8_t> program(note.begin(), note.end());
    resources::Resource resource{resources::kRcData, resources::kModuleId, fileBytes(module)};
    if (resource.bytes.empty()) return false;
    fs::create_directories(out.parent_path());
    return resources::write(out.string(), program, std::span(&resource, 1));
}

bool makePeSeeds(const fs::path& dir, const fs::path& module) {
    const std::vector<uint8_t> bytes = fileBytes(module);
    if (bytes.empty()) return false;
    fs::create_directories(dir);
    for (auto [kind, name] : {std::pair{testing::PeKind::Pe32, "game32.exe"},
                              {testing::PeKind::Pe32Plus, "game64.exe"}}) {
        const std::vector<uint8_t> exe = testing::makePe(bytes, kind).bytes;
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(exe.data()),
                  static_cast<std::streamsize>(exe.size()));
        if (!out.flush()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    bool made = false;
    if (what == "streams" && argc > 3) {
        made = makeStreamSeeds(argv[2], std::vector<fs::path>(argv + 3, argv + argc));
    } else if (what == "bound" && argc == 4) {
        made = makeBoundSeed(argv[2], argv[3]);
    } else if (what == "pe" && argc == 4) {
        made = makePeSeeds(argv[2], argv[3]);
    } else {
        std::fputs(
            "usage: make_seeds streams DIR TEXT... | make_seeds bound FILE MODULE | make_seeds pe "
            "DIR MODULE\n",
            stderr);
        return 2;
    }
    if (!made) std::fprintf(stderr, "make_seeds %s: cannot write the seeds\n", what.c_str());
    return made ? 0 : 1;
}
