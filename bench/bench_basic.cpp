// Compile time of Trevok BASIC programs. A generated program of N lines
// (functions with texts, loops, conditions and calls, about 10 lines each)
// goes through the front end alone (parse, check, generate C) for N up to
// 20,000, with the growth fitted (it should be linear), and through the
// whole compiler to a module; beside it, comparable C written as a module
// author would (the same work per function) through the same gcc, ld and
// module conversion: the reference. Last, the game's own source to a module.
#include "BasicCompiler.h"
#include "Toolchain.h"

#include <benchmark/benchmark.h>

#include <string>

namespace trevok::basic {
namespace {

std::string basicProgram(int lines) {
    std::string text = "Global total%\n";
    for (int f = 0; f < lines / 10; ++f) {  // ten lines a function
        std::string n = std::to_string(f);
        text += "Function work" + n +
                "%(a%, b#)\n"
                "    Local s$ = \"unit " +
                n +
                " \" + a\n"
                "    For i = 1 To a\n"
                "        If i Mod 3 = 0 Then b = b + i Else b = b - 1\n"
                "    Next\n"
                "    DebugLog s + b\n"
                "    Return a + 1\n"
                "End Function\n"
                "total = total + work" +
                n + "(3, 1.5)\n\n";
    }
    return text;
}

// The same functions as a C module author writes them against the SDK's
// routines (declared here as the SDK header declares them).
std::string comparableC(int lines) {
    std::string text =
        "typedef unsigned int str;\n"
        "str __trStrConst(const char*); str __trStrFromInt(int); str __trStrFromFloat(float);\n"
        "str __trStrConcat(str, str); str __trStrLoad(str*); void __trStrRelease(str);\n"
        "void _fdebuglog(str);\nint total;\n";
    std::string main = "void __MAIN(void) {\n";
    for (int f = 0; f < lines / 10; ++f) {  // ten lines a function
        std::string n = std::to_string(f);
        text += "int work" + n +
                "(int a, float b) {\n"
                "    str s = __trStrConcat(__trStrConst(\"unit " +
                n +
                " \"), __trStrFromInt(a));\n"
                "    for (int i = 1; i <= a; ++i) {\n"
                "        if (i % 3 == 0) b = b + i; else b = b - 1;\n"
                "    }\n"
                "    _fdebuglog(__trStrConcat(__trStrLoad(&s), __trStrFromFloat(b)));\n"
                "    __trStrRelease(s);\n"
                "    return a + 1;\n"
                "}\n";
        main += "    total = total + work" + n + "(3, 1.5f);\n";
    }
    return text + main + "}\n";
}

const BuiltinTable& builtins() {
    static const BuiltinTable table = runtimeBuiltins();
    return table;
}

void BM_BasicFrontEnd(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string program = basicProgram(lines);
    for (auto _ : state) {
        FrontEndResult result =
            checkSources("main.tb", memoryReader({{"main.tb", program}}), builtins());
        if (!result.ok()) state.SkipWithError("the generated program has errors");
        benchmark::DoNotOptimize(generateC(*result.program, {false, true}));
    }
    state.SetComplexityN(lines);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_BasicFrontEnd)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_BasicToModule(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string program = basicProgram(lines);
    for (auto _ : state) {
        Compilation compilation = compileProgram("main.tb", memoryReader({{"main.tb", program}}),
                                                 builtins(), {false, true}, true);
        if (!compilation.ok()) state.SkipWithError(compilation.internalError.c_str());
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_BasicToModule)->Arg(2500)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: comparable C through the same gcc, ld and module conversion.
void BM_ComparableCToModule(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string source = comparableC(lines);
    for (auto _ : state) {
        auto built = buildModule(source);
        if (auto* problem = std::get_if<std::string>(&built)) state.SkipWithError(problem->c_str());
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_ComparableCToModule)
    ->Arg(2500)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The game's whole source to a module, as an edit-and-run cycle compiles it
// (wall time: the work is in gcc and ld, child processes).
void BM_GameToModule(benchmark::State& state) {
    const std::string folder = std::string(TREVOK_SOURCE_DIR) + "/game/src";
    for (auto _ : state) {
        Compilation compilation =
            compileProgram("main.tb", folderReader(folder), builtins(), {false, true}, true);
        if (!compilation.ok()) state.SkipWithError("the game does not compile");
    }
}
BENCHMARK(BM_GameToModule)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace trevok::basic

BENCHMARK_MAIN();
