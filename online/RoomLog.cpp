/*
 * Turns a room's log into a RoomState and writes the signed lines that go into it. ReadRoomLine
 * takes the lines in log order: the first must make the room, claims then give seats their keys,
 * and a later line counts only when its seat's owner signed it. Key lines queue in `waiting` until
 * TakeKeyLine hands them to the game, while digests are compared with the game's own from
 * NoteOwnDigest. The first problem found stays in the state and ends all further reading; a line
 * that is merely bad is counted in `ignored` and passed over.
 */
#include "online/RoomLog.h"

#include "journal/KeyFile.h"

#include <charconv>

namespace kel {

namespace {

// The URL form of base64: "-" and "_" are its last two symbols, and no "=" padding is written or
// accepted.
constexpr std::string_view Base64Symbols =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t SignatureTextLength = 86; // 64 bytes in base64url
constexpr std::size_t PublicKeyTextLength = 43; // 32 bytes in base64url
constexpr std::size_t DigestTextLength = 16;
constexpr std::size_t LongestIndex = 9;
// How far our own digests must run past an index before a difference there is judged without the
// seats still silent.
constexpr std::int64_t DigestPatience = 3;

bool IsPrintable(std::string_view text) {
    for (const char ch : text) {
        // Line breaks are refused too, which leaves the one SignedText puts after the code as the
        // only one in a signed text.
        if (ch < 32 || ch > 126) {
            return false;
        }
    }
    return true;
}

// The next field up to a space; moves `rest` past the space. Nothing when there is no space.
std::optional<std::string_view> NextField(std::string_view& rest) {
    // Two spaces in a row give an empty field, which the caller's checks refuse. What remains
    // after the last field is the payload, which may be empty or hold spaces.
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view field = rest.substr(0, space);
    rest.remove_prefix(space + 1);
    return field;
}

std::optional<std::int64_t> ReadIndex(std::string_view text) {
    // Nine characters cannot overflow the 64-bit value. A leading zero is refused, so "7" is read
    // and "07" is not: the signed text is built again from the number, not from the characters
    // received.
    if (text.empty() || text.size() > LongestIndex || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool IsKind(std::string_view text) {
    if (text.empty() || text.size() > 16) {
        return false;
    }
    for (const char ch : text) {
        if (ch < 'A' || ch > 'Z') {
            return false;
        }
    }
    return true;
}

std::string HexDigest(std::uint64_t digest) {
    constexpr std::string_view Hex = "0123456789abcdef";
    std::string text(DigestTextLength, '0');
    for (std::size_t i = 0; i < DigestTextLength; ++i) {
        // Fills from the right, the lowest four bits last in the text: 31 becomes fourteen zeros
        // and "1f". The fixed width is what ReadDigest demands.
        text[DigestTextLength - 1 - i] = Hex[(digest >> (4 * i)) & 15u];
    }
    return text;
}

std::optional<std::uint64_t> ReadDigest(std::string_view text) {
    if (text.size() != DigestTextLength) {
        return std::nullopt;
    }
    std::uint64_t digest = 0;
    for (const char ch : text) {
        // Small letters only, as HexDigest writes them.
        const std::size_t value = std::string_view("0123456789abcdef").find(ch);
        if (value == std::string_view::npos) {
            return std::nullopt;
        }
        digest = (digest << 4) | value;
    }
    return digest;
}

std::string SignAndEncode(const std::string& code, SignedLine line, const SignMessage& sign) {
    // SignedText leaves the signature out, so it may still be empty here.
    line.signature = sign(SignedText(code, line));
    return EncodeSignedLine(line);
}

void CannotFollow(RoomState& room, std::string why) {
    // The first reason is kept, for a later one may only follow from it.
    if (room.problem.empty()) {
        room.problem = std::move(why);
    }
}

// A signed line of a seat of the game that this program cannot read: it counts for nothing,
// and the players hear of it, for a seat's own program never writes one.
void IgnoreUnreadable(RoomState& room, int seat) {
    ++room.ignored;
    room.notice = "seat " + std::to_string(seat) + " sent a line this program cannot read; ignored";
}

// The game here has parted from the others' when its digest at `index` differs from another
// seat's and agrees with none: so the one client that differs stops, and those that agree
// with each other go on. Another seat may still agree while its digest has not come, so the
// verdict waits until every other seat's has, or until the game is DigestPatience lines on.
void CompareDigests(RoomState& room, std::int64_t index) {
    // Runs when either side's digest arrives, so it has nothing to compare until both are there.
    const auto own = room.ownDigests.find(index);
    const auto others = room.digests.find(index);
    if (own == room.ownDigests.end() || others == room.digests.end()) {
        return;
    }
    int owners = 0;
    int reported = 0;
    int differing = 0;
    for (int seat = 1; seat <= RoomSeats; ++seat) {
        // Seats without an owner or beyond the number of players will send no digest that counts,
        // so the verdict must not wait for them.
        if (seat == room.self || room.owner[static_cast<std::size_t>(seat)].empty() ||
            !SeatInGame(room, seat)) {
            continue;
        }
        ++owners;
        const auto& theirs = others->second[static_cast<std::size_t>(seat)];
        if (!theirs) {
            continue;
        }
        ++reported;
        if (*theirs == own->second) {
            // One agreeing seat settles it, whatever the others say.
            return;
        }
        // Keeps the lowest differing seat, to be named in the message.
        differing = differing == 0 ? seat : differing;
    }
    // The highest index of our own digests tells how far the game is. If seat 2 differs at index 8
    // and seat 3 is silent, nothing is decided until our digest at 11 is noted; if seat 3 differs
    // as well, the verdict falls at once.
    const std::int64_t latest = room.ownDigests.rbegin()->first;
    if (differing == 0 || (reported < owners && latest < index + DigestPatience)) {
        return;
    }
    CannotFollow(room, "The game here differs from seat " + std::to_string(differing) +
                           "'s after " + std::to_string(index) +
                           " lines of keys: this program cannot follow the room.");
}

void ReadClaim(RoomState& room, const SignedLine& line, const VerifySignature& verify) {
    // The length is checked before decoding; 43 symbols carry the 32 bytes of a key.
    const auto key =
        line.payload.size() == PublicKeyTextLength ? FromBase64Url(line.payload) : std::nullopt;
    // ParseSignedLine has kept the seat within 1 to RoomSeats, so it can index the owners
    // directly.
    std::string& owner = room.owner[static_cast<std::size_t>(line.seat)];
    // The claim is checked with the very key it carries, which shows that the claimer holds its
    // secret. A seat that has an owner keeps it, so the first good claim in the log wins, and a
    // repeated claim is ignored even from the same key. The signature comes last, once the key is
    // known to be there and whole.
    if (line.index != 0 || !key || key->size() != PublicKeyBytes || !owner.empty() ||
        !SeatInGame(room, line.seat) ||
        !verify(*key, SignedText(room.code, line), line.signature)) {
        ++room.ignored;
        return;
    }
    owner = *key;
}

// A line signed by its seat's owner, of a kind other than a claim.
void ReadOwnersLine(RoomState& room, const SignedLine& line) {
    if (line.kind == "KEYS") {
        auto keys = KeysOfLineText(line.payload);
        if (!keys) {
            IgnoreUnreadable(room, line.seat);
            return;
        }
        // Neither the turn nor the index is judged here: only TakeKeyLine knows which seat the
        // game is asking.
        room.waiting.push_back(KeyLine{line.seat, line.index, std::move(*keys)});
    } else if (line.kind == "DIGEST") {
        const auto digest = ReadDigest(line.payload);
        if (!digest) {
            IgnoreUnreadable(room, line.seat);
            return;
        }
        // A second digest from the same seat at the same index replaces the first.
        room.digests[line.index][static_cast<std::size_t>(line.seat)] = *digest;
        CompareDigests(room, line.index);
    } else {
        IgnoreUnreadable(room, line.seat);
    }
}

} // namespace

std::string Base64Url(std::string_view bytes) {
    std::string text;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char byte : bytes) {
        // The cast keeps a byte above 127 from being sign-extended over the bits still held. Older
        // bits may run off the top: only the lowest `held` ones count.
        bits = (bits << 8) | static_cast<unsigned char>(byte);
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += Base64Symbols[(bits >> held) & 63u];
        }
    }
    if (held > 0) {
        // The last bits are filled up with zeros on the right. The single byte "M" is 77: its
        // upper six bits give 19, "T", and the two left over become 16, "Q", so the text is "TQ".
        text += Base64Symbols[(bits << (6 - held)) & 63u];
    }
    return text;
}

std::optional<std::string> FromBase64Url(std::string_view text) {
    // A single symbol left after the groups of four carries six bits, too few for a byte.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::string bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char symbol : text) {
        const std::size_t value = Base64Symbols.find(symbol);
        if (value == std::string_view::npos) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 255u);
        }
    }
    // Left-over bits must be zero, so that every byte string has exactly one text.
    if ((bits & ((1u << held) - 1u)) != 0) {
        // "TQ" gives "M" with four zero bits over; "TR" would give the same byte with a 1 left
        // over, and is refused.
        return std::nullopt;
    }
    return bytes;
}

