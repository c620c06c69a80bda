// Banks: creation and sizing, peeks and pokes, copies, and transfers to and
// from any stream.
//
// Handles and ranges are checked in every mode: a peek or poke outside the
// bank, or at a negative offset, would otherwise touch memory the bank does
// not own.
#include "io/BankCommands.h"

#include "io/Bank.h"
#include "io/Stream.h"
#include "runtime/Errors.h"
#include "runtime/HandleTable.h"
#include "runtime/Run.h"

#include <bit>
#include <cstring>
#include <new>

namespace trevok {

static_assert(std::endian::native == std::endian::little,
              "bank values are copied in host byte order");

namespace {
// The run's banks, a part of the run while the module is created; the banks
// still live go with it, newest first.
struct BankSet {
    HandleTable<trBank> banks;
};

HandleTable<trBank>& banks() {
    BankSet* set = runPart<BankSet>();
    if (!set) raise("Banks are not open");
    return set->banks;
}

trBank& liveBank(uint32_t handle) { return banks().get(handle, "trBank does not exist"); }

// The bytes [offset, offset + count) of the bank, or "Offset out of range".
uint8_t* bankRange(uint32_t handle, int32_t offset, int64_t count) {
    trBank& bank = liveBank(handle);
    if (!bank.holds(offset, count)) raise("Offset out of range");
    return bank.data() + offset;
}

template <typename T>
T peek(uint32_t bank, int32_t offset) {
    T value;
    std::memcpy(&value, bankRange(bank, offset, sizeof(T)), sizeof(T));
    return value;
}

template <typename T>
void poke(uint32_t bank, int32_t offset, T value) {
    std::memcpy(bankRange(bank, offset, sizeof(T)), &value, sizeof(T));
}
}  // namespace

namespace cmd {

uint32_t CreateBank(int32_t size) {
    if (size < 0) raise("Illegal bank size");
    try {
        return banks().add(std::make_unique<trBank>(size));
    } catch (const std::bad_alloc&) {
        raise("Illegal bank size");
    }
}

// Any handle that is no live bank is ignored.
void FreeBank(uint32_t bank) { banks().remove(bank); }

int32_t BankSize(uint32_t bank) { return liveBank(bank).size(); }

void ResizeBank(uint32_t bank, int32_t size) {
    trBank& target = liveBank(bank);
    if (size < 0) raise("Illegal bank size");
    try {
        target.resize(size);
    } catch (const std::bad_alloc&) {
        raise("Illegal bank size");
    }
}

// Overlapping ranges, also within one bank, copy as if through a buffer.
void CopyBank(uint32_t srcBank, int32_t srcOffset, uint32_t destBank, int32_t destOffset,
              int32_t count) {
    const uint8_t* from = bankRange(srcBank, srcOffset, count);
    uint8_t* to = bankRange(destBank, destOffset, count);
    std::memmove(to, from, static_cast<size_t>(count));
}

int32_t PeekByte(uint32_t bank, int32_t offset) { return peek<uint8_t>(bank, offset); }

int32_t PeekShort(uint32_t bank, int32_t offset) { return peek<uint16_t>(bank, offset); }

int32_t PeekInt(uint32_t bank, int32_t offset) { return peek<int32_t>(bank, offset); }

float PeekFloat(uint32_t bank, int32_t offset) { return peek<float>(bank, offset); }

void PokeByte(uint32_t bank, int32_t offset, int32_t value) {
    poke(bank, offset, static_cast<uint8_t>(value));
}

void PokeShort(uint32_t bank, int32_t offset, int32_t value) {
    poke(bank, offset, static_cast<uint16_t>(value));
}

void PokeInt(uint32_t bank, int32_t offset, int32_t value) { poke(bank, offset, value); }

void PokeFloat(uint32_t bank, int32_t offset, float value) { poke(bank, offset, value); }

int32_t ReadBytes(uint32_t bank, uint32_t file, int32_t offset, int32_t count) {
    uint8_t* target = bankRange(bank, offset, count);
    return liveStream(file).read(target, count);
}

int32_t WriteBytes(uint32_t bank, uint32_t file, int32_t offset, int32_t count) {
    const uint8_t* source = bankRange(bank, offset, count);
    return liveStream(file).write(source, count);
}

}  // namespace cmd

void bank_register(RegisterSymbolFn reg) {
    reg("%CreateBank%size=0", handler<&cmd::CreateBank>());
    reg("FreeBank%bank", handler<&cmd::FreeBank>());
    reg("%BankSize%bank", handler<&cmd::BankSize>());
    reg("ResizeBank%bank%size", handler<&cmd::ResizeBank>());
    reg("CopyBank%src_bank%src_offset%dest_bank%dest_offset%count", handler<&cmd::CopyBank>());
    reg("%PeekByte%bank%offset", handler<&cmd::PeekByte>());
    reg("%PeekShort%bank%offset", handler<&cmd::PeekShort>());
    reg("%PeekInt%bank%offset", handler<&cmd::PeekInt>());
    reg("#PeekFloat%bank%offset", handler<&cmd::PeekFloat>());
    reg("PokeByte%bank%offset%value", handler<&cmd::PokeByte>());
    reg("PokeShort%bank%offset%value", handler<&cmd::PokeShort>());
    reg("PokeInt%bank%offset%value", handler<&cmd::PokeInt>());
    reg("PokeFloat%bank%offset#value", handler<&cmd::PokeFloat>());
    reg("%ReadBytes%bank%file%offset%count", handler<&cmd::ReadBytes>());
    reg("%WriteBytes%bank%file%offset%count", handler<&cmd::WriteBytes>());
}

CommandModule bankModule() { return partModule<BankSet>("bank", bank_register); }

}  // namespace trevok
