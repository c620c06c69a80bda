/*
 * Builds one tree from a program and the files it includes, by recursive descent. topLevel sends
 * functions, types and includes to their own readers and the other statements to the main body;
 * block does the reading for nested bodies, and expression goes down through one method per
 * precedence level. They share one cursor, at_, into tokens_, which parseFile swaps out while an
 * included file is read. fail reports a mistake and throws SyntaxError; the loops over lines catch
 * it and go on at the next line. Only the shape of the program is settled here, not what its names
 * mean.
 */
#include "basic/Parser.h"

#include "basic/Lexer.h"

#include <functional>
#include <set>

namespace trevok::basic {

namespace {

// Thrown to abandon a statement after its error was reported; the parser
// goes on at the next line.
struct SyntaxError {};

// The main file has depth 0, so 32 nested includes are read and one more level is refused.
constexpr int kMaxIncludeDepth = 32;
constexpr int kMaxNesting = 200;  // blocks inside blocks
// Counts nested levels and chain steps together. In a plain sum expression() takes one and each +
// another, so 500 operands pass and the 501st is refused.
constexpr int kMaxExpressionDepth = 500;

// Keeps the slash so that an include name can be appended directly: lib/util gives lib/, and a
// name without a slash gives an empty folder.
std::string folderOf(const std::string& name) {
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

class Parser {
public:
    Parser(Program& program, Diagnostics& diagnostics, const FileReader& reader)
        : program_(program), diagnostics_(diagnostics), reader_(reader) {}

    // Calls itself through topLevel and include. The includer's tokens and cursor wait in locals
    // and are put back after topLevel returns; no guard object is needed for that, since topLevel
    // catches SyntaxError itself.
    void parseFile(const std::string& name, SourcePos includedFrom, int depth) {
        std::optional<std::string> text = reader_(name);
        if (!text) {
            // The main file itself: a file of no text stands in, so the
            // error has somewhere to point.
            if (program_.sources.size() == 0) program_.sources.add(name, "");
            diagnostics_.error(includedFrom, "cannot read the file " + name);
            return;
        }
        // The file is registered before it is parsed, so a file that includes itself, directly or
        // through others, is already found by include() and not read again.
        int index = program_.sources.add(name, std::move(*text));
        size_t before = diagnostics_.list().size();
        std::vector<Token> tokens = tokenize(program_.sources.file(index), index, diagnostics_);
        // Only the errors added by this tokenize call are copied; fail looks them up to keep quiet
        // on those lines.
        for (size_t i = before; i < diagnostics_.list().size(); ++i)
            lexerErrors_.push_back(diagnostics_.list()[i].pos);
        std::swap(tokens, tokens_);
        size_t savedAt = at_;
        at_ = 0;
        int savedDepth = includeDepth_;
        includeDepth_ = depth;
        topLevel();
        includeDepth_ = savedDepth;
        at_ = savedAt;
        std::swap(tokens, tokens_);
    }

private:
    // ---- Tokens -----------------------------------------------------------
    const Token& peek(size_t ahead = 0) const {
        // Looking too far ahead answers the last token, End, so callers need no bounds check.
        size_t index = std::min(at_ + ahead, tokens_.size() - 1);
        return tokens_[index];
    }
    // The reference stays valid while the file is parsed, because the token list no longer changes
    // after tokenize. Many methods rely on this when they keep a name or an operator across
    // further reads.
    const Token& next() {
        const Token& token = tokens_[at_];
        // The cursor stays on End, and reading on answers End again, so a loop that skips tokens
        // has to test for it.
        if (at_ + 1 < tokens_.size()) ++at_;
        return token;
    }
    bool isKeyword(std::string_view word, size_t ahead = 0) const {
        return peek(ahead).kind == Tok::Keyword && peek(ahead).text == word;
    }
    bool isSymbol(std::string_view symbol, size_t ahead = 0) const {
        return peek(ahead).kind == Tok::Symbol && peek(ahead).text == symbol;
    }
    bool acceptKeyword(std::string_view word) {
        if (!isKeyword(word)) return false;
        next();
        return true;
    }
    bool acceptSymbol(std::string_view symbol) {
        if (!isSymbol(symbol)) return false;
        next();
        return true;
    }
    // Else ends a statement too: the single-line If puts one before it.
    bool atStatementEnd() const {
        Tok kind = peek().kind;
        return kind == Tok::Newline || kind == Tok::Colon || kind == Tok::End || isKeyword("else");
    }

    [[noreturn]] void fail(const std::string& message) { fail(peek().pos, message); }
    [[noreturn]] void fail(SourcePos pos, const std::string& message) {
        // A line the lexer already refused says nothing new when it does not parse.
        if (!lexedBadly(pos)) diagnostics_.error(pos, message);
        // Thrown even when the message was held back, since the statement is given up either way.
        throw SyntaxError{};
    }
    bool lexedBadly(SourcePos pos) const {
        for (const SourcePos& bad : lexerErrors_)
            if (bad.file == pos.file && bad.line == pos.line) return true;
        return false;
    }

    static std::string describe(const Token& token) {
        switch (token.kind) {
            case Tok::End: return "the end of the file";
            case Tok::Newline: return "the end of the line";
            case Tok::Colon: return "':'";
            case Tok::Name:
                return "'" + token.text + (token.mark ? std::string(1, token.mark) : "") + "'";
            case Tok::Keyword: return "'" + token.text + "'";
            case Tok::String: return "a text";
            case Tok::Symbol: return "'" + token.text + "'";
            default: return "a number";
        }
    }
    void expectKeyword(std::string_view word, const std::string& what) {
        if (!acceptKeyword(word)) fail("expected " + what + ", found " + describe(peek()));
    }
    void expectSymbol(std::string_view symbol) {
        if (!acceptSymbol(symbol))
            fail("expected '" + std::string(symbol) + "', found " + describe(peek()));
    }
    const Token& expectName(const std::string& what) {
        if (peek().kind != Tok::Name) {
            if (peek().kind == Tok::Keyword)
                fail("expected " + what + ", found the keyword '" + peek().text +
                     "' (keywords cannot be names)");
            fail("expected " + what + ", found " + describe(peek()));
        }
        return next();
    }
    void endStatement() {
        if (!atStatementEnd()) fail("expected the end of the statement, found " + describe(peek()));
    }
    // Stops in front of the Newline. The loops that catch SyntaxError then pass it with
    // skipSeparators, which is how they get beyond a bad statement that consumed nothing.
    void skipToLineEnd() {
        while (peek().kind != Tok::Newline && peek().kind != Tok::End) next();
    }
    void skipSeparators() {
        while (peek().kind == Tok::Newline || peek().kind == Tok::Colon) next();
    }

    // ---- Top level ---------------------------------------------------------
    void topLevel() {
        for (;;) {
            skipSeparators();
            if (peek().kind == Tok::End) return;
            try {
                if (isKeyword("function")) {
                    functionDefinition();
                } else if (isKeyword("type")) {
                    typeDefinition();
                } else if (isKeyword("include")) {
                    include();
                } else if (blockEndsHere()) {
                    // An open block leaves its closing word to the statement that owns it, so a
                    // closing word seen here belongs to nobody, such as an End If without an If.
                    fail("'" + blockEndText() + "' without the statement it would close");
                } else {
                    // Included files share this body, so their loose statements land at the place
                    // of the Include.
                    statementInto(program_.main.body);
                }
            } catch (const SyntaxError&) {
                skipToLineEnd();
            }
        }
    }

    void include() {
        SourcePos pos = next().pos;
        if (peek().kind != Tok::String) fail("expected the file name in quotes after Include");
        // The name is relative to the including file's folder: "b" included from lib/a is asked
        // for as lib/b.
        std::string name = folderOf(program_.sources.file(pos.file).name) + next().text;
        endStatement();
        if (includeDepth_ >= kMaxIncludeDepth) fail(pos, "files include each other too deeply");
        if (program_.sources.find(name) >= 0) return;  // each file once
        parseFile(name, pos, includeDepth_ + 1);
    }

    // The declaration joins program_.functions only after its End Function was seen. An error in
    // the header, or a missing end, drops the whole object with the exception.
    void functionDefinition() {
        SourcePos start = next().pos;
        auto function = std::make_unique<FunctionDecl>();
        const Token& name = expectName("the function's name");
        function->name = name.text;
        function->pos = name.pos;
        function->resultMark = name.mark;
        expectSymbol("(");
        if (!isSymbol(")")) {
            do {
                parameter(*function);
            } while (acceptSymbol(","));
        }
        expectSymbol(")");
        if (acceptKeyword("as")) function->resultTypeName = expectName("a type name after As").text;
        endStatement();
        function_ = function.get();
        function->body = block();
        function_ = &program_.main;
        // block() stops at any closing word, so a stray End If here also counts as a missing End
        // Function. The error points at the Function line, not at the place where reading stopped.
        if (!(isKeyword("end") && isKeyword("function", 1)))
            fail(start, "this Function has no End Function");
        next();
        next();
        program_.functions.push_back(std::move(function));
    }

    void parameter(FunctionDecl& function) {
        auto variable = std::make_unique<Variable>();
        const Token& name = expectName("a parameter name");
        variable->name = name.text;
        variable->pos = name.pos;
        variable->mark = name.mark;
        variable->scope = Variable::Scope::Parameter;
        if (acceptKeyword("as")) variable->typeName = expectName("a type name after As").text;
        // defaults and params grow together, one entry each per parameter, and null marks a
        // parameter without a default: (a, b = 2) stores null and then 2.
        function.defaults.push_back(acceptSymbol("=") ? expression() : nullptr);
        function.params.push_back(variable.get());
        // Has to come after params took the address, as the move leaves variable empty. locals
        // owns the object and params only points at it.
        function.locals.push_back(std::move(variable));
    }

    void typeDefinition() {
        SourcePos start = next().pos;
        auto type = std::make_unique<TypeDecl>();
        const Token& name = expectName("the type's name");
        type->name = name.text;
        type->pos = name.pos;
        if (name.mark) fail(name.pos, "a type's name has no kind mark");
        endStatement();
        for (;;) {
            skipSeparators();
            if (isKeyword("end") && isKeyword("type", 1)) break;
            // Anything but a Field line is an error that leaves the loop. That covers the end of
            // the file too, where skipSeparators would make no more progress.
            if (!isKeyword("field"))
                fail(start, "this Type has no End Type (a type holds only Field lines)");
            next();
            // Caught here and not in topLevel, so a bad Field costs the rest of its line while the
            // type keeps its other fields.
            try {
                do {
                    field(*type);
                } while (acceptSymbol(","));
                endStatement();
            } catch (const SyntaxError&) {
                skipToLineEnd();
            }
        }
        next();
        next();
        program_.types.push_back(std::move(type));
    }

    void field(TypeDecl& type) {
        FieldDecl field;
        const Token& name = expectName("a field name");
        field.name = name.text;
        field.pos = name.pos;
        field.mark = name.mark;
        if (acceptSymbol("[")) {
            field.countExpr = expression();
            expectSymbol("]");
        }
        if (acceptKeyword("as")) field.typeName = expectName("a type name after As").text;
        // The count before the field is added serves as its index, so fields are numbered 0, 1, 2
        // in written order, across commas and lines alike.
        field.index = static_cast<int>(type.fields.size());
        type.fields.push_back(std::move(field));
    }

    // ---- Blocks ------------------------------------------------------------
    bool blockEndsHere() const {
        static const std::set<std::string, std::less<>> enders = {
            "else", "elseif", "endif", "case", "next", "wend", "until", "forever"};
        if (peek().kind != Tok::Keyword) return false;
        if (enders.count(peek().text)) return true;
        // End by itself is a statement, so it closes a block only together with one of the words
        // below.
        if (peek().text != "end" || peek(1).kind != Tok::Keyword) return false;
        static const std::set<std::string, std::less<>> ends = {"if", "function", "type", "select",
                                                                "while"};
        return ends.count(peek(1).text) > 0;
    }
    std::string blockEndText() const {
        return peek().text == "end" ? "End " + peek(1).text : peek().text;
    }

    // Reads statements up to a closing word and leaves that word unread; the caller checks that it
    // is the one it needs. An End If inside an open While therefore shows up in whileStatement,
    // not here.
    Block block() {
        Block body;
        if (++nesting_ > kMaxNesting) {
            // Given back by hand, because the throw skips the decrement at the end of the method.
            --nesting_;
            fail("blocks are nested too deeply");
        }
        for (;;) {
            skipSeparators();
            if (peek().kind == Tok::End || blockEndsHere()) break;
            // Errors are caught per statement, so a bad line does not lose the block around it,
            // and nesting_ returns to its old value without a guard object.
            try {
                if (isKeyword("function") || isKeyword("type") || isKeyword("include"))
                    fail("'" + peek().text + "' belongs at the top of a file, not inside a block");
                statementInto(body);
            } catch (const SyntaxError&) {
                skipToLineEnd();
            }
        }
        --nesting_;
        return body;
    }

    StmtPtr make(StmtKind kind, SourcePos pos) {
        auto stmt = std::make_unique<Stmt>();
        stmt->kind = kind;
        stmt->pos = pos;
        return stmt;
    }

    // One statement (some produce several, such as a Local with two names).
    void statementInto(Block& body) {
        const Token& token = peek();
        // A dot and a name at the start of a statement make a label. This path returns without
        // endStatement, so another statement may follow on the same line.
        if (isSymbol(".") && peek(1).kind == Tok::Name) {
            next();
            const Token& name = next();
            auto stmt = make(StmtKind::Label, token.pos);
            stmt->name = name.text;
            body.push_back(std::move(stmt));
            return;
        }
        if (token.kind == Tok::Keyword) {
            keywordStatement(body);
            return;
        }
        if (token.kind != Tok::Name) fail("expected a statement, found " + describe(token));
        body.push_back(assignmentOrCall());
        endStatement();
    }

    // Simple statements fall through to endStatement at the bottom. If, Select, For, While and
    // Repeat return early, since they have already read up to their own end.
    void keywordStatement(Block& body) {
        const Token& token = peek();
        const std::string& word = token.text;
        SourcePos pos = token.pos;
        if (word == "global" || word == "local") {
            next();
            Variable::Scope scope =
                word == "global" ? Variable::Scope::Global : Variable::Scope::Local;
            // Local a, b adds two Declare statements, so one statement declares one name.
            do {
                body.push_back(declaration(scope));
            } while (acceptSymbol(","));
        } else if (word == "const") {
            next();
            do {
                body.push_back(declaration(Variable::Scope::Constant));
            } while (acceptSymbol(","));
        } else if (word == "dim") {
            next();
            do {
                body.push_back(dim());
            } while (acceptSymbol(","));
        } else if (word == "if") {
            body.push_back(ifStatement());
            return;
        } else if (word == "select") {
            body.push_back(selectStatement());
            return;
        } else if (word == "for") {
            body.push_back(forStatement());
            return;
        } else if (word == "while") {
            body.push_back(whileStatement());
            return;
        } else if (word == "repeat") {
            body.push_back(repeatStatement());
            return;
        } else if (word == "exit") {
            next();
            body.push_back(make(StmtKind::Exit, pos));
        } else if (word == "return") {
            next();
            auto stmt = make(StmtKind::Return, pos);
            // Without a value the member stays null. Else counts as the end here, so If c Then
            // Return Else x = 1 reads a bare Return.
            if (!atStatementEnd()) stmt->value = expression();
            body.push_back(std::move(stmt));
        } else if (word == "goto" || word == "gosub" || word == "restore") {
            next();
            auto stmt = make(word == "goto"    ? StmtKind::Goto
                             : word == "gosub" ? StmtKind::Gosub
                                               : StmtKind::Restore,
                             pos);
            // Goto and Gosub need a label; Restore may stand alone and then keeps an empty name.
            if (word != "restore" || !atStatementEnd()) {
                // The dot is optional: Goto .loop and Goto loop store the same name.
                acceptSymbol(".");
                stmt->name = expectName("a label name").text;
            }
            body.push_back(std::move(stmt));
        } else if (word == "data") {
            next();
            auto stmt = make(StmtKind::Data, pos);
            do {
                stmt->exprs.push_back(expression());
            } while (acceptSymbol(","));
            body.push_back(std::move(stmt));
        } else if (word == "read") {
            next();
            do {
                // Read a, b becomes two statements, each placed at its own target and not at the
                // keyword.
                auto stmt = make(StmtKind::Read, peek().pos);
                stmt->target = postfix();
                body.push_back(std::move(stmt));
            } while (acceptSymbol(","));
        } else if (word == "delete") {
            next();
            if (acceptKeyword("each")) {
                auto stmt = make(StmtKind::DeleteEach, pos);
                stmt->name = expectName("a type name after Delete Each").text;
                body.push_back(std::move(stmt));
            } else {
                auto stmt = make(StmtKind::Delete, pos);
                stmt->target = expression();
                body.push_back(std::move(stmt));
            }
        } else if (word == "insert") {
            next();
            auto stmt = make(StmtKind::Insert, pos);
            // Before and After are no binary operators, so this expression stops in front of them:
            // Insert a Before b stores a as target and b as value.
            stmt->target = expression();
            if (acceptKeyword("before")) {
                stmt->before = true;
            } else if (!acceptKeyword("after")) {
                fail("expected Before or After, found " + describe(peek()));
            }
            stmt->value = expression();
            body.push_back(std::move(stmt));
        } else if (word == "end" && (peek(1).kind != Tok::Keyword)) {
            next();
            body.push_back(make(StmtKind::End, pos));
        } else {
            fail("'" + word + "' cannot start a statement");
        }
        endStatement();
    }

    StmtPtr declaration(Variable::Scope scope) {
        const Token& name = expectName(scope == Variable::Scope::Constant ? "a constant's name"
                                                                          : "a variable name");
        auto stmt = make(StmtKind::Declare, name.pos);
        stmt->scope = scope;
        stmt->name = name.text;
        stmt->mark = name.mark;
        // The size in brackets goes into limit, the member that For uses for its end value.
        // Constants skip this test, so Const a[3] ends in the missing value error below.
        if (scope != Variable::Scope::Constant && acceptSymbol("[")) {
            stmt->limit = expression();
            expectSymbol("]");
        }
        if (acceptKeyword("as")) stmt->typeName = expectName("a type name after As").text;
        if (acceptSymbol("=")) {
            stmt->value = expression();
        } else if (scope == Variable::Scope::Constant) {
            fail("a constant needs a value: Const " + name.text + " = ...");
        }
        return stmt;
    }

    StmtPtr dim() {
        const Token& name = expectName("the array's name");
        auto stmt = make(StmtKind::Dim, name.pos);
        stmt->name = name.text;
        stmt->mark = name.mark;
        expectSymbol("(");
        // At least one size is required, because Dim a() fails when expression meets the closing
        // bracket.
        do {
            stmt->exprs.push_back(expression());
        } while (acceptSymbol(","));
        expectSymbol(")");
        if (acceptKeyword("as")) stmt->typeName = expectName("a type name after As").text;
        return stmt;
    }

    StmtPtr ifStatement() {
        SourcePos start = next().pos;
        auto stmt = make(StmtKind::If, start);
        Branch first{start, expression(), {}};
        expectKeyword("then", "Then after the condition");
        // The token after Then decides the form. A line end starts a block that needs its End If;
        // anything else, a colon included, makes it the single-line form.
        if (peek().kind != Tok::Newline && peek().kind != Tok::End) {
            // The single-line form: If c Then a : b Else c : d
            first.body = lineStatements();
            stmt->branches.push_back(std::move(first));
            // The innermost If reads first: in If a Then If b Then x = 1 Else x = 2 the inner one
            // takes the Else, and the outer one finds the line end.
            if (acceptKeyword("else"))
                stmt->branches.push_back(Branch{start, nullptr, lineStatements()});
            return stmt;
        }
        first.body = block();
        stmt->branches.push_back(std::move(first));
        for (;;) {
            // Else If on one line counts as ElseIf and adds a branch to this same statement. A new
            // If nested under Else has to start on the next line or after a colon.
            if (isKeyword("elseif") || (isKeyword("else") && isKeyword("if", 1))) {
                SourcePos pos = peek().pos;
                // ElseIf is one token, Else If is two.
                if (next().text == "else") next();
                Branch branch{pos, expression(), {}};
                expectKeyword("then", "Then after the condition");
                endStatement();
                branch.body = block();
                stmt->branches.push_back(std::move(branch));
            } else if (isKeyword("else")) {
                SourcePos pos = next().pos;
                // A null condition is what marks the Else branch, here and in the single-line
                // form.
                stmt->branches.push_back(Branch{pos, nullptr, block()});
            } else {
                break;
            }
        }
        if (acceptKeyword("endif")) return stmt;
        if (isKeyword("end") && isKeyword("if", 1)) {
            next();
            next();
            return stmt;
        }
        fail(start, "this If has no End If");
    }

    // Stops in front of Else or the line end and leaves it to ifStatement, which decides whose
    // Else it is. The result may be empty, as in If c Then Else x = 1.
    Block lineStatements() {
        Block body;
        for (;;) {
            while (peek().kind == Tok::Colon) next();
            if (peek().kind == Tok::Newline || peek().kind == Tok::End || isKeyword("else")) break;
            if (isKeyword("if")) {
                body.push_back(ifStatement());
                continue;
            }
            statementInto(body);
        }
        return body;
    }

    StmtPtr selectStatement() {
        SourcePos start = next().pos;
        auto stmt = make(StmtKind::Select, start);
        stmt->value = expression();
        endStatement();
        // Lets blank lines stand before the first Case. Later ones need no such call, since
        // block() passes separators and stops right at the next Case.
        skipSeparators();
        while (isKeyword("case")) {
            CaseClause clause;
            clause.pos = next().pos;
            if (acceptKeyword("else")) {
                clause.isElse = true;
            } else {
                // Case 1, 5 To 8 gives two items: low 1 with a null high, then low 5 with high 8.
                do {
                    CaseItem item;
                    item.low = expression();
                    if (acceptKeyword("to")) item.high = expression();
                    clause.items.push_back(std::move(item));
                } while (acceptSymbol(","));
            }
            clause.body = block();
            stmt->cases.push_back(std::move(clause));
        }
        if (isKeyword("end") && isKeyword("select", 1)) {
            next();
            next();
            return stmt;
        }
        fail(start, "this Select has no End Select (each choice starts with Case)");
    }

    StmtPtr forStatement() {
        SourcePos start = next().pos;
        const Token& name = expectName("the loop variable");
        // The loop variable is built by hand as a plain Name, so a field or an array element is
        // refused when the '=' is expected.
        auto target = std::make_unique<Expr>();
        target->kind = ExprKind::Name;
        target->pos = name.pos;
        target->name = name.text;
        target->mark = name.mark;
        expectSymbol("=");
        StmtPtr stmt;
        // The token after '=' chooses the form. ForEach gets only a type name; For gets value,
        // limit and step, and step stays null when no Step is written.
        if (acceptKeyword("each")) {
            stmt = make(StmtKind::ForEach, start);
            stmt->name = expectName("a type name after Each").text;
        } else {
            stmt = make(StmtKind::For, start);
            stmt->value = expression();
            expectKeyword("to", "To");
            stmt->limit = expression();
            if (acceptKeyword("step")) stmt->step = expression();
        }
        stmt->target = std::move(target);
        endStatement();
        stmt->body = block();
        if (!acceptKeyword("next")) fail(start, "this For has no Next");
        if (peek().kind == Tok::Name) next();  // Next i
        return stmt;
    }

    StmtPtr whileStatement() {
        SourcePos start = next().pos;
        auto stmt = make(StmtKind::While, start);
        stmt->value = expression();
        endStatement();
        stmt->body = block();
        // Wend and End While are two spellings of the same end; block() stops at both.
        if (acceptKeyword("wend")) return stmt;
        if (isKeyword("end") && isKeyword("while", 1)) {
            next();
            next();
            return stmt;
        }
        fail(start, "this While has no Wend");
    }

    StmtPtr repeatStatement() {
        SourcePos start = next().pos;
        auto stmt = make(StmtKind::Repeat, start);
        endStatement();
        stmt->body = block();
        // Until stores its condition in value, while Forever sets the flag and leaves value null.
        if (acceptKeyword("until")) {
            stmt->value = expression();
        } else if (acceptKeyword("forever")) {
            stmt->forever = true;
        } else {
            fail(start, "this Repeat has no Until or Forever");
        }
        return stmt;
    }

    // name = value, target(...).field = value, or a call: Name args / Name(args)
    StmtPtr assignmentOrCall() {
        SourcePos pos = peek().pos;
        // Both readings start from this token. The first looks for a target followed by '='; if
        // that fails, its tree is dropped and the statement is read again as a call.
        size_t start = at_;
        {
            // Errors of an abandoned reading must not reach the user, so the count before it is
            // kept. It is compared again before the rollback because fail may have thrown without
            // reporting.
            size_t errors = diagnostics_.list().size();
            try {
                // This has to be postfix: expression would take the '=' in a = 1 as a comparison
                // and leave no assignment to see.
                ExprPtr target = postfix();
                if (acceptSymbol("=")) {
                    auto stmt = make(StmtKind::Assign, pos);
                    stmt->target = std::move(target);
                    stmt->value = expression();
                    return stmt;
                }
            } catch (const SyntaxError&) {
                // Not an assignment target: read it again as a call below.
                if (diagnostics_.list().size() > errors) diagnosticsRollback(errors);
            }
        }
        at_ = start;
        const Token& name = next();
        auto call = std::make_unique<Expr>();
        call->kind = ExprKind::Call;
        call->pos = name.pos;
        call->name = name.text;
        call->mark = name.mark;
        if (isSymbol("(")) {
            // A bracket after the name may hold the whole argument list or only open the first
            // argument. Foo(1, 2) ends at its bracket, so it is the list. In Foo (1 + 2) * 3 more
            // follows, and reading starts again at the bracket to get one argument, (1 + 2) * 3.
            size_t open = at_;
            size_t errors = diagnostics_.list().size();
            try {
                next();
                std::vector<ExprPtr> args = arguments();
                if (atStatementEnd()) {
                    // Filled only once this reading is accepted, so the second one below starts
                    // with an empty list.
                    call->args = std::move(args);
                    return callStatement(std::move(call), pos);
                }
            } catch (const SyntaxError&) {
                if (diagnostics_.list().size() > errors) diagnosticsRollback(errors);
            }
            at_ = open;
        }
        // A name standing alone is a call without arguments.
        if (!atStatementEnd()) {
            do {
                call->args.push_back(expression());
            } while (acceptSymbol(","));
        }
        return callStatement(std::move(call), pos);
    }

    StmtPtr callStatement(ExprPtr call, SourcePos pos) {
        auto stmt = make(StmtKind::Call, pos);
        stmt->value = std::move(call);
        return stmt;
    }

    void diagnosticsRollback(size_t count) { rollback_(count); }

    // ---- Expressions --------------------------------------------------------
    ExprPtr node(ExprKind kind, SourcePos pos) {
        auto expr = std::make_unique<Expr>();
        expr->kind = kind;
        expr->pos = pos;
        return expr;
    }
    // args holds the left operand and then the right one; name holds the operator, in lower case
    // if it is a word.
    ExprPtr binary(const std::string& op, SourcePos pos, ExprPtr left, ExprPtr right) {
        auto expr = node(ExprKind::Binary, pos);
        expr->name = op;
        expr->args.push_back(std::move(left));
        expr->args.push_back(std::move(right));
        return expr;
    }
    ExprPtr unary(const std::string& op, SourcePos pos, ExprPtr operand) {
        auto expr = node(ExprKind::Unary, pos);
        expr->name = op;
        expr->args.push_back(std::move(operand));
        return expr;
    }

    // Each step of a chain (a + b + c, a.b.c) deepens the tree by one.
    struct ChainDepth {
        explicit ChainDepth(Parser& parser) : parser_(parser) {}
        void extend() {
            if (++parser_.depth_ > kMaxExpressionDepth) {
                // Taken back before the throw because added_ does not include this step yet, and
                // the destructor returns only what added_ counts.
                --parser_.depth_;
                parser_.fail("this expression is nested too deeply");
            }
            ++added_;
        }
        // Runs on a throw as well, so a reading that assignmentOrCall gives up leaves depth_ as it
        // found it.
        ~ChainDepth() { parser_.depth_ -= added_; }
        Parser& parser_;
        int added_ = 0;
    };

    struct DepthGuard {
        explicit DepthGuard(Parser& parser) : parser_(parser) {
            if (++parser_.depth_ > kMaxExpressionDepth) {
                // The destructor does not run when the constructor throws, so the count is
                // restored here.
                --parser_.depth_;
                parser_.fail("this expression is nested too deeply");
            }
        }
        ~DepthGuard() { --parser_.depth_; }
        Parser& parser_;
    };

public:
    // The levels run from loosest to tightest: Or, And, Not, comparison, the bit operators,
    // shifts, sums, products, signs, power, postfix. A level reads its operands through the next
    // one, which is what makes the deeper operators bind tighter. Brackets, arguments and indexes
    // come back here and take one more level of depth.
    ExprPtr expression() {
        DepthGuard guard(*this);
        return orLevel();
    }

private:
    ExprPtr orLevel() {
        ChainDepth chain(*this);
        ExprPtr left = andLevel();
        // Or and Xor share a level and group from the left: a Or b Xor c is (a Or b) Xor c.
        while (isKeyword("or") || isKeyword("xor")) {
            chain.extend();
            const Token& op = next();
            left = binary(op.text, op.pos, std::move(left), andLevel());
        }
        return left;
    }
    // Binds tighter than Or, so a Or b And c is a Or (b And c).
    ExprPtr andLevel() {
        ChainDepth chain(*this);
        ExprPtr left = notLevel();
        while (isKeyword("and")) {
            chain.extend();
            const Token& op = next();
            left = binary("and", op.pos, std::move(left), notLevel());
        }
        return left;
    }
    ExprPtr notLevel() {
        // Not takes a whole comparison as its operand: Not a = b means Not (a = b). Not Not a
        // recurses, so each Not needs a guard and not a chain step.
        if (isKeyword("not")) {
            const Token& op = next();
            DepthGuard guard(*this);
            return unary("not", op.pos, notLevel());
        }
        return comparison();
    }
    ExprPtr comparison() {
        ChainDepth chain(*this);
        ExprPtr left = bitOr();
        static const std::set<std::string, std::less<>> ops = {"=", "<>", "<", ">", "<=", ">="};
        // Comparisons chain from the left: 1 < 2 = 1 compares the result of 1 < 2 with 1.
        while (peek().kind == Tok::Symbol && ops.count(peek().text)) {
            chain.extend();
            const Token& op = next();
            left = binary(op.text, op.pos, std::move(left), bitOr());
        }
        return left;
    }
    // Bit operators bind tighter than comparisons, unlike in C: a BitAnd 4 = 0 is (a BitAnd 4) =
    // 0.
    ExprPtr bitOr() {
        ChainDepth chain(*this);
        ExprPtr left = bitAnd();
        while (isKeyword("bitor") || isKeyword("bitxor")) {
            chain.extend();
            const Token& op = next();
            left = binary(op.text, op.pos, std::move(left), bitAnd());
        }
        return left;
    }
    ExprPtr bitAnd() {
        ChainDepth chain(*this);
        ExprPtr left = shift();
        while (isKeyword("bitand")) {
            chain.extend();
            const Token& op = next();
            left = binary("bitand", op.pos, std::move(left), shift());
        }
        return left;
    }
    // A shift takes whole sums as operands: 1 Shl 2 + 1 is 1 Shl 3.
    ExprPtr shift() {
        ChainDepth chain(*this);
        ExprPtr left = additive();
        while (isKeyword("shl") || isKeyword("shr") || isKeyword("sar")) {
            chain.extend();
            const Token& op = next();
            left = binary(op.text, op.pos, std::move(left), additive());
        }
        return left;
    }
    ExprPtr additive() {
        ChainDepth chain(*this);
        ExprPtr left = multiplicative();
        // The loop makes the old left the first operand of the new node, so 10 - 4 - 3 is (10 - 4)
        // - 3, which is 3.
        while (isSymbol("+") || isSymbol("-")) {
            chain.extend();
            const Token& op = next();
            left = binary(op.text, op.pos, std::move(left), multiplicative());
        }
        return left;
    }
    ExprPtr multiplicative() {
        ChainDepth chain(*this);
        ExprPtr left = unaryLevel();
        // The three operators share a level, so 7 Mod 4 * 2 is (7 Mod 4) * 2, which is 6.
        while (isSymbol("*") || isSymbol("/") || isKeyword("mod")) {
            chain.extend();
            const Token& op = next();
            left = binary(op.text, op.pos, std::move(left), unaryLevel());
        }
        return left;
    }
    // The operand is read through power, so '^' binds tighter than a sign: -2 ^ 2 is -(2 ^ 2),
    // which is -4.
    ExprPtr unaryLevel() {
        if (isSymbol("-") || isSymbol("+") || isKeyword("bitnot")) {
            const Token& op = next();
            DepthGuard guard(*this);
            ExprPtr operand = unaryLevel();
            // A plus sign leaves no node behind; the operand stands for itself.
            if (op.text == "+") return operand;
            return unary(op.text, op.pos, std::move(operand));
        }
        return power();
    }
    ExprPtr power() {
        ExprPtr base = postfix();
        if (isSymbol("^")) {
            const Token& op = next();
            DepthGuard guard(*this);
            return binary("^", op.pos, std::move(base),
                          unaryLevel());  // right to left: 2^-1, 2^3^2
        }
        return base;
    }

    std::vector<ExprPtr> arguments() {  // after '(' up to and including ')'
        std::vector<ExprPtr> args;
        // Empty brackets give an empty list. After a comma another expression has to follow, so
        // f(1,) is an error.
        if (!acceptSymbol(")")) {
            do {
                args.push_back(expression());
            } while (acceptSymbol(","));
            expectSymbol(")");
        }
        return args;
    }

    ExprPtr postfix() {
        ChainDepth chain(*this);
        ExprPtr expr = primary();
        for (;;) {
            // The limit is tested before the token is taken. A dot without a name after it does
            // not belong to the chain and ends it.
            if (isSymbol("[") || (isSymbol(".") && peek(1).kind == Tok::Name)) chain.extend();
            if (isSymbol(".") && peek(1).kind == Tok::Name) {
                SourcePos pos = next().pos;
                const Token& name = next();
                auto field = node(ExprKind::Field, name.pos);
                (void)pos;
                field->name = name.text;
                field->mark = name.mark;
                // What was read so far becomes the first child, so a.b[2].c is Field c over
                // Element over Field b over the name a.
                field->args.push_back(std::move(expr));
                expr = std::move(field);
            } else if (isSymbol("[")) {
                SourcePos pos = next().pos;
                auto element = node(ExprKind::Element, pos);
                element->args.push_back(std::move(expr));
                element->args.push_back(expression());
                expectSymbol("]");
                expr = std::move(element);
            } else {
                return expr;
            }
        }
    }

    ExprPtr primary() {
        const Token& token = peek();
        switch (token.kind) {
            case Tok::Integer: {
                next();
                auto expr = node(ExprKind::Integer, token.pos);
                expr->integer = token.integer;
                // Keeps the literal as it was written, such as $FF, next to its value.
                expr->text = token.text;
                return expr;
            }
            case Tok::Float: {
                next();
                auto expr = node(ExprKind::Float, token.pos);
                expr->real = token.real;
                return expr;
            }
            case Tok::String: {
                next();
                auto expr = node(ExprKind::String, token.pos);
                expr->text = token.text;
                return expr;
            }
            case Tok::Name: {
                next();
                // The bracket alone decides between Call and Name. An array element such as a(3)
                // is a Call node too, also as the target of an assignment, because the parser does
                // not look at declarations.
                auto expr = node(isSymbol("(") ? ExprKind::Call : ExprKind::Name, token.pos);
                expr->name = token.text;
                expr->mark = token.mark;
                if (acceptSymbol("(")) expr->args = arguments();
                return expr;
            }
            case Tok::Symbol:
                if (token.text == "(") {
                    next();
                    // Brackets leave no node of their own; the grouping lives on in the shape of
                    // the tree.
                    ExprPtr inner = expression();
                    expectSymbol(")");
                    return inner;
                }
                break;
            case Tok::Keyword: return keywordPrimary();
            default: break;
        }
        fail("expected a value, found " + describe(token));
    }

    // Takes the keyword before it is known to start a value, so the failure at the end passes
    // token.pos and not the current position.
    ExprPtr keywordPrimary() {
        const Token& token = next();
        const std::string& word = token.text;
        if (word == "null") return node(ExprKind::Null, token.pos);
        if (word == "true" || word == "false") {
            // True and False become the integers 1 and 0; the tree has no separate truth value for
            // them.
            auto expr = node(ExprKind::Integer, token.pos);
            expr->integer = word == "true" ? 1 : 0;
            return expr;
        }
        if (word == "new" || word == "first" || word == "last") {
            auto expr = node(word == "new"     ? ExprKind::New
                             : word == "first" ? ExprKind::First
                                               : ExprKind::Last,
                             token.pos);
            expr->name = expectName("a type name after " + word).text;
            return expr;
        }
        if (word == "after" || word == "before") {
            auto expr = node(word == "after" ? ExprKind::After : ExprKind::Before, token.pos);
            // The operand includes its fields and elements but no operators: After a.b is After
            // (a.b), while After a = b compares After a with b.
            expr->args.push_back(postfix());
            return expr;
        }
        if (word == "handle" || word == "int" || word == "float" || word == "str") {
            auto expr = node(word == "handle" ? ExprKind::HandleOf : ExprKind::Convert, token.pos);
            expr->convertTo = word == "int"     ? Kind::Int
                              : word == "float" ? Kind::Float
                                                : Kind::String;
            // The brackets are required and hold exactly one expression. A mark as in Str$ is
            // already part of the keyword token, so the bracket comes next.
            expectSymbol("(");
            expr->args.push_back(expression());
            expectSymbol(")");
            return expr;
        }
        if (word == "abs" || word == "sgn") {
            auto expr = node(word == "abs" ? ExprKind::Abs : ExprKind::Sgn, token.pos);
            expectSymbol("(");
            expr->args.push_back(expression());
            expectSymbol(")");
            return expr;
        }
        if (word == "object") {
            auto expr = node(ExprKind::ObjectOf, token.pos);
            expectSymbol("(");
            // The first argument is a type name and not an expression, which is why Object does
            // not use arguments().
            expr->name = expectName("a type name").text;
            expectSymbol(",");
            expr->args.push_back(expression());
            expectSymbol(")");
            return expr;
        }
        fail(token.pos, "expected a value, found the keyword '" + word + "'");
    }

public:
    // Must be set before parseFile is called: diagnosticsRollback calls it without a test, and
    // calling an empty std::function throws.
    std::function<void(size_t)> rollback_;

private:
    Program& program_;
    Diagnostics& diagnostics_;
    const FileReader& reader_;
    std::vector<Token> tokens_;
    // Collects positions from all files read so far, so lexedBadly has to compare the file as well
    // as the line.
    std::vector<SourcePos> lexerErrors_;
    size_t at_ = 0;
    // Depth of the file being parsed now; parseFile restores the includer's value afterwards.
    int includeDepth_ = 0;
    int nesting_ = 0;
    // Shared by DepthGuard and ChainDepth. It is back at 0 between statements, since each increase
    // belongs to a guard object on the stack.
    int depth_ = 0;
    FunctionDecl* function_ = nullptr;
};

}  // namespace

void parseProgram(const std::string& mainName, const FileReader& reader, Program& program,
                  Diagnostics& diagnostics) {
    Parser parser(program, diagnostics, reader);
    parser.rollback_ = [&diagnostics](size_t count) { diagnostics.truncate(count); };
    program.main.isMain = true;
    program.main.name = "main program";
    // The position is the start of the main file, so that a failure to read it can be reported
    // like any other error.
    parser.parseFile(mainName, SourcePos{0, 1, 1}, 0);
}

}  // namespace trevok::basic
