// Questions an editor asks about a checked program: which declaration a
// name at a place means, what type an object chain has, how a command or
// function is called.
#pragma once

#include "basic/Builtins.h"
#include "lsp/Workspace.h"

#include <string>
#include <vector>

namespace trevok::basic::lsp {

// The function whose body holds `line` (0-based) of `text`; "" for the main program.
std::string enclosingFunction(std::string_view text, int line);

class ProgramQuery {
public:
    explicit ProgramQuery(const Analysis& analysis) : analysis_(analysis) {}

    // The declaration `name` means inside `function` ("" for the main
    // program): its locals and parameters first, then the program's names.
    const Symbol* declaration(std::string_view name, const std::string& function) const;

    // The names visible inside `function`.
    std::vector<const Symbol*> visible(const std::string& function) const;

    // The fields of the type that `chain` (a variable, then fields) ends in.
    std::vector<const Symbol*> fieldsAfter(const std::vector<std::string>& chain,
                                           const std::string& function) const;
    const Symbol* field(const std::vector<std::string>& chain, std::string_view name,
                        const std::string& function) const;

    const FunctionDecl* function(std::string_view name) const;

private:
    std::string typeOf(const std::vector<std::string>& chain, const std::string& function) const;

    const Analysis& analysis_;
};

// How a call is written, and each parameter's text within it.
struct SignatureText {
    std::string label;
    std::vector<std::string> parameters;
};

SignatureText signatureOf(const Builtin& command);
SignatureText signatureOf(const FunctionDecl& function);

bool sameName(std::string_view a, std::string_view b);

}  // namespace trevok::basic::lsp
