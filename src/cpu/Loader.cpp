/*
 * Turns a module image into code placed in guest memory. The image is read front to back: the blob
 * is copied into the arena, its symbols get addresses, and then the relative and the absolute
 * fixups are patched into the copy. Names resolve against the module's own symbols first and then
 * against the link table, which is built beforehand from the runtime's registry. The first failure
 * ends the link and is kept in the result, and the copied blob is released with the linker unless
 * the link completes.
 */
#include "cpu/Loader.h"

#include "cpu/GuestArena.h"
#include "formats/ModuleFormat.h"
#include "runtime/CodeNames.h"
#include "runtime/CommandRegistry.h"
#include "trevok/runtime.h"

#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace trevok {

LinkTable buildLinkTable(Runtime& runtime) {
    LinkTable table;
    // The walk ends at the first null signature. CodeNames gets every signature, even one whose
    // link name replaces an earlier entry in the table.
    while (const char* signature = runtime.nextSymbol()) {
        auto address = static_cast<uint32_t>(runtime.symbolAddress(signature));
        table.insert_or_assign(linkName(signature), address);
        CodeNames::instance().addEntry(address, commandName(signature));
    }
    return table;
}

std::string LinkResult::message() const {
    switch (failure) {
        case LinkFailure::None: return {};
        case LinkFailure::MissingSymbol: return "Can't find symbol: " + missingSymbol;
        default: return "Unable to run Trevok Basic module";
    }
}

namespace {

struct BlobRelease {
    void operator()(uint8_t* blob) const { GuestArena::instance().release(blob); }
};

class Linker {
public:
    Linker(std::span<const uint8_t> image, const LinkTable& table)
        : reader_(image), table_(table) {}

    LinkResult run() {
        // The order follows the image, since all four steps share one reader, and patching needs
        // the module's symbols defined first. A step that fails has already filled in result_.
        if (!copyBlob() || !defineSymbols() || !patch(&Linker::patchRelative) ||
            !patch(&Linker::patchAbsolute))
            return result_;
        // base() reads blob_, so the module is registered before release() empties it; after that
        // the destructor no longer frees the pages.
        CodeNames::instance().addModule(base(), size_, definedRecords_);
        result_.entry = guestAddress(blob_.release());
        result_.symbols = std::move(symbols_);
        return result_;
    }

private:
    bool fail(LinkFailure failure, std::string_view symbol = {}) {
        result_.failure = failure;
        result_.missingSymbol = symbol;
        return false;
    }

    bool copyBlob() {
        auto size = reader_.readInt32();
        if (!size || *size < 0 || static_cast<size_t>(*size) > kMaxModuleBlobBytes)
            return fail(LinkFailure::Unloadable);
        auto bytes = reader_.readBytes(static_cast<size_t>(*size));
        if (!bytes) return fail(LinkFailure::Unloadable);
        blob_.reset(static_cast<uint8_t*>(GuestArena::instance().allocatePages(bytes->size())));
        if (!blob_) return fail(LinkFailure::Unloadable);
        if (!bytes->empty()) std::memcpy(blob_.get(), bytes->data(), bytes->size());
        size_ = static_cast<uint32_t>(bytes->size());
        return true;
    }

    uint32_t base() const { return guestAddress(blob_.get()); }

    struct Record {
        std::string_view name;
        int32_t offset;
    };

    std::optional<Record> readRecord() {
        auto name = reader_.readName();
        auto offset = name ? reader_.readInt32() : std::nullopt;
        if (!offset) return std::nullopt;
        return Record{*name, *offset};
    }

    // Reads a counted run of records, handing each to `use`; stops at the
    // first one `use` refuses.
    template <typename Use>
    bool forEachRecord(Use use) {
        auto count = reader_.readInt32();
        if (!count) return fail(LinkFailure::Unloadable);
        for (int32_t i = 0; i < *count; ++i) {
            auto record = readRecord();
            if (!record) return fail(LinkFailure::Unloadable);
            // `use` has recorded its own failure by this point.
            if (!use(record->name, record->offset)) return false;
        }
        return true;
    }

    bool defineSymbols() {
        return forEachRecord([this](std::string_view name, int32_t offset) {
            // A symbol must name a byte of the blob: with 16 bytes, offsets 0 to 15 pass, and an
            // empty blob can define none.
            if (offset < 0 || static_cast<uint32_t>(offset) >= size_)
                return fail(LinkFailure::Unloadable);
            symbols_.insert_or_assign(std::string(name), base() + static_cast<uint32_t>(offset));
            definedRecords_.emplace_back(std::string(name), base() + static_cast<uint32_t>(offset));
            return true;
        });
    }

    // Module symbols first: a module's own symbol hides a runtime entry.
    const uint32_t* lookup(std::string_view name) const {
        if (auto found = symbols_.find(name); found != symbols_.end()) return &found->second;
        if (auto found = table_.find(name); found != table_.end()) return &found->second;
        return nullptr;
    }

    using Patch = void (*)(uint8_t* field, uint32_t fieldAddress, uint32_t target);

    // The field already holds an addend, and the distance to the target is added to it. With -4
    // stored at 0x1010 and a target of 0x1000, the sum is -16 - 4 = -20; counted from the end of
    // the field, 0x1014, that leads to 0x1000.
    static void patchRelative(uint8_t* field, uint32_t fieldAddress, uint32_t target) {
        addToField(field, target - fieldAddress);
    }
    static void patchAbsolute(uint8_t* field, uint32_t, uint32_t target) {
        addToField(field, target);
    }
    // The field can sit at any alignment, hence memcpy. The unsigned sum wraps, which is what
    // makes backward distances work.
    static void addToField(uint8_t* field, uint32_t addend) {
        uint32_t value;
        std::memcpy(&value, field, 4);
        value += addend;
        std::memcpy(field, &value, 4);
    }

    // Checking size_ < 4 first keeps size_ - 4 from wrapping around for a tiny blob. With 16 bytes
    // the last offset accepted is 12.
    bool patch(Patch apply) {
        return forEachRecord([this, apply](std::string_view name, int32_t offset) {
            // The whole 4-byte field must lie in the blob.
            if (offset < 0 || size_ < 4 || static_cast<uint32_t>(offset) > size_ - 4)
                return fail(LinkFailure::Unloadable);
            const uint32_t* target = lookup(name);
            if (!target) return fail(LinkFailure::MissingSymbol, name);
            uint32_t fieldAddress = base() + static_cast<uint32_t>(offset);
            apply(blob_.get() + offset, fieldAddress, *target);
            return true;
        });
    }

    ModuleReader reader_;
    const LinkTable& table_;
    LinkTable symbols_;
    // Every record in order, repeated names too, for naming code in errors.
    std::vector<std::pair<std::string, uint32_t>> definedRecords_;
    std::unique_ptr<uint8_t, BlobRelease> blob_;
    uint32_t size_ = 0;
    LinkResult result_;
};

}  // namespace

LinkResult linkModule(std::span<const uint8_t> image, const LinkTable& table) {
    return Linker(image, table).run();
}

}  // namespace trevok
