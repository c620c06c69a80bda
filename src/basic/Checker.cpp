/*
 * Checks a parsed program in place: it gives names their declarations and expressions their kinds,
 * and reports what does not fit. Declarations visible everywhere are gathered first, into tables
 * keyed by lower-case name, and only then are the main program and the functions walked statement
 * by statement. The expression checks write their result into the node, and the folding of
 * constants relies on it, so an expression is checked before it is folded. An expression that
 * failed keeps the kind Error, which later checks let pass so that one mistake is not reported
 * again further up.
 */
#include "basic/Checker.h"

#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace trevok::basic {

// Written with its article to fit straight into a message, as in "not a text"; an Object without a
// type is the literal Null.
std::string kindName(const ValueType& type) {
    switch (type.kind) {
        case Kind::Int: return "an integer";
        case Kind::Float: return "a float";
        case Kind::String: return "a text";
        case Kind::Object: return type.object ? "a " + type.object->name + " object" : "Null";
        case Kind::None: return "nothing";
        default: return "an unknown value";
    }
}

namespace {

// No mark (0) means integer, as does '%', so an undecorated name declares an integer.
Kind kindOfMark(char mark) {
    switch (mark) {
        case '#': return Kind::Float;
        case '$': return Kind::String;
        default: return Kind::Int;
    }
}

std::string markText(Kind kind) {
    switch (kind) {
        case Kind::Float: return "#";
        case Kind::String: return "$";
        case Kind::Int: return "%";
        default: return "";
    }
}

bool isNumeric(Kind kind) { return kind == Kind::Int || kind == Kind::Float; }
// Plain kinds convert into one another on assignment, so assignable asks only whether both sides
// are plain.
bool isPlain(Kind kind) { return isNumeric(kind) || kind == Kind::String; }

constexpr int kMaxFixedCount = 1 << 24;

class Checker {
public:
    // Keeps references to all four, so they must outlive the checker; the tables below hold raw
    // pointers into the program.
    Checker(Program& program, const BuiltinTable& builtins, Diagnostics& diagnostics,
            std::vector<Symbol>& symbols)
        : program_(program), builtins_(builtins), diagnostics_(diagnostics), symbols_(symbols) {}

    // The order matters. Types come first because declarations name them, globals next because
    // field sizes, parameter defaults and Data may use global constants, and functions before the
    // bodies so that a call may precede the function it names. Bodies come last, when the tables
    // for types, globals, arrays and functions are filled.
    void run() {
        // Constant expressions are checked before a body is entered, and an unknown name in one
        // looks through scope_.function's locals for a suggestion, so the function must not be
        // null here.
        scope_ = Scope{&program_.main, 0};
        collectTypes();
        collectGlobals(program_.main.body);
        collectFunctions();
        resolveFields();
        collectData(program_.main.body);
        checkFunction(program_.main);
        for (auto& function : program_.functions) checkFunction(*function);
    }

private:
    void error(SourcePos pos, std::string message) { diagnostics_.error(pos, std::move(message)); }
    void symbol(Symbol::What what, const std::string& name, std::string detail, SourcePos pos,
                std::string container = "") {
        symbols_.push_back(Symbol{what, name, std::move(detail), pos, std::move(container)});
    }

    // ---- Declarations -------------------------------------------------------
    // Names are looked up by their lower-case form, each in one map, so a
    // program of many thousand lines checks in time proportional to its size.
    template <typename T>
    static T* lookup(const std::unordered_map<std::string, T*>& table, std::string_view name) {
        // The key is lowered here, so callers pass names as written; entries are stored under
        // lowered keys to match.
        auto found = table.find(lowerCase(name));
        return found == table.end() ? nullptr : found->second;
    }

    TypeDecl* findType(std::string_view name) { return lookup(types_, name); }
    std::vector<std::string> typeNames() const {
        std::vector<std::string> names;
        for (auto& type : program_.types) names.push_back(type->name);
        return names;
    }
    TypeDecl* requireType(const std::string& name, SourcePos pos) {
        TypeDecl* type = findType(name);
        if (!type) error(pos, "unknown type " + name + didYouMean(name, typeNames()));
        return type;
    }

    // The kind a name declares: its mark, or As Type, or integer.
    ValueType declaredType(char mark, const std::string& typeName, SourcePos pos) {
        // As Type wins over a mark: the clash is reported, but the object type is still returned.
        // An unknown type yields Error, which keeps later uses of the name from being reported
        // too.
        if (!typeName.empty()) {
            if (mark) error(pos, "a name with a kind mark cannot also be As " + typeName);
            TypeDecl* type = requireType(typeName, pos);
            return type ? ValueType{Kind::Object, type} : ValueType{Kind::Error, nullptr};
        }
        return ValueType{kindOfMark(mark), nullptr};
    }

    void collectTypes() {
        for (auto& type : program_.types) {
            // emplace leaves an existing entry alone, so after a duplicate the name still means
            // the first type.
            if (!types_.emplace(lowerCase(type->name), type.get()).second)
                error(type->pos, "the type " + type->name + " is already declared");
            type->cName = "_t" + lowerCase(type->name);
            symbol(Symbol::What::Type, type->name, "type", type->pos);
        }
    }

    // Runs after the globals are collected, so a field's size may be a global constant, and after
    // the types are known, so a field may hold an object of a type declared later, or of its own.
    void resolveFields() {
        for (auto& type : program_.types) {
            for (FieldDecl& field : type->fields) {
                for (FieldDecl& other : type->fields) {
                    // Stops at the field itself, comparing with earlier fields only; a pair of
                    // equal names is thus reported once, at the later one.
                    if (&other == &field) break;
                    if (sameName(other.name, field.name))
                        error(field.pos, "the field " + field.name + " is already declared");
                }
                field.type = declaredType(field.mark, field.typeName, field.pos);
                if (field.countExpr) field.fixedCount = fixedCount(*field.countExpr);
                symbol(Symbol::What::Field, field.name,
                       describeStorage(field.type, field.fixedCount), field.pos, type->name);
            }
        }
    }

    static std::string describeStorage(const ValueType& type, int count) {
        std::string kind =
            type.kind == Kind::Object && type.object ? type.object->name : kindName(type);
        return count ? "array of " + std::to_string(count) + " (" + kind + ")" : kind;
    }

    // Gives the number of elements of a fixed array, at least 1. After an error it answers 1 and
    // not 0, because 0 means no array and would make later indexing of the name an error as well.
    // The expression must be checked first, since fold reads the variable that checkExpr resolves.
    int fixedCount(Expr& expr) {
        checkExpr(expr);
        std::optional<Constant> value = fold(expr);
        if (!value || value->kind != Kind::Int) {
            error(expr.pos, "the size of a fixed array must be a constant integer");
            return 1;
        }
        if (value->integer < 1 || value->integer > kMaxFixedCount) {
            error(expr.pos, "the size of a fixed array must be between 1 and " +
                                std::to_string(kMaxFixedCount));
            return 1;
        }
        return value->integer;
    }

