// Asks a cluster of room servers about the stream of room CODE, as the server's own side (the
// keeper's user, signed with the server's keys), for the cluster tests:
//   kel_room_cluster SERVERS KEYS_FILE status CODE    replicas, the leader, each other replica
//                                                     (current or behind), the last sequence
//   kel_room_cluster SERVERS KEYS_FILE status         the same of every stream of rooms, each
//                                                     after "stream NAME"; fails unless each
//                                                     has a leader
//   kel_room_cluster SERVERS KEYS_FILE lead NAME CODE asks the leader to step down until the
//                                                     server NAME leads the stream
//   kel_room_cluster SERVERS KEYS_FILE copy CODE      every message of the stream, by sequence,
//                                                     as the leader keeps it, one a line:
//                                                     SEQUENCE SUBJECT LINE, with the lines of
//                                                     room CODE opened (others' as they are)
// SERVERS is a list as the clients take it (HOST:PORT,HOST:PORT...).

#include "online/RoomCode.h"
#include "online/RoomSeal.h"
#include "platform/online/NatsLogin.h"
#include "platform/online/RoomServer.h"
#include "platform/online/SeatKey.h"

#include <nats/nats.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Link {
    kel::NatsLogin login;
    natsOptions* options = nullptr;
    natsConnection* connection = nullptr;
    jsCtx* jetStream = nullptr;
    ~Link() {
        jsCtx_Destroy(jetStream);
        natsConnection_Destroy(connection);
        natsOptions_Destroy(options);
    }
};

bool Connect(Link& link, const std::string& servers, const std::string& keysFile) {
    std::string failure;
    const auto keys = kel::ReadServerKeys(keysFile, false, failure);
    if (!keys) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return false;
    }
    link.login.credentials = kel::UnboundCredentials(keys->rooms, "cluster-test");
    const std::vector<std::string> urls = kel::ServerUrls(servers);
    std::vector<const char*> list;
    for (const std::string& url : urls) {
        list.push_back(url.c_str());
    }
    return natsOptions_Create(&link.options) == NATS_OK &&
           natsOptions_SetServers(link.options, list.data(), static_cast<int>(list.size())) ==
               NATS_OK &&
           kel::UseLogin(link.options, link.login) == NATS_OK &&
           kel::ConnectSigned(&link.connection, link.options) == NATS_OK &&
           natsConnection_JetStream(&link.jetStream, link.connection, nullptr) == NATS_OK;
}

// The stream of the room of `code`.
std::string StreamOfRoom(const std::string& code) {
    return kel::RoomStreamOf(kel::DeriveRoomSecret(kel::SodiumSeal(), code).subject);
}

// The stream's leader; empty while it has none (an election goes on) or cannot say.
std::string Leader(Link& link, const std::string& stream, bool show) {
    jsStreamInfo* info = nullptr;
    jsErrCode code{};
    if (js_GetStreamInfo(&info, link.jetStream, stream.c_str(), nullptr, &code) != NATS_OK) {
        if (show) {
            std::fprintf(stderr, "no answer about the stream (JetStream error %d)\n",
                         static_cast<int>(code));
        }
        return {};
    }
    std::string leader;
    if (info->Cluster != nullptr && info->Cluster->Leader != nullptr) {
        leader = info->Cluster->Leader;
    }
    if (show) {
        std::printf("replicas %lld\nleader %s\n", static_cast<long long>(info->Config->Replicas),
                    leader.c_str());
        for (int i = 0; info->Cluster != nullptr && i < info->Cluster->ReplicasLen; ++i) {
            const jsPeerInfo& peer = *info->Cluster->Replicas[i];
            std::printf("peer %s %s %llu\n", peer.Name,
                        peer.Current && !peer.Offline ? "current" : "behind",
                        static_cast<unsigned long long>(peer.Lag));
        }
        std::printf("last %llu\nmessages %llu\n",
                    static_cast<unsigned long long>(info->State.LastSeq),
                    static_cast<unsigned long long>(info->State.Msgs));
    }
    jsStreamInfo_Destroy(info);
    return leader;
}

