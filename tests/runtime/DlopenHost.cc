// A development environment's view of the runtime: it loads libtrevok.so,
// asks for the Runtime and links against the registry through nextSymbol and
// symbolAddress, knowing nothing but the public header.
#include "trevok/runtime.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using trevok::Runtime;

// The lambda runs once, on the first call; later calls get the cached pointer. A failed load or
// lookup is recorded there as a test failure and cached as null, so each test asserts the result
// before using it. The library handle is never closed, which keeps the object's code mapped for
// the whole run.
Runtime* loadRuntime() {
    static Runtime* runtime = [] {
        // RTLD_NOW resolves the library's undefined functions here, so a missing one shows up in
        // dlerror instead of at some later call. RTLD_LOCAL keeps its names out of the global
        // scope; the entry point has to be fetched through the handle.
        void* library = dlopen(TREVOK_BUILD_DIR "/lib/libtrevok.so", RTLD_NOW | RTLD_LOCAL);
        if (!library) ADD_FAILURE() << dlerror();
        auto get = library ? reinterpret_cast<Runtime* (*)()>(dlsym(library, "runtimeGetRuntime"))
                           : nullptr;
        if (library && !get) ADD_FAILURE() << "runtimeGetRuntime is not exported";
        return get ? get() : nullptr;
    }();
    return runtime;
}

// The importing side's own reading of the link-name rule.
std::string linkNameOf(const std::string& signature) {
    // A leading underscore keeps the whole text, case included, behind one more: "_trDebugStmt"
    // gives "__trDebugStmt".
    if (!signature.empty() && signature[0] == '_') return "_" + signature;
    // One leading punctuation character is skipped, then lower-cased characters are taken up to
    // the first that is neither alphanumeric nor an underscore. "$Mid$string%start" starts at M,
    // stops at the second "$" and gives "_fmid". The casts to unsigned char matter because isalnum
    // is undefined for negative values.
    size_t i =
        !signature.empty() && !std::isalnum(static_cast<unsigned char>(signature[0])) ? 1 : 0;
    std::string name = "_f";
    for (; i < signature.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(signature[i]);
        if (!std::isalnum(c) && c != '_') break;
        name += static_cast<char>(std::tolower(c));
    }
    return name;
}

// text is the very pointer the registry handed out, which is what symbolAddress looks up; copy
// holds the contents, for comparing one pass with another.
struct Symbol {
    const char* text;
    std::string copy;
    int32_t address;
};

// Walks the registry up to the null that ends a pass, so the next call of nextSymbol begins a new
// one. The address is asked for inside the loop, while the pass is still under way.
std::vector<Symbol> onePass(Runtime& runtime) {
    std::vector<Symbol> symbols;
    while (const char* text = runtime.nextSymbol()) {
        symbols.push_back({text, text, runtime.symbolAddress(text)});
        if (symbols.size() > 100000) break;  // a pass that never ends
    }
    return symbols;
}

// The texts of tests/runtime/signatures.txt, sorted.
std::vector<std::string> expectedSignatures() {
    std::ifstream file(TREVOK_SOURCE_DIR "/tests/runtime/signatures.txt");
    std::vector<std::string> texts;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && !line.starts_with("//")) texts.push_back(line);
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(SharedRuntime, AnswersVersion169FromOneObject) {
    Runtime* runtime = loadRuntime();
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->interfaceVersion(), 169);
    EXPECT_EQ(loadRuntime(), runtime);
}