    // Globals, global constants and arrays are known everywhere, so they are
    // collected from the top of the main program before anything is checked.
    void collectGlobals(Block& body) {
        for (StmtPtr& stmt : body) {
            // Records the statements at the top level, so that checkDeclare and checkDim can later
            // tell them from those nested in a block.
            topOfMain_.insert(stmt.get());
            if (stmt->kind == StmtKind::Declare && stmt->scope != Variable::Scope::Local) {
                declareGlobal(*stmt);
            } else if (stmt->kind == StmtKind::Dim) {
                declareArray(*stmt);
            }
        }
    }

    Variable* findGlobal(std::string_view name) { return lookup(globals_, name); }
    ArrayDecl* findArray(std::string_view name) { return lookup(arrays_, name); }
    FunctionDecl* findFunction(std::string_view name) { return lookup(functions_, name); }

    // Names ignore case, so the clash may not be plain to see: say what
    // holds the name and where.
    std::string alreadyDeclared(const std::string& name) {
        std::string what, spelling;
        SourcePos where;
        if (Variable* global = findGlobal(name)) {
            what = global->scope == Variable::Scope::Constant ? "the constant " : "the global ";
            spelling = global->name;
            where = global->pos;
        } else if (ArrayDecl* array = findArray(name)) {
            what = "the array ";
            spelling = array->name;
            where = array->pos;
        } else {
            return "the name " + name + " is already declared";
        }
        return "the name " + name + " is already declared: " + what + spelling + " at " +
               program_.sources.file(where.file).name + ":" + std::to_string(where.line) + ":" +
               std::to_string(where.column);
    }

    void declareGlobal(Stmt& stmt) {
        // Globals, constants and arrays share one set of names. On a clash stmt.declared stays
        // null, which checkDeclare tests before it uses it.
        if (findGlobal(stmt.name) || findArray(stmt.name)) {
            error(stmt.pos, alreadyDeclared(stmt.name));
            return;
        }
        auto variable = std::make_unique<Variable>();
        variable->name = stmt.name;
        variable->pos = stmt.pos;
        variable->scope = stmt.scope;
        variable->mark = stmt.mark;
        variable->cName = "_v" + lowerCase(stmt.name);
        variable->type = declaredType(stmt.mark, stmt.typeName, stmt.pos);
        stmt.declared = variable.get();
        // The table and the statement keep the raw pointer; it stays good when the owning pointer
        // moves into program_.globals below.
        globals_.emplace(lowerCase(stmt.name), variable.get());
        if (stmt.scope == Variable::Scope::Constant) {
            if (!stmt.typeName.empty())
                error(stmt.pos, "a constant is an integer, a float or a text, not an object");
            checkExpr(*stmt.value);
            std::optional<Constant> value = fold(*stmt.value);
            // Without a mark the constant takes the kind of its value: an unmarked one with the
            // value 3.14 is a float, though an unmarked name otherwise means an integer.
            if (value && !stmt.mark) variable->type = ValueType{value->kind, nullptr};
            if (!value) {
                error(stmt.value->pos,
                      "a constant's value must be known when compiling (numbers, texts, other "
                      "constants)");
            } else {
                // The mark decides when it differs from the value: a constant marked '%' with the
                // value 2.7 holds 3.
                variable->value = convertConstant(*value, variable->type.kind);
            }
            symbol(Symbol::What::Constant, stmt.name, kindName(variable->type), stmt.pos);
        } else {
            // A global's initial value is not looked at here; checkDeclare does that once the
            // functions are known.
            if (stmt.limit)
                error(stmt.pos, "a global cannot be a fixed array; use Dim for a global array");
            symbol(Symbol::What::Global, stmt.name, describeStorage(variable->type, 0), stmt.pos);
        }
        program_.globals.push_back(std::move(variable));
    }

    void declareArray(Stmt& stmt) {
        // A second Dim of the same array is a resize and shares the first declaration; checkDim
        // then compares the number of dimensions.
        if (ArrayDecl* existing = findArray(stmt.name)) {
            stmt.array = existing;  // sized again
            return;
        }
        if (findGlobal(stmt.name)) {
            error(stmt.pos, alreadyDeclared(stmt.name));
            return;
        }
        auto array = std::make_unique<ArrayDecl>();
        array->name = stmt.name;
        array->pos = stmt.pos;
        array->element = declaredType(stmt.mark, stmt.typeName, stmt.pos);
        // The number of dimensions is fixed by this first Dim; its bounds are checked in checkDim,
        // where they may call functions.
        array->dimensions = static_cast<int>(stmt.exprs.size());
        array->cName = "_a" + lowerCase(stmt.name);
        stmt.array = array.get();
        arrays_.emplace(lowerCase(stmt.name), array.get());
        symbol(Symbol::What::Array, stmt.name,
               std::to_string(array->dimensions) + "-dimensional array of " +
                   describeStorage(array->element, 0),
               stmt.pos);
        program_.arrays.push_back(std::move(array));
    }

    void collectFunctions() {
        for (auto& function : program_.functions) {
            FunctionDecl& f = *function;
            // A second function of the same name is not entered, so calls go to the first, but it
            // stays in the program and its body is still checked.
            if (!functions_.emplace(lowerCase(f.name), &f).second)
                error(f.pos, "the function " + f.name + " is already declared");
            // Commands and functions both link as "_f" plus the lower-case name, so the two would
            // collide.
            if (const Builtin* builtin = builtins_.find(f.name))
                error(f.pos,
                      builtin->name +
                          " is a command of the runtime; choose another name for the function");
            if (findArray(f.name)) error(f.pos, "the name " + f.name + " is already an array");
            f.cName = "_f" + lowerCase(f.name);
            f.result = declaredType(f.resultMark, f.resultTypeName, f.pos);
            for (size_t i = 0; i < f.params.size(); ++i) {
                Variable& param = *f.params[i];
                param.type = declaredType(param.mark, param.typeName, param.pos);
                param.cName = "l_" + lowerCase(param.name);
                for (size_t j = 0; j < i; ++j)
                    if (sameName(f.params[j]->name, param.name))
                        error(param.pos, "the parameter " + param.name + " is already declared");
                // Added even when there is no default, so that defaultValues lines up with params
                // by index.
                f.defaultValues.push_back(Constant{});
                if (Expr* initial = f.defaults[i].get()) {
                    // Locals are not set up yet, so a default can use global constants but no
                    // other parameter.
                    checkExpr(*initial);
                    std::optional<Constant> value = fold(*initial);
                    if (initial->type.kind == Kind::Object && param.type.kind == Kind::Object) {
                        f.defaultValues.back().kind = Kind::Object;  // Null
                    } else if (!value || param.type.kind == Kind::Object) {
                        error(initial->pos,
                              "a default value must be a constant of the parameter's kind");
                    } else {
                        f.defaultValues.back() = convertConstant(*value, param.type.kind);
                    }
                } else if (i > 0 && f.defaults[i - 1]) {
                    // Looking one parameter back is enough: in (a, b=1, c, d) the gap is reported
                    // once, at c.
                    error(param.pos,
                          "every parameter after one with a default value needs one too");
                }
                symbol(Symbol::What::Parameter, param.name, describeStorage(param.type, 0),
                       param.pos, f.name);
            }
            symbol(Symbol::What::Function, f.name, "function returning " + kindName(f.result),
                   f.pos);
        }
    }

