// Splits a source file into tokens. Names keep their case (the checker
// compares them without it); keywords are recognised here, case-insensitive.
#pragma once

#include "basic/Source.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace trevok::basic {

enum class Tok : uint8_t {
    End,      // end of the file
    Newline,  // end of a line
    Colon,    // statement separator on one line
    Name,     // a name, with its kind mark (%, #, $) if written
    Keyword,  // text is the keyword in lower case
    Integer,
    Float,
    String,
    Symbol,  // an operator or punctuation: + - * / ^ = <> < > <= >= ( ) [ ] , .
};

struct Token {
    Tok kind = Tok::End;
    SourcePos pos;
    std::string text;  // the name without its mark, the keyword, the symbol, a string's contents
    char mark = 0;     // '%', '#', '$' after a name, else 0
    int32_t integer = 0;
    float real = 0;
};

// Every token of a file, ending with Newline and End. Mistakes (a string
// without its closing quote, a number too large, a stray character) are
// reported and skipped.
std::vector<Token> tokenize(const SourceFile& file, int fileIndex, Diagnostics& diagnostics);

bool isKeyword(std::string_view lowerName);

// Every keyword, in lower case.
std::span<const char* const> keywords();

}  // namespace trevok::basic
