/*
 * Builds small module images by hand, links them and checks what the linker left in guest memory
 * or which failure it reports. A test fills a blob, adds defined, relative and absolute records,
 * and passes the image through serialization and linking against a two-entry symbol table. Patched
 * fields are then read back at the entry address, which is also where the blob begins. The last
 * test takes the public entry point instead, where names come from the command registry and
 * failures arrive as text.
 */
#include "cpu/Loader.h"

#include "cpu/GuestArena.h"
#include "formats/ModuleFormat.h"
#include "trevok/runtime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace trevok {
namespace {

// No test compares against this value: _fcmd is either hidden by the module's own symbol or just
// has to resolve.
constexpr uint32_t kCommand = 0x12345678;
const LinkTable kTable = {{"_fcmd", kCommand}, {"__trStrConst", 0x22222222}};

// The caller keeps each offset at least 4 below size, since the copy checks no bounds.
std::vector<uint8_t> blobWith(std::initializer_list<std::pair<size_t, int32_t>> fields,
                              size_t size = 32) {
    std::vector<uint8_t> blob(size, 0x90);
    for (auto [offset, value] : fields) std::memcpy(blob.data() + offset, &value, 4);
    return blob;
}

int32_t fieldAt(uint32_t base, size_t offset) {
    int32_t value;
    std::memcpy(&value, guestPointer<uint8_t>(base) + offset, 4);
    return value;
}

LinkResult link(const ModuleImage& image) {
    return linkModule(serializeModuleImage(image), kTable);
}

TEST(Loader, PatchesRelativeAndAbsoluteFieldsFromTheirStoredValues) {
    ModuleImage image;
    image.blob = blobWith({{0, -4}, {4, -4}, {8, 0}, {12, 5}, {16, -4}});
    image.defined = {{"_vglobal", 24}, {"_fcmd", 28}, {"_1", 20}};
    image.relative = {{"_1", 0}, {"__trStrConst", 4}, {"_fcmd", 16}};
    image.absolute = {{"_vglobal", 8}, {"_vglobal", 12}};
    LinkResult result = link(image);
    ASSERT_TRUE(result.ok()) << result.message();
    uint32_t base = result.entry;
    EXPECT_EQ(base % GuestArena::kPageSize, 0u);
    // A call field holding -4 ends up as T - F - 4.
    EXPECT_EQ(fieldAt(base, 0), int32_t(base + 20 - base - 4));
    // Here the target is a fixed number that does not move with the blob, so the base stays in the
    // result. In the check before it cancels out: 20 - 0 - 4 gives 16 wherever the blob lands.
    EXPECT_EQ(fieldAt(base, 4), int32_t(0x22222222 - (base + 4) - 4));
    // The module's own symbol hides the runtime entry of the same name.
    EXPECT_EQ(fieldAt(base, 16), int32_t(base + 28 - (base + 16) - 4));
    // Absolute fields: the stored value is an addend.
    EXPECT_EQ(fieldAt(base, 8), int32_t(base + 24));
    EXPECT_EQ(fieldAt(base, 12), int32_t(base + 24 + 5));
    // Untouched bytes are copied as they are.
    EXPECT_EQ(guestPointer<uint8_t>(base)[20], 0x90);
}

TEST(Loader, RefusesSymbolsAndFieldsOutsideTheBlob) {
    struct Case {
        const char* what;
        std::vector<ModuleRecord> defined, relative, absolute;
        bool ok;
    } cases[] = {
        {"defined at N-1", {{"_last", 31}}, {}, {}, true},
        {"defined at N", {{"_end", 32}}, {}, {}, false},
        {"defined at a negative offset", {{"_neg", -1}}, {}, {}, false},
        {"relative field ending at N", {}, {{"_fcmd", 28}}, {}, true},
        {"relative field crossing N", {}, {{"_fcmd", 29}}, {}, false},
        {"absolute field crossing N", {}, {}, {{"_fcmd", 31}}, false},
        {"field at a negative offset", {}, {}, {{"_fcmd", -2}}, false},
    };
    // The blob is 32 bytes. A symbol may sit on its last byte, 31, but a field takes four bytes:
    // at 28 it ends exactly at 32, at 29 it would end at 33.
    for (const Case& c : cases) {
        ModuleImage image;
        image.blob = blobWith({});
        image.defined = c.defined;
        image.relative = c.relative;
        image.absolute = c.absolute;
        LinkResult result = link(image);
        EXPECT_EQ(result.ok(), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(result.message(), "Unable to run Trevok Basic module") << c.what;
        }
    }
}

TEST(Loader, ReportsTheFirstMissingSymbol) {
    ModuleImage image;
    image.blob = blobWith({});
    // Two names are unknown, so the message also shows that records are resolved in their order.
    image.relative = {{"_fcmd", 0}, {"_fnowhere", 4}, {"_felsewhere", 8}};
    LinkResult result = link(image);
    EXPECT_EQ(result.failure, LinkFailure::MissingSymbol);
    EXPECT_EQ(result.message(), "Can't find symbol: _fnowhere");
}

TEST(Loader, CountsOfZeroOrBelowMeanNoRecords) {
    // A 4-byte size, four bytes of code, then the three record counts appended below.
    std::vector<uint8_t> bytes = {4, 0, 0, 0, 0xC3, 0, 0, 0};
    auto appendCount = [&](int32_t n) {
        auto* p = reinterpret_cast<const uint8_t*>(&n);
        bytes.insert(bytes.end(), p, p + 4);
    };
    appendCount(-5);
    appendCount(0);
    appendCount(INT32_MIN);
    EXPECT_TRUE(linkModule(bytes, kTable).ok());
}

TEST(Loader, MalformedImagesAreLoadFailures) {
    ModuleImage image;
    image.blob = blobWith({});
    image.defined = {{"_a", 1}};
    image.relative = {{"_fcmd", 0}};
    std::vector<uint8_t> whole = serializeModuleImage(image);
    ASSERT_TRUE(linkModule(whole, kTable).ok());
    // Cut anywhere: inside the size, the blob, a name, an offset or a count.
    for (size_t length : {size_t{0}, size_t{3}, size_t{20}, size_t{37}, size_t{39}, size_t{41},
                          size_t{45}, whole.size() - 1}) {
        // The size takes 4 bytes and the blob 32, so lengths 0 and 3 end in the size, 20 in the
        // blob, and 37 and up among the records.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
        EXPECT_EQ(linkModule(cut, kTable).failure, LinkFailure::Unloadable) << length;
    }
    // Read as signed, this size is -1.
    std::vector<uint8_t> negativeSize = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(linkModule(negativeSize, kTable).failure, LinkFailure::Unloadable);
}

TEST(Loader, PublicEntryLinksAgainstTheRegistryAndExplainsFailures) {
    ModuleImage image;
    image.blob = blobWith({{0, -4}});
    image.relative = {{"_fmillisecs", 0}};
    auto bytes = serializeModuleImage(image);
    // Starting from a non-null text shows that success really resets the pointer.
    const char* failure = "unchanged";
    uint32_t entry = runtimeLinkModule(bytes.data(), bytes.size(), &failure);
    EXPECT_NE(entry, 0u);
    EXPECT_EQ(failure, nullptr);

    image.relative = {{"_fnosuchcommand", 0}};
    bytes = serializeModuleImage(image);
    EXPECT_EQ(runtimeLinkModule(bytes.data(), bytes.size(), &failure), 0u);
    EXPECT_STREQ(failure, "Can't find symbol: _fnosuchcommand");

    EXPECT_EQ(runtimeLinkModule(bytes.data(), 3, &failure), 0u);
    EXPECT_STREQ(failure, "Unable to run Trevok Basic module");
}

}  // namespace
}  // namespace trevok