    // Data entries in program order; a label marks the entry after it.
    void collectData(Block& body) {
        // Goes into nested blocks as well, in reading order, because a Data statement counts
        // wherever it stands in the main program. Function bodies are not walked, so their labels
        // do not become targets for Restore.
        for (StmtPtr& stmt : body) {
            if (stmt->kind == StmtKind::Label) {
                // The index is the count of entries so far: after two values the label gets 2, the
                // place of the third. A label after the last value points one past the end.
                program_.dataLabels[lowerCase(stmt->name)] = static_cast<int>(program_.data.size());
            } else if (stmt->kind == StmtKind::Data) {
                for (ExprPtr& value : stmt->exprs) {
                    checkExpr(*value);
                    std::optional<Constant> constant = fold(*value);
                    if (!constant) {
                        error(value->pos, "Data holds only numbers, texts and constants");
                        continue;
                    }
                    program_.data.push_back(DataEntry{*constant, value->pos});
                }
            }
            forEachChildBlock(*stmt, [&](Block& child) { collectData(child); });
        }
    }

    static void forEachChildBlock(Stmt& stmt, const std::function<void(Block&)>& visit) {
        for (Branch& branch : stmt.branches) visit(branch.body);
        for (CaseClause& clause : stmt.cases) visit(clause.body);
        visit(stmt.body);
    }

    // ---- Constants ----------------------------------------------------------
    static Constant convertConstant(const Constant& value, Kind to) {
        Constant out = value;
        out.kind = to;
        if (value.kind == to) return out;
        if (to == Kind::Float)
            out.real = value.kind == Kind::Int ? static_cast<float>(value.integer)
                                               : std::strtof(value.text.c_str(), nullptr);
        if (to == Kind::Int) {
            // Rounds to nearest, with halves going to the even number in the default rounding
            // mode: 2.5 gives 2 and 3.5 gives 4. A text is read up to its first character that is
            // no digit, so "12ab" gives 12 and "ab" gives 0.
            if (value.kind == Kind::Float)
                out.integer = static_cast<int32_t>(std::nearbyint(value.real));
            else out.integer = static_cast<int32_t>(std::strtol(value.text.c_str(), nullptr, 10));
        }
        // A text constant made from 5 therefore has the type String while its value keeps the kind
        // Int; a reader must go by the value's own kind.
        if (to == Kind::String) {
            // Texts of numbers follow the runtime's formatting, which only the
            // runtime knows: such constants keep their number and convert at run time.
            out = value;
        }
        return out;
    }

    // Gives the value of an expression that is known while compiling, or nullopt without reporting
    // why, so the caller words the error. Integer division by zero is the exception, reported in
    // foldDivision. Literals, constants, minus and the four basic operations fold; calls,
    // conversions and comparisons do not.
    std::optional<Constant> fold(const Expr& expr) {
        switch (expr.kind) {
            case ExprKind::Integer: return Constant{Kind::Int, expr.integer, 0, ""};
            case ExprKind::Float: return Constant{Kind::Float, 0, expr.real, ""};
            case ExprKind::String: return Constant{Kind::String, 0, 0, expr.text};
            case ExprKind::Name:
                // expr.variable is set by checkName, so a name that was not checked first would
                // not fold.
                if (expr.variable && expr.variable->scope == Variable::Scope::Constant)
                    return expr.variable->value;
                return std::nullopt;
            case ExprKind::Unary: {
                auto operand = fold(*expr.args[0]);
                if (!operand || expr.name != "-") return std::nullopt;
                // Negated as unsigned so that the smallest integer wraps to itself, where a signed
                // negation would be undefined.
                if (operand->kind == Kind::Int)
                    operand->integer =
                        static_cast<int32_t>(0u - static_cast<uint32_t>(operand->integer));
                else if (operand->kind == Kind::Float) operand->real = -operand->real;
                else return std::nullopt;
                return operand;
            }
            case ExprKind::Binary: return foldBinary(expr);
            default: return std::nullopt;
        }
    }

    std::optional<Constant> foldBinary(const Expr& expr) {
        auto left = fold(*expr.args[0]);
        auto right = fold(*expr.args[1]);
        if (!left || !right) return std::nullopt;
        const std::string& op = expr.name;
        if (left->kind == Kind::String && right->kind == Kind::String && op == "+")
            return Constant{Kind::String, 0, 0, left->text + right->text};
        if (!isNumeric(left->kind) || !isNumeric(right->kind)) return std::nullopt;
        if (left->kind == Kind::Int && right->kind == Kind::Int) {
            // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 + 1
            // gives -2147483648.
            uint32_t a = static_cast<uint32_t>(left->integer),
                     b = static_cast<uint32_t>(right->integer);
            if (op == "+") return Constant{Kind::Int, static_cast<int32_t>(a + b), 0, ""};
            if (op == "-") return Constant{Kind::Int, static_cast<int32_t>(a - b), 0, ""};
            if (op == "*") return Constant{Kind::Int, static_cast<int32_t>(a * b), 0, ""};
            if (op == "/") return foldDivision(expr, left->integer, right->integer);
            return std::nullopt;
        }
        // One float operand makes the result a float: 7 / 2 gives 3 above, while 7 / 2.0 gives
        // 3.5. checkBinary assigns kinds by the same rule.
        float a = left->kind == Kind::Int ? static_cast<float>(left->integer) : left->real;
        float b = right->kind == Kind::Int ? static_cast<float>(right->integer) : right->real;
        if (op == "+") return Constant{Kind::Float, 0, a + b, ""};
        if (op == "-") return Constant{Kind::Float, 0, a - b, ""};
        if (op == "*") return Constant{Kind::Float, 0, a * b, ""};
        if (op == "/") return Constant{Kind::Float, 0, a / b, ""};
        return std::nullopt;
    }

    // Integer division as the program's own would compute it: toward zero,
    // the smallest integer by -1 wrapping.
    std::optional<Constant> foldDivision(const Expr& expr, int32_t a, int32_t b) {
        if (b == 0) {
            error(expr.pos, "a constant divides by zero");
            return Constant{Kind::Int, 0, 0, ""};  // reported once, here
        }
        // The smallest integer divided by -1 does not fit in 32 bits and is undefined as a signed
        // division, so -1 is handled as a negation done unsigned.
        if (b == -1)
            return Constant{Kind::Int, static_cast<int32_t>(0u - static_cast<uint32_t>(a)), 0, ""};
        // C++ division drops the fraction: -7 / 2 gives -3.
        return Constant{Kind::Int, a / b, 0, ""};
    }

