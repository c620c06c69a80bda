/*
 * Answers name lookups over one finished analysis by scanning its list of symbols, comparing names
 * without regard to case. An editor request first finds the function around the cursor with
 * enclosingFunction, then passes that name to the queries to decide which locals count. Field
 * lookups go through typeOf, which follows a chain of names from type to type. The pointers
 * returned lead into the analysis, which must outlive both the query and its results.
 */
#include "lsp/ProgramQuery.h"

#include "lsp/SourceText.h"

#include "basic/Source.h"

#include <cctype>
#include <cstdio>

namespace trevok::basic::lsp {

namespace {

bool isScoped(Symbol::What what) {
    return what == Symbol::What::Local || what == Symbol::What::Parameter;
}

// Whether a local, parameter or label belongs to `function` ("" for the main
// program, whose locals the front end files under "main program").
bool belongsTo(const Symbol& symbol, const std::string& function) {
    if (function.empty()) return symbol.container.empty() || symbol.container == "main program";
    return lowerCase(symbol.container) == lowerCase(function);
}

bool isProgramWide(Symbol::What what) {
    return what == Symbol::What::Function || what == Symbol::What::Global ||
           what == Symbol::What::Constant || what == Symbol::What::Array ||
           what == Symbol::What::Type;
}

// Returns 0 for a kind without a mark, which the callers test as false.
char markOf(Kind kind) {
    switch (kind) {
        case Kind::Int: return '%';
        case Kind::Float: return '#';
        case Kind::String: return '$';
        default: return 0;
    }
}

std::string constantText(const Constant& value) {
    switch (value.kind) {
        case Kind::Int: return std::to_string(value.integer);
        case Kind::Float: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value.real));
            return buffer;
        }
        case Kind::String: return "\"" + value.text + "\"";
        default: return "Null";
    }
}

std::string resultText(const ValueType& result) {
    return result.kind == Kind::None || result.kind == Kind::Error ? "" : " -> " + kindName(result);
}

SignatureText joined(const std::string& name, std::vector<std::string> parameters,
                     const std::string& result) {
    SignatureText text;
    text.label = name + "(";
    // The parts in `parameters` appear word for word in the label, so the editor can find and
    // highlight the active one: "a%" and "b% = 1" give "Name(a%, b% = 1)".
    for (size_t i = 0; i < parameters.size(); ++i) text.label += (i ? ", " : "") + parameters[i];
    text.label += ")" + result;
    text.parameters = std::move(parameters);
    return text;
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) { return lowerCase(a) == lowerCase(b); }

// Works on the raw text rather than the analysis, so it also answers while the program doesn't
// compile. It reads from the top down to `line` and keeps the last function opened and not yet
// closed.
std::string enclosingFunction(std::string_view text, int line) {
    std::string inside;
    for (int i = 0; i <= line; ++i) {
        std::string_view content = lineAt(text, i);
        size_t start = content.find_first_not_of(" \t");
        if (start == std::string_view::npos) continue;
        // Twenty characters are more than the longest prefix tested below needs.
        std::string words = lowerCase(content.substr(start, 20));
        if (words.starts_with("end function")) {
            // The closing line itself still belongs to the function, so a cursor on it sees the
            // function's locals.
            if (i < line) inside.clear();
        } else if (words.starts_with("function ")) {
            // Skips the eight letters of "function" and the blanks after them. The name ends at
            // the first character that is no letter, digit or underscore: "Function Area#(r#)"
            // gives "Area".
            size_t nameStart = content.find_first_not_of(" \t", start + 8);
            size_t nameEnd = nameStart;
            while (nameEnd < content.size() &&
                   (std::isalnum(static_cast<unsigned char>(content[nameEnd])) ||
                    content[nameEnd] == '_'))
                ++nameEnd;
            // With no name typed yet nameStart is npos, the loop above doesn't run, and the result
            // is as for the main program.
            inside = nameStart == std::string_view::npos
                         ? ""
                         : std::string(content.substr(nameStart, nameEnd - nameStart));
        }
    }
    return inside;
}

