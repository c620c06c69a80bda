/*
 * Turns the characters of one source file into a flat token list in one forward pass. tokenize
 * builds a Lexer for a single call; run repeats step until the text is used up, and step picks a
 * reader by the next character or two. The readers share the cursor at_ and the position start_,
 * which step records first, so a token is placed where it begins. A mistake goes to the
 * diagnostics and reading goes on, so the caller gets a complete list even for a bad file.
 */
#include "basic/Lexer.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace trevok::basic {

namespace {

constexpr std::array kKeywords = {
    "abs",     "after",   "and",      "as",     "before", "bitand", "bitnot", "bitor",
    "bitxor",  "case",    "const",    "data",   "delete", "dim",    "each",   "else",
    "elseif",  "end",     "endif",    "exit",   "false",  "field",  "first",  "float",
    "for",     "forever", "function", "global", "gosub",  "goto",   "handle", "if",
    "include", "insert",  "int",      "last",   "local",  "mod",    "new",    "next",
    "not",     "null",    "object",   "or",     "read",   "rem",    "repeat", "restore",
    "return",  "sar",     "select",   "sgn",    "shl",    "shr",    "step",   "str",
    "then",    "to",      "true",     "type",   "until",  "wend",   "while",  "xor"};

// The cast is needed because std::isalpha and its relatives are undefined for negative values, and
// a plain char above 127 can be negative.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

class Lexer {
public:
    Lexer(const SourceFile& file, int fileIndex, Diagnostics& diagnostics)
        : text_(file.text), file_(fileIndex), diagnostics_(diagnostics) {}

