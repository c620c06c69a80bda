/*
 * Tests the command registry from the inside: how a signature becomes a link name, how enumeration
 * empties and refills the registry, and how entries are keyed and given guest addresses. The
 * registry tests share the one object behind instance(), so each clears it first and does not
 * depend on what ran before. Entries are found by the address of their text, so the tests pass on
 * the registered pointers themselves and use copies only to show that they fail.
 */
#include "runtime/CommandRegistry.h"

#include "cpu/GuestArena.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace trevok {
namespace {

// Two separate functions, so that their handlers differ in native; the tests compare these and
// call neither.
int32_t firstHandler() { return 1; }
int32_t secondHandler() { return 2; }

TEST(LinkName, FollowsTheSignatureRules) {
    const std::pair<const char*, const char*> cases[] = {
        {"Cls", "_fcls"},
        {"%MilliSecs", "_fmillisecs"},
        {"_trStrLoad", "__trStrLoad"},
        {"%LoadImage$bmpfile", "_floadimage"},
        {"%BackBuffer", "_fbackbuffer"},
        {"$Mid$string%start%count=-1", "_fmid"},
        {"#ATan2#y#x", "_fatan2"},
    };
    for (const auto& [signature, expected] : cases)
        EXPECT_EQ(linkName(signature), expected) << signature;
}

TEST(CommandRegistry, PassesDrainAndRefill) {
    CommandRegistry& registry = CommandRegistry::instance();
    registry.clear();
    std::vector<const char*> first;
    while (const char* s = registry.nextSymbol()) first.push_back(s);
    EXPECT_TRUE(registry.empty());
    std::vector<const char*> second;
    while (const char* s = registry.nextSymbol()) second.push_back(s);
    // The vectors hold pointers, so the second pass must return the same text objects in the same
    // order. Two empty passes would be equal too, hence the next check.
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first.empty());
}

TEST(CommandRegistry, KeysAreTextIdentityNotContents) {
    CommandRegistry& registry = CommandRegistry::instance();
    registry.clear();
    // entries() is read here without a pass through nextSymbol, so the registry is filled by hand;
    // front() needs at least one entry.
    registry.fill();
    const char* registered = registry.entries().front().signature;
    std::string copy = registered;
    EXPECT_NE(registry.symbolAddress(registered), -1);
    EXPECT_EQ(registry.symbolAddress(copy.c_str()), -1);
    registry.clear();
}

TEST(CommandRegistry, EqualTextsAreDistinctEntriesAndTheSameTextIsReplaced) {
    CommandRegistry& registry = CommandRegistry::instance();
    registry.clear();
    const Handler first = handler<&firstHandler>(), second = handler<&secondHandler>();
    // Arrays, because a compiler may merge two equal literals into one object, and then both names
    // would be the same key.
    char one[] = "%Twin", two[] = "%Twin";
    registry.registerSymbol(one, first);
    registry.registerSymbol(two, first);
    registry.registerSymbol(one, second);
    ASSERT_EQ(registry.entries().size(), 2u);
    EXPECT_EQ(registry.find(one)->handler.native, second.native);
    EXPECT_EQ(registry.find(two)->handler.native, first.native);
    // Drops the entries keyed by the two local arrays before those go out of scope.
    registry.clear();
}

TEST(CommandRegistry, EveryEntryHasADistinctLinkNameAndAGuestAddress) {
    CommandRegistry& registry = CommandRegistry::instance();
    registry.clear();
    registry.fill();
    std::set<std::string> names;
    for (const RegistryEntry& entry : registry.entries()) {
        EXPECT_TRUE(names.insert(linkName(entry.signature)).second) << entry.signature;
        int32_t address = registry.symbolAddress(entry.signature);
        // Widened to pointer size before the cast; a failed lookup, -1, becomes the highest
        // address.
        EXPECT_TRUE(GuestArena::instance().contains(reinterpret_cast<void*>(intptr_t{address})))
            << entry.signature;
    }
    registry.clear();
}

}  // namespace
}  // namespace trevok
