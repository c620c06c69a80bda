// The language server in process: thousands of random edits of real
// programs never stop it, every request is answered, and what it reports
// after incremental edits is what the compiler says of the same text.
#include "BasicCompiler.h"
#include "lsp/CommandNotes.h"
#include "lsp/LanguageServer.h"
#include "lsp/SourceText.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace trevok::basic::lsp {
namespace {

namespace fs = std::filesystem;

// Built on the first call and then shared, so the server and the compiler it is measured against
// work from the same table.
const BuiltinTable& builtins() {
    static const BuiltinTable table = runtimeBuiltins();
    return table;
}

json request(int id, const std::string& method, json params) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// Carries no id, so the protocol allows no response to it; what handle returns for one are
// messages the server sends unasked, such as diagnostics.
json notification(const std::string& method, json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// The programs edited: the game's sources where they are BASIC, else the examples.
fs::path programFolder() {
    fs::path game = fs::path(TREVOK_SOURCE_DIR) / "game" / "src";
    if (fs::exists(game / "main.tb")) return game;
    return fs::path(TREVOK_SOURCE_DIR) / "examples";
}

// The editor's position of a byte offset.
json positionOf(const std::string& text, size_t offset) {
    int line = 0;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return {
        {"line", line},
        {"character", utf16Column(std::string_view(text).substr(lineStart), offset - lineStart)}};
}

TEST(LanguageServer, ThousandsOfRandomEditsAreAllAnsweredAndEndWhereTheCompilerDoes) {
    testing::ScratchDirectory work("trevok-lsp-edits");
    for (const auto& entry : fs::directory_iterator(programFolder()))
        if (entry.path().extension() == ".tb")
            fs::copy_file(entry.path(), work.path() / entry.path().filename());
    // The file itself is never rewritten: the edits live only in text and in the server's copy.
    fs::path edited;  // the largest file
    for (const auto& entry : fs::directory_iterator(work.path()))
        if (edited.empty() || fs::file_size(entry.path()) > fs::file_size(edited))
            edited = entry.path();
    std::string text = testing::slurp(edited);
    std::string uri = uriOfPath(edited);

    LanguageServer server(builtins(), commandNotes());
    server.handle(request(1, "initialize", json::object()));
    server.handle(
        notification("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"text", text}}}}));

    // The fixed seed repeats the same draws on each run, so the edit number in a failure message
    // can be reached again.
    std::mt19937 random(20261217);
    const std::string pieces[] = {
        "a",          "(",    ")",     ",", ".",    "\"",        "'",       ":",    "\n",
        " ",          "%",    "$",     "#", "End ", "Function ", "If ",     "For ", "Next",
        "DrawImage ", "New ", "Type ", "[", "]",    "=",         "\xc3\xa9"};
    const char* questions[] = {"textDocument/completion", "textDocument/hover",
                               "textDocument/signatureHelp", "textDocument/definition",
                               "textDocument/documentSymbol"};
    int id = 10;
    for (int edit = 0; edit < 2000; ++edit) {
        // Editors send whole characters: no edit starts or ends inside one.
        auto isContinuation = [&](size_t i) {
            // UTF-8 continuation bytes have the form 10xxxxxx. The end of the text counts as a
            // boundary, which stops the loops that step over such bytes.
            return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        };
        // The + 1 lets an edit fall at the very end of the text, and an empty text must not be
        // indexed at all.
        size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        while (isContinuation(at)) --at;
        // About one edit in three deletes up to 7 bytes, cut to what is left: with 4 bytes after
        // the position and a draw of 6, it deletes 4. The loop below then widens the range to the
        // end of a split character.
        size_t length = random() % 3 == 0 ? std::min<size_t>(text.size() - at, random() % 8) : 0;
        while (isContinuation(at + length)) ++length;
        // Half the edits insert nothing. When nothing is deleted either, the change is empty, and
        // the server must still send diagnostics for it.
        std::string inserted = random() % 2 ? pieces[random() % std::size(pieces)] : "";
        json change;
        if (random() % 10 == 0) {
            // Two lines swapped, sent as the whole text.
            std::vector<std::string> lines;
            // getline drops the line ends and the rebuild puts one after every line, so a text
            // without a final newline gains one here. The server is sent that rebuilt text, and
            // both copies stay equal.
            std::istringstream split(text);
            for (std::string line; std::getline(split, line);) lines.push_back(line);
            if (lines.size() > 1)
                std::swap(lines[random() % lines.size()], lines[random() % lines.size()]);
            text.clear();
            for (const std::string& line : lines) text += line + "\n";
            change = {{"text", text}};
        } else {
            // The range must be worked out before the replacement below, because the server reads
            // it against the text it still holds.
            change = {{"range",
                       {{"start", positionOf(text, at)}, {"end", positionOf(text, at + length)}}},
                      {"text", inserted}};
            text.replace(at, length, inserted);
        }
        auto sent =
            server.handle(notification("textDocument/didChange", {{"textDocument", {{"uri", uri}}},
                                                                  {"contentChanges", {change}}}));
        ASSERT_FALSE(sent.empty()) << "no diagnostics after edit " << edit;

        // Drawn from the text after the edit, which is what the server now holds; the old position
        // could lie past its end.
        size_t where = text.empty() ? 0 : random() % (text.size() + 1);
        while (isContinuation(where)) --where;
        const char* question = questions[random() % std::size(questions)];
        auto answers = server.handle(
            request(++id, question,
                    {{"textDocument", {{"uri", uri}}}, {"position", positionOf(text, where)}}));
        // Fatal, because the next checks read the first answer.
        ASSERT_FALSE(answers.empty()) << question << " unanswered after edit " << edit;
        EXPECT_EQ(answers[0]["id"], id);
        // A null result passes, since there is often nothing to say at a random place; only an
        // error fails.
        EXPECT_FALSE(answers[0].contains("error"))
            << question << " after edit " << edit << ": " << answers[0].dump();
    }

    // The server's own copy of the text went through every incremental edit:
    // what it says now is what the compiler says of the same files.
    auto sent =
        server.handle(notification("textDocument/didChange", {{"textDocument", {{"uri", uri}}},
                                                              {"contentChanges", json::array()}}));
    // The change list just sent was empty, so these diagnostics describe the text as the last edit
    // left it. Messages about other files are passed over.
    json published;
    for (const json& message : sent)
        if (message["params"]["uri"] == uri) published = message["params"]["diagnostics"];
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(work.path()))
        files[entry.path().filename().string()] = testing::slurp(entry.path());
    // The disk still has the unedited program, so the edited text takes its place before the
    // compiler reads it.
    files[edited.filename().string()] = text;
    std::string mainName =
        fs::exists(work.path() / "main.tb") ? "main.tb" : edited.filename().string();
    FrontEndResult expected = checkSources(mainName, memoryReader(files), builtins());
    std::vector<std::string> want, got;
    for (const Diagnostic& d : expected.diagnostics)
        if (expected.program->sources.file(d.pos.file).name == edited.filename().string())
            want.push_back(std::to_string(d.pos.line - 1) + ": " + d.message);
    for (const json& d : published)
        got.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + ": " +
                      d["message"].get<std::string>());
    EXPECT_EQ(got, want);
}

TEST(LanguageServer, BrokenMessagesGetErrorsAndTheServerGoesOn) {
    std::string input;
    auto frame = [&](const std::string& body) {
        input += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // The body is broken but its length is right, so the server can still find where the next
    // message begins.
    frame("{not json");
    frame(R"({"jsonrpc":"2.0","id":1,"method":"no/such/method"})");
    frame(
        R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///nowhere.tb"},"position":{"line":0,"character":0}}})");
    frame(R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{}})");
    frame(R"({"jsonrpc":"2.0","id":4,"method":"shutdown"})");
    frame(R"({"jsonrpc":"2.0","method":"exit"})");
    std::istringstream in(input);
    std::ostringstream out;
    // One stream holds all six messages, so the later replies show that reading went on after each
    // failure.
    EXPECT_EQ(runLanguageServer(in, out, builtins(), {}), 0);  // shut down before exit
    std::string replies = out.str();
    EXPECT_NE(replies.find(R"("code":-32700)"), std::string::npos) << replies;
    EXPECT_NE(replies.find(R"("code":-32601)"), std::string::npos) << replies;
    EXPECT_NE(replies.find("the document is not open"), std::string::npos) << replies;
    EXPECT_NE(replies.find(R"("serverInfo")"), std::string::npos) << replies;

    // The header promises 999 bytes and only 10 follow, so the input ends in the middle of a
    // message.
    std::istringstream cut("Content-Length: 999\r\n\r\n{\"jsonrpc\"");
    std::ostringstream nothing;
    EXPECT_EQ(runLanguageServer(cut, nothing, builtins(), {}), 1);  // input ended without shutdown
}

}  // namespace
}  // namespace trevok::basic::lsp