// Every stream's, each after its name: false unless each has a leader.
bool EveryLeader(Link& link) {
    bool all = true;
    for (const kel::RoomStream& stream : kel::RoomStreams()) {
        std::printf("stream %s\n", stream.name.c_str());
        all = !Leader(link, stream.name, true).empty() && all;
    }
    return all;
}

int Lead(Link& link, const std::string& stream, const std::string& wanted) {
    const std::string stepDown = "$JS.API.STREAM.LEADER.STEPDOWN." + stream;
    for (int attempt = 0; attempt < 40; ++attempt) {
        const std::string leader = Leader(link, stream, false);
        if (leader == wanted) {
            return 0;
        }
        if (!leader.empty()) {
            natsMsg* reply = nullptr;
            natsConnection_RequestString(&reply, link.connection, stepDown.c_str(), "", 5000);
            natsMsg_Destroy(reply);
        }
        nats_Sleep(500);
    }
    std::fprintf(stderr, "%s does not come to lead the stream\n", wanted.c_str());
    return 1;
}

int Copy(Link& link, const std::string& room) {
    const kel::RoomSecret secret = kel::DeriveRoomSecret(kel::SodiumSeal(), room);
    const std::string stream = kel::RoomStreamOf(secret.subject);
    jsStreamInfo* info = nullptr;
    jsErrCode code{};
    if (js_GetStreamInfo(&info, link.jetStream, stream.c_str(), nullptr, &code) != NATS_OK) {
        std::fprintf(stderr, "no answer about the stream (JetStream error %d)\n",
                     static_cast<int>(code));
        return 1;
    }
    const std::uint64_t last = info->State.LastSeq;
    jsStreamInfo_Destroy(info);
    for (std::uint64_t sequence = 1; sequence <= last; ++sequence) {
        natsMsg* message = nullptr;
        if (js_GetMsg(&message, link.jetStream, stream.c_str(), sequence, nullptr, &code) !=
            NATS_OK) {
            std::printf("%llu missing\n", static_cast<unsigned long long>(sequence));
            continue;
        }
        const std::string bytes(natsMsg_GetData(message),
                                static_cast<std::size_t>(natsMsg_GetDataLength(message)));
        const std::optional<std::string> line =
            kel::RoomOfLines(natsMsg_GetSubject(message)).room == secret.subject
                ? kel::OpenLine(kel::SodiumSeal(), secret, bytes)
                : std::nullopt;
        std::printf("%llu %s %s\n", static_cast<unsigned long long>(sequence),
                    natsMsg_GetSubject(message), line ? line->c_str() : bytes.c_str());
        natsMsg_Destroy(message);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 4 ? argv[3] : "";
    const bool known = (mode == "status" && (argc == 4 || argc == 5)) ||
                       (mode == "copy" && argc == 5) || (mode == "lead" && argc == 6);
    if (!known) {
        std::fputs(
            "usage: kel_room_cluster SERVERS KEYS_FILE status [CODE]|copy CODE|lead NAME CODE\n",
            stderr);
        return 2;
    }
    Link link;
    if (!kel::StartSodium() || !Connect(link, argv[1], argv[2])) {
        std::fprintf(stderr, "cannot reach %s\n", argv[1]);
        return 1;
    }
    if (mode == "status" && argc == 4) {
        return EveryLeader(link) ? 0 : 1;
    }
    const auto code = kel::ParseRoomCode(argv[argc - 1]);
    if (!code) {
        std::fprintf(stderr, "%s is not a room's code\n", argv[argc - 1]);
        return 2;
    }
    if (mode == "status") {
        return Leader(link, StreamOfRoom(*code), true).empty() ? 1 : 0;
    }
    return mode == "lead" ? Lead(link, StreamOfRoom(*code), argv[4]) : Copy(link, *code);
}