std::optional<SignedLine> ParseSignedLine(std::string_view bytes) {
    // Length and characters are checked before anything is split, so the payload too is known to
    // be printable.
    if (bytes.size() > MaxRoomLineBytes || !IsPrintable(bytes)) {
        return std::nullopt;
    }
    std::string_view rest = bytes;
    const auto kind = NextField(rest);
    const auto seat = NextField(rest);
    const auto index = NextField(rest);
    const auto signature = NextField(rest);
    // The seat is one digit, so this form holds for at most nine seats. A kind is checked only for
    // its shape: an unknown one is parsed here and turned away after its signature was checked.
    if (!kind || !seat || !index || !signature || !IsKind(*kind) || seat->size() != 1 ||
        (*seat)[0] < '1' || (*seat)[0] > '0' + RoomSeats ||
        signature->size() != SignatureTextLength) {
        return std::nullopt;
    }
    const auto number = ReadIndex(*index);
    auto raw = FromBase64Url(*signature);
    if (!number || !raw) {
        return std::nullopt;
    }
    return SignedLine{std::string(*kind), (*seat)[0] - '0', *number, std::move(*raw),
                      std::string(rest)};
}

// The order of fields must match ParseSignedLine, with the payload last because it alone may hold
// spaces.
std::string EncodeSignedLine(const SignedLine& line) {
    return line.kind + " " + std::to_string(line.seat) + " " + std::to_string(line.index) + " " +
           Base64Url(line.signature) + " " + line.payload;
}