const Symbol* ProgramQuery::declaration(std::string_view name, const std::string& function) const {
    const Symbol* programWide = nullptr;
    for (const Symbol& symbol : analysis_.result.symbols) {
        if (!sameName(symbol.name, name)) continue;
        if ((isScoped(symbol.what) || symbol.what == Symbol::What::Label) &&
            belongsTo(symbol, function))
            return &symbol;
        // Only remembered, not returned, since a local of the same name may come later in the list
        // and takes precedence. Fields never match here; they are found through field.
        if (!programWide && isProgramWide(symbol.what)) programWide = &symbol;
    }
    return programWide;
}

std::vector<const Symbol*> ProgramQuery::visible(const std::string& function) const {
    std::vector<const Symbol*> names;
    for (const Symbol& symbol : analysis_.result.symbols)
        if (isProgramWide(symbol.what) || (isScoped(symbol.what) && belongsTo(symbol, function)))
            names.push_back(&symbol);
    return names;
}

// Relies on `detail` holding the type's name for variables and fields. For the chain p, pos: if p
// has the detail "Player" and Player's field pos has "Vec", the result is "Vec". An unknown name
// anywhere gives "".
std::string ProgramQuery::typeOf(const std::vector<std::string>& chain,
                                 const std::string& function) const {
    if (chain.empty()) return "";
    const Symbol* start = declaration(chain.front(), function);
    if (!start) return "";
    std::string type = start->detail;
    for (size_t i = 1; i < chain.size(); ++i) {
        const Symbol* next = nullptr;
        for (const Symbol& symbol : analysis_.result.symbols)
            if (symbol.what == Symbol::What::Field && sameName(symbol.container, type) &&
                sameName(symbol.name, chain[i]))
                next = &symbol;
        if (!next) return "";
        type = next->detail;
    }
    return type;
}

std::vector<const Symbol*> ProgramQuery::fieldsAfter(const std::vector<std::string>& chain,
                                                     const std::string& function) const {
    std::string type = typeOf(chain, function);
    std::vector<const Symbol*> fields;
    // The test for an empty type keeps a chain that didn't resolve from matching symbols without a
    // container.
    for (const Symbol& symbol : analysis_.result.symbols)
        if (symbol.what == Symbol::What::Field && !type.empty() && sameName(symbol.container, type))
            fields.push_back(&symbol);
    return fields;
}

const Symbol* ProgramQuery::field(const std::vector<std::string>& chain, std::string_view name,
                                  const std::string& function) const {
    for (const Symbol* symbol : fieldsAfter(chain, function))
        if (sameName(symbol->name, name)) return symbol;
    return nullptr;
}

const FunctionDecl* ProgramQuery::function(std::string_view name) const {
    for (const auto& decl : analysis_.result.program->functions)
        if (sameName(decl->name, name)) return decl.get();
    return nullptr;
}

SignatureText signatureOf(const Builtin& command) {
    std::vector<std::string> parameters;
    for (const BuiltinParam& param : command.params) {
        std::string text = param.name;
        if (char mark = markOf(param.kind)) text += mark;
        if (param.hasDefault) text += " = " + constantText(param.defaultValue);
        parameters.push_back(text);
    }
    return joined(command.name, std::move(parameters),
                  resultText(ValueType{command.result, nullptr}));
}

SignatureText signatureOf(const FunctionDecl& function) {
    std::vector<std::string> parameters;
    for (size_t i = 0; i < function.params.size(); ++i) {
        const Variable& param = *function.params[i];
        std::string text = param.name;
        if (char mark = markOf(param.type.kind)) text += mark;
        else if (param.type.kind == Kind::Object && param.type.object)
            text += " As " + param.type.object->name;
        // A default is shown only if the parameter has one and its value is there too; either list
        // may be shorter than the parameters, so both lengths are checked before indexing.
        if (i < function.defaults.size() && function.defaults[i] &&
            i < function.defaultValues.size())
            text += " = " + constantText(function.defaultValues[i]);
        parameters.push_back(text);
    }
    return joined(function.name, std::move(parameters), resultText(function.result));
}

}  // namespace trevok::basic::lsp
