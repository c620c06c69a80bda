// How long an editor waits for diagnostics: the language server takes a
// one-character change to the game's largest source file and publishes
// what the compiler says of it (target: 50 ms). The reference is the same
// check by the front end alone, over the same texts in memory, with nothing
// of the server around it: the ratio is what the server adds.
#include "BasicCompiler.h"
#include "lsp/LanguageServer.h"
#include "lsp/SourceText.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace trevok::basic::lsp {
namespace {

namespace fs = std::filesystem;

const BuiltinTable& builtins() {
    static const BuiltinTable table = runtimeBuiltins();
    return table;
}

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The game's sources where they are BASIC, else the examples; the largest file.
struct Sources {
    fs::path folder, largest, main;
    std::map<std::string, std::string> texts;
};

const Sources& sources() {
    static const Sources found = [] {
        Sources s;
        s.folder = fs::path(TREVOK_SOURCE_DIR) / "game" / "src";
        if (!fs::exists(s.folder / "main.tb")) s.folder = fs::path(TREVOK_SOURCE_DIR) / "examples";
        for (const auto& entry : fs::directory_iterator(s.folder)) {
            if (entry.path().extension() != ".tb") continue;
            s.texts[entry.path().filename().string()] = slurp(entry.path());
            if (s.largest.empty() || fs::file_size(entry.path()) > fs::file_size(s.largest))
                s.largest = entry.path();
        }
        s.main = fs::exists(s.folder / "main.tb") ? s.folder / "main.tb" : s.largest;
        return s;
    }();
    return found;
}

// One character typed in the middle of the file and taken away again, so
// every round starts from the same text.
json change(const std::string& uri, int line, const std::string& text) {
    json at = {{"line", line}, {"character", 0}};
    json end = {{"line", line}, {"character", text.empty() ? 1 : 0}};
    return {{"jsonrpc", "2.0"},
            {"method", "textDocument/didChange"},
            {"params",
             {{"textDocument", {{"uri", uri}}},
              {"contentChanges", {{{"range", {{"start", at}, {"end", end}}}, {"text", text}}}}}}};
}

json opened(const fs::path& path, const std::string& text) {
    json document = {{"uri", uriOfPath(path)}, {"text", text}};
    return {{"jsonrpc", "2.0"},
            {"method", "textDocument/didOpen"},
            {"params", {{"textDocument", document}}}};
}

void BM_ServerDiagnosticsAfterOneCharacter(benchmark::State& state) {
    const Sources& s = sources();
    LanguageServer server(builtins(), {});
    for (const auto& [name, text] : s.texts) server.handle(opened(s.folder / name, text));
    const std::string& largest = s.texts.at(s.largest.filename().string());
    int lines = static_cast<int>(std::count(largest.begin(), largest.end(), '\n'));
    std::string uri = uriOfPath(s.largest);
    bool typed = false;
    for (auto _ : state) {
        auto sent = server.handle(change(uri, lines / 2, typed ? "" : "x"));
        typed = !typed;
        benchmark::DoNotOptimize(sent);
    }
    state.counters["lines"] = lines;
}

void BM_FrontEndAloneOnTheSameFiles(benchmark::State& state) {
    const Sources& s = sources();
    FileReader reader = memoryReader(s.texts);
    for (auto _ : state) {
        FrontEndResult result = checkSources(s.main.filename().string(), reader, builtins());
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(BM_ServerDiagnosticsAfterOneCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontEndAloneOnTheSameFiles)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                milliseconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
};

}  // namespace
}  // namespace trevok::basic::lsp

int main(int argc, char** argv) {
    using trevok::basic::lsp::RatioReporter;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double server = reporter.milliseconds["BM_ServerDiagnosticsAfterOneCharacter"];
    double alone = reporter.milliseconds["BM_FrontEndAloneOnTheSameFiles"];
    if (alone > 0)
        std::printf(
            "diagnostics after one character: %.2f ms (target 50 ms), %.2f x the front end alone\n",
            server, server / alone);
    benchmark::Shutdown();
    return 0;
}
