/*
 * Turns session frames and discovery messages into bytes and back, with numbers stored least
 * significant byte first. encode() picks the Encoder overload for the frame, which fills a Writer;
 * decode() checks version and kind, then has decodeBody pull the fields from a Reader. Both sides
 * must handle the fields in the same order, because nothing in the bytes names them. Writing cuts
 * what is too long, while reading refuses the whole message on a short, oversized or left-over
 * part. Discovery messages have a prefix of their own and separate functions. Nothing is kept
 * between calls.
 */
#include "net/NetGameWire.h"

#include <algorithm>
#include <cstring>

namespace trevok::wire {

namespace {

// These values go on the wire. decode() accepts the range from Join to Data, so a kind added after
// Data needs that upper bound moved as well as a case in decodeBody.
enum class Kind : uint8_t {
    Join = 1,
    Welcome = 2,
    Hello = 3,
    PlayerCreated = 4,
    PlayerDestroyed = 5,
    Data = 6
};

// Four bare bytes without a terminator, hence compared with memcmp and not as a string.
constexpr uint8_t kDiscoveryMagic[4] = {'T', 'R', 'V', 'K'};
constexpr uint8_t kQueryTag = 'Q';
constexpr uint8_t kAnswerTag = 'A';

class Writer {
public:
    void u8(uint8_t value) { bytes_.push_back(value); }
    void u16(uint16_t value) {
        u8(static_cast<uint8_t>(value));
        u8(static_cast<uint8_t>(value >> 8));
    }
    // The low half goes first, so 0x01020304 is written as 04 03 02 01.
    void u32(uint32_t value) {
        u16(static_cast<uint16_t>(value));
        u16(static_cast<uint16_t>(value >> 16));
    }
    void raw(std::span<const uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    void name(const std::string& text) {
        // The length takes one byte, so kMaxName must not exceed 255. A longer name is cut at that
        // many bytes, not refused.
        size_t length = std::min(text.size(), kMaxName);
        u8(static_cast<uint8_t>(length));
        raw({reinterpret_cast<const uint8_t*>(text.data()), length});
    }
    void players(const std::vector<PlayerEntry>& list) {
        // Cut to the count that Reader::players accepts; one entry more and the receiver would
        // refuse the whole frame.
        size_t count = std::min(list.size(), kMaxPlayersInList);
        u16(static_cast<uint16_t>(count));
        for (size_t i = 0; i < count; ++i) {
            u32(list[i].id);
            name(list[i].name);
        }
    }
    // Moves the bytes out and leaves the writer empty, so it comes last.
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Reads fields in order; once anything runs past the end every later read
// fails too, so a decoder checks `ok()` once at the end.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    // True only when every read succeeded and no byte is left over.
    bool atEnd() const { return ok_ && at_ == bytes_.size(); }
    std::span<const uint8_t> rest() {
        if (!ok_) return {};
        std::span<const uint8_t> tail = bytes_.subspan(at_);
        at_ = bytes_.size();
        return tail;
    }

    uint8_t u8() {
        if (!take(1)) return 0;
        // take() has already moved past the byte, so it lies just behind the position.
        return bytes_[at_ - 1];
    }
    uint16_t u16() {
        // The low byte is read in a statement of its own: within one expression the order of the
        // two reads would not be fixed. 34 12 gives 0x1234.
        uint16_t low = u8();
        return static_cast<uint16_t>(low | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t low = u16();
        return low | (static_cast<uint32_t>(u16()) << 16);
    }
    // A non-zero id; zero fails the whole frame.
    uint32_t id() {
        uint32_t value = u32();
        if (value == 0) ok_ = false;
        return value;
    }
    std::string name() {
        size_t length = u8();
        // A length of 0 succeeds with an empty name; one that runs past the end fails the frame.
        if (!take(length)) return {};
        return std::string(reinterpret_cast<const char*>(bytes_.data() + at_ - length), length);
    }
    std::vector<PlayerEntry> players() {
        size_t count = u16();
        if (count > kMaxPlayersInList) ok_ = false;
        std::vector<PlayerEntry> list;
        // An excessive count has already cleared ok_, so the loop does not start; a failed field
        // ends it after that entry. The half-read entry stays in the list, but the decoder
        // discards the frame.
        for (size_t i = 0; i < count && ok_; ++i) {
            PlayerEntry entry;
            entry.id = id();
            entry.name = name();
            list.push_back(std::move(entry));
        }
        return list;
    }
    std::vector<MemberEntry> members() {
        size_t count = u16();
        if (count > kMaxMembers) ok_ = false;
        std::vector<MemberEntry> list;
        for (size_t i = 0; i < count && ok_; ++i) {
            MemberEntry entry;
            entry.member = id();
            entry.ip = u32();
            entry.port = u16();
            // A member without a port could not be reached, so it fails the frame as a zero id
            // does.
            if (entry.port == 0) ok_ = false;
            list.push_back(entry);
        }
        return list;
    }

private:
    bool take(size_t count) {
        // at_ never passes the size, so the subtraction cannot wrap, whereas at_ + count might for
        // a huge count.
        if (!ok_ || bytes_.size() - at_ < count) {
            ok_ = false;
            return false;
        }
        at_ += count;
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The version and kind bytes that decode() reads first.
Writer start(Kind kind) {
    Writer out;
    out.u8(kVersion);
    out.u8(static_cast<uint8_t>(kind));
    return out;
}

struct Encoder {
    std::vector<uint8_t> operator()(const Join& join) const {
        Writer out = start(Kind::Join);
        out.u32(join.instance);
        return out.take();
    }
    std::vector<uint8_t> operator()(const Welcome& welcome) const {
        Writer out = start(Kind::Welcome);
        out.u32(welcome.instance);
        out.u32(welcome.yourMember);
        out.u32(welcome.senderMember);
        // The same limit as in Reader::members; members beyond it are left out.
        size_t count = std::min(welcome.members.size(), kMaxMembers);
        out.u16(static_cast<uint16_t>(count));
        for (size_t i = 0; i < count; ++i) {
            out.u32(welcome.members[i].member);
            out.u32(welcome.members[i].ip);
            out.u16(welcome.members[i].port);
        }
        out.players(welcome.players);
        return out.take();
    }
    std::vector<uint8_t> operator()(const Hello& hello) const {
        Writer out = start(Kind::Hello);
        out.u32(hello.instance);
        out.u32(hello.senderMember);
        out.u8(hello.reply ? 1 : 0);
        out.players(hello.players);
        return out.take();
    }
    std::vector<uint8_t> operator()(const PlayerCreated& created) const {
        Writer out = start(Kind::PlayerCreated);
        out.u32(created.player.id);
        out.name(created.player.name);
        return out.take();
    }
    std::vector<uint8_t> operator()(const PlayerDestroyed& destroyed) const {
        Writer out = start(Kind::PlayerDestroyed);
        out.u32(destroyed.id);
        return out.take();
    }
    std::vector<uint8_t> operator()(const Data& data) const {
        Writer out = start(Kind::Data);
        out.u32(data.from);
        out.u32(data.to);
        // The payload goes last and carries no length: it runs to the end of the frame, so no
        // field can follow it.
        out.raw(data.bytes);
        return out.take();
    }
};

// Call it after the last field. A single atEnd() here covers every earlier read, so the decoders
// need not test each one, and it also refuses trailing bytes.
template <typename T>
std::optional<Frame> finished(Reader& in, T&& frame) {
    if (!in.atEnd()) return std::nullopt;
    return Frame(std::forward<T>(frame));
}

std::optional<Frame> decodeBody(Kind kind, Reader& in) {
    switch (kind) {
        case Kind::Join: {
            Join join;
            join.instance = in.id();
            return finished(in, join);
        }
        case Kind::Welcome: {
            Welcome welcome;
            welcome.instance = in.id();
            welcome.yourMember = in.id();
            welcome.senderMember = in.id();
            welcome.members = in.members();
            welcome.players = in.players();
            return finished(in, std::move(welcome));
        }
        case Kind::Hello: {
            Hello hello;
            hello.instance = in.id();
            hello.senderMember = in.id();
            uint8_t reply = in.u8();
            // A missing byte reads as 0 and passes here, but finished() then refuses the frame.
            if (reply > 1) return std::nullopt;
            hello.reply = reply == 1;
            hello.players = in.players();
            return finished(in, std::move(hello));
        }
        case Kind::PlayerCreated: {
            PlayerCreated created;
            created.player.id = in.id();
            created.player.name = in.name();
            return finished(in, std::move(created));
        }
        case Kind::PlayerDestroyed: {
            PlayerDestroyed destroyed;
            destroyed.id = in.id();
            return finished(in, destroyed);
        }
        case Kind::Data: {
            Data data;
            // Read with u32 and not id(), because a receiver of 0 means all players.
            data.from = in.u32();
            data.to = in.u32();
            // Tests ok() and not atEnd(), since the payload is still to come. An empty payload is
            // valid.
            if (!in.ok()) return std::nullopt;
            std::span<const uint8_t> bytes = in.rest();
            data.bytes.assign(bytes.begin(), bytes.end());
            return Frame(std::move(data));
        }
    }
    return std::nullopt;
}

bool hasDiscoveryPrefix(std::span<const uint8_t> bytes, uint8_t tag) {
    // Six bytes are the mark, the tag and the version. The version is only counted here, which
    // lets the callers read bytes[5]; comparing it is up to them.
    return bytes.size() >= 6 && std::memcmp(bytes.data(), kDiscoveryMagic, 4) == 0 &&
           bytes[4] == tag;
}

Writer startDiscovery(uint8_t tag) {
    Writer out;
    out.raw(kDiscoveryMagic);
    out.u8(tag);
    out.u8(kVersion);
    return out;
}

}  // namespace

// A type added to Frame without an overload in Encoder does not compile.
std::vector<uint8_t> encode(const Frame& frame) { return std::visit(Encoder{}, frame); }

std::optional<Frame> decode(std::span<const uint8_t> bytes) {
    Reader in(bytes);
    uint8_t version = in.u8();
    uint8_t kind = in.u8();
    // Reads past the end give 0, so ok() is tested before the values are believed.
    if (!in.ok() || version != kVersion) return std::nullopt;
    if (kind < static_cast<uint8_t>(Kind::Join) || kind > static_cast<uint8_t>(Kind::Data))
        return std::nullopt;
    return decodeBody(static_cast<Kind>(kind), in);
}

// Writes the same start as Encoder does for Data, but in place, ahead of a payload the caller
// already holds. Version is at 0, kind at 1, sender at 2 to 5 and receiver at 6 to 9, so
// kDataHeader must be at least 10.
void writeDataHeader(std::span<uint8_t, kDataHeader> out, uint32_t from, uint32_t to) {
    out[0] = kVersion;
    out[1] = static_cast<uint8_t>(Kind::Data);
    for (int i = 0; i < 4; ++i) {
        out[2 + i] = static_cast<uint8_t>(from >> (8 * i));
        out[6 + i] = static_cast<uint8_t>(to >> (8 * i));
    }
}

std::vector<uint8_t> encodeQuery(const Query& query) {
    Writer out = startDiscovery(kQueryTag);
    out.u32(query.nonce);
    return out.take();
}

std::vector<uint8_t> encodeAnswer(const Answer& answer) {
    Writer out = startDiscovery(kAnswerTag);
    out.u32(answer.nonce);
    out.u32(answer.instance);
    out.u16(answer.players);
    out.name(answer.name);
    return out.take();
}

// Looks at the mark alone, so it is also true for an unknown tag or version, which the decoders
// below refuse.
bool isDiscovery(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kDiscoveryMagic, 4) == 0;
}

std::optional<Query> decodeQuery(std::span<const uint8_t> bytes) {
    if (!hasDiscoveryPrefix(bytes, kQueryTag) || bytes[5] != kVersion) return std::nullopt;
    // The prefix test has made sure of six bytes, so this cannot start past the end.
    Reader in(bytes.subspan(6));
    Query query;
    query.nonce = in.u32();
    if (!in.atEnd()) return std::nullopt;
    return query;
}

std::optional<Answer> decodeAnswer(std::span<const uint8_t> bytes) {
    if (!hasDiscoveryPrefix(bytes, kAnswerTag) || bytes[5] != kVersion) return std::nullopt;
    Reader in(bytes.subspan(6));
    Answer answer;
    answer.nonce = in.u32();
    // A zero instance refuses the answer, while a nonce of 0 is accepted.
    answer.instance = in.id();
    answer.players = in.u16();
    answer.name = in.name();
    if (!in.atEnd()) return std::nullopt;
    return answer;
}

}  // namespace trevok::wire
