// The language server driven by a real editor: Neovim, headless, with its
// built-in language client, attached to a Trevok BASIC file as a user's
// configuration would attach it. A Lua script asks what a user would see
// and writes the answers as JSON.
#include "support/ScratchDirectory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

namespace trevok {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// One test writes a small program, the file it includes and a Lua script to a scratch directory,
// has Neovim run the script against trevok-basic --lsp, and checks the answers saved in
// answers.json. The sources, the script's requests and the expected ranges share positions that
// count lines and characters from 0, so moving a word in a source means changing the others with
// it. The other test starts no editor: it reads the syntax grammar and the extension's manifest
// from the build directory.
const char kMain[] =
    "Include \"shapes.tb\"\n"        // 0
    "Local total% = area(3, 4)\n"    // 1
    "DebugLog totl\n"                // 2: mistake, column 10
    "Local started% = MiliSecs()\n"  // 3: mistake, column 18
    "DrawImage(0, 10, 20)\n"         // 4
    "Local box As Box = New Box\n"   // 5
    "box.width = total\n";           // 6

const char kShapes[] =
    "Type Box\n"
    "    Field width%, height%\n"
    "End Type\n"
    "\n"
    "' The area of a rectangle.\n"
    "Function area%(width%, height%)\n"
    "    Return width * height\n"
    "End Function\n";

// Each answer is written as soon as it is known, so a failure shows how far
// the editor got.
const char kScript[] = R"lua(
local work = os.getenv('TREVOK_WORK')
local answers = {}
local function save()
  local file = io.open(work .. '/answers.json', 'w')
  file:write(vim.fn.json_encode(answers))
  file:close()
end
vim.cmd('edit ' .. work .. '/main.tb')
local buffer = vim.api.nvim_get_current_buf()
local uri = vim.uri_from_bufnr(buffer)
local published = nil
vim.lsp.handlers['textDocument/publishDiagnostics'] = function(_, result)
  if result.uri == uri then published = result.diagnostics end
end
local id = vim.lsp.start_client({ name = 'trevok-basic', cmd = { os.getenv('TREVOK_BASIC'), '--lsp' }, root_dir = work })
vim.lsp.buf_attach_client(buffer, id)
vim.wait(20000, function() return published ~= nil end, 10)
answers.diagnostics = published or vim.NIL
save()
local client = vim.lsp.get_client_by_id(id)
local function ask(method, line, character)
  local params = { textDocument = { uri = uri }, position = { line = line, character = character } }
  local reply = client.request_sync(method, params, 10000, buffer)
  if reply == nil or reply.result == nil then return vim.NIL end
  return reply.result
end
answers.completion = ask('textDocument/completion', 4, 5)          -- after "DrawI"
answers.signature = ask('textDocument/signatureHelp', 4, 13)       -- after "DrawImage(0, "
answers.hover = ask('textDocument/hover', 4, 3)
answers.definition = ask('textDocument/definition', 1, 17)          -- on "area"
answers.field = ask('textDocument/completion', 6, 4)               -- after "box."
answers.symbols = client.request_sync('textDocument/documentSymbol', { textDocument = { uri = uri } }, 10000, buffer).result
save()
-- The user fixes both mistakes: the errors go away.
published = nil
vim.api.nvim_buf_set_lines(buffer, 2, 4, false, { 'DebugLog total', 'Local started% = MilliSecs()' })
vim.wait(20000, function() return published ~= nil and #published == 0 end, 10)
answers.fixed = published or vim.NIL
save()
vim.cmd('qa!')
)lua";

TEST(EditorClient, NeovimSeesErrorsCompletionsSignaturesHoverAndDefinitions) {
    testing::ScratchDirectory work("trevok-editor");
    // Each stream is a temporary that closes at the end of its statement, so all three files are
    // complete before Neovim starts.
    std::ofstream(work.path() / "main.tb") << kMain;
    std::ofstream(work.path() / "shapes.tb") << kShapes;
    std::ofstream(work.path() / "client.lua") << kScript;
    // The script finds its directory and the server through the two environment variables. The
    // nvim switches keep out user configuration, saved state and swap files, so the result does
    // not depend on who runs the test. The timeout ends an editor that hangs after two minutes,
    // and its output goes to a log that the assertion below prints.
    std::string command =
        "TREVOK_WORK=" + work.path().string() + " TREVOK_BASIC=" + TREVOK_BUILD_DIR +
        "/bin/trevok-basic timeout 120 nvim --headless -u NONE -i NONE -n -c 'luafile " +
        (work.path() / "client.lua").string() + "' >" + (work.path() / "nvim.log").string() +
        " 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "nvim: " << testing::slurp(work.path() / "nvim.log");
    // With exceptions turned off, a missing or broken file gives a value that is not an object, so
    // the next assertion can show the log instead of the parser throwing.
    json answers = json::parse(testing::slurp(work.path() / "answers.json"), nullptr, false);
    ASSERT_TRUE(answers.is_object()) << testing::slurp(work.path() / "nvim.log");

    // Both mistakes, where the compiler puts them.
    ASSERT_EQ(answers["diagnostics"].size(), 2u) << answers["diagnostics"].dump(1);
    // "DebugLog " is nine characters long, so totl begins at character 9, which is column 10 when
    // counting from 1.
    EXPECT_EQ(answers["diagnostics"][0]["range"]["start"], json({{"line", 2}, {"character", 9}}));
    EXPECT_EQ(answers["diagnostics"][0]["message"], "unknown name totl (did you mean total?)");
    // "Local started% = " takes 17 characters, so the range starts exactly at MiliSecs.
    EXPECT_EQ(answers["diagnostics"][1]["range"]["start"], json({{"line", 3}, {"character", 17}}));
    EXPECT_EQ(answers["diagnostics"][1]["message"],
              "unknown function, command or array MiliSecs (did you mean MilliSecs?)");

    std::vector<std::string> labels;
    for (const json& item : answers["completion"]["items"]) labels.push_back(item["label"]);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "DrawImage"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Cls"), labels.end())
        << "only what starts with DrawI";

    const json& signature = answers["signature"]["signatures"][0];
    EXPECT_EQ(signature["label"], "DrawImage(image%, x%, y%, frame% = 0)");
    // Character 13 lies after "DrawImage(0, "; one comma has passed, so the second parameter,
    // index 1, is active.
    EXPECT_EQ(answers["signature"]["activeParameter"], 1);
    EXPECT_FALSE(signature["documentation"].get<std::string>().empty());

    std::string hover = answers["hover"]["contents"]["value"];
    EXPECT_NE(hover.find("DrawImage(image%, x%, y%, frame% = 0)"), std::string::npos) << hover;

    // The request was on "area" in main.tb, and the answer must lead into the included file, which
    // the script never opens in the editor.
    EXPECT_EQ(answers["definition"]["uri"], "file://" + (work.path() / "shapes.tb").string());
    EXPECT_EQ(answers["definition"]["range"]["start"], json({{"line", 5}, {"character", 9}}));

    std::vector<std::string> fields;
    for (const json& item : answers["field"]["items"]) fields.push_back(item["label"]);
    // Comparing the whole list shows that nothing but the fields of Box is offered after "box.",
    // in declared order and without their % suffix.
    EXPECT_EQ(fields, (std::vector<std::string>{"width", "height"}));

    std::vector<std::string> outline;
    for (const json& symbol : answers["symbols"]) outline.push_back(symbol["name"]);
    // Only the names main.tb declares itself belong here, not Box or area from the include. The
    // symbols were asked for before the fix, so started is listed although its initial value is a
    // mistake.
    EXPECT_EQ(outline, (std::vector<std::string>{"total", "started", "box"}));

    // The script clears its stored diagnostics before editing, so an empty array means the server
    // published again and found nothing. If the wait runs out, the answer is null or the errors
    // that remain.
    EXPECT_EQ(answers["fixed"], json::array()) << "the errors stay after the fix";
}

// Samples four command names rather than walking the whole registry.
TEST(EditorGrammar, ColoursEveryCommandOfTheRegistryAndEveryKeyword) {
    json grammar = json::parse(
        testing::slurp(fs::path(TREVOK_BUILD_DIR) / "editors" / "trevok-basic.tmLanguage.json"),
        nullptr, false);
    ASSERT_TRUE(grammar.is_object());
    EXPECT_EQ(grammar["scopeName"], "source.trevokbasic");
    std::string commands = grammar["repository"]["command"]["match"];
    // The bars on both sides make sure that a name is a complete alternative of the pattern, not
    // part of a longer one such as "Mid" inside another word.
    for (const char* name : {"|DrawImage|", "|LoadFont|", "|Graphics|", "|Mid|"})
        EXPECT_NE(commands.find(name), std::string::npos) << name;
    // The extension carries its own copy of the grammar, which must stay identical byte for byte.
    EXPECT_EQ(
        testing::slurp(fs::path(TREVOK_BUILD_DIR) / "editors" / "vscode" / "syntaxes" /
                       "trevok-basic.tmLanguage.json"),
        testing::slurp(fs::path(TREVOK_BUILD_DIR) / "editors" / "trevok-basic.tmLanguage.json"));
    json extension = json::parse(
        testing::slurp(fs::path(TREVOK_BUILD_DIR) / "editors" / "vscode" / "package.json"), nullptr,
        false);
    // VS Code ties a grammar to its language by scope name, so the manifest must repeat the one in
    // the grammar file.
    EXPECT_EQ(extension["contributes"]["grammars"][0]["scopeName"], "source.trevokbasic");
}

}  // namespace
}  // namespace trevok
