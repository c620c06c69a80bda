/*
 * Answers an editor's JSON-RPC messages about programs it has open. runLanguageServer reads a
 * message and passes it to handle, which calls dispatch and wraps the result as a response or an
 * error. Opening or changing a document updates the workspace and publishes fresh diagnostics,
 * while the query methods find the cursor in the held text, analyse the program and look names up
 * through ProgramQuery. Compiler positions are 1-based and in bytes, the editor's are 0-based and
 * in UTF-16 units, so positions are converted on the way in and out. The shutdown and exit flags
 * decide when the loop ends and with which status.
 */
#include "lsp/LanguageServer.h"

#include "basic/Lexer.h"
#include "lsp/MessageStream.h"
#include "lsp/ProgramQuery.h"
#include "lsp/SourceText.h"

namespace trevok::basic::lsp {

namespace {

// Protocol numbers.
enum ErrorCode {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInternalError = -32603
};
// Sent as plain numbers in document symbols, so the values must stay those of the protocol's
// SymbolKind.
enum SymbolKind {
    kSymbolField = 8,
    kSymbolFunction = 12,
    kSymbolVariable = 13,
    kSymbolConstant = 14,
    kSymbolArray = 18,
    kSymbolKey = 20,
    kSymbolStruct = 23
};
// Completion items are numbered apart from symbols: 14 is a keyword here but a constant in
// SymbolKind, so the two enums must not be mixed.
enum CompletionKind {
    kItemFunction = 3,
    kItemField = 5,
    kItemVariable = 6,
    kItemKeyword = 14,
    kItemConstant = 21,
    kItemStruct = 22
};

// How the language writes a keyword: "ElseIf", "BitAnd", "Function".
std::string keywordSpelling(std::string_view lower) {
    // Words with a capital inside can't be derived from the lower-case form, so they are listed; a
    // new compound keyword needs an entry here.
    static const std::map<std::string_view, std::string_view> kCompound = {
        {"bitand", "BitAnd"}, {"bitnot", "BitNot"}, {"bitor", "BitOr"},
        {"bitxor", "BitXor"}, {"elseif", "ElseIf"}, {"endif", "EndIf"}};
    if (auto found = kCompound.find(lower); found != kCompound.end())
        return std::string(found->second);
    std::string out(lower);
    // Raising the first letter is enough for the rest: "function" becomes "Function". The cast to
    // unsigned char keeps toupper within the range it accepts.
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// An empty prefix matches everything, which is how completion offers the full list before anything
// is typed.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

json response(const json& id, json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

// `id` is null when the message could not be parsed and its id is therefore unknown.
json errorResponse(const json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json position(int line, int character) { return {{"line", line}, {"character", character}}; }

// The range of the name at a 1-based compiler position, in the editor's terms.
json rangeAt(std::string_view text, SourcePos pos) {
    std::string_view line = lineAt(text, pos.line - 1);
    // Columns count from 1, so column 5 is byte 4; a column of 0 or less falls back to the start
    // of the line.
    size_t start = pos.column > 0 ? static_cast<size_t>(pos.column - 1) : 0;
    auto word = wordAt(line, start);
    size_t end = word && word->start == start ? word->end : std::min(line.size(), start + 1);
    int from = utf16Column(line, start);
    // The end is kept at least one unit past the start, so a diagnostic at the end of a line still
    // has a width.
    return {{"start", position(pos.line - 1, from)},
            {"end", position(pos.line - 1, std::max(from + 1, utf16Column(line, end)))}};
}

// Globals, locals and parameters share the default, a variable.
int symbolKindOf(Symbol::What what) {
    switch (what) {
        case Symbol::What::Function: return kSymbolFunction;
        case Symbol::What::Type: return kSymbolStruct;
        case Symbol::What::Field: return kSymbolField;
        case Symbol::What::Constant: return kSymbolConstant;
        case Symbol::What::Array: return kSymbolArray;
        case Symbol::What::Label: return kSymbolKey;
        default: return kSymbolVariable;
    }
}

// Arrays count as variables here, unlike in symbolKindOf. Labels need no case, as
// ProgramQuery::visible leaves them out.
int completionKindOf(Symbol::What what) {
    switch (what) {
        case Symbol::What::Function: return kItemFunction;
        case Symbol::What::Type: return kItemStruct;
        case Symbol::What::Field: return kItemField;
        case Symbol::What::Constant: return kItemConstant;
        default: return kItemVariable;
    }
}

const char* whatName(Symbol::What what) {
    switch (what) {
        case Symbol::What::Function: return "function";
        case Symbol::What::Type: return "type";
        case Symbol::What::Field: return "field";
        case Symbol::What::Global: return "global";
        case Symbol::What::Constant: return "constant";
        case Symbol::What::Array: return "array";
        case Symbol::What::Local: return "local";
        case Symbol::What::Parameter: return "parameter";
        case Symbol::What::Label: return "label";
    }
    // Reached only for a value that has no case above.
    return "name";
}

// Where the editor's cursor is, in a document the server holds.
struct Cursor {
    fs::path path;
    // Borrowed from the workspace, so a Cursor is for use within one request, before the document
    // is opened again or closed.
    const std::string* text = nullptr;
    // 0-based, as the editor sends it.
    int line = 0;
    std::string_view lineText;
    // Offset into lineText, already converted from the editor's character count.
    size_t byte = 0;
};

}  // namespace

// The builtin table is kept by reference and must outlive the server; the notes are moved in and
// owned.
LanguageServer::LanguageServer(const BuiltinTable& builtins,
                               std::map<std::string, std::string> notes)
    : builtins_(builtins), notes_(std::move(notes)), workspace_(builtins) {}

std::vector<json> LanguageServer::handle(const json& message) {
    std::vector<json> out;
    // Without a method name there is nothing to dispatch. Such a message gets an error only if it
    // has an id to answer to; otherwise it is dropped.
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        if (message.is_object() && message.contains("id"))
            out.push_back(errorResponse(message["id"], kInvalidRequest, "not a request"));
        return out;
    }
    const std::string method = message["method"];
    const json params = message.value("params", json::object());
    // A message without an id is a notification: it is carried out but must never be answered, not
    // even with an error.
    bool isRequest = message.contains("id");
    try {
        // dispatch appends notifications straight to `out`, so those added before an exception are
        // still sent.
        json result = dispatch(method, params, out);
        if (isRequest) {
            // A discarded value means the method is unknown. It is distinct from null, which is a
            // valid result and goes out as one.
            if (result.is_discarded())
                out.push_back(
                    errorResponse(message["id"], kMethodNotFound, "unknown method " + method));
            else out.insert(out.begin(), response(message["id"], std::move(result)));
        }
    } catch (const std::exception& problem) {
        // A question the server cannot answer never stops it.
        if (isRequest) out.push_back(errorResponse(message["id"], kInternalError, problem.what()));
    }
    return out;
}

// Returns the result for a request, null where there is nothing to say, and a discarded value for
// a method it doesn't know. Missing or mistyped parameters throw from at() or get(), and handle
// turns that into an error response.
json LanguageServer::dispatch(const std::string& method, const json& params,
                              std::vector<json>& notifications) {
    if (method == "initialize") {
        // Sync kind 2 asks for incremental changes, which is why didChange below has to apply
        // edits of ranges. Only what is listed here will be requested by a well-behaved client, so
        // a new query needs both a capability and a branch below.
        return {{"capabilities",
                 {{"textDocumentSync", {{"openClose", true}, {"change", 2}}},
                  {"completionProvider", {{"triggerCharacters", {"."}}}},
                  {"signatureHelpProvider", {{"triggerCharacters", {"(", ",", " "}}}},
                  {"hoverProvider", true},
                  {"definitionProvider", true},
                  {"documentSymbolProvider", true}}},
                {"serverInfo", {{"name", "trevok-basic"}}}};
    }
    if (method == "shutdown") {
        // Only noted here, as the editor still has to send exit; the flag makes the exit status 0
        // instead of 1.
        shutDown_ = true;
        return nullptr;
    }
    if (method == "exit") {
        // The loop in runLanguageServer sees this flag once the replies to this message are
        // written.
        exited_ = true;
        return nullptr;
    }
    if (method == "textDocument/didOpen" || method == "textDocument/didChange" ||
        method == "textDocument/didClose") {
        const json& document = params.at("textDocument");
        auto path = pathOfUri(document.at("uri").get<std::string>());
        // A URI that maps to no path is passed over without an error.
        if (!path) return nullptr;
        if (method == "textDocument/didOpen") {
            workspace_.open(*path, document.at("text").get<std::string>());
        } else if (method == "textDocument/didClose") {
            workspace_.close(*path);
            // An empty list makes the editor drop the marks it still shows for the closed file.
            notifications.push_back(
                {{"jsonrpc", "2.0"},
                 {"method", "textDocument/publishDiagnostics"},
                 {"params", {{"uri", uriOfPath(*path)}, {"diagnostics", json::array()}}}});
            return nullptr;
        } else {
            // Edits are made on a copy and stored once at the end, so a malformed change that
            // throws midway leaves the held text as it was. A document not held starts out empty.
            const std::string* held = workspace_.text(*path);
            std::string text = held ? *held : "";
            // The changes must be applied in order: the positions of each refer to the text as the
            // ones before it left it.
            for (const json& change : params.at("contentChanges")) {
                if (!change.contains("range")) {
                    // A change without a range carries the whole new text and replaces the effect
                    // of the earlier ones.
                    text = change.at("text").get<std::string>();
                    continue;
                }
                // An edit of a range: find its ends in bytes.
                auto offsetOf = [&](const json& at) {
                    int line = at.at("line").get<int>();
                    size_t start = 0;
                    for (int i = 0; i < line && start != std::string::npos; ++i) {
                        size_t newline = text.find('\n', start);
                        start = newline == std::string::npos ? std::string::npos : newline + 1;
                    }
                    // A line past the end means the end of the text, so an edit there appends.
                    if (start == std::string::npos) return text.size();
                    return start + byteOffset(lineAt(text, line), at.at("character").get<int>());
                };
                size_t from = offsetOf(change["range"].at("start")),
                       to = offsetOf(change["range"].at("end"));
                // replace needs a length that isn't negative, so ends given in reverse are put in
                // order.
                if (from > to) std::swap(from, to);
                text.replace(from, to - from, change.at("text").get<std::string>());
            }
            // Opening a path again is also how its text is replaced.
            workspace_.open(*path, std::move(text));
        }
        textChanged(*path, notifications);
        return nullptr;
    }
    if (method == "textDocument/completion") return completion(params);
    if (method == "textDocument/signatureHelp") return signatureHelp(params);
    if (method == "textDocument/hover") return hover(params);
    if (method == "textDocument/definition") return definition(params);
    if (method == "textDocument/documentSymbol") return documentSymbols(params);
    // Tells handle that no branch took the method.
    return json(json::value_t::discarded);
}

// Diagnostics for every open file of the program the changed file is in.
void LanguageServer::textChanged(const fs::path& path, std::vector<json>& notifications) {
    auto analysis = workspace_.analyse(path);
    const SourceSet& sources = analysis->result.program->sources;
    // A change in one file can bring or remove problems in another file of the same program, so
    // each open one is published again, not only the changed one.
    for (int file = 0; file < static_cast<int>(sources.size()); ++file) {
        fs::path filePath = analysis->pathOf(file);
        // Files the editor hasn't opened are left out.
        if (!workspace_.text(filePath)) continue;
        // Sent even when it stays empty, because publishing replaces the earlier list and so
        // clears problems that are gone.
        json diagnostics = json::array();
        for (const Diagnostic& d : analysis->result.diagnostics) {
            if (d.pos.file != file) continue;
            // The range is measured in the text the analysis used, which is what the compiler's
            // columns refer to. Severity 1 is the protocol's error level.
            diagnostics.push_back({{"range", rangeAt(sources.file(file).text, d.pos)},
                                   {"severity", 1},
                                   {"source", "trevok-basic"},
                                   {"message", d.message}});
        }
        notifications.push_back(
            {{"jsonrpc", "2.0"},
             {"method", "textDocument/publishDiagnostics"},
             {"params", {{"uri", uriOfPath(filePath)}, {"diagnostics", diagnostics}}}});
    }
}

namespace {

// Finds the document and place a request is about. It throws if the URI is no file or the document
// isn't open, which the editor receives as an error response; a caller can therefore rely on
// `text` not being null.
Cursor cursorOf(const Workspace& workspace, const json& params) {
    Cursor cursor;
    auto path = pathOfUri(params.at("textDocument").at("uri").get<std::string>());
    if (!path) throw std::runtime_error("not a file URI");
    cursor.path = *path;
    cursor.text = workspace.text(*path);
    if (!cursor.text) throw std::runtime_error("the document is not open");
    cursor.line = params.at("position").at("line").get<int>();
    cursor.lineText = lineAt(*cursor.text, cursor.line);
    cursor.byte = byteOffset(cursor.lineText, params.at("position").at("character").get<int>());
    return cursor;
}

// Takes the editor's text if the file is open and the analysed text otherwise, since turning a
// byte column into UTF-16 units needs the line itself.
json location(const Analysis& analysis, const Symbol& symbol, const Workspace& workspace) {
    fs::path path = analysis.pathOf(symbol.pos.file);
    const std::string* open = workspace.text(path);
    const std::string& text =
        open ? *open : analysis.result.program->sources.file(symbol.pos.file).text;
    return {{"uri", uriOfPath(path)}, {"range", rangeAt(text, symbol.pos)}};
}

}  // namespace

json LanguageServer::completion(const json& params) {
    Cursor cursor = cursorOf(workspace_, params);
    auto analysis = workspace_.analyse(cursor.path);
    ProgramQuery query(*analysis);
    std::string function = enclosingFunction(*cursor.text, cursor.line);
    auto word = wordAt(cursor.lineText, cursor.byte);
    // Only the part of the word before the cursor filters the list: with the cursor after the
    // third letter of "Print" the prefix is "Pri". At the start of a word, or outside one, it is
    // empty and everything is offered.
    std::string prefix =
        word && word->start < cursor.byte
            ? std::string(cursor.lineText.substr(word->start, cursor.byte - word->start))
            : "";
    json items = json::array();
    auto offer = [&](const std::string& label, int kind, const std::string& detail) {
        if (startsWithNoCase(label, prefix))
            items.push_back({{"label", label}, {"kind", kind}, {"detail", detail}});
    };
    std::vector<std::string> chain = fieldChain(cursor.lineText, cursor.byte);
    // After a dot only fields make sense, so keywords, commands and variables are left out. If the
    // type can't be worked out, the list is empty.
    if (!chain.empty()) {
        for (const Symbol* field : query.fieldsAfter(chain, function))
            offer(field->name, kItemField, field->detail);
        return {{"isIncomplete", false}, {"items", items}};
    }
    for (const char* keyword : keywords()) offer(keywordSpelling(keyword), kItemKeyword, "keyword");
    for (const std::string& name : builtins_.names()) {
        // Not checked for null, as the name comes from the table itself.
        const Builtin* command = builtins_.find(name);
        offer(command->name, kItemFunction, signatureOf(*command).label);
    }
    for (const Symbol* symbol : query.visible(function))
        offer(symbol->name, completionKindOf(symbol->what), symbol->detail);
    // Marking the list complete lets the editor narrow it by itself as typing goes on, without
    // asking again.
    return {{"isIncomplete", false}, {"items", items}};
}

json LanguageServer::signatureHelp(const json& params) {
    Cursor cursor = cursorOf(workspace_, params);
    auto call = callAt(cursor.lineText, cursor.byte);
    if (!call) return nullptr;
    SignatureText signature;
    std::string documentation;
    // Builtin commands are tried first, which also spares them an analysis of the program. The
    // note is looked up under the table's spelling of the name, not the one typed in the source.
    if (const Builtin* command = builtins_.find(call->name)) {
        signature = signatureOf(*command);
        if (auto note = notes_.find(command->name); note != notes_.end())
            documentation = note->second;
    } else {
        auto analysis = workspace_.analyse(cursor.path);
        const FunctionDecl* function = ProgramQuery(*analysis).function(call->name);
        // Neither a command nor a function of the program: null shows no help.
        if (!function) return nullptr;
        signature = signatureOf(*function);
    }
    json parameters = json::array();
    for (const std::string& parameter : signature.parameters)
        parameters.push_back({{"label", parameter}});
    json item = {{"label", signature.label}, {"parameters", parameters}};
    if (!documentation.empty()) item["documentation"] = documentation;
    // One signature at most is offered, so its index is 0; `argument` picks the parameter to
    // highlight.
    return {{"signatures", json::array({item})},
            {"activeSignature", 0},
            {"activeParameter", call->argument}};
}

json LanguageServer::hover(const json& params) {
    Cursor cursor = cursorOf(workspace_, params);
    auto word = wordAt(cursor.lineText, cursor.byte);
    if (!word) return nullptr;
    auto analysis = workspace_.analyse(cursor.path);
    ProgramQuery query(*analysis);
    std::string function = enclosingFunction(*cursor.text, cursor.line);
    std::string text;
    // After a dot the word can only be a field, and a failed lookup doesn't fall back to a
    // variable or command of the same name. The chain is taken at the start of the word so that it
    // holds only what stands before the hovered field.
    if (word->afterDot) {
        if (const Symbol* field =
                query.field(fieldChain(cursor.lineText, word->start), word->text, function))
            text = "```\nfield " + field->container + "." + field->name + ": " + field->detail +
                   "\n```";
    } else if (const Symbol* symbol = query.declaration(word->text, function)) {
        // The program's own names come before the builtin commands here, the reverse of
        // signatureHelp.
        const std::string& file = analysis->result.program->sources.file(symbol->pos.file).name;
        text = "```\n" + std::string(whatName(symbol->what)) + " " + symbol->name + ": " +
               symbol->detail + "\n```\ndeclared at " + file + ":" +
               std::to_string(symbol->pos.line);
    } else if (const Builtin* command = builtins_.find(word->text)) {
        text = "```\n" + signatureOf(*command).label + "\n```";
        if (auto note = notes_.find(command->name); note != notes_.end())
            text += "\n\n" + note->second;
    }
    // Covers words with no declaration and no command, keywords among them.
    if (text.empty()) return nullptr;
    int from = utf16Column(cursor.lineText, word->start),
        to = utf16Column(cursor.lineText, word->end);
    return {
        {"contents", {{"kind", "markdown"}, {"value", text}}},
        {"range", {{"start", position(cursor.line, from)}, {"end", position(cursor.line, to)}}}};
}

json LanguageServer::definition(const json& params) {
    Cursor cursor = cursorOf(workspace_, params);
    // On an include line the cursor may be anywhere: the answer is the start of the named file,
    // resolved against the directory of the current one. Whether that file exists isn't checked
    // here.
    if (auto included = includedName(cursor.lineText)) {
        fs::path target = (cursor.path.parent_path() / *included).lexically_normal();
        return {{"uri", uriOfPath(target)},
                {"range", {{"start", position(0, 0)}, {"end", position(0, 0)}}}};
    }
    auto word = wordAt(cursor.lineText, cursor.byte);
    if (!word) return nullptr;
    auto analysis = workspace_.analyse(cursor.path);
    ProgramQuery query(*analysis);
    std::string function = enclosingFunction(*cursor.text, cursor.line);
    const Symbol* symbol =
        word->afterDot ? query.field(fieldChain(cursor.lineText, word->start), word->text, function)
                       : query.declaration(word->text, function);
    // Builtin commands end here too, as they have no place in the source to jump to.
    if (!symbol) return nullptr;
    return location(*analysis, *symbol, workspace_);
}

// Builds the outline of one file in two passes: functions and types first, then the other symbols,
// put under their owner. One pass would miss the owner of a symbol listed before it.
json LanguageServer::documentSymbols(const json& params) {
    auto path = pathOfUri(params.at("textDocument").at("uri").get<std::string>());
    const std::string* text = path ? workspace_.text(*path) : nullptr;
    if (!text) throw std::runtime_error("the document is not open");
    auto analysis = workspace_.analyse(*path);
    auto file = analysis->fileIndexOf(*path);
    json symbols = json::array();
    // The file may have no index in the analysed program; its outline is then empty.
    if (!file) return symbols;
    std::map<std::string, size_t>
        containers;  // lower-case function or type name -> index in `symbols`
    auto entry = [&](const Symbol& symbol) {
        json range = rangeAt(*text, symbol.pos);
        return json{
            {"name", symbol.name}, {"detail", symbol.detail}, {"kind", symbolKindOf(symbol.what)},
            {"range", range},      {"selectionRange", range}, {"children", json::array()}};
    };
    auto isContainer = [](const Symbol& symbol) {
        return symbol.what == Symbol::What::Function || symbol.what == Symbol::What::Type;
    };
    for (const Symbol& symbol : analysis->result.symbols) {
        if (symbol.pos.file != *file || !isContainer(symbol)) continue;
        // The index is taken before the push, so it is that of the new entry. Indexes are kept
        // rather than pointers, because the array may move as it grows. If two containers share a
        // name, the later one receives the children.
        containers[lowerCase(symbol.name)] = symbols.size();
        symbols.push_back(entry(symbol));
    }
    for (const Symbol& symbol : analysis->result.symbols) {
        if (symbol.pos.file != *file || isContainer(symbol)) continue;
        // A symbol without an owner in this file, such as a global, is placed at the top level.
        auto owner = symbol.container.empty() ? containers.end()
                                              : containers.find(lowerCase(symbol.container));
        if (owner != containers.end()) symbols[owner->second]["children"].push_back(entry(symbol));
        else symbols.push_back(entry(symbol));
    }
    return symbols;
}

int runLanguageServer(std::istream& in, std::ostream& out, const BuiltinTable& builtins,
                      std::map<std::string, std::string> notes) {
    LanguageServer server(builtins, std::move(notes));
    while (auto body = readMessage(in)) {
        // Parsing with exceptions off yields a discarded value for bad input. The frame was read
        // whole, so the stream is still in step and the loop can go on to the next message.
        json message = json::parse(*body, nullptr, false);
        if (message.is_discarded()) {
            writeMessage(out,
                         errorResponse(nullptr, kParseError, "the message is not JSON").dump());
            continue;
        }
        // Source text may hold bytes that aren't valid UTF-8, on which dump would throw by
        // default, outside the try in handle. Replacing them keeps the server running.
        for (const json& reply : server.handle(message))
            writeMessage(out, reply.dump(-1, ' ', false, json::error_handler_t::replace));
        if (server.exited()) return server.exitStatus();
    }
    // The input ended without an exit message; the status still depends on whether shutdown came
    // before.
    return server.exitStatus();
}

}  // namespace trevok::basic::lsp