TEST(SharedRuntime, EnumeratesEverySignatureWithADistinctLinkNameAndAnAddress) {
    Runtime* runtime = loadRuntime();
    ASSERT_NE(runtime, nullptr);
    std::vector<Symbol> first = onePass(*runtime);
    std::vector<Symbol> second = onePass(*runtime);  // the registry refills
    // Both sizes are asserted before the loop, which indexes the two passes with the same i.
    ASSERT_EQ(first.size(), 322u);
    ASSERT_EQ(first.size(), second.size());

    // These 18 link names must come first and in this order; entries after them may come in any
    // order that both passes share.
    const char* core[] = {
        "_fend",          "_fstop",         "_fruntimeerror",   "_fdebuglog", "__trDebugStmt",
        "__trDebugEnter", "__trDebugLeave", "_fapptitle",       "_fexecfile", "_fdelay",
        "_fmillisecs",    "_fcommandline",  "_fsystemproperty", "_fgetenv",   "_fsetenv",
        "_fcreatetimer",  "_fwaittimer",    "_ffreetimer"};
    std::set<std::string> names;
    for (size_t i = 0; i < first.size(); ++i) {
        const Symbol& symbol = first[i];
        std::string name = linkNameOf(symbol.copy);
        if (i < std::size(core)) {
            EXPECT_EQ(name, core[i]);
        }
        EXPECT_TRUE(names.insert(name).second) << "two signatures link as " << name;
        // This also rejects -1, the answer for a text the registry does not know.
        EXPECT_GT(symbol.address, 0) << symbol.copy;  // a guest address below 2 GiB
        EXPECT_EQ(second[i].copy, symbol.copy);
        EXPECT_EQ(second[i].address, symbol.address) << symbol.copy;
    }
    EXPECT_EQ(names.size(), 322u);
}

TEST(SharedRuntime, RegistersEveryTextOfTheLanguageExactly) {
    Runtime* runtime = loadRuntime();
    ASSERT_NE(runtime, nullptr);
    std::vector<std::string> registered;
    for (const Symbol& symbol : onePass(*runtime)) registered.push_back(symbol.copy);
    // set_difference needs both ranges sorted the same way; expectedSignatures sorts its own.
    // Duplicates count: a text registered twice but listed once is reported once as unexpected.
    std::sort(registered.begin(), registered.end());
    std::vector<std::string> expected = expectedSignatures();
    ASSERT_EQ(expected.size(), 322u);
    std::vector<std::string> missing, unexpected;
    std::set_difference(expected.begin(), expected.end(), registered.begin(), registered.end(),
                        std::back_inserter(missing));
    std::set_difference(registered.begin(), registered.end(), expected.begin(), expected.end(),
                        std::back_inserter(unexpected));
    for (const std::string& text : missing) ADD_FAILURE() << "not registered: " << text;
    for (const std::string& text : unexpected)
        ADD_FAILURE() << "registered but not in the list: " << text;
    EXPECT_EQ(registered.size(), expected.size());
}

TEST(SharedRuntime, LooksSignaturesUpByIdentityNotContents) {
    Runtime* runtime = loadRuntime();
    ASSERT_NE(runtime, nullptr);
    // This is the first text of a pass only if no earlier caller stopped midway. onePass runs to
    // the null, and this test closes the runtime at its end, so the registry is left at the top
    // for whoever comes next.
    const char* registered = runtime->nextSymbol();
    ASSERT_NE(registered, nullptr);
    // Serves twice: as an equal text at another address, and as the contents to compare with after
    // closeRuntime.
    std::string sameText = registered;
    EXPECT_NE(runtime->symbolAddress(registered), -1);
    EXPECT_EQ(runtime->symbolAddress(sameText.c_str()), -1);
    EXPECT_EQ(runtime->symbolAddress("End"), -1);  // a literal of this program is another object

    // closeRuntime empties the registry: the next pass starts from the top.
    runtime->closeRuntime();
    EXPECT_EQ(runtime->symbolAddress(registered), -1);
    const char* again = runtime->nextSymbol();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again), sameText);
    runtime->closeRuntime();
}

TEST(SharedRuntime, RequestsWithoutAProgramAndTheMemoryReportDoNothing) {
    Runtime* runtime = loadRuntime();
    ASSERT_NE(runtime, nullptr);
    runtime->requestStop();
    runtime->requestResume();
    runtime->requestEnd();
    // For the three requests the check is that they return at all; the report must leave this
    // buffer without a single byte.
    std::stringbuf report;
    runtime->memoryReport(&report);
    EXPECT_TRUE(report.str().empty());
}

}  // namespace
