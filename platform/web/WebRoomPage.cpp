// The page's link to the room's server: calls into globalThis.kelRoom of web/online/online.mjs,
// which holds the connection and the seat's secret. Bytes cross as bytes: a line of junk on
// the subject reaches the room's log as it came, to be refused there.

#include "online/RoomCode.h"
#include "online/RoomSeal.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebRoom.h"

#include <emscripten.h>

// clang-format off
// Without the online client (not asked for, or it failed to load) the page plays at its keyboard.
EM_JS(int, kel_room_request_mode, (), { return globalThis.kelRoom ? kelRoom.request().mode : 0; });
// Counts UTF-8 bytes, not characters, and leaves out the closing zero: the caller must add one
// byte for it. `which` is 0 for the room and anything else for the server, here and in the copy
// below.
EM_JS(int, kel_room_request_length, (int which), {
    const request = kelRoom.request();
    return lengthBytesUTF8(which === 0 ? request.room : request.server);
});
// `size` is the whole buffer: stringToUTF8 writes at most that many bytes, its closing zero among
// them, and cuts a longer text short.
EM_JS(void, kel_room_request_copy, (int which, char* out, int size), {
    const request = kelRoom.request();
    stringToUTF8(which === 0 ? request.room : request.server, out, size);
});
EM_JS(void, kel_room_random, (void* out, int count), {
    HEAPU8.set(kelRoom.randomBytes(count), out);
});
// `streams` and `subjects`: the streams of rooms' names and subjects, separated by spaces.
EM_ASYNC_JS(int, kel_room_connect, (const char* server, const char* streams, const char* subjects,
                                    double maxAgeSeconds, double linesPerRoom, double maxLineBytes,
                                    double consumers), {
    kelRoom.failure = await kelRoom.connect(UTF8ToString(server), {
        names: UTF8ToString(streams).split(' '), subjects: UTF8ToString(subjects).split(' '),
        maxAgeSeconds, linesPerRoom, maxLineBytes, consumers });
    return lengthBytesUTF8(kelRoom.failure);
});
// The C++ caller is suspended until the promise settles. The sequence comes back as a JavaScript
// number, hence the double: whole numbers are exact in it up to 2^53.
EM_ASYNC_JS(double, kel_room_last_sequence, (const char* subject), {
    return await kelRoom.lastSequence(UTF8ToString(subject));
});
EM_ASYNC_JS(int, kel_room_follow, (const char* subject, const char* shown), {
    kelRoom.failure = await kelRoom.follow(UTF8ToString(subject), UTF8ToString(shown));
    return lengthBytesUTF8(kelRoom.failure);
});
// One slot holds the reason for connecting, following and hearing presence alike, so it must be
// read before the next of these calls overwrites it.
EM_JS(int, kel_room_failure_length, (), { return lengthBytesUTF8(kelRoom.failure); });
EM_JS(void, kel_room_failure_copy, (char* out, int size), { stringToUTF8(kelRoom.failure, out, size); });
EM_JS(void, kel_room_made, (const char* shown), { kelRoom.madeRoom(UTF8ToString(shown)); });
// Steps to the next line and gives its length, or a negative number when none is left. The three
// kel_room_taken_ calls below take no index: they tell of the line stepped to last.
EM_JS(int, kel_room_next_line, (), { return kelRoom.nextLine(); });
EM_JS(double, kel_room_taken_sequence, (), { return kelRoom.takenSequence(); });
EM_JS(void, kel_room_taken_copy, (void* out), { HEAPU8.set(kelRoom.takenData(), out); });
EM_JS(int, kel_room_taken_digest, (), { return kelRoom.takenDigest() ? 1 : 0; });
EM_JS(int, kel_room_has_lines, (), { return kelRoom.hasLines() ? 1 : 0; });
EM_JS(int, kel_room_connected, (), { return kelRoom.connected() ? 1 : 0; });
// slice copies the line out of the heap before the await. A view would not do here, as the heap's
// memory can be replaced when it grows while the publishing is under way.
EM_ASYNC_JS(int, kel_room_publish, (const char* subject, const void* line, int length, double expected), {
    return await kelRoom.publish(UTF8ToString(subject), HEAPU8.slice(line, line + length), expected);
});
EM_JS(double, kel_room_published, (), { return kelRoom.published; });
EM_JS(void, kel_room_use_seat_of, (const char* code), { kelRoom.useSeatOf(UTF8ToString(code)); });
EM_JS(void, kel_room_public_key, (void* out), { HEAPU8.set(kelRoom.publicKey(), out); });
EM_JS(void, kel_room_sign, (const void* message, int length, void* out), {
    HEAPU8.set(kelRoom.sign(HEAPU8.slice(message, message + length)), out);
});
// The key is read as 32 bytes and the signature as 64 whatever the caller holds, so their lengths
// have to be checked in C++ first.
EM_JS(int, kel_room_verify, (const void* key, const void* message, int length, const void* signature), {
    return kelRoom.verify(HEAPU8.slice(key, key + 32), HEAPU8.slice(message, message + length),
                          HEAPU8.slice(signature, signature + 64)) ? 1 : 0;
});
// subarray is a view of the heap and copies nothing, which serves because the digest is made
// within this call.
EM_JS(void, kel_room_sha512, (const void* bytes, int length, void* out), {
    HEAPU8.set(kelRoom.sha512(HEAPU8.subarray(bytes, bytes + length)), out);
});
EM_JS(void, kel_room_seal, (const void* key, const void* nonce, const void* message, int length, void* out), {
    HEAPU8.set(kelRoom.seal(HEAPU8.slice(key, key + 32), HEAPU8.slice(nonce, nonce + 24),
                            HEAPU8.slice(message, message + length)), out);
});
// On 0 nothing has been written to `out`; on 1 it holds the opened message, which is shorter than
// the box by the seal's MAC.
EM_JS(int, kel_room_open, (const void* key, const void* nonce, const void* box, int length, void* out), {
    const message = kelRoom.open(HEAPU8.slice(key, key + 32), HEAPU8.slice(nonce, nonce + 24),
                                 HEAPU8.slice(box, box + length));
    if (!message) {
        return 0;
    }
    HEAPU8.set(message, out);
    return 1;
});
EM_JS(void, kel_room_show, (const char* who, const char* turn, const char* problem, double line,
                            const char* presence), {
    kelRoom.show(UTF8ToString(who), UTF8ToString(turn), UTF8ToString(problem), line,
                 UTF8ToString(presence));
});
// No await here, unlike connecting and following: the C++ side runs on without giving way to the
// page's event loop.
EM_JS(int, kel_room_hear_presence, (const char* subject), {
    kelRoom.failure = kelRoom.hearPresence(UTF8ToString(subject));
    return lengthBytesUTF8(kelRoom.failure);
});
EM_JS(int, kel_room_next_beat, (), { return kelRoom.nextBeat(); });
EM_JS(void, kel_room_beat_copy, (void* out), { HEAPU8.set(kelRoom.beatData(), out); });
EM_JS(void, kel_room_send_beat, (const char* subject, const void* message, int length), {
    kelRoom.sendBeat(UTF8ToString(subject), HEAPU8.slice(message, message + length));
});
// The message must be copied, as it is kept for later: PlayInRoom passes a temporary string, gone
// as soon as the call returns.
EM_JS(void, kel_room_leave_with, (const char* subject, const void* message, int length), {
    kelRoom.leaveWith(UTF8ToString(subject), HEAPU8.slice(message, message + length));
});
EM_JS(void, kel_room_bell, (), { kelRoom.turnBell(); });
// The path alone, without the query and the fragment, so nothing asked for in those parts of the
// address is asked for again.
EM_JS(void, kel_room_leave, (), { location.assign(location.pathname); });
EM_JS(void, kel_room_close, (), { kelRoom.close(); });
EM_JS(void, kel_room_ended, (int how), { kelRoom.ended(how); });
EM_JS(void, kel_room_again, (), { kelRoom.again(); });
// clang-format on

