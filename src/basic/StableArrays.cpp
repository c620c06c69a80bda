/*
 * Finds the arrays a loop uses but cannot dimension. Effects walks statements and expressions and
 * collects arrays used, arrays dimensioned and functions called. The constructor does this once
 * for each function and spreads the results along the calls; of() then walks a single loop and
 * looks its callees up. Arrays and functions are identified by their address in the syntax tree,
 * so a loop must come from the same Program.
 */
#include "basic/StableArrays.h"

#include <algorithm>

namespace trevok::basic {

namespace {

// What a stretch of code does that matters to array descriptors.
struct Effects {
    std::set<const ArrayDecl*> used, dimensioned;
    std::set<const FunctionDecl*> calls;
    bool enterable = false;  // holds a label or a Gosub

    void expr(const Expr* e) {
        if (!e) return;
        if (e->array) used.insert(e->array);
        if (e->function) calls.insert(e->function);
        for (const ExprPtr& arg : e->args) expr(arg.get());
    }

    void block(const Block& body) {
        for (const StmtPtr& s : body) stmt(*s);
    }

    void stmt(const Stmt& s) {
        if (s.kind == StmtKind::Label || s.kind == StmtKind::Gosub) enterable = true;
        if (s.kind == StmtKind::Dim && s.array) dimensioned.insert(s.array);
        // Which of these are set depends on the kind of statement; expr skips the null ones.
        for (const Expr* e : {s.target.get(), s.value.get(), s.limit.get(), s.step.get()}) expr(e);
        for (const ExprPtr& e : s.exprs) expr(e.get());
        for (const Branch& branch : s.branches) {
            expr(branch.condition.get());
            block(branch.body);
        }
        for (const CaseClause& clause : s.cases) {
            for (const CaseItem& item : clause.items) {
                expr(item.low.get());
                expr(item.high.get());
            }
            block(clause.body);
        }
        block(s.body);
    }
};

}  // namespace

StableArrays::StableArrays(const Program& program) {
    std::map<const FunctionDecl*, std::set<const FunctionDecl*>> calls;
    for (const auto& function : program.functions) {
        Effects effects;
        effects.block(function->body);
        dimensioned_[function.get()] = std::move(effects.dimensioned);
        calls[function.get()] = std::move(effects.calls);
    }
    // What a callee dimensions, its callers do too, until nothing is added.
    for (bool added = true; added;) {
        // Repeats because a pass may visit a caller before its callee is complete: if A calls B
        // and B calls C, C's arrays can need a second pass to reach A. Recursion ends too, since
        // the sets only grow and the arrays are finite.
        added = false;
        for (const auto& [caller, callees] : calls)
            for (const FunctionDecl* callee : callees)
                for (const ArrayDecl* array : dimensioned_[callee])
                    added |= dimensioned_[caller].insert(array).second;
    }
}

std::vector<const ArrayDecl*> StableArrays::of(const Stmt& loop) const {
    // A For's start, limit and step are worked out before the loop begins.
    Effects effects;
    // A While or Repeat condition is evaluated again on each round, so its arrays and calls count
    // as part of the loop.
    effects.expr(loop.kind == StmtKind::While || loop.kind == StmtKind::Repeat ? loop.value.get()
                                                                               : loop.target.get());
    effects.block(loop.body);
    if (effects.enterable) return {};
    // Direct callees are enough, because dimensioned_ already includes what their own calls
    // dimension.
    for (const FunctionDecl* callee : effects.calls) {
        auto found = dimensioned_.find(callee);
        if (found != dimensioned_.end())
            effects.dimensioned.insert(found->second.begin(), found->second.end());
    }
    std::vector<const ArrayDecl*> stable;
    for (const ArrayDecl* array : effects.used)
        if (!effects.dimensioned.count(array)) stable.push_back(array);
    // By name, so that the same program always gives the same C.
    std::sort(stable.begin(), stable.end(),
              [](const ArrayDecl* a, const ArrayDecl* b) { return a->cName < b->cName; });
    return stable;
}

}  // namespace trevok::basic