    // ---- Functions and statements -------------------------------------------
    struct Scope {
        FunctionDecl* function = nullptr;
        // Depth of loops around the current statement; Exit needs it above 0.
        int loops = 0;
    };

    Variable* findLocal(std::string_view name) { return lookup(locals_, name); }

    // Declares a name in the current function from here to its end. There are no block scopes, so
    // a variable declared in an If branch is also known after it. The function owns the variable;
    // the table keeps a plain pointer. Callers have already made sure the name is free, since
    // emplace would otherwise keep the old entry.
    Variable* addLocal(const std::string& name, SourcePos pos, ValueType type, int fixedCount) {
        auto variable = std::make_unique<Variable>();
        variable->name = name;
        variable->pos = pos;
        variable->type = type;
        variable->fixedCount = fixedCount;
        variable->cName = "l_" + lowerCase(name);
        Variable* result = variable.get();
        locals_.emplace(lowerCase(name), result);
        scope_.function->locals.push_back(std::move(variable));
        symbol(Symbol::What::Local, name, describeStorage(type, fixedCount), pos,
               scope_.function->name);
        return result;
    }

    // Parameters are already in function.locals, so copying that list into the emptied table makes
    // them visible from the first statement. Labels are collected before the statements are
    // checked, which lets Goto jump forward.
    void checkFunction(FunctionDecl& function) {
        scope_ = Scope{&function, 0};
        locals_.clear();
        for (auto& local : function.locals) locals_.emplace(lowerCase(local->name), local.get());
        collectLabels(function, function.body);
        checkBlock(function.body);
    }

    void collectLabels(FunctionDecl& function, Block& body) {
        for (StmtPtr& stmt : body) {
            if (stmt->kind == StmtKind::Label) {
                std::string key = lowerCase(stmt->name);
                if (function.labels.count(key)) {
                    error(stmt->pos, "the label ." + stmt->name + " is already used");
                } else {
                    // Numbers run from 1 in reading order across nested blocks, leaving 0 for a
                    // jump or label that was not resolved.
                    int number = static_cast<int>(function.labels.size()) + 1;
                    function.labels[key] = number;
                    stmt->labelNumber = number;
                    symbol(Symbol::What::Label, stmt->name, "label", stmt->pos,
                           function.isMain ? "" : function.name);
                }
            }
            forEachChildBlock(*stmt, [&](Block& child) { collectLabels(function, child); });
        }
    }

    void checkBlock(Block& body) {
        for (StmtPtr& stmt : body) checkStmt(*stmt);
    }

    // True only for statements directly in the main program's body; one inside an If there is not
    // at the top.
    bool topOfMain(const Stmt& stmt) const {
        return scope_.function->isMain && topOfMain_.count(&stmt);
    }

    void checkStmt(Stmt& stmt) {
        switch (stmt.kind) {
            case StmtKind::Assign: checkAssign(stmt); break;
            case StmtKind::Call: checkCallStatement(stmt); break;
            case StmtKind::If:
                for (Branch& branch : stmt.branches) {
                    if (branch.condition) checkCondition(*branch.condition);
                    checkBlock(branch.body);
                }
                break;
            case StmtKind::Select: checkSelect(stmt); break;
            case StmtKind::For: checkFor(stmt); break;
            case StmtKind::ForEach: checkForEach(stmt); break;
            case StmtKind::While:
                checkCondition(*stmt.value);
                checkLoopBody(stmt.body);
                break;
            case StmtKind::Repeat:
                // The body goes first, as the condition may name variables the body declares.
                checkLoopBody(stmt.body);
                if (stmt.value) checkCondition(*stmt.value);
                break;
            case StmtKind::Exit:
                if (scope_.loops == 0) error(stmt.pos, "Exit is only allowed inside a loop");
                break;
            case StmtKind::Return: checkReturn(stmt); break;
            case StmtKind::Goto:
            case StmtKind::Gosub: checkJump(stmt); break;
            case StmtKind::Label: break;
            case StmtKind::Dim: checkDim(stmt); break;
            case StmtKind::Declare: checkDeclare(stmt); break;
            case StmtKind::Data:
                // The values themselves were handled in collectData, which walks the main program
                // alone; Data in a function would be in no list.
                if (!scope_.function->isMain)
                    error(stmt.pos, "Data belongs to the main program, not inside a function");
                break;
            case StmtKind::Read: checkRead(stmt); break;
            case StmtKind::Restore:
                // Without a name there is nothing to resolve. The labels come from collectData, so
                // one inside a function is unknown here.
                if (!stmt.name.empty() && !program_.dataLabels.count(lowerCase(stmt.name))) {
                    std::vector<std::string> labels;
                    for (auto& [name, index] : program_.dataLabels) labels.push_back(name);
                    error(stmt.pos, "unknown label ." + stmt.name +
                                        " (Restore needs a label of the main program)" +
                                        didYouMean(stmt.name, labels));
                }
                break;
            case StmtKind::Delete:
                checkExpr(*stmt.target);
                requireObject(*stmt.target, "Delete");
                break;
            case StmtKind::DeleteEach: stmt.typeDecl = requireType(stmt.name, stmt.pos); break;
            case StmtKind::Insert: checkInsert(stmt); break;
            case StmtKind::End: break;
        }
    }

    // Counts the loop only around its body, so Exit is refused again as soon as the outermost loop
    // ends.
    void checkLoopBody(Block& body) {
        ++scope_.loops;
        checkBlock(body);
        --scope_.loops;
    }

    // Integers and floats both serve as conditions. A text or an object is refused, and the
    // message for an object points to a comparison with Null.
    void checkCondition(Expr& expr) {
        checkExpr(expr);
        if (expr.type.kind == Kind::Error) return;
        if (!isNumeric(expr.type.kind))
            error(expr.pos, "a condition must be a number, not " + kindName(expr.type) +
                                (expr.type.kind == Kind::Object ? " (compare it with Null)" : ""));
    }

    // The literal Null fails too, having no type to work on, so it cannot be deleted or inserted.
    // After an Error operand the answer is false without a message, so callers can stop quietly.
    bool requireObject(const Expr& expr, const std::string& what) {
        if (expr.type.kind == Kind::Error) return false;
        if (expr.type.kind != Kind::Object || !expr.type.object) {
            error(expr.pos, what + " needs an object, not " + kindName(expr.type));
            return false;
        }
        return true;
    }