namespace kel {

namespace {

// The buffer has one byte more than the text, for the zero that stringToUTF8 writes, and pop_back
// drops it again. For "ACE34-MNPRT" the length is 11: 12 bytes are made, 11 letters and a zero
// written, and 11 stay.
std::string RequestText(int which) {
    std::string text(static_cast<std::size_t>(kel_room_request_length(which)) + 1, '\0');
    kel_room_request_copy(which, text.data(), static_cast<int>(text.size()));
    text.pop_back();
    return text;
}

// Empty means that the last step went well; the callers return it as it is, and EnterRoom tests it
// with empty(). Sized and trimmed as in RequestText.
std::string Failure() {
    std::string failure(static_cast<std::size_t>(kel_room_failure_length()) + 1, '\0');
    kel_room_failure_copy(failure.data(), static_cast<int>(failure.size()));
    failure.pop_back();
    return failure;
}

// `expected` is the sequence that Publish asks for, or -1 from PublishAnyway and Send. Publish's
// own comes from an unsigned number, so it can never be mistaken for -1, not even when it is 0.
// The line goes with its length and may hold zero bytes; the subject ends at its first zero.
Published PublishOnPage(const std::string& subject, const std::string& line, double expected) {
    switch (
        kel_room_publish(subject.c_str(), line.data(), static_cast<int>(line.size()), expected)) {
    case 0:
        return Published::Done;
    case 1:
        return Published::Refused;
    case 3:
        return Published::Full;
    // Any number without a case of its own, 2 among them, counts as a failure.
    default:
        return Published::Failed;
    }
}

} // namespace

PageRoomRequest RoomRequestOfPage() {
    PageRoomRequest request;
    switch (kel_room_request_mode()) {
    case 1:
        request.wanted = RoomWanted::Make;
        break;
    case 2:
        request.wanted = RoomWanted::Join;
        break;
    default:
        // Leaves before the room and the server are read: mode 0 also stands for a page without
        // kelRoom, where RequestText would have no object to ask.
        return request;
    }
    request.room = RequestText(0);
    request.server = RequestText(1);
    return request;
}

std::vector<std::uint8_t> RandomBytesOfPage(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    kel_room_random(bytes.data(), static_cast<int>(count));
    return bytes;
}

std::string ConnectToServer(const std::string& server) {
    // Two lists in step: the page splits both at the spaces, and the name and the subjects at the
    // same place belong to one stream. A space inside either would put the lists out of step.
    std::string names;
    std::string subjects;
    for (const RoomStream& stream : RoomStreams()) {
        names += (names.empty() ? "" : " ") + stream.name;
        subjects += (subjects.empty() ? "" : " ") + stream.subjects;
    }
    // The length it returns is not needed, since Failure() asks for it again.
    kel_room_connect(
        server.c_str(), names.c_str(), subjects.c_str(),
        static_cast<double>(RoomStreamMaxAgeSeconds), static_cast<double>(RoomStreamLinesPerRoom),
        static_cast<double>(MaxSealedLineBytes()), static_cast<double>(RoomStreamConsumers));
    return Failure();
}

// Two results in one: EnterRoom takes 0 with an empty `failure` for a room that has no lines, and
// 0 with a reason for a server that may answer later.
std::uint64_t LastSequenceOfRoom(const std::string& subject, std::string& failure) {
    const double last = kel_room_last_sequence(subject.c_str());
    failure = Failure();
    return static_cast<std::uint64_t>(last);
}

std::string FollowRoom(const std::string& subject, const std::string& shownCode) {
    kel_room_follow(subject.c_str(), shownCode.c_str());
    return Failure();
}

void NoteRoomMade(const std::string& shownCode) {
    kel_room_made(shownCode.c_str());
}

SeatIdentity PageSeatIdentity(const std::string& code) {
    // Must come before the public key is asked for: that call names no room, and neither does the
    // signing.
    kel_room_use_seat_of(code.c_str());
    SeatIdentity identity;
    // The page writes straight into this string, so it needs its full size beforehand.
    identity.publicKey.assign(PublicKeyBytes, '\0');
    kel_room_public_key(identity.publicKey.data());
    // Captures nothing, neither the code nor a secret: the message goes to the page and only the
    // signature comes back.
    identity.sign = [](std::string_view message) {
        std::string signature(SignatureBytes, '\0');
        kel_room_sign(message.data(), static_cast<int>(message.size()), signature.data());
        return signature;
    };
    return identity;
}

bool VerifyOnPage(std::string_view publicKey, std::string_view message,
                  std::string_view signature) {
    // Keys and signatures can come from a room's log with any length. A short one would have the
    // page read on into whatever lies behind it in the heap.
    if (publicKey.size() != PublicKeyBytes || signature.size() != SignatureBytes) {
        return false;
    }
    return kel_room_verify(publicKey.data(), message.data(), static_cast<int>(message.size()),
                           signature.data()) != 0;
}

SealPrimitives SealOnPage() {
    SealPrimitives box;
    box.sha512 = [](std::string_view bytes) {
        // A SHA-512 digest has 64 bytes, whatever the length of the input, an empty one too.
        std::string digest(64, '\0');
        kel_room_sha512(bytes.data(), static_cast<int>(bytes.size()), digest.data());
        return digest;
    };
    box.seal = [](std::string_view key, std::string_view nonce, std::string_view message) {
        // The sealed text is longer than the message by the MAC: secretbox adds 16 bytes, so 100
        // bytes become 116. The key and the nonce must have their full 32 and 24 bytes, as the
        // page reads that many.
        std::string sealed(message.size() + SealMacBytes, '\0');
        kel_room_seal(key.data(), nonce.data(), message.data(), static_cast<int>(message.size()),
                      sealed.data());
        return sealed;
    };
    box.open = [](std::string_view key, std::string_view nonce,
                  std::string_view sealed) -> std::optional<std::string> {
        // The last test also guards the subtraction below: sizes are unsigned, and a text shorter
        // than the MAC would ask for an enormous string. One of exactly the MAC's length passes
        // and can open to an empty message, which is not the same as nullopt.
        if (key.size() != SealKeyBytes || nonce.size() != SealNonceBytes ||
            sealed.size() < SealMacBytes) {
            return std::nullopt;
        }
        std::string message(sealed.size() - SealMacBytes, '\0');
        if (kel_room_open(key.data(), nonce.data(), sealed.data(), static_cast<int>(sealed.size()),
                          message.data()) == 0) {
            return std::nullopt;
        }
        return message;
    };
    box.random = [](std::size_t count) {
        const std::vector<std::uint8_t> bytes = RandomBytesOfPage(count);
        return std::string(bytes.begin(), bytes.end());
    };
    return box;
}

void ShowRoom(const std::string& who, const std::string& turn, const std::string& problem,
              std::int64_t line, const std::string& presence) {
    kel_room_show(who.c_str(), turn.c_str(), problem.c_str(), static_cast<double>(line),
                  presence.c_str());
}

std::string HearPresenceOnPage(const std::string& subject) {
    kel_room_hear_presence(subject.c_str());
    return Failure();
}

PresenceLink PresenceLinkOfPage() {
    PresenceLink link;
    link.send = [](const std::string& subject, const std::string& message) {
        kel_room_send_beat(subject.c_str(), message.data(), static_cast<int>(message.size()));
    };
    link.take = [] {
        std::vector<std::string> beats;
        // A length of 0 is an empty beat and is kept; only a negative one ends the loop. Each beat
        // is copied before the next is asked for, since beatData takes no index.
        for (int length = kel_room_next_beat(); length >= 0; length = kel_room_next_beat()) {
            std::string& beat = beats.emplace_back(static_cast<std::size_t>(length), '\0');
            kel_room_beat_copy(beat.data());
        }
        return beats;
    };
    return link;
}

void LeaveWithBeat(const std::string& subject, const std::string& message) {
    kel_room_leave_with(subject.c_str(), message.data(), static_cast<int>(message.size()));
}

void RingTurnBell() {
    kel_room_bell();
}

void LeaveRoom() {
    kel_room_leave();
}

void ShowRoomEnd(RoomEnd end) {
    // The number itself is the message to the page, so the values written out in RoomEnd must stay
    // as they are.
    kel_room_ended(static_cast<int>(end));
}

void ComeBackToRoom() {
    kel_room_again();
}

PageRoomLink::~PageRoomLink() {
    // In PlayInRoom the link is the first local and so the last destroyed: the farewell of
    // LeavePresence and the client that points to the link are done with before the connection
    // closes, and an early return closes it too.
    kel_room_close();
}

std::deque<RoomMessage> PageRoomLink::Take() {
    std::deque<RoomMessage> lines;
    // Takes all that has come without waiting, so the result may be empty. Nothing in the loop
    // suspends, and the sequence, the digest mark and the bytes are therefore of one line. A line
    // of length 0 is still handed on.
    for (int length = kel_room_next_line(); length >= 0; length = kel_room_next_line()) {
        RoomMessage& message = lines.emplace_back();
        message.sequence = static_cast<std::uint64_t>(kel_room_taken_sequence());
        message.digest = kel_room_taken_digest() != 0;
        message.bytes.assign(static_cast<std::size_t>(length), '\0');
        kel_room_taken_copy(message.bytes.data());
    }
    return lines;
}

// The page is woken as soon as a line arrives.
void PageRoomLink::WaitForLine(double seconds) {
    // A line already here has had its arrival: sleeping now could last the full time with that
    // line unread. The wait may also end without a line, so the caller has to look again.
    if (kel_room_has_lines() == 0) {
        WaitOnPage(seconds);
    }
}

Published PageRoomLink::Publish(const std::string& subject, const std::string& line,
                                std::uint64_t expected, std::uint64_t& sequence) {
    const Published published = PublishOnPage(subject, line, static_cast<double>(expected));
    // `sequence` is written only on success; on any other outcome the caller's value stays as it
    // was. The page keeps just the latest number, so it is read before anything else is published.
    if (published == Published::Done) {
        sequence = static_cast<std::uint64_t>(kel_room_published());
    }
    return published;
}

Published PageRoomLink::PublishAnyway(const std::string& subject, const std::string& line) {
    return PublishOnPage(subject, line, -1);
}

bool PageRoomLink::LineWaiting() const {
    return kel_room_has_lines() != 0;
}

// The page's publishing waits for the answer (one request at a time over its WebSocket).
Published PageRoomLink::Send(const std::string& subject, const std::string& line) {
    return PublishOnPage(subject, line, -1);
}

bool PageRoomLink::Connected() const {
    return kel_room_connected() != 0;
}

} // namespace kel
