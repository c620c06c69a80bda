// Each kind of mistake gives one exact diagnostic at its line and column;
// every error of a run is reported; the text form has the line and a caret.
#include "BasicCompiler.h"

#include <gtest/gtest.h>

namespace trevok::basic {
namespace {

// Hands short Basic sources, held in memory, to the front end and compares the diagnostics it
// returns with exact text. The builtin table is made once, on first use, and shared by reference,
// so each check resolves names against the same commands. Single mistakes are rows of a table run
// as a parameterized test through diagnose(), which turns a result into printable lines. The tests
// after it cover several errors in one source, errors inside includes, the text and JSON forms,
// and includes that form a circle. No program is linked or run here.
const BuiltinTable& builtins() {
    static const BuiltinTable table = runtimeBuiltins();
    return table;
}

// "LINE:COLUMN: TEXT" per diagnostic of main.tb (and its includes).
std::vector<std::string> diagnose(const std::string& source,
                                  std::map<std::string, std::string> more = {}) {
    // Stored under the name the check starts from, so an entry called main.tb in `more` would be
    // replaced. The map is moved into the reader on the next line and must not be used after that.
    more["main.tb"] = source;
    FrontEndResult result = checkSources("main.tb", memoryReader(std::move(more)), builtins());
    std::vector<std::string> lines;
    // The file name is looked up from the position, not assumed to be main.tb, so an error in an
    // include prints with the include's name. Lines keep the order the front end gave them;
    // nothing is sorted here, so comparing the result checks the order too.
    for (const Diagnostic& d : result.diagnostics)
        lines.push_back(result.program->sources.file(d.pos.file).name + ":" +
                        std::to_string(d.pos.line) + ":" + std::to_string(d.pos.column) + ": " +
                        d.message);
    return lines;
}

// One row of the table: a label for failure messages, the source, and the only diagnostic it may
// give. The pointers refer to string literals, which live as long as the process, so rows can be
// copied freely.
struct Mistake {
    const char* what;
    const char* source;
    const char* diagnostic;
};

// Columns count from 1. In the first row "Local x% = " fills columns 1 to 11, so MiliSecs is at
// 12. The position is that of the offending part, not of the statement: the surplus argument 2 of
// DebugLog is at 15, and the '*' after "a" is at 16. A new row needs a source with no second
// mistake.
const Mistake kMistakes[] = {
    {"misspelt command", "Local x% = MiliSecs()\n",
     "main.tb:1:12: unknown function, command or array MiliSecs (did you mean MilliSecs?)"},
    {"misspelt command statement", "DebugLg \"x\"\n",
     "main.tb:1:1: unknown command or function DebugLg (did you mean DebugLog?)"},
    {"misspelt variable", "Local score% = 1\nscroe = 2\n",
     "main.tb:2:1: unknown variable scroe (did you mean score?)"},
    {"undeclared variable", "total = 2\n",
     "main.tb:1:1: unknown variable total (declare it first with Local or Global)"},
    {"misspelt name in an expression", "Local speed# = 1\nDebugLog spede\n",
     "main.tb:2:10: unknown name spede (did you mean speed?)"},
    {"misspelt field", "Type P\nField health%\nEnd Type\nLocal p As P = New P\np.helth = 3\n",
     "main.tb:5:3: the type P has no field helth (did you mean health?)"},
    {"misspelt function", "Function jump%()\nEnd Function\nLocal y% = jmup()\n",
     "main.tb:3:12: unknown function, command or array jmup (did you mean jump?)"},
    {"wrong kind mark", "Local lives% = 3\nlives$ = \"x\"\n",
     "main.tb:2:1: the variable lives is an integer: write lives%"},
    {"too many arguments", "DebugLog \"a\", 2\n",
     "main.tb:1:15: DebugLog takes 1 argument(s), not 2"},
    {"too few arguments", "Local s$ = Mid()\n", "main.tb:1:12: Mid needs 2 argument(s), not 0"},
    {"object where a number goes", "Type P\nField x%\nEnd Type\nLocal n% = New P\n",
     "main.tb:4:12: n takes an integer, not a P object"},
    {"objects of two types",
     "Type A\nField x%\nEnd Type\nType B\nField y%\nEnd Type\nLocal a As A = New B\n",
     "main.tb:7:16: a takes a A object, not a B object"},
    {"text in arithmetic", "Local n% = \"a\" * 2\n", "main.tb:1:16: '*' needs numbers, not a text"},
    {"command without a value", "Local n% = Cls()\n",
     "main.tb:1:12: Cls gives no value; call it as a statement"},
    {"If without End If", "If 1 Then\nDebugLog \"x\"\n", "main.tb:1:1: this If has no End If"},
    {"For without Next", "For i = 1 To 3\nDebugLog \"x\"\n", "main.tb:1:1: this For has no Next"},
    {"stray Next", "Next\n", "main.tb:1:1: 'next' without the statement it would close"},
    {"text without a closing quote", "DebugLog \"open\n",
     "main.tb:1:10: this text has no closing quote"},
    {"number too large", "Local n% = 3000000000\n",
     "main.tb:1:12: the number 3000000000 is too large for an integer"},
    {"stray character", "Local n% = 2 ; 3\n", "main.tb:1:14: unexpected character ;"},
    {"unknown type", "Local p As Plyer\nType Player\nField x%\nEnd Type\n",
     "main.tb:1:7: unknown type Plyer (did you mean Player?)"},
    {"Exit outside a loop", "Exit\n", "main.tb:1:1: Exit is only allowed inside a loop"},
    {"Gosub in a function", "Function f()\nGosub there\nEnd Function\n",
     "main.tb:2:1: Gosub is only allowed in the main program"},
    {"unknown label", "Goto finish\n.finsh\n",
     "main.tb:1:1: unknown label .finish (did you mean finsh?)"},
    {"constant divided by zero", "Const N = 4\nConst M = N / (N - 4)\n",
     "main.tb:2:13: a constant divides by zero"},
    {"constant changed", "Const MAX = 3\nMAX = 4\n",
     "main.tb:2:1: MAX is a constant and cannot change"},
    {"name declared twice", "Local a% = 1\nLocal a% = 2\n",
     "main.tb:2:7: the name a is already declared in the main program"},
    {"global named like a constant but for case", "Const KEY_UP = 200\nGlobal key_up\n",
     "main.tb:2:8: the name key_up is already declared: the constant KEY_UP at main.tb:1:7"},
    {"array named like a global", "Global cells%\nDim Cells%(3)\n",
     "main.tb:2:5: the name Cells is already declared: the global cells at main.tb:1:8"},
    {"function named like a command", "Function Cls()\nEnd Function\n",
     "main.tb:1:10: Cls is a command of the runtime; choose another name for the function"},
    {"object as a condition", "Type P\nField x%\nEnd Type\nLocal p As P\nIf p Then End\n",
     "main.tb:5:4: a condition must be a number, not a P object (compare it with Null)"},
    {"array with the wrong dimensions", "Dim map%(4, 4)\nmap(1) = 2\n",
     "main.tb:2:1: the array map has 2 dimension(s)"},
    {"index into a plain variable", "Local n% = 1\nn[0] = 2\n",
     "main.tb:2:2: [ ] indexes a fixed array; n is not one"},
    {"keyword as a name", "Local next% = 1\n",
     "main.tb:1:7: expected a variable name, found the keyword 'next' (keywords cannot be names)"},
    {"missing include", "Include \"nothere.tb\"\n", "main.tb:1:1: cannot read the file nothere.tb"},
    {"Data outside the main program", "Function f()\nData 1\nEnd Function\n",
     "main.tb:2:1: Data belongs to the main program, not inside a function"},
    {"fixed array size not constant", "Local n% = 3\nLocal a%[n]\n",
     "main.tb:2:10: the size of a fixed array must be a constant integer"},
};

class Mistakes : public ::testing::TestWithParam<Mistake> {};

TEST_P(Mistakes, GiveTheirDiagnostic) {
    const Mistake& mistake = GetParam();
    // The whole list is compared, so a follow-on error caused by the same mistake fails the row
    // just as a missing diagnostic does.
    EXPECT_EQ(diagnose(mistake.source), std::vector<std::string>{mistake.diagnostic})
        << mistake.what;
}

// Each row becomes a test of its own. Without a name generator the tests are numbered from 0 by
// their place in the table, so a row inserted in the middle renumbers those after it; the label
// tells which one failed.
INSTANTIATE_TEST_SUITE_P(Basic, Mistakes, ::testing::ValuesIn(kMistakes));

TEST(BasicDiagnostics, EveryErrorOfARunIsReportedInOrder) {
    // Each line has a different kind of error: an unknown name, an unknown command and text in
    // arithmetic. The check has to go on after each to find the next.
    auto lines = diagnose("Local a% = b\nDebugLg 1\nLocal c$ = \"x\" - 1\n");
    // An assertion rather than an expectation, because the lines below index the list and would
    // read past its end if it were shorter.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("main.tb:1:12: unknown name b"));
    EXPECT_TRUE(lines[1].starts_with("main.tb:2:1: unknown command or function DebugLg"));
    EXPECT_TRUE(lines[2].starts_with("main.tb:3:16: '-' needs numbers"));
}

TEST(BasicDiagnostics, ErrorsInAnIncludedFileNameThatFile) {
    auto lines =
        diagnose("Include \"lib/more.tb\"\n", {{"lib/more.tb", "DebugLog 1\nLocal x% = y\n"}});
    EXPECT_EQ(lines, std::vector<std::string>{"lib/more.tb:2:12: unknown name y"});
}

TEST(BasicDiagnostics, TextFormHasTheLineAndACaret) {
    std::map<std::string, std::string> files{{"main.tb", "Local n% = 1\n\tn = m + 1\n"}};
    FrontEndResult result = checkSources("main.tb", memoryReader(files), builtins());
    ASSERT_EQ(result.diagnostics.size(), 1u);
    // The tab counts as one column, so m is at column 6. The caret line repeats the tab and then
    // has four spaces, for "n = ", which keeps the caret under m at any tab width. The folder
    // prefix belongs to the text form only; the JSON below has the bare name.
    EXPECT_EQ(formatDiagnostic(result.diagnostics[0], result.program->sources, "games/"),
              "games/main.tb:2:6: error: unknown name m\n\tn = m + 1\n\t    ^\n");
    EXPECT_EQ(diagnosticsJson(result.diagnostics, result.program->sources),
              "[\n "
              "{\"file\":\"main.tb\",\"line\":2,\"column\":6,\"severity\":\"error\",\"message\":"
              "\"unknown name m\"}\n]\n");
}

TEST(BasicDiagnostics, IncludesThatIncludeEachOtherStop) {
    // main.tb includes a.tb, which includes both main.tb and itself. Neither circle may be
    // reported as an error or keep the check from ending.
    auto lines = diagnose("Include \"a.tb\"\nDebugLog 1\n",
                          {{"a.tb", "Include \"main.tb\"\nInclude \"a.tb\"\n"}});
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace trevok::basic
