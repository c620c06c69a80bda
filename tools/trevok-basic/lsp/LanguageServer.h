// `trevok-basic --lsp`: a language server for editors, on the compiler's own
// front end, so the editor shows exactly what the compiler says. Speaks
// JSON-RPC over standard input and output (MessageStream.h).
#pragma once

#include "basic/Builtins.h"
#include "lsp/Workspace.h"

#include <nlohmann/json.hpp>

#include <istream>
#include <map>
#include <ostream>

namespace trevok::basic::lsp {

using json = nlohmann::json;

class LanguageServer {
public:
    // `notes`: what each command does, by name (shown on hover).
    LanguageServer(const BuiltinTable& builtins, std::map<std::string, std::string> notes);

    // Handles one message; answers what to send back (a response, and
    // notifications such as diagnostics).
    std::vector<json> handle(const json& message);

    bool exited() const { return exited_; }
    int exitStatus() const { return shutDown_ ? 0 : 1; }

private:
    json dispatch(const std::string& method, const json& params, std::vector<json>& notifications);
    void textChanged(const fs::path& path, std::vector<json>& notifications);

    json completion(const json& params);
    json signatureHelp(const json& params);
    json hover(const json& params);
    json definition(const json& params);
    json documentSymbols(const json& params);

    const BuiltinTable& builtins_;
    std::map<std::string, std::string> notes_;
    Workspace workspace_;
    bool shutDown_ = false, exited_ = false;
};

// Serves one editor until it says exit or its input ends; answers the exit
// status.
int runLanguageServer(std::istream& in, std::ostream& out, const BuiltinTable& builtins,
                      std::map<std::string, std::string> notes);

}  // namespace trevok::basic::lsp