// Writer and reader must build this text alike to the byte. It holds the room's code, the seat and
// the index, so a signature made for one room, seat or prompt does not fit another.
std::string SignedText(const std::string& code, const SignedLine& line) {
    return "kelvaranthos room " + code + "\n" + line.kind + " " + std::to_string(line.seat) + " " +
           std::to_string(line.index) + " " + line.payload;
}

// The one line without a signature: no seat has an owner yet when it is read.
std::string RoomMadeLine(std::string_view version) {
    return "ROOM " + std::string(version);
}

std::string ClaimLine(const std::string& code, int seat, std::string_view publicKey,
                      const SignMessage& sign) {
    return SignAndEncode(code, SignedLine{"CLAIM", seat, 0, {}, Base64Url(publicKey)}, sign);
}

std::string KeysLine(const std::string& code, int seat, std::int64_t index,
                     const std::vector<std::string>& keys, const SignMessage& sign) {
    std::string text;
    for (const std::string& key : keys) {
        // The Enter that ends the line must not be among the keys, for KeysOfLineText refuses a
        // line that holds one.
        text += JournalText(key);
    }
    return SignAndEncode(code, SignedLine{"KEYS", seat, index, {}, text}, sign);
}

std::string DigestLine(const std::string& code, int seat, std::int64_t index, std::uint64_t digest,
                       const SignMessage& sign) {
    return SignAndEncode(code, SignedLine{"DIGEST", seat, index, {}, HexDigest(digest)}, sign);
}