    // Can a value of `from` be stored where `to` is expected (converting numbers and texts)?
    bool assignable(const ValueType& from, const ValueType& to) {
        // An Error on either side passes, as its cause has been reported. Null, an object without
        // a type, goes into a variable of any object type; otherwise both types must be the same
        // declaration, compared by pointer.
        if (from.kind == Kind::Error || to.kind == Kind::Error) return true;
        if (isPlain(from.kind) && isPlain(to.kind)) return true;
        if (from.kind == Kind::Object && to.kind == Kind::Object)
            return !from.object || from.object == to.object;
        return false;
    }

    void requireAssignable(const Expr& value, const ValueType& to, const std::string& where) {
        if (!assignable(value.type, to))
            error(value.pos, where + " takes " + kindName(to) + ", not " + kindName(value.type));
    }

    // Tells whether a checked expression names a place to store into. It reports constants and
    // whole fixed arrays itself and leaves the message for the rest to the caller. Elements of
    // fixed arrays pass, which is how such an array is filled.
    bool isAssignableTarget(Expr& target) {
        switch (target.kind) {
            case ExprKind::Name:
                if (!target.variable) return target.type.kind == Kind::Error;
                if (target.variable->scope == Variable::Scope::Constant) {
                    error(target.pos, target.name + " is a constant and cannot change");
                    return false;
                }
                if (target.variable->fixedCount) {
                    error(target.pos, target.name + " is a fixed array; store into one element: " +
                                          target.name + "[i]");
                    return false;
                }
                return true;
            // An element of a global array looks like a call; a real function or command call has
            // no array and cannot be stored into.
            case ExprKind::Call: return target.array != nullptr || target.type.kind == Kind::Error;
            case ExprKind::Field:
                if (target.field && target.field->fixedCount) {
                    error(target.pos, target.name + " is a fixed array; store into one element: " +
                                          target.name + "[i]");
                    return false;
                }
                return true;
            case ExprKind::Element: return true;
            default: return false;
        }
    }

    void checkAssign(Stmt& stmt) {
        checkTarget(*stmt.target);
        checkExpr(*stmt.value);
        if (!isAssignableTarget(*stmt.target)) {
            // For a variable isAssignableTarget has already said what is wrong, so the general
            // message is left out.
            if (stmt.target->type.kind != Kind::Error &&
                !(stmt.target->kind == ExprKind::Name && stmt.target->variable))
                error(stmt.target->pos, "cannot store a value here");
            return;
        }
        requireAssignable(*stmt.value, stmt.target->type,
                          stmt.target->name.empty() ? "this element" : stmt.target->name);
    }

    // A target is checked like a value, but an unknown name is not declared
    // on the fly: every variable is declared first.
    void checkTarget(Expr& target) {
        // Without this test a function's name on the left would pass through checkName and turn
        // into a call.
        if (target.kind == ExprKind::Name && !findVariable(target.name)) {
            std::string hint = didYouMean(target.name, variableNames());
            error(target.pos, "unknown variable " + target.name + hint +
                                  (hint.empty() ? " (declare it first with Local or Global)" : ""));
            target.type = ValueType{Kind::Error, nullptr};
            return;
        }
        checkExpr(target);
    }

    void checkCallStatement(Stmt& stmt) {
        Expr& call = *stmt.value;
        // checkCall skips arrays for statements, so an array would end there as an unknown
        // command; it is caught here for a clearer message.
        if (call.kind == ExprKind::Call && findArray(call.name) && !findFunction(call.name)) {
            error(call.pos, call.name + " is an array; an element alone is not a statement");
            return;
        }
        checkCall(call, true);
    }

    void checkSelect(Stmt& stmt) {
        checkExpr(*stmt.value);
        const ValueType subject = stmt.value->type;
        if (subject.kind == Kind::Object)
            error(stmt.value->pos, "Select chooses by a number or a text, not an object");
        bool seenElse = false;
        for (CaseClause& clause : stmt.cases) {
            // A clause is tested before it is noted, so the Else clause itself passes and the ones
            // after it are reported.
            if (seenElse) error(clause.pos, "Case Else must be the last choice");
            seenElse = seenElse || clause.isElse;
            for (CaseItem& item : clause.items) {
                // `high` is null for a single value. Kinds need not equal the subject's: texts and
                // numbers may be mixed.
                for (Expr* bound : {item.low.get(), item.high.get()}) {
                    if (!bound) continue;
                    checkExpr(*bound);
                    if (bound->type.kind != Kind::Error && !isPlain(bound->type.kind))
                        error(bound->pos, "a Case value must be a number or a text, not " +
                                              kindName(bound->type));
                }
            }
            checkBlock(clause.body);
        }
    }

    void checkFor(Stmt& stmt) {
        Expr& target = *stmt.target;
        // An unknown loop variable is declared here as a local, by its mark: an unmarked one
        // counts in integers. This has to come before checkExpr, which would report the name as
        // unknown.
        if (!findVariable(target.name))
            addLocal(target.name, target.pos, ValueType{kindOfMark(target.mark), nullptr}, 0);
        checkExpr(target);
        if (target.type.kind != Kind::Error &&
            (!isNumeric(target.type.kind) || !isAssignableTarget(target)))
            error(target.pos, "a For loop counts with an integer or float variable, not " +
                                  kindName(target.type));
        for (Expr* part : {stmt.value.get(), stmt.limit.get(), stmt.step.get()}) {
            if (!part) continue;
            checkExpr(*part);
            if (part->type.kind != Kind::Error && !isNumeric(part->type.kind))
                error(part->pos,
                      "a For loop's bounds and step are numbers, not " + kindName(part->type));
        }
        checkLoopBody(stmt.body);
    }

    void checkForEach(Stmt& stmt) {
        Expr& target = *stmt.target;
        stmt.typeDecl = requireType(stmt.name, stmt.pos);
        // The loop variable is declared as a local of the type walked over, but only when that
        // type exists; an existing variable is used as it is and must have exactly this type.
        if (!findVariable(target.name) && stmt.typeDecl) {
            if (target.mark) error(target.pos, "an object variable has no kind mark");
            addLocal(target.name, target.pos, ValueType{Kind::Object, stmt.typeDecl}, 0);
        }
        checkExpr(target);
        if (stmt.typeDecl && target.type.kind != Kind::Error &&
            (target.type.kind != Kind::Object || target.type.object != stmt.typeDecl ||
             !isAssignableTarget(target)))
            error(target.pos, "For Each " + stmt.typeDecl->name +
                                  " needs a variable of that type, not " + kindName(target.type));
        checkLoopBody(stmt.body);
    }

    void checkReturn(Stmt& stmt) {
        FunctionDecl& function = *scope_.function;
        // In the main program Return belongs to Gosub and so takes no value; elsewhere it may
        // stand without one, even in a function with a result.
        if (function.isMain) {
            if (stmt.value)
                error(stmt.value->pos,
                      "Return in the main program goes back after a Gosub and carries no value");
            return;
        }
        if (!stmt.value) return;
        checkExpr(*stmt.value);
        requireAssignable(*stmt.value, function.result, "the function " + function.name);
    }

