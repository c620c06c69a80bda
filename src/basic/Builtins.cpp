/*
 * Parses the runtime's signature texts into commands and keeps them in a table under their
 * lower-case names. A signature is read from left to right by consuming a view: an optional result
 * mark, the name, then a mark, a name and perhaps a default for each parameter. Commands handed
 * out by find are pointers into the table, so the table has to outlive a tree that refers to them.
 */
#include "basic/Builtins.h"

#include <cctype>
#include <charconv>

namespace trevok::basic {

namespace {

// The cast matters because isalnum is undefined for negative char values.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Error also tells parseSignature that a character is no mark at all.
Kind kindOfMark(char mark) {
    switch (mark) {
        case '%': return Kind::Int;
        case '#': return Kind::Float;
        case '$': return Kind::String;
        default: return Kind::Error;
    }
}

std::string_view takeName(std::string_view& text) {
    size_t end = 0;
    while (end < text.size() && isNameChar(text[end])) ++end;
    std::string_view name = text.substr(0, end);
    text.remove_prefix(end);
    return name;
}

// "=12", "=-1", "=0", "=\"\"" after a parameter.
bool takeDefault(std::string_view& text, BuiltinParam& param) {
    // Starts at 1 to skip the '=' and runs to the next kind mark, so in "=12%bold=0" the value is
    // 12.
    size_t end = 1;
    while (end < text.size() && text[end] != '%' && text[end] != '#' && text[end] != '$') ++end;
    std::string_view value = text.substr(1, end - 1);
    text.remove_prefix(end);
    param.hasDefault = true;
    param.defaultValue.kind = param.kind;
    if (param.kind == Kind::String) return value == "\"\"";
    // A float default is written as a whole number; a fraction such as 1.5 leaves characters
    // unread and fails.
    if (param.kind == Kind::Float) {
        int whole = 0;
        auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), whole);
        param.defaultValue.real = static_cast<float>(whole);
        return error == std::errc() && stop == value.data() + value.size();
    }
    auto [stop, error] =
        std::from_chars(value.data(), value.data() + value.size(), param.defaultValue.integer);
    return error == std::errc() && stop == value.data() + value.size() && !value.empty();
}

}  // namespace

// "%LoadFont$fontname%height=12" gives an integer command with a required text and an integer that
// defaults to 12.
std::optional<Builtin> parseSignature(std::string_view text) {
    Builtin builtin;
    // Without a leading mark the result stays None, a command that gives no value.
    if (!text.empty() && kindOfMark(text.front()) != Kind::Error) {
        builtin.result = kindOfMark(text.front());
        text.remove_prefix(1);
    }
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    builtin.name = std::string(takeName(text));
    builtin.linkName = "_f" + lowerCase(builtin.name);
    bool defaults = false;
    while (!text.empty()) {
        BuiltinParam param;
        param.kind = kindOfMark(text.front());
        if (param.kind == Kind::Error) return std::nullopt;
        text.remove_prefix(1);
        param.name = std::string(takeName(text));
        if (param.name.empty()) return std::nullopt;
        if (!text.empty() && text.front() == '=') {
            if (!takeDefault(text, param)) return std::nullopt;
            defaults = true;
        } else if (defaults) {
            return std::nullopt;  // once a parameter has a default, every later one has
        }
        builtin.params.push_back(std::move(param));
    }
    return builtin;
}

bool BuiltinTable::addSignature(std::string_view signature) {
    if (!signature.empty() && signature.front() == '_') return true;
    std::optional<Builtin> builtin = parseSignature(signature);
    if (!builtin) return false;
    std::string key = lowerCase(builtin->name);
    // A later signature with the same name replaces the earlier one.
    byName_[key] = std::move(*builtin);
    return true;
}

const Builtin* BuiltinTable::find(std::string_view name) const {
    auto found = byName_.find(lowerCase(name));
    return found == byName_.end() ? nullptr : &found->second;
}

std::vector<std::string> BuiltinTable::names() const {
    std::vector<std::string> names;
    for (const auto& [key, builtin] : byName_) names.push_back(builtin.name);
    return names;
}

}  // namespace trevok::basic
