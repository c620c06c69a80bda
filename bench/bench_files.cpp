// A game built for Windows loads hundreds of files by names whose case
// differs from the files' (GFX\Tile_017.BMP for gfx/tile_017.bmp). Loading
// 500 such files through the file system the file commands use, beside the
// same 500 by their exact names, and, for information, by plain open, read
// and close. The ratio wrong case / exact names is printed at the end
// (target <= 1.2).
#include "io/FileSystem.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace trevok {
namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 50;
constexpr size_t kFileBytes = 1024;

std::map<std::string, double>& measured() {
    static std::map<std::string, double> nanosPerFile;
    return nanosPerFile;
}

// 500 files in ten folders, lower case on disk, as a game's installed files.
// Their folders are dated an hour back: installed long before the game runs
// (a folder changed in the last two seconds is read again at each look-up).
class GameFolder {
public:
    GameFolder()
        : root_(fs::temp_directory_path() / ("trevok-bench-files-" + std::to_string(getpid()))) {
        const std::string bytes(kFileBytes, 'x');
        for (int folder = 0; folder < kFolders; ++folder) {
            const std::string name = "gfx" + std::to_string(folder);
            fs::create_directories(root_ / name);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                const std::string leaf = "tile_" + std::to_string(file) + ".bmp";
                std::ofstream(root_ / name / leaf) << bytes;
                exactNames_.push_back(name + "\\" + leaf);
                wrongCase_.push_back(upper(name) + "\\T" + leaf.substr(1, leaf.size() - 4) + "BMP");
                hostPaths_.push_back((root_ / name / leaf).string());
            }
            fs::last_write_time(root_ / name,
                                fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
        fs::last_write_time(root_, fs::file_time_type::clock::now() - std::chrono::hours(1));
        saved_ = fs::current_path();
        fs::current_path(root_);
    }
    ~GameFolder() {
        fs::current_path(saved_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const std::vector<std::string>& exactNames() const { return exactNames_; }
    const std::vector<std::string>& wrongCase() const { return wrongCase_; }
    const std::vector<std::string>& hostPaths() const { return hostPaths_; }

private:
    static std::string upper(std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    fs::path root_, saved_;
    std::vector<std::string> exactNames_, wrongCase_, hostPaths_;
};

GameFolder& gameFolder() {
    static GameFolder folder;
    return folder;
}

void record(benchmark::State& state, const std::string& name,
            std::chrono::steady_clock::duration spent) {
    const double files = static_cast<double>(state.iterations()) * kFolders * kFilesPerFolder;
    measured()[name] =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()) /
        files;
    state.SetItemsProcessed(static_cast<int64_t>(files));
}

// Every file opened by name, read whole and closed, as ReadFile, ReadBytes
// and CloseFile do.
void loadAll(benchmark::State& state, const std::vector<std::string>& names,
             const std::string& label) {
    FileSystem files;  // as a run's: its kept listings live as long as it
    std::vector<char> buffer(kFileBytes);
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const std::string& name : names) {
            const uint32_t handle = files.openFile(name, FileOpenMode::Read);
            trFile* file = files.findFile(handle);
            if (!file || file->read(buffer.data(), static_cast<int32_t>(kFileBytes)) !=
                             static_cast<int32_t>(kFileBytes)) {
                state.SkipWithError(("cannot load " + name).c_str());
                return;
            }
            files.closeFile(handle);
        }
    }
    record(state, label, std::chrono::steady_clock::now() - started);
}

void FilesByExactName(benchmark::State& state) {
    loadAll(state, gameFolder().exactNames(), "exact");
}
BENCHMARK(FilesByExactName)->UseRealTime();

void FilesByWrongCase(benchmark::State& state) {
    loadAll(state, gameFolder().wrongCase(), "wrong case");
}
BENCHMARK(FilesByWrongCase)->UseRealTime();

// The kernel's own path, for scale: open, read and close by the exact host path.
void FilesByPlainOpen(benchmark::State& state) {
    std::vector<char> buffer(kFileBytes);
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const std::string& path : gameFolder().hostPaths()) {
            const int fd = open(path.c_str(), O_RDONLY);
            benchmark::DoNotOptimize(read(fd, buffer.data(), buffer.size()));
            close(fd);
        }
    }
    record(state, "plain open", std::chrono::steady_clock::now() - started);
}
BENCHMARK(FilesByPlainOpen)->UseRealTime();

void printRatio() {
    const double exact = measured()["exact"], wrong = measured()["wrong case"];
    if (exact <= 0 || wrong <= 0) return;
    std::printf("\n500 files, ns a file: exact names %.0f, wrong case %.0f, plain open %.0f\n",
                exact, wrong, measured()["plain open"]);
    std::printf("ratio wrong case / exact names: %.2f (target <= 1.2)\n", wrong / exact);
}

}  // namespace
}  // namespace trevok

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    trevok::printRatio();
    return 0;
}