    void checkJump(Stmt& stmt) {
        FunctionDecl& function = *scope_.function;
        if (stmt.kind == StmtKind::Gosub && !function.isMain) {
            error(stmt.pos, "Gosub is only allowed in the main program");
            return;
        }
        // The table is complete because collectLabels ran over the whole function before, so jumps
        // forward and into nested blocks resolve too.
        auto found = function.labels.find(lowerCase(stmt.name));
        if (found == function.labels.end()) {
            std::vector<std::string> labels;
            for (auto& [name, number] : function.labels) labels.push_back(name);
            error(stmt.pos,
                  "unknown label ." + stmt.name + didYouMean(stmt.name, labels) +
                      (function.isMain ? "" : " (a function jumps only to its own labels)"));
            return;
        }
        stmt.labelNumber = found->second;
    }

    void checkDim(Stmt& stmt) {
        // Set already for Dims at the top of the main program, by declareArray.
        if (!stmt.array) {
            // Dim inside a block or a function sizes again an array declared at the top.
            stmt.array = findArray(stmt.name);
            if (!stmt.array) {
                error(stmt.pos, "the array " + stmt.name +
                                    " must be declared with Dim at the top of the main program" +
                                    didYouMean(stmt.name, arrayNames()));
                return;
            }
        }
        ArrayDecl& array = *stmt.array;
        // The declaring Dim is known by its position, which was copied into the array. It is
        // skipped because the dimensions and element kind were taken from it; later Dims must
        // agree with them.
        if (topOfMain(stmt) && array.pos.file == stmt.pos.file && array.pos.line == stmt.pos.line &&
            array.pos.column == stmt.pos.column) {
            // the declaring Dim
        } else if (static_cast<int>(stmt.exprs.size()) != array.dimensions) {
            error(stmt.pos, "the array " + array.name + " has " + std::to_string(array.dimensions) +
                                " dimension(s)");
        } else if (stmt.mark || !stmt.typeName.empty()) {
            // A resize may leave the kind out; when given, it has to repeat the one declared.
            ValueType type = declaredType(stmt.mark, stmt.typeName, stmt.pos);
            if (!(type == array.element))
                error(stmt.pos, "the array " + array.name + " holds " + kindName(array.element));
        }
        for (ExprPtr& bound : stmt.exprs) checkIndex(*bound);
    }

    void checkIndex(Expr& index) {
        checkExpr(index);
        if (index.type.kind != Kind::Error && !isNumeric(index.type.kind))
            error(index.pos, "an index must be a number, not " + kindName(index.type));
    }

    void checkDeclare(Stmt& stmt) {
        if (stmt.scope == Variable::Scope::Global) {
            if (!topOfMain(stmt))
                error(stmt.pos,
                      "Global belongs at the top of the main program, not inside a block or a "
                      "function");
            // The variable exists since declareGlobal; its initial value waited until now, so it
            // may call functions. After a name clash there is no variable to compare with, and the
            // value is passed over.
            if (stmt.value && stmt.declared) {
                checkExpr(*stmt.value);
                requireAssignable(*stmt.value, stmt.declared->type, stmt.name);
            }
            return;
        }
        if (stmt.scope == Variable::Scope::Constant && topOfMain(stmt))
            return;  // collected with the globals
        // Looks at locals alone, so a local may hide a global of the same name.
        if (findLocal(stmt.name)) {
            error(stmt.pos,
                  "the name " + stmt.name + " is already declared in " +
                      (scope_.function->isMain ? "the main program" : scope_.function->name));
            return;
        }
        ValueType type = declaredType(stmt.mark, stmt.typeName, stmt.pos);
        // 0 stands for an ordinary variable; fixedCount itself does not return 0.
        int count = stmt.limit ? fixedCount(*stmt.limit) : 0;
        if (stmt.scope == Variable::Scope::Constant) {
            checkExpr(*stmt.value);
            std::optional<Constant> value = fold(*stmt.value);
            if (value && !stmt.mark) type = ValueType{value->kind, nullptr};
            Variable* variable = addLocal(stmt.name, stmt.pos, type, 0);
            // The scope is changed after addLocal, and from then on fold can use the name as a
            // constant and assignments to it are refused.
            variable->scope = Variable::Scope::Constant;
            if (!value || type.kind == Kind::Object)
                error(stmt.value->pos,
                      "a constant's value must be known when compiling (numbers, texts, other "
                      "constants)");
            else variable->value = convertConstant(*value, type.kind);
            stmt.declared = variable;
            return;
        }
        if (stmt.value) {
            // Checked before the name is added, so in a local x that starts with x + 1 the
            // right-hand x is the global, if there is one.
            checkExpr(*stmt.value);
            if (count) error(stmt.value->pos, "a fixed array starts empty and takes no value");
            else requireAssignable(*stmt.value, type, stmt.name);
        }
        stmt.declared = addLocal(stmt.name, stmt.pos, type, count);
    }

    void checkRead(Stmt& stmt) {
        checkTarget(*stmt.target);
        if (!isAssignableTarget(*stmt.target)) {
            error(stmt.target->pos, "Read stores into a variable, an element or a field");
            return;
        }
        if (stmt.target->type.kind == Kind::Object)
            error(stmt.target->pos, "Read reads numbers and texts, not objects");
    }

    void checkInsert(Stmt& stmt) {
        checkExpr(*stmt.target);
        checkExpr(*stmt.value);
        // Both must be objects before their types are compared, as a Null has no type whose name
        // could be printed.
        if (!requireObject(*stmt.target, "Insert") || !requireObject(*stmt.value, "Insert")) return;
        if (stmt.target->type.object != stmt.value->type.object)
            error(stmt.value->pos, "Insert moves an object among objects of its own type (" +
                                       stmt.target->type.object->name + "), not " +
                                       kindName(stmt.value->type));
    }

    // ---- Expressions --------------------------------------------------------
    Variable* findVariable(std::string_view name) {
        if (Variable* local = findLocal(name)) return local;
        return findGlobal(name);
    }
    std::vector<std::string> variableNames() {
        std::vector<std::string> names;
        for (auto& local : scope_.function->locals) names.push_back(local->name);
        for (auto& global : program_.globals) names.push_back(global->name);
        return names;
    }
    std::vector<std::string> arrayNames() {
        std::vector<std::string> names;
        for (auto& array : program_.arrays) names.push_back(array->name);
        return names;
    }
    std::vector<std::string> callableNames() {
        std::vector<std::string> names = builtins_.names();
        for (auto& function : program_.functions) names.push_back(function->name);
        return names;
    }

