// The page's link to the room's server: calls into globalThis.kelRoom of web/online/online.mjs,
// which holds the connection and the seat's secret. Bytes cross as bytes: a line of junk on
// the subject reaches the room's log as it came, to be refused there.

#include "platform/web/WebRoom.h"

#include <emscripten.h>

// clang-format off
EM_JS(int, kel_room_request_mode, (), { return kelRoom.request().mode; });
EM_JS(int, kel_room_request_length, (int which), {
    const request = kelRoom.request();
    return lengthBytesUTF8(which === 0 ? request.room : request.server);
});
EM_JS(void, kel_room_request_copy, (int which, char* out, int size), {
    const request = kelRoom.request();
    stringToUTF8(which === 0 ? request.room : request.server, out, size);
});
EM_JS(void, kel_room_random, (void* out, int count), {
    HEAPU8.set(kelRoom.randomBytes(count), out);
});
EM_ASYNC_JS(int, kel_room_connect, (const char* server, const char* code, const char* shown), {
    kelRoom.failure = await kelRoom.connect(UTF8ToString(server), UTF8ToString(code),
                                            UTF8ToString(shown));
    return lengthBytesUTF8(kelRoom.failure);
});
EM_JS(void, kel_room_failure_copy, (char* out, int size), { stringToUTF8(kelRoom.failure, out, size); });
EM_JS(void, kel_room_made, (const char* shown), { kelRoom.madeRoom(UTF8ToString(shown)); });
EM_JS(int, kel_room_backlog_read, (), { return kelRoom.backlogRead() ? 1 : 0; });
EM_JS(int, kel_room_next_line, (), { return kelRoom.nextLine(); });
EM_JS(double, kel_room_taken_sequence, (), { return kelRoom.takenSequence(); });
EM_JS(void, kel_room_taken_copy, (void* out), { HEAPU8.set(kelRoom.takenData(), out); });
EM_ASYNC_JS(int, kel_room_publish, (const void* line, int length, double expected), {
    return await kelRoom.publish(HEAPU8.slice(line, line + length), expected);
});
EM_JS(void, kel_room_public_key, (void* out), { HEAPU8.set(kelRoom.publicKey(), out); });
EM_JS(void, kel_room_sign, (const void* message, int length, void* out), {
    HEAPU8.set(kelRoom.sign(HEAPU8.slice(message, message + length)), out);
});
EM_JS(int, kel_room_verify, (const void* key, const void* message, int length, const void* signature), {
    return kelRoom.verify(HEAPU8.slice(key, key + 32), HEAPU8.slice(message, message + length),
                          HEAPU8.slice(signature, signature + 64)) ? 1 : 0;
});
EM_JS(void, kel_room_show, (const char* who, const char* turn, const char* problem, double lines), {
    kelRoom.show(UTF8ToString(who), UTF8ToString(turn), UTF8ToString(problem), lines);
});
EM_JS(void, kel_room_bell, (), { kelRoom.turnBell(); });
EM_JS(void, kel_room_leave, (), { location.assign(location.pathname); });
// clang-format on

namespace kel {

namespace {

std::string RequestText(int which) {
    std::string text(static_cast<std::size_t>(kel_room_request_length(which)) + 1, '\0');
    kel_room_request_copy(which, text.data(), static_cast<int>(text.size()));
    text.pop_back();
    return text;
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

std::string ConnectToRoom(const std::string& server, const std::string& code,
                          const std::string& shown) {
    const int length = kel_room_connect(server.c_str(), code.c_str(), shown.c_str());
    std::string failure(static_cast<std::size_t>(length) + 1, '\0');
    kel_room_failure_copy(failure.data(), static_cast<int>(failure.size()));
    failure.pop_back();
    return failure;
}

void NoteRoomMade(const std::string& shown) {
    kel_room_made(shown.c_str());
}

bool RoomBacklogRead() {
    return kel_room_backlog_read() != 0;
}

std::optional<LogMessage> NextLogMessage() {
    const int length = kel_room_next_line();
    if (length < 0) {
        return std::nullopt;
    }
    LogMessage message;
    message.sequence = static_cast<std::uint64_t>(kel_room_taken_sequence());
    message.bytes.assign(static_cast<std::size_t>(length), '\0');
    kel_room_taken_copy(message.bytes.data());
    return message;
}

PublishResult PublishToRoom(const std::string& line, std::int64_t expected) {
    switch (kel_room_publish(line.data(), static_cast<int>(line.size()),
                             static_cast<double>(expected))) {
    case 0:
        return PublishResult::Done;
    case 1:
        return PublishResult::Refused;
    default:
        return PublishResult::Failed;
    }
}

std::string SeatPublicKey() {
    std::string key(PublicKeyBytes, '\0');
    kel_room_public_key(key.data());
    return key;
}

std::string SignAsSeat(std::string_view message) {
    std::string signature(SignatureBytes, '\0');
    kel_room_sign(message.data(), static_cast<int>(message.size()), signature.data());
    return signature;
}

bool VerifyOnPage(std::string_view publicKey, std::string_view message,
                  std::string_view signature) {
    if (publicKey.size() != PublicKeyBytes || signature.size() != SignatureBytes) {
        return false;
    }
    return kel_room_verify(publicKey.data(), message.data(), static_cast<int>(message.size()),
                           signature.data()) != 0;
}

void ShowRoom(const std::string& who, const std::string& turn, const std::string& problem,
              std::int64_t lines) {
    kel_room_show(who.c_str(), turn.c_str(), problem.c_str(), static_cast<double>(lines));
}

void RingTurnBell() {
    kel_room_bell();
}

void LeaveRoom() {
    kel_room_leave();
}

} // namespace kel