    std::vector<Token> run() {
        while (at_ < text_.size()) step();
        // A last line without a line break still gets its Newline, and an empty file gives Newline
        // and End. The parser indexes the last token without a test, so the list must not be
        // empty.
        if (tokens_.empty() || tokens_.back().kind != Tok::Newline) push(Tok::Newline, "");
        push(Tok::End, "");
        return std::move(tokens_);
    }

private:
    // Past the end this answers a NUL, which is no digit or name character, so the loops built on
    // it stop without a length check.
    char peek(size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    SourcePos here() const {
        return SourcePos{file_, line_, static_cast<int>(at_ - lineStart_) + 1};
    }

    Token& push(Tok kind, std::string text) {
        Token token;
        token.kind = kind;
        token.pos = start_;
        token.text = std::move(text);
        tokens_.push_back(std::move(token));
        return tokens_.back();
    }

    void step() {
        start_ = here();
        char c = peek();
        if (c == '\n') {
            push(Tok::Newline, "");
            ++at_;
            ++line_;
            lineStart_ = at_;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++at_;
        } else if (c == '\'') {
            skipComment();
        } else if (c == ':') {
            push(Tok::Colon, ":");
            ++at_;
        } else if (c == '"') {
            string();
        } else if (isDigit(c) || (c == '.' && isDigit(peek(1)) && !afterValue())) {
            number();
        } else if (c == '$' && std::isxdigit(static_cast<unsigned char>(peek(1)))) {
            radix(16);
        } else if (c == '%' && (peek(1) == '0' || peek(1) == '1')) {
            radix(2);
        } else if (isNameStart(c)) {
            name();
        } else {
            symbol();
        }
    }

    // Tells a member dot from a leading decimal point. In a.5 the last token is a name and the dot
    // stays a symbol; in x = .5 the last token is '=' and .5 becomes a number.
    bool afterValue() const {
        if (tokens_.empty()) return false;
        const Token& last = tokens_.back();
        return last.kind == Tok::Name ||
               (last.kind == Tok::Symbol && (last.text == ")" || last.text == "]"));
    }

    void skipComment() {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    }

    void string() {
        ++at_;
        // There are no escape sequences. An unclosed text stops before the line break, so the
        // Newline token still follows and the next line is read normally.
        std::string value;
        while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\n') value += text_[at_++];
        if (peek() != '"') {
            diagnostics_.error(start_, "this text has no closing quote");
        } else {
            ++at_;
        }
        push(Tok::String, std::move(value));
    }

    void number() {
        size_t begin = at_;
        bool real = false;
        while (isDigit(peek())) ++at_;
        // Both 1.5 and a bare 1. are floats, but in 1.x the dot is left as a symbol because a name
        // follows it.
        if (peek() == '.' && isDigit(peek(1))) {
            real = true;
            ++at_;
            while (isDigit(peek())) ++at_;
        } else if (peek() == '.' && !isNameStart(peek(1))) {
            real = true;
            ++at_;
        }
        if ((peek() == 'e' || peek() == 'E') &&
            (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
            real = true;
            // Passes the e together with the sign or first digit tested above: e- in 1e-5, e5 in
            // 1e5.
            at_ += 2;
            while (isDigit(peek())) ++at_;
        }
        std::string digits = text_.substr(begin, at_ - begin);
        if (real) {
            Token& token = push(Tok::Float, digits);
            token.real = std::strtof(digits.c_str(), nullptr);
            if (std::isinf(token.real))
                diagnostics_.error(start_, "the number " + digits + " is too large for a float");
            return;
        }
        Token& token = push(Tok::Integer, digits);
        // 2147483648 is allowed so that -2147483648 can be written.
        unsigned long long value = 0;
        // Stays set once raised, because a very long run of digits can wrap value round to a small
        // number again.
        bool tooLarge = false;
        for (char d : digits) {
            value = value * 10 + static_cast<unsigned>(d - '0');
            if (value > 2147483648ULL) tooLarge = true;
        }
        if (tooLarge)
            diagnostics_.error(start_, "the number " + digits + " is too large for an integer");
        token.integer = static_cast<int32_t>(static_cast<uint32_t>(value));
    }

    void radix(int base) {
        ++at_;
        size_t begin = at_;
        uint64_t value = 0;
        auto digitValue = [&](char c) -> int {
            if (isDigit(c)) return c - '0';
            if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
                return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            return -1;
        };
        while (at_ < text_.size()) {
            int d = digitValue(text_[at_]);
            if (d < 0 || d >= base) break;
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            // Pins an overflowing value above the limit, so further digits cannot wrap it round
            // and the test after the loop still sees it.
            if (value > 0xFFFFFFFFULL) value = 0x1FFFFFFFFULL;
            ++at_;
        }
        // begin - 1 brings the $ or % back into the token's text.
        Token& token = push(Tok::Integer, text_.substr(begin - 1, at_ - begin + 1));
        if (value > 0xFFFFFFFFULL)
            diagnostics_.error(start_, "the number " + token.text + " does not fit in 32 bits");
        // All 32 bits may be used, so $FFFFFFFF becomes -1.
        token.integer = static_cast<int32_t>(static_cast<uint32_t>(value));
    }

    void name() {
        size_t begin = at_;
        while (isNameChar(peek())) ++at_;
        std::string word = text_.substr(begin, at_ - begin);
        std::string lower = lowerCase(word);
        // rem is in the keyword table but gives no token; the rest of its line goes with it.
        if (lower == "rem") {
            skipComment();
            return;
        }
        if (isKeyword(lower)) {
            // A mark after a keyword (Str$) is read with it, so it is not a stray character.
            Token& token = push(Tok::Keyword, lower);
            if (peek() == '%' || peek() == '#' || peek() == '$') token.mark = text_[at_++];
            return;
        }
        Token& token = push(Tok::Name, word);
        if (peek() == '%' || peek() == '#' || peek() == '$') token.mark = text_[at_++];
    }

    void symbol() {
        static constexpr std::array twoChar = {"<>", "<=", ">="};
        // Pairs are tried before single characters, or <= would come out as < and =.
        for (const char* pair : twoChar) {
            if (peek() == pair[0] && peek(1) == pair[1]) {
                push(Tok::Symbol, pair);
                at_ += 2;
                return;
            }
        }
        char c = peek();
        if (std::string_view("+-*/^=<>()[],.").find(c) != std::string_view::npos) {
            push(Tok::Symbol, std::string(1, c));
        } else {
            std::string shown = std::isprint(static_cast<unsigned char>(c))
                                    ? std::string(1, c)
                                    : "byte " + std::to_string(static_cast<unsigned char>(c));
            diagnostics_.error(start_, "unexpected character " + shown);
        }
        ++at_;
    }

    // Refers to the file's own text, so the SourceFile must outlive the Lexer.
    const std::string& text_;
    int file_;
    Diagnostics& diagnostics_;
    std::vector<Token> tokens_;
    size_t at_ = 0;
    size_t lineStart_ = 0;
    int line_ = 1;
    SourcePos start_;
};

}  // namespace

// Compares exactly, so the caller has to pass the name in lower case; name() does that first.
bool isKeyword(std::string_view lowerName) {
    for (const char* keyword : kKeywords)
        if (lowerName == keyword) return true;
    return false;
}

std::span<const char* const> keywords() { return kKeywords; }

std::vector<Token> tokenize(const SourceFile& file, int fileIndex, Diagnostics& diagnostics) {
    return Lexer(file, fileIndex, diagnostics).run();
}

}  // namespace trevok::basic