    void checkMark(Expr& expr, const ValueType& type, const std::string& what) {
        // An unmarked use is fine for any kind; a mark has to match. Writing score$ for an integer
        // gives "the variable score is an integer: write score%".
        if (!expr.mark || type.kind == Kind::Error) return;
        if (type.kind == Kind::Object) {
            error(expr.pos, expr.name + " is " + kindName(type) + " and has no kind mark");
        } else if (kindOfMark(expr.mark) != type.kind) {
            error(expr.pos, what + " " + expr.name + " is " + kindName(type) + ": write " +
                                expr.name + markText(type.kind));
        }
    }

    // Resolves an expression and its operands and sets its type. Nodes that fail keep the Error
    // they were created with, and parents test for it to avoid a second message. Call it once the
    // declarations an expression may use are in the tables.
    void checkExpr(Expr& expr) {
        switch (expr.kind) {
            case ExprKind::Integer: expr.type = {Kind::Int, nullptr}; break;
            case ExprKind::Float: expr.type = {Kind::Float, nullptr}; break;
            case ExprKind::String: expr.type = {Kind::String, nullptr}; break;
            // Null is an Object with no type, the form that assignable and the equality tests
            // accept for objects of every type.
            case ExprKind::Null: expr.type = {Kind::Object, nullptr}; break;
            case ExprKind::Name: checkName(expr); break;
            case ExprKind::Call: checkCall(expr, false); break;
            case ExprKind::Field: checkField(expr); break;
            case ExprKind::Element: checkElement(expr); break;
            case ExprKind::Unary: checkUnary(expr); break;
            case ExprKind::Binary: checkBinary(expr); break;
            case ExprKind::New:
            case ExprKind::First:
            case ExprKind::Last: {
                expr.typeDecl = requireType(expr.name, expr.pos);
                expr.type = expr.typeDecl ? ValueType{Kind::Object, expr.typeDecl} : ValueType{};
                break;
            }
            case ExprKind::After:
            case ExprKind::Before:
                checkExpr(*expr.args[0]);
                expr.type =
                    requireObject(*expr.args[0], expr.kind == ExprKind::After ? "After" : "Before")
                        ? expr.args[0]->type
                        : ValueType{};
                break;
            case ExprKind::HandleOf:
                checkExpr(*expr.args[0]);
                requireObject(*expr.args[0], "Handle");
                // A handle is an integer even if the operand was wrong, so the surrounding
                // expression is still checked.
                expr.type = {Kind::Int, nullptr};
                break;
            case ExprKind::ObjectOf:
                expr.typeDecl = requireType(expr.name, expr.pos);
                checkExpr(*expr.args[0]);
                if (expr.args[0]->type.kind != Kind::Error && !isNumeric(expr.args[0]->type.kind))
                    error(expr.args[0]->pos, "Object takes a handle (an integer), not " +
                                                 kindName(expr.args[0]->type));
                expr.type = expr.typeDecl ? ValueType{Kind::Object, expr.typeDecl} : ValueType{};
                break;
            case ExprKind::Convert: checkConvert(expr); break;
            case ExprKind::Abs:
            case ExprKind::Sgn:
                checkExpr(*expr.args[0]);
                if (expr.args[0]->type.kind == Kind::Error) break;
                if (!isNumeric(expr.args[0]->type.kind)) {
                    error(expr.args[0]->pos,
                          std::string(expr.kind == ExprKind::Abs ? "Abs" : "Sgn") +
                              " takes a number, not " + kindName(expr.args[0]->type));
                    break;
                }
                expr.type = expr.args[0]->type;
                break;
        }
    }

    void checkName(Expr& expr) {
        // Variables come first, so one hides a function or a command of the same name.
        if (Variable* variable = findVariable(expr.name)) {
            expr.variable = variable;
            expr.type = variable->type;
            checkMark(expr, variable->type, "the variable");
            return;
        }
        if (findFunction(expr.name) || builtins_.find(expr.name)) {
            // The node itself becomes a Call, so that later readers meet the same form as for a
            // call with arguments.
            expr.kind = ExprKind::Call;  // a call without arguments
            checkCall(expr, false);
            return;
        }
        if (findArray(expr.name)) {
            error(expr.pos, expr.name + " is an array: name an element, " + expr.name + "(i)");
            return;
        }
        std::vector<std::string> names = variableNames();
        for (auto& function : program_.functions) names.push_back(function->name);
        error(expr.pos, "unknown name " + expr.name + didYouMean(expr.name, names));
    }

    void checkArguments(Expr& call, const std::vector<ValueType>& params, size_t required,
                        const std::string& what) {
        // The arguments are checked before they are counted, so that mistakes inside them are
        // reported even when there are too many or too few.
        for (ExprPtr& arg : call.args) checkExpr(*arg);
        if (call.args.size() > params.size()) {
            error(call.args[params.size()]->pos, what + " takes " + std::to_string(params.size()) +
                                                     " argument(s), not " +
                                                     std::to_string(call.args.size()));
            return;
        }
        if (call.args.size() < required) {
            error(call.pos, what + " needs " + std::to_string(required) + " argument(s), not " +
                                std::to_string(call.args.size()));
            return;
        }
        for (size_t i = 0; i < call.args.size(); ++i)
            requireAssignable(*call.args[i], params[i],
                              "argument " + std::to_string(i + 1) + " of " + what);
    }

    void checkCall(Expr& expr, bool statement) {
        // Resolves in the order array, function, command. In an expression name(i) may read an
        // array element; a statement cannot, so arrays are passed over there.
        if (ArrayDecl* array = findArray(expr.name); array && !statement) {
            expr.array = array;
            expr.type = array->element;
            checkMark(expr, array->element, "the array");
            if (static_cast<int>(expr.args.size()) != array->dimensions)
                error(expr.pos, "the array " + array->name + " has " +
                                    std::to_string(array->dimensions) + " dimension(s)");
            for (ExprPtr& index : expr.args) checkIndex(*index);
            return;
        }
        if (FunctionDecl* function = findFunction(expr.name)) {
            expr.function = function;
            expr.type = function->result;
            checkMark(expr, function->result, "the function");
            std::vector<ValueType> params;
            size_t required = 0;
            for (size_t i = 0; i < function->params.size(); ++i) {
                params.push_back(function->params[i]->type);
                // Ends up one past the last parameter without a default: for (a, b, c=1) it is 2.
                if (!function->defaults[i]) required = i + 1;
            }
            checkArguments(expr, params, required, function->name);
            return;
        }
        if (const Builtin* builtin = builtins_.find(expr.name)) {
            expr.builtin = builtin;
            expr.type = ValueType{builtin->result, nullptr};
            if (!statement && builtin->result == Kind::None)
                error(expr.pos, builtin->name + " gives no value; call it as a statement");
            checkMark(expr, expr.type, "the command");
            std::vector<ValueType> params;
            size_t required = 0;
            for (size_t i = 0; i < builtin->params.size(); ++i) {
                params.push_back(ValueType{builtin->params[i].kind, nullptr});
                if (!builtin->params[i].hasDefault) required = i + 1;
            }
            checkArguments(expr, params, required, builtin->name);
            return;
        }
        // The arguments of an unknown callee are still checked, for their own mistakes and to
        // resolve their names.
        for (ExprPtr& arg : expr.args) checkExpr(*arg);
        std::string hint = didYouMean(expr.name, callableNames());
        // An array is suggested only in an expression and only if no function or command comes
        // close.
        if (hint.empty() && !statement) hint = didYouMean(expr.name, arrayNames());
        error(expr.pos,
              "unknown " +
                  std::string(statement ? "command or function " : "function, command or array ") +
                  expr.name + hint);
    }

