// The syntax tree of a Trevok BASIC program. The parser builds it; the
// checker resolves every name in it (the `resolved` members) and gives every
// expression its kind, so a back end reads a tree with no open questions.
#pragma once

#include "basic/Source.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trevok::basic {

enum class Kind : uint8_t { Error, None, Int, Float, String, Object };

struct TypeDecl;
struct Expr;

struct ValueType {
    Kind kind = Kind::Error;
    TypeDecl* object = nullptr;  // the user type of an Object value; null for Null itself
    bool operator==(const ValueType&) const = default;
};

std::string kindName(const ValueType& type);

// A value known while compiling: a literal, a constant, a default.
struct Constant {
    Kind kind = Kind::Int;
    int32_t integer = 0;
    float real = 0;
    std::string text;
};

struct Variable {
    std::string name;
    SourcePos pos;
    ValueType type;
    enum class Scope : uint8_t { Global, Local, Parameter, Constant } scope = Scope::Local;
    int fixedCount = 0;  // > 0: a fixed array of this many elements of `type`
    Constant value;      // of a constant
    std::string cName;
    // As written, resolved by the checker:
    char mark = 0;
    std::string typeName;
};

struct ArrayDecl {
    std::string name;
    SourcePos pos;
    ValueType element;
    int dimensions = 0;
    std::string cName;
};

struct FieldDecl {
    std::string name;
    SourcePos pos;
    ValueType type;
    int fixedCount = 0;
    int index = 0;
    // As written, resolved by the checker:
    std::string typeName;
    char mark = 0;
    std::shared_ptr<Expr> countExpr;
};

struct TypeDecl {
    std::string name;
    SourcePos pos;
    std::vector<FieldDecl> fields;
    std::string cName;
};

struct BuiltinParam {
    Kind kind = Kind::Int;
    std::string name;
    bool hasDefault = false;
    Constant defaultValue;
};

// A runtime command as its registry signature declares it.
struct Builtin {
    std::string name;
    std::string linkName;
    Kind result = Kind::None;
    std::vector<BuiltinParam> params;
};

struct FunctionDecl;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind : uint8_t {
    Integer,
    Float,
    String,
    Null,
    Name,     // a variable, a constant, or a call without arguments
    Call,     // name(args): a function, a command, or an element of a global array
    Field,    // base.name
    Element,  // base[index]: a fixed array
    Unary,
    Binary,
    New,
    First,
    Last,
    After,
    Before,
    HandleOf,
    ObjectOf,
    Convert,
    Abs,
    Sgn,  // of an integer or a float, by the runtime's routines
};

struct Expr {
    ExprKind kind = ExprKind::Integer;
    SourcePos pos;
    std::string name;  // a name, a field, an operator, the type of New/First/Last/Object
    char mark = 0;
    int32_t integer = 0;
    float real = 0;
    std::string text;
    std::vector<ExprPtr> args;  // operands, arguments, the base of a field or element
    // Resolved by the checker:
    ValueType type;
    Variable* variable = nullptr;
    FunctionDecl* function = nullptr;
    const Builtin* builtin = nullptr;
    ArrayDecl* array = nullptr;
    FieldDecl* field = nullptr;
    TypeDecl* typeDecl = nullptr;
    Kind convertTo = Kind::Error;  // Convert: Int, Float or String
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct Branch {
    SourcePos pos;
    ExprPtr condition;  // null for Else
    Block body;
};

struct CaseItem {
    ExprPtr low, high;  // high set for "low To high"
};

struct CaseClause {
    SourcePos pos;
    bool isElse = false;
    std::vector<CaseItem> items;
    Block body;
};

enum class StmtKind : uint8_t {
    Assign,
    Call,
    If,
    Select,
    For,
    ForEach,
    While,
    Repeat,
    Exit,
    Return,
    Goto,
    Gosub,
    Label,
    Dim,
    Declare,
    Data,
    Read,
    Restore,
    Delete,
    DeleteEach,
    Insert,
    End,
};

struct Stmt {
    StmtKind kind = StmtKind::Call;
    SourcePos pos;
    ExprPtr target;  // Assign, For, ForEach, Read (one per stmt), Delete, Insert's object
    ExprPtr value;   // Assign, Return, Insert's other, Select's subject, While/Repeat condition
    ExprPtr limit, step;            // For
    std::vector<ExprPtr> exprs;     // Dim's highest indexes, Read targets, Data values
    std::vector<Branch> branches;   // If
    std::vector<CaseClause> cases;  // Select
    Block body;                     // loops
    std::string name;      // label, Goto/Gosub/Restore target, Dim's array, ForEach/DeleteEach type
    bool before = false;   // Insert ... Before
    bool forever = false;  // Repeat ... Forever
    Variable* declared = nullptr;  // Declare: the variable (its initial value in `value`)
    ArrayDecl* array = nullptr;    // Dim
    TypeDecl* typeDecl = nullptr;  // ForEach, DeleteEach
    int dataIndex = 0;             // Label: data entries before it
    int labelNumber = 0;           // Label, Goto, Gosub: the function's label number
    // Declare and Dim as written:
    Variable::Scope scope = Variable::Scope::Local;
    char mark = 0;
    std::string typeName;
};

struct FunctionDecl {
    std::string name;
    SourcePos pos;
    ValueType result;
    std::vector<Variable*> params;
    std::vector<std::unique_ptr<Expr>> defaults;  // per parameter, null when none
    std::vector<Constant> defaultValues;
    Block body;
    std::vector<std::unique_ptr<Variable>> locals;  // parameters first
    std::map<std::string, int> labels;              // lower-case label -> number
    bool isMain = false;
    std::string cName;
    // As written, resolved by the checker:
    char resultMark = 0;
    std::string resultTypeName;
};

struct DataEntry {
    Constant value;
    SourcePos pos;
};

struct Program {
    SourceSet sources;
    std::vector<std::unique_ptr<TypeDecl>> types;
    std::vector<std::unique_ptr<Variable>> globals;  // globals and global constants
    std::vector<std::unique_ptr<ArrayDecl>> arrays;
    std::vector<std::unique_ptr<FunctionDecl>> functions;
    FunctionDecl main;
    std::vector<DataEntry> data;
    std::map<std::string, int> dataLabels;  // lower-case label -> index of the next data entry
};

// A name the program declares, where it is declared: what an editor shows.
struct Symbol {
    enum class What : uint8_t {
        Function,
        Type,
        Field,
        Global,
        Constant,
        Array,
        Local,
        Parameter,
        Label
    };
    What what;
    std::string name;
    std::string detail;  // its kind: "integer", "function returning float", "Tile"...
    SourcePos pos;
    std::string container;  // the function or type it belongs to, "" at the top
};

}  // namespace trevok::basic