std::optional<std::vector<std::string>> KeysOfLineText(std::string_view text) {
    if (!IsPrintable(text)) {
        return std::nullopt;
    }
    std::vector<std::string> keys;
    try {
        // "\-" at the end: the keys of the line without the Enter the line ends with.
        keys = ParseKeyFile(std::string(text) + "\\-");
    } catch (const KeyFileError&) {
        return std::nullopt;
    }
    for (const std::string& key : keys) {
        // One line answers one prompt, so an Enter among its keys would end it early and leave the
        // rest to the next prompt. A single such key refuses the whole line.
        if (key == "\r" || IsBreakKey(key)) {
            return std::nullopt;
        }
    }
    return keys;
}

bool SeatInGame(const RoomState& room, int seat) {
    // While the number of players is still 0, not yet known, every seat counts as in the game.
    return room.players == 0 || seat <= room.players;
}

RoomState NewRoomState(const std::string& code, const std::string& version) {
    RoomState room;
    room.code = code;
    room.version = version;
    return room;
}

void ReadRoomLine(RoomState& room, std::string_view bytes, const VerifySignature& verify) {
    if (!room.problem.empty()) {
        return;
    }
    ++room.linesRead;
    // The first line decides for good: either it makes the room for this very version, or a
    // problem is set and nothing after it is read.
    if (!room.made) {
        constexpr std::string_view Made = "ROOM ";
        if (bytes.size() > MaxRoomLineBytes || !bytes.starts_with(Made) || !IsPrintable(bytes)) {
            CannotFollow(room, "The room has no beginning: it has expired, or it was never made.");
        } else if (bytes.substr(Made.size()) != room.version) {
            CannotFollow(room, "The room plays version " + std::string(bytes.substr(Made.size())) +
                                   " of the game and this program is version " + room.version +
                                   ": it cannot follow the room.");
        } else {
            room.made = true;
        }
        return;
    }
    const auto line = ParseSignedLine(bytes);
    if (!line) {
        ++room.ignored;
        return;
    }
    // Claims go first, since the owner check below would refuse each claim of a free seat.
    if (line->kind == "CLAIM") {
        ReadClaim(room, *line, verify);
        return;
    }
    const std::string& owner = room.owner[static_cast<std::size_t>(line->seat)];
    // The empty owner is tested first, so the signature is checked only against a real key.
    if (owner.empty() || !SeatInGame(room, line->seat) ||
        !verify(owner, SignedText(room.code, *line), line->signature)) {
        ++room.ignored;
        return;
    }
    ReadOwnersLine(room, *line);
}

// Gives the line for the prompt numbered `taken`, dropping those before it that do not fit. Ask
// only for the seat whose turn it is, for a wrong seat throws away the lines of the right one.
// With `taken` at 6, asking for seat 3 drops its line of index 5 and returns that of index 6.
std::optional<KeyLine> TakeKeyLine(RoomState& room, int seat) {
    while (!room.waiting.empty()) {
        KeyLine line = std::move(room.waiting.front());
        room.waiting.pop_front();
        if (line.seat == seat && line.index == room.taken) {
            ++room.taken;
            return line;
        }
        ++room.ignored;
    }
    return std::nullopt;
}

void NoteOwnDigest(RoomState& room, std::int64_t index, std::uint64_t digest) {
    room.ownDigests[index] = digest;
    CompareDigests(room, index);
    // Looks back at the index whose patience ends now: noting 11 settles 8, even if no more
    // digests come from the others.
    CompareDigests(room, index - DigestPatience);
}

int SeatOf(const RoomState& room, std::string_view publicKey) {
    for (int seat = 1; seat <= RoomSeats; ++seat) {
        // An empty key would otherwise match the first seat without an owner.
        if (!publicKey.empty() && room.owner[static_cast<std::size_t>(seat)] == publicKey) {
            return seat;
        }
    }
    return 0;
}

int FirstFreeSeat(const RoomState& room) {
    // Stops at the number of players once it is known, so 0 can mean a full game although higher
    // seats have no owner.
    for (int seat = 1; seat <= RoomSeats && SeatInGame(room, seat); ++seat) {
        if (room.owner[static_cast<std::size_t>(seat)].empty()) {
            return seat;
        }
    }
    return 0;
}

} // namespace kel