    void checkField(Expr& expr) {
        Expr& base = *expr.args[0];
        checkExpr(base);
        if (base.type.kind == Kind::Error) return;
        if (base.type.kind != Kind::Object || !base.type.object) {
            error(expr.pos,
                  "." + expr.name + " needs an object before it, not " + kindName(base.type));
            return;
        }
        TypeDecl& type = *base.type.object;
        for (FieldDecl& field : type.fields) {
            if (sameName(field.name, expr.name)) {
                // The node points into type.fields, so that vector must not grow or move
                // afterwards.
                expr.field = &field;
                expr.type = field.type;
                checkMark(expr, field.type, "the field");
                return;
            }
        }
        std::vector<std::string> names;
        for (FieldDecl& field : type.fields) names.push_back(field.name);
        error(expr.pos, "the type " + type.name + " has no field " + expr.name +
                            didYouMean(expr.name, names));
    }

    void checkElement(Expr& expr) {
        Expr& base = *expr.args[0];
        checkExpr(base);
        checkIndex(*expr.args[1]);
        if (base.type.kind == Kind::Error) return;
        // Only a variable or a field can be a fixed array; other bases give 0 and are refused
        // below.
        int count = base.kind == ExprKind::Name && base.variable ? base.variable->fixedCount
                    : base.kind == ExprKind::Field && base.field ? base.field->fixedCount
                                                                 : 0;
        if (!count) {
            error(expr.pos, "[ ] indexes a fixed array; " +
                                (base.name.empty() ? std::string("this") : base.name) +
                                " is not one");
            return;
        }
        // A fixed array carries its element's kind as its type, with the count beside it, so the
        // element's type is the base's type.
        expr.type = base.type;
    }

    void checkUnary(Expr& expr) {
        Expr& operand = *expr.args[0];
        checkExpr(operand);
        if (operand.type.kind == Kind::Error) return;
        if (!isNumeric(operand.type.kind)) {
            error(expr.pos, "'" + expr.name + "' needs a number, not " + kindName(operand.type));
            return;
        }
        // Minus keeps the operand's kind; the other unary operators give an integer even for a
        // float.
        if (expr.name == "-") expr.type = operand.type;
        else expr.type = {Kind::Int, nullptr};
    }

    void checkBinary(Expr& expr) {
        Expr& left = *expr.args[0];
        Expr& right = *expr.args[1];
        checkExpr(left);
        checkExpr(right);
        Kind a = left.type.kind, b = right.type.kind;
        // An operand in error ends the check without a message and leaves this node Error, so a
        // long sum reports its one bad name once.
        if (a == Kind::Error || b == Kind::Error) return;
        const std::string& op = expr.name;
        const bool comparison =
            op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
        if (a == Kind::None || b == Kind::None) {
            error(expr.pos, "a command that gives no value cannot be part of an expression");
            return;
        }
        if (a == Kind::Object || b == Kind::Object) {
            // Objects can be tested for equality with their own type or with Null, and nothing
            // else; the result is an integer. Ordering and arithmetic on them fall through to the
            // message.
            if ((op == "=" || op == "<>") && a == b &&
                (!left.type.object || !right.type.object ||
                 left.type.object == right.type.object)) {
                expr.type = {Kind::Int, nullptr};
                return;
            }
            error(
                expr.pos,
                "'" + op + "' cannot combine " + kindName(left.type) + " and " +
                    kindName(right.type) +
                    (a == b ? "" : " (objects compare only with objects of their type and Null)"));
            return;
        }
        // Comparisons give an integer whatever the plain kinds on the two sides, a text against a
        // number included.
        if (comparison) {
            expr.type = {Kind::Int, nullptr};
            return;
        }
        // A text on either side makes '+' a joining: 5 + "a" is a text. This has to stand before
        // the test below, which refuses texts for the remaining operators.
        if (op == "+" && (a == Kind::String || b == Kind::String)) {
            expr.type = {Kind::String, nullptr};
            return;
        }
        if (a == Kind::String || b == Kind::String) {
            error(expr.pos, "'" + op + "' needs numbers, not " +
                                kindName(a == Kind::String ? left.type : right.type));
            return;
        }
        // Powers are floats even for two integers, so 2 ^ 3 is a float.
        if (op == "^") {
            expr.type = {Kind::Float, nullptr};
        } else if (op == "and" || op == "or" || op == "xor" || op == "bitand" || op == "bitor" ||
                   op == "bitxor" || op == "shl" || op == "shr" || op == "sar") {
            expr.type = {Kind::Int, nullptr};
        } else {
            // Integers stay integers, division included; one float is enough to make a float.
            expr.type = {a == Kind::Int && b == Kind::Int ? Kind::Int : Kind::Float, nullptr};
        }
    }

    void checkConvert(Expr& expr) {
        Expr& operand = *expr.args[0];
        checkExpr(operand);
        // Set before the operand is judged, so the result has its kind even after an error and its
        // surroundings are checked normally.
        expr.type = {expr.convertTo, nullptr};
        if (operand.type.kind == Kind::Error) return;
        if (operand.type.kind == Kind::Object) {
            if (expr.convertTo != Kind::String)
                error(expr.pos,
                      "an object converts to a text (Str) or a handle (Handle), not a number");
            return;
        }
        if (!isPlain(operand.type.kind))
            error(expr.pos, "cannot convert " + kindName(operand.type));
    }

    Program& program_;
    const BuiltinTable& builtins_;
    Diagnostics& diagnostics_;
    std::vector<Symbol>& symbols_;
    Scope scope_;
    std::unordered_map<std::string, TypeDecl*> types_;
    // locals_ is emptied for each function; the other tables last for the run.
    std::unordered_map<std::string, Variable*> globals_, locals_;
    std::unordered_map<std::string, ArrayDecl*> arrays_;
    std::unordered_map<std::string, FunctionDecl*> functions_;
    std::unordered_set<const Stmt*> topOfMain_;
};

}  // namespace

// The checker lives for this call only. What it found stays in the program, the diagnostics and
// the symbols; nodes also point into `builtins`, which therefore has to outlive the use of the
// program.
void checkProgram(Program& program, const BuiltinTable& builtins, Diagnostics& diagnostics,
                  std::vector<Symbol>& symbols) {
    Checker(program, builtins, diagnostics, symbols).run();
}

}  // namespace trevok::basic
