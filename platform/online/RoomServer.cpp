#include "platform/online/RoomServer.h"

#include "online/Presence.h"
#include "online/RoomCode.h"
#include "online/RoomLog.h"
#include "online/RoomSeal.h"
#include "online/ServerList.h"
#include "platform/online/NatsLogin.h"

#include <nats/nats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <thread>
#include <tuple>
#include <utility>

namespace kel {

namespace {

// What waits for the server's answer (a keys line, a claim) waits this long: long enough for a
// busy server, short enough that a game whose line goes at its prompt is not held for long by
// a link that has just dropped or a cluster electing a leader. Each is tried again after it
// (a keys line at the next poll, once more after the same last line: a copy of a line already
// kept is refused).
constexpr std::int64_t PublishWaitMilliseconds = 2000;
// A room's first line, which holds nothing up, waits longer: a server that 1,000 rooms come to
// at once answers it in seconds, and a room made again after a lost answer takes a new code.
constexpr std::int64_t MakingWaitMilliseconds = 10000;
// A line sent without waiting goes again when its answer has not come in this time.
constexpr std::int64_t SendAgainMilliseconds = 5000;
// JetStream's requests wait 5 s each (libnats's default): four of them outlast a cluster's
// election of a new leader.
constexpr int ClusterElectionAttempts = 4;

std::string StatusText(natsStatus status, jsErrCode code) {
    std::string text = natsStatus_GetText(status);
    if (code != 0) {
        text += " (JetStream error " + std::to_string(static_cast<int>(code)) + ")";
    }
    return text;
}

using Steady = std::chrono::steady_clock;

// A line sent without waiting for its answer, until the server has answered that it keeps it.
struct PendingSend {
    std::string subject; // the room's subject it goes to, through the gate
    std::string message; // the same bytes at every try: JetStream keeps one of an id
    Steady::time_point due;
};

// How soon a line the server refused for a moment (too many lines, no gate) goes again.
constexpr auto SendAgainAfterRefusal = std::chrono::milliseconds(500);

} // namespace

struct RoomConnection {
    natsOptions* options = nullptr;
    natsConnection* connection = nullptr;
    jsCtx* jetStream = nullptr;
    natsSubscription* subscription = nullptr; // the room's keys
    natsSubscription* digests = nullptr;      // and its digests
    natsSubscription* presence = nullptr;
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<RoomMessage> lines;
    std::vector<std::string> beats;
    std::atomic<bool> connected{false};
    NatsLogin login;     // who the connection is: read by libnats's thread at each reconnection
    bool closed = false; // libnats's closed callback has come: no news of the link after it
    // The subscriptions whose handler libnats calls, and those it has said it calls no more.
    std::atomic<int> subscribed{0};
    int completed = 0;
    bool shut = false; // Close has been called
    // Called when a line, a beat or news of the link comes; held while it runs, so that once
    // WakeWith has changed it the one before runs no more.
    std::mutex wakeLock;
    std::function<void()> wake;
    // Lines sent and not yet answered, by the token at the end of their answer's subject; the
    // sender sends each again when its answer is late, from its own thread (which sleeps while
    // nothing is sent).
    natsSubscription* answers = nullptr;
    std::string inbox;
    std::map<std::uint64_t, PendingSend> sending;
    std::uint64_t tokens = 0;
    std::condition_variable sendDue;
    bool stopping = false;
    std::thread sender;

    void Wake() {
        const std::lock_guard<std::mutex> held(wakeLock);
        if (wake) {
            wake();
        }
    }

    // A subscription whose handler writes into this record: libnats says when it calls it no
    // more, which the record waits for before it goes.
    void Track(natsSubscription* subscription);

    // Closes the link; true once libnats has said that it calls nothing here any more, false
    // when it has not said so in a minute (thousands of links closing at once): the record
    // must then outlive its callbacks.
    bool Close();

    ~RoomConnection() {
        if (!shut) {
            Close();
        }
        natsSubscription_Destroy(subscription);
        natsSubscription_Destroy(digests);
        natsSubscription_Destroy(answers);
        natsSubscription_Destroy(presence);
        jsCtx_Destroy(jetStream);
        natsConnection_Destroy(connection);
        natsOptions_Destroy(options);
    }
};

namespace {

void OnSubscriptionDone(void* closure) {
    auto& c = *static_cast<RoomConnection*>(closure);
    const std::lock_guard<std::mutex> held(c.lock);
    ++c.completed;
    c.arrived.notify_all();
}

} // namespace

void RoomConnection::Track(natsSubscription* handle) {
    if (natsSubscription_SetOnCompleteCB(handle, OnSubscriptionDone, this) == NATS_OK) {
        ++subscribed;
    }
}

bool RoomConnection::Close() {
    shut = true;
    // What was sent at the end (a last digest) goes out first, for a moment at most.
    if (sender.joinable()) {
        std::unique_lock<std::mutex> held(lock);
        arrived.wait_for(held, std::chrono::seconds(2), [this] { return sending.empty(); });
        stopping = true;
        sendDue.notify_all();
        held.unlock();
        sender.join();
    }
    // Closed first: players may not delete consumers (not even their own, for a name is
    // all a deletion asks for), so the server drops the ordered consumer itself once its
    // reader is gone, and nothing here waits for an answer that cannot come. The
    // callbacks, on libnats's thread, are waited for: they write into this record (a
    // server busy with 1,000 rooms closing at once takes seconds).
    if (connection != nullptr) {
        // What was sent without an answer (this program's last beat) goes first.
        if (connected) {
            natsConnection_FlushTimeout(connection, 500);
        }
        natsConnection_Close(connection);
        std::unique_lock<std::mutex> held(lock);
        return arrived.wait_for(held, std::chrono::seconds(60),
                                [this] { return closed && completed >= subscribed; });
    }
    return true;
}

namespace {

void OnDisconnected(natsConnection*, void* closure) {
    auto& c = *static_cast<RoomConnection*>(closure);
    c.connected = false;
    c.Wake();
}

void OnClosed(natsConnection*, void* closure) {
    auto& c = *static_cast<RoomConnection*>(closure);
    c.connected = false;
    const std::lock_guard<std::mutex> held(c.lock);
    c.closed = true;
    c.arrived.notify_all();
}

void OnReconnected(natsConnection*, void* closure) {
    auto& c = *static_cast<RoomConnection*>(closure);
    c.connected = true;
    c.Wake();
}

void OnLine(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
    auto& room = *static_cast<RoomConnection*>(closure);
    jsMsgMetaData* meta = nullptr;
    if (natsMsg_GetMetaData(&meta, message) == NATS_OK) {
        RoomMessage line{meta->Sequence.Stream,
                         std::string(natsMsg_GetData(message),
                                     static_cast<std::size_t>(natsMsg_GetDataLength(message))),
                         RoomOfLines(natsMsg_GetSubject(message)).digests};
        jsMsgMetaData_Destroy(meta);
        {
            const std::lock_guard<std::mutex> held(room.lock);
            room.lines.push_back(std::move(line));
        }
        room.arrived.notify_all();
        room.Wake();
    }
    natsMsg_Destroy(message);
}

} // namespace

std::vector<std::string> ServerUrls(const std::string& addresses) {
    std::vector<std::string> urls;
    for (const std::string& address :
         ParseServerList(addresses).value_or(std::vector<std::string>{addresses})) {
        urls.push_back(ServerUrl(address));
    }
    return urls;
}

std::string ServerUrlsText(const std::string& addresses) {
    std::string text;
    for (const std::string& url : ServerUrls(addresses)) {
        text += (text.empty() ? "" : ", ") + url;
    }
    return text;
}

std::string ServerUrl(const std::string& address) {
    std::string url = address.find("://") == std::string::npos ? "nats://" + address : address;
    const std::size_t host = url.find("://") + 3;
    if (url.find(':', host) == std::string::npos && url.find(']', host) == std::string::npos) {
        url += ":4222";
    }
    return url;
}

RoomServer::RoomServer() : connection(std::make_unique<RoomConnection>()) {}
RoomServer::~RoomServer() {
    // A record that libnats may still call into (it has not said otherwise in a minute) is
    // left to it rather than freed under its callbacks.
    if (!connection->Close()) {
        static_cast<void>(connection.release());
    }
}

namespace {

// A stream of rooms as this program wants it; `config` points into `stream`.
struct StreamRules {
    RoomStream stream;
    const char* subjectList[1] = {nullptr};
    jsStreamConfig config{};
};

void SetStreamRules(StreamRules& rules) {
    jsStreamConfig_Init(&rules.config);
    rules.subjectList[0] = rules.stream.subjects.c_str();
    jsStreamConfig& config = rules.config;
    config.Name = rules.stream.name.c_str();
    config.Subjects = rules.subjectList;
    config.SubjectsLen = 1;
    config.Retention = js_LimitsPolicy;
    config.Storage = js_FileStorage;
    config.Replicas = 1;
    config.MaxAge = RoomStreamMaxAgeSeconds * 1000000000LL;
    config.MaxMsgsPerSubject = RoomStreamLinesPerRoom;
    config.MaxConsumers = RoomStreamConsumers;
    config.Discard = js_DiscardNew;
    config.DiscardNewPerSubject = true;
    config.MaxMsgSize = static_cast<std::int32_t>(MaxSealedLineBytes());
    config.DenyDelete = true;
    config.DenyPurge = true;
    config.AllowRollup = false;
}

// The first of the stream's rules that differs from this program's for `stream`; empty when
// none does. Whoever made a stream of this name with other rules could cut rooms short
// (roll-ups, deletes, purges) or fill them: a client plays only on the project's.
std::string DifferingRule(const jsStreamConfig& there, const RoomStream& stream) {
    StreamRules rules{stream};
    SetStreamRules(rules);
    const jsStreamConfig& ours = rules.config;
    const bool sameSubjects =
        there.SubjectsLen == 1 && there.Subjects != nullptr && stream.subjects == there.Subjects[0];
    const std::pair<bool, const char*> checks[] = {
        {sameSubjects, "subjects"},
        {there.Retention == ours.Retention, "retention"},
        {there.Storage == ours.Storage, "storage"},
        {there.MaxAge == ours.MaxAge, "max_age"},
        {there.MaxMsgsPerSubject == ours.MaxMsgsPerSubject, "max_msgs_per_subject"},
        {there.MaxConsumers == ours.MaxConsumers, "max_consumers"},
        {there.Discard == ours.Discard && there.DiscardNewPerSubject, "discard"},
        {there.MaxMsgSize == ours.MaxMsgSize, "max_msg_size"},
        {!there.AllowRollup, "allow_rollup_hdrs"},
        {there.DenyDelete, "deny_delete"},
        {there.DenyPurge, "deny_purge"},
        {!there.Sealed, "sealed"},
        {there.Mirror == nullptr && there.SourcesLen == 0, "sources"},
        {there.RePublish == nullptr, "republish"},
        {there.NoAck == ours.NoAck, "no_ack"},
    };
    for (const auto& [same, rule] : checks) {
        if (!same) {
            return rule;
        }
    }
    return {};
}

// The servers the connection knows of: those it was given and those the cluster told of.
int KnownServers(natsConnection* connection) {
    char** servers = nullptr;
    int count = 0;
    if (natsConnection_GetServers(connection, &servers, &count) != NATS_OK) {
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        std::free(servers[i]);
    }
    std::free(static_cast<void*>(servers));
    return count;
}

// As the user `login` says, whose inboxes begin with `inboxPrefix` when it is not empty.
// `ownThreads`: each subscription's handler on a thread of its own, not the library's pool.
natsStatus ConnectTo(RoomConnection& c, const std::string& address, const NatsLogin& login,
                     const std::string& inboxPrefix = {}, bool ownThreads = false) {
    c.login = login;
    // The servers of a cluster in the order given, so that a player's own comes first;
    // libnats adds those the cluster tells of, and goes to the next when one is lost.
    natsStatus status = OptionsForServers(c.options, ServerUrls(address));
    if (status == NATS_OK) {
        // The handlers (a line, an answer, a beat) only queue what came and wake the game:
        // the library's few delivery threads serve them all, not a thread a subscription
        // (thousands of links in one process, as the benchmark runs them, wake fewer threads).
        natsOptions_UseGlobalMessageDelivery(c.options, !ownThreads);
        natsOptions_SetTimeout(c.options, 5000);
        natsOptions_SetMaxReconnect(c.options, -1); // a dropped link is waited for, not given up
        natsOptions_SetReconnectWait(c.options, 500);
        natsOptions_SetPingInterval(c.options, 2000);
        natsOptions_SetMaxPingsOut(c.options, 2);
        natsOptions_SetDisconnectedCB(c.options, OnDisconnected, &c);
        natsOptions_SetReconnectedCB(c.options, OnReconnected, &c);
        natsOptions_SetClosedCB(c.options, OnClosed, &c);
        UseLogin(c.options, c.login);
        if (!inboxPrefix.empty()) {
            natsOptions_SetCustomInboxPrefix(c.options, inboxPrefix.c_str());
        }
        status = ConnectSigned(&c.connection, c.options);
    }
    if (status == NATS_OK) {
        c.connected = true;
        status = natsConnection_JetStream(&c.jetStream, c.connection, nullptr);
    }
    return status;
}

} // namespace

namespace {

// Why the server's stream `stream` is not one to play on; empty when it is.
std::string StreamProblem(RoomConnection& c, const RoomStream& stream) {
    jsErrCode code{};
    jsStreamInfo* info = nullptr;
    natsStatus status = NATS_TIMEOUT;
    for (int attempt = 0; attempt < ClusterElectionAttempts && status == NATS_TIMEOUT; ++attempt) {
        code = jsErrCode{};
        status = js_GetStreamInfo(&info, c.jetStream, stream.name.c_str(), nullptr, &code);
    }
    if (status != NATS_OK) {
        return code == JSStreamNotFoundErr
                   ? "the server keeps no rooms: its keeper (kelvaranthos-keeper) has not made "
                     "their streams (" +
                         stream.name + ")"
                   : "the server does not say how it keeps rooms: " + StatusText(status, code);
    }
    const std::string rule = DifferingRule(*info->Config, stream);
    jsStreamInfo_Destroy(info);
    if (!rule.empty()) {
        return "the server keeps rooms by other rules than this program's (" + rule + " of " +
               stream.name + "): it does not play there";
    }
    return {};
}

} // namespace

std::string RoomServer::Connect(const std::string& address) {
    RoomConnection& c = *connection;
    // A user of its own, whose inbox no other client may read (platform/online/NatsLogin.h).
    NatsLogin login;
    if (const std::string failure = MintPlayer(ServerUrls(address), login); !failure.empty()) {
        return "cannot reach the server at " + ServerUrlsText(address) + ": " + failure;
    }
    if (const natsStatus status = ConnectTo(c, address, login, InboxPrefixOf(login.credentials));
        status != NATS_OK) {
        return "cannot reach the server at " + ServerUrlsText(address) + ": " +
               StatusText(status, jsErrCode{});
    }
    // Every stream, not only the room's: a room made here may be in any of them.
    for (const RoomStream& stream : RoomStreams()) {
        if (std::string failure = StreamProblem(c, stream); !failure.empty()) {
            return failure;
        }
    }
    return {};
}

namespace {

// Makes `stream` with this program's rules and `replicas` (or more, when it has them), or
// sets them on the stream there.
std::string KeepStream(RoomConnection& c, const RoomStream& stream, std::int64_t replicas) {
    StreamRules rules{stream};
    SetStreamRules(rules);
    rules.config.Replicas = replicas;
    jsErrCode code{};
    jsStreamInfo* info = nullptr;
    natsStatus status = js_GetStreamInfo(&info, c.jetStream, stream.name.c_str(), nullptr, &code);
    const bool there = status == NATS_OK;
    // Replicas are raised, never lowered: a keeper that was given one server of a cluster
    // (and has not heard of the others yet) leaves a stream of three as it is.
    if (there) {
        rules.config.Replicas = std::max(rules.config.Replicas, info->Config->Replicas);
    }
    const bool same = there && DifferingRule(*info->Config, stream).empty() &&
                      info->Config->Replicas == rules.config.Replicas;
    jsStreamInfo_Destroy(info);
    info = nullptr;
    if (same) {
        return {};
    }
    code = jsErrCode{};
    status = there ? js_UpdateStream(&info, c.jetStream, &rules.config, nullptr, &code)
                   : js_AddStream(&info, c.jetStream, &rules.config, nullptr, &code);
    const std::string rule =
        status == NATS_OK ? DifferingRule(*info->Config, stream) : std::string("refused");
    jsStreamInfo_Destroy(info);
    if (status != NATS_OK || !rule.empty()) {
        return std::string(there ? "the stream of rooms " + stream.name +
                                       " there cannot be given this program's rules (" + rule + ")"
                                 : "the server refuses the stream of rooms " + stream.name) +
               (status != NATS_OK ? ": " + StatusText(status, code) : std::string());
    }
    return {};
}

} // namespace

std::string KeepRoomStream(const std::string& address, const NatsCredentials& keeper) {
    RoomConnection c;
    if (const natsStatus status = ConnectTo(c, address, NatsLogin{keeper, {}}); status != NATS_OK) {
        return "cannot reach the server at " + ServerUrlsText(address) +
               " as its keeper: " + StatusText(status, jsErrCode{});
    }
    const std::int64_t replicas = RoomStreamReplicas(KnownServers(c.connection));
    for (const RoomStream& stream : RoomStreams()) {
        if (std::string failure = KeepStream(c, stream, replicas); !failure.empty()) {
            return failure;
        }
    }
    return {};
}

std::uint64_t RoomServer::LastSequence(const std::string& subject, std::string& failure) {
    const std::string stream = RoomStreamOf(subject);
    if (stream.empty()) {
        failure = "not a room's subject: " + subject;
        return 0;
    }
    natsMsg* message = nullptr;
    jsErrCode code{};
    natsStatus status = NATS_TIMEOUT;
    for (int attempt = 0; attempt < ClusterElectionAttempts && status == NATS_TIMEOUT; ++attempt) {
        code = jsErrCode{};
        status = js_GetLastMsg(&message, connection->jetStream, stream.c_str(), subject.c_str(),
                               nullptr, &code);
    }
    if (status != NATS_OK) {
        if (code != JSNoMessageFoundErr) {
            failure = "cannot read the room: " + StatusText(status, code);
        }
        return 0;
    }
    const std::uint64_t sequence = natsMsg_GetSequence(message);
    natsMsg_Destroy(message);
    return sequence;
}

namespace {

// An ordered consumer of one of the room's subjects from its first line.
std::string FollowSubject(RoomConnection& c, const std::string& subject,
                          natsSubscription*& subscription) {
    const std::string stream = RoomStreamOf(subject);
    if (stream.empty()) {
        return "cannot follow the room: not a room's subject: " + subject;
    }
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = stream.c_str();
    options.Ordered = true;
    // The server's idle heartbeats every 2 s, not libnats's 5: on a cluster that lost the
    // server this consumer lived on, the program waited 20 s to over 45 s for its next line
    // with 5 (8 s with 2, as long as the cluster's election).
    options.Config.Heartbeat = 2'000'000'000;
    options.Config.DeliverPolicy = js_DeliverAll;
    jsErrCode code{};
    natsStatus status = NATS_TIMEOUT;
    // A cluster that has just lost a server answers nothing while it elects another to lead
    // it (some seconds), nor a server that thousands of clients come to at once: asked again
    // meanwhile, for a minute.
    for (int attempt = 0; attempt < 3 * ClusterElectionAttempts && status == NATS_TIMEOUT;
         ++attempt) {
        code = jsErrCode{};
        status = js_Subscribe(&subscription, c.jetStream, subject.c_str(), OnLine, &c, nullptr,
                              &options, &code);
    }
    if (status != NATS_OK) {
        return "cannot follow the room: " + StatusText(status, code);
    }
    c.Track(subscription);
    return {};
}

} // namespace

// Two consumers, each of one subject: JetStream 2.9 makes a consumer of a wildcard filter
// (ROOM.*) by going through the stream's messages, twenty times as long as one of a subject
// alone on a stream of 60000, and thousands of them at once held the stream for minutes. Each
// subject's lines come in order; which of the two comes first does not matter to the game.
std::string RoomServer::Follow(const std::string& subject) {
    RoomConnection& c = *connection;
    if (std::string failure = FollowSubject(c, KeysSubject(subject), c.subscription);
        !failure.empty()) {
        return failure;
    }
    return FollowSubject(c, DigestsSubject(subject), c.digests);
}

std::deque<RoomMessage> RoomServer::Take() {
    const std::lock_guard<std::mutex> held(connection->lock);
    return std::exchange(connection->lines, {});
}

bool RoomServer::LineWaiting() const {
    const std::lock_guard<std::mutex> held(connection->lock);
    return !connection->lines.empty();
}

void RoomServer::WakeWith(std::function<void()> wake) {
    const std::lock_guard<std::mutex> held(connection->wakeLock);
    connection->wake = std::move(wake);
}

void RoomServer::WaitForLine(double seconds) {
    std::unique_lock<std::mutex> held(connection->lock);
    connection->arrived.wait_for(held, std::chrono::duration<double>(seconds),
                                 [&] { return !connection->lines.empty(); });
}

namespace {

// The number after `"name":` in a JetStream answer; 0 when there is none.
std::uint64_t NumberIn(const std::string& answer, const std::string& name) {
    const std::size_t at = answer.find("\"" + name + "\":");
    return at == std::string::npos
               ? 0
               : std::strtoull(answer.c_str() + at + name.size() + 3, nullptr, 10);
}

// JetStream refuses a line for want of room with "resource limits exceeded" (its store, or
// the account's share of it, at its limit) or "insufficient ... resources".
bool StoreIsFull(const std::string& answer) {
    return answer.find("resource") != std::string::npos;
}

// The id JetStream keeps one message of: the sealed line's nonce (its first 32 characters),
// random and the same at every try of the same bytes.
std::string SentId(const std::string& message) {
    const std::size_t space = message.find(' ');
    return space == std::string::npos ? std::string() : message.substr(space + 1, 32);
}

// A message to the gate of the room of `subject` (its keys or its digests), said to hold a
// digest for the digests; nothing for any other subject. Without an expected sequence it
// carries its id, so that it is kept once however often it goes; with one, a second copy is
// refused by it.
natsMsg* GateMessageFor(const std::string& subject, const std::string& message, const char* reply,
                        const std::string* expected) {
    const LinesSubject lines = RoomOfLines(subject);
    const std::string gate = GateSubject(lines.room);
    natsMsg* request = nullptr;
    if (gate.empty() || natsMsg_Create(&request, gate.c_str(), reply, message.data(),
                                       static_cast<int>(message.size())) != NATS_OK) {
        return nullptr;
    }
    if (lines.digests) {
        natsMsgHeader_Set(request, std::string(GateDigestHeader).c_str(), "1");
    }
    if (expected != nullptr) {
        natsMsgHeader_Set(request, "Nats-Expected-Last-Subject-Sequence", expected->c_str());
    } else if (const std::string id = SentId(message); !id.empty()) {
        natsMsgHeader_Set(request, "Nats-Msg-Id", id.c_str());
    }
    return request;
}

// Through the server's gate (online/RoomSeal.h), which answers with JetStream's own answer.
Published PublishWith(natsConnection* connection, const std::string& subject,
                      const std::string& message, const std::string* expected,
                      std::uint64_t* sequence) {
    natsMsg* request = GateMessageFor(subject, message, nullptr, expected);
    if (request == nullptr) {
        return Published::Failed;
    }
    natsMsg* reply = nullptr;
    const natsStatus status = natsConnection_RequestMsg(
        &reply, connection, request,
        expected != nullptr && *expected == "0" ? MakingWaitMilliseconds : PublishWaitMilliseconds);
    natsMsg_Destroy(request);
    if (status != NATS_OK) {
        return Published::Failed;
    }
    const std::string answer(natsMsg_GetData(reply),
                             static_cast<std::size_t>(natsMsg_GetDataLength(reply)));
    natsMsg_Destroy(reply);
    if (answer.find("\"error\"") != std::string::npos) {
        if (NumberIn(answer, "err_code") == JSStreamWrongLastSequenceErr) {
            return Published::Refused;
        }
        return StoreIsFull(answer) ? Published::Full : Published::Failed;
    }
    const std::uint64_t stored = NumberIn(answer, "seq");
    if (stored == 0) {
        return Published::Failed;
    }
    if (sequence != nullptr) {
        *sequence = stored;
    }
    return Published::Done;
}

} // namespace

Published RoomServer::Publish(const std::string& subject, const std::string& line,
                              std::uint64_t expected, std::uint64_t& sequence) {
    const std::string last = std::to_string(expected);
    return PublishWith(connection->connection, subject, line, &last, &sequence);
}

Published RoomServer::PublishAnyway(const std::string& subject, const std::string& line) {
    return PublishWith(connection->connection, subject, line, nullptr, nullptr);
}

namespace {

void SendOnce(RoomConnection& c, std::uint64_t token, const PendingSend& line) {
    const std::string reply = c.inbox + "." + std::to_string(token);
    natsMsg* message = GateMessageFor(line.subject, line.message, reply.c_str(), nullptr);
    if (message == nullptr) {
        return;
    }
    natsConnection_PublishMsg(c.connection, message);
    natsMsg_Destroy(message);
}

// JetStream's answer to a line sent: kept (or kept before: a duplicate), or to be sent again.
void OnAnswer(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
    auto& c = *static_cast<RoomConnection*>(closure);
    const std::string subject = natsMsg_GetSubject(message);
    const std::uint64_t token = std::strtoull(subject.c_str() + c.inbox.size() + 1, nullptr, 10);
    const std::string answer(natsMsg_GetData(message),
                             static_cast<std::size_t>(natsMsg_GetDataLength(message)));
    natsMsg_Destroy(message);
    const bool kept = answer.find("\"error\"") == std::string::npos && NumberIn(answer, "seq") != 0;
    const std::lock_guard<std::mutex> held(c.lock);
    const auto pending = c.sending.find(token);
    if (pending == c.sending.end()) {
        return;
    }
    if (kept) {
        c.sending.erase(pending);
        if (c.sending.empty()) {
            c.arrived.notify_all(); // for the destructor, which waits for the last answers
        }
    } else {
        pending->second.due = Steady::now() + SendAgainAfterRefusal;
        c.sendDue.notify_all();
    }
}

// Sends again every line whose answer is late, while the link is up; sleeps until the next
// is due, or until told of a new one.
void SendLateLines(RoomConnection& c) {
    std::unique_lock<std::mutex> held(c.lock);
    while (!c.stopping) {
        const Steady::time_point now = Steady::now();
        Steady::time_point next = Steady::time_point::max();
        for (auto& [token, line] : c.sending) {
            if (line.due <= now) {
                if (c.connected) {
                    SendOnce(c, token, line);
                }
                line.due = now + std::chrono::milliseconds(SendAgainMilliseconds);
            }
            next = std::min(next, line.due);
        }
        if (next == Steady::time_point::max()) {
            c.sendDue.wait(held);
        } else {
            c.sendDue.wait_until(held, next);
        }
    }
}

} // namespace

Published RoomServer::Send(const std::string& subject, const std::string& line) {
    RoomConnection& c = *connection;
    if (RoomOfLines(subject).room.empty() || !c.connected) {
        return Published::Failed;
    }
    const std::lock_guard<std::mutex> held(c.lock);
    if (c.answers == nullptr) {
        natsInbox* inbox = nullptr;
        if (natsInbox_Create(&inbox) != NATS_OK) {
            return Published::Failed;
        }
        // In this user's own inboxes: a player may read no others.
        const std::string unique(inbox);
        natsInbox_Destroy(inbox);
        c.inbox = InboxPrefixOf(c.login.credentials) + unique.substr(unique.find('.'));
        const std::string answers = c.inbox + ".*";
        if (natsConnection_Subscribe(&c.answers, c.connection, answers.c_str(), OnAnswer, &c) !=
            NATS_OK) {
            c.answers = nullptr;
            return Published::Failed;
        }
        c.Track(c.answers);
        c.sender = std::thread([&c] { SendLateLines(c); });
    }
    const std::uint64_t token = ++c.tokens;
    // The sender sleeps until the earliest line is due, which a new one never comes before;
    // it is told only when it had nothing to wait for.
    const bool idle = c.sending.empty();
    PendingSend& pending = c.sending[token];
    pending = PendingSend{subject, line,
                          Steady::now() + std::chrono::milliseconds(SendAgainMilliseconds)};
    SendOnce(c, token, pending);
    if (idle) {
        c.sendDue.notify_all();
    }
    return Published::Done;
}

bool RoomServer::Connected() const {
    return connection->connected;
}

namespace {

void OnBeat(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
    auto& room = *static_cast<RoomConnection*>(closure);
    {
        const std::lock_guard<std::mutex> held(room.lock);
        // A flood by a code holder is bounded by the gate's rate; this bounds what waits.
        if (room.beats.size() < 1000) {
            room.beats.emplace_back(natsMsg_GetData(message),
                                    static_cast<std::size_t>(natsMsg_GetDataLength(message)));
        }
    }
    natsMsg_Destroy(message);
    // A beat may change what the status says (who has left, who is back): the wait ends.
    room.Wake();
}

} // namespace

std::string RoomServer::HearPresence(const std::string& subject) {
    RoomConnection& c = *connection;
    if (const natsStatus status =
            natsConnection_Subscribe(&c.presence, c.connection, subject.c_str(), OnBeat, &c);
        status != NATS_OK) {
        return "cannot hear who is in the room: " + StatusText(status, jsErrCode{});
    }
    c.Track(c.presence);
    return {};
}

std::vector<std::string> RoomServer::TakePresence() {
    const std::lock_guard<std::mutex> held(connection->lock);
    return std::exchange(connection->beats, {});
}

void RoomServer::SendPresence(const std::string& subject, const std::string& message) {
    natsConnection_Publish(connection->connection, subject.c_str(), message.data(),
                           static_cast<int>(message.size()));
}

namespace {

// A room takes at most GateBurst lines at once and GateLinesPerSecond on end: far more than a
// game writes (a line and a digest a seat for each prompt), and a flood by someone who holds the
// code takes hours to fill a room.
constexpr double GateLinesPerSecond = 200;
constexpr double GateBurst = 1000;

struct GateRoom {
    double allowance = GateBurst;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

struct Gate {
    SealPrimitives box;
    std::mutex lock;
    std::map<std::string, GateRoom> rooms;
};

bool WithinRate(Gate& gate, const std::string& room) {
    const std::lock_guard<std::mutex> held(gate.lock);
    GateRoom& state = gate.rooms[room];
    const auto now = std::chrono::steady_clock::now();
    state.allowance = std::min(
        GateBurst, state.allowance + GateLinesPerSecond *
                                         std::chrono::duration<double>(now - state.last).count());
    state.last = now;
    if (state.allowance < 1) {
        return false;
    }
    state.allowance -= 1;
    return true;
}

void Answer(natsConnection* connection, natsMsg* request, const std::string& answer) {
    if (const char* reply = natsMsg_GetReply(request); reply != nullptr) {
        natsConnection_Publish(connection, reply, answer.data(), static_cast<int>(answer.size()));
    }
}

void OnGateMessage(natsConnection* connection, natsSubscription*, natsMsg* request, void* closure) {
    Gate& gate = *static_cast<Gate*>(closure);
    const std::string subject = natsMsg_GetSubject(request);
    const std::string message(natsMsg_GetData(request),
                              static_cast<std::size_t>(natsMsg_GetDataLength(request)));
    const std::optional<std::string> sealed = PassedByGate(gate.box, subject, message);
    if (!sealed) {
        Answer(connection, request,
               "{\"error\":{\"code\":403,\"description\":\"not the room's key\"}}");
    } else if (!WithinRate(gate, subject)) {
        Answer(connection, request,
               "{\"error\":{\"code\":429,\"description\":\"too many lines\"}}");
    } else {
        // Published with the sender's own reply subject: JetStream answers him itself, and the
        // gate waits for nothing.
        natsMsg* line = nullptr;
        const char* digest = nullptr;
        const std::string room = LinesSubjectOfGate(
            subject,
            natsMsgHeader_Get(request, std::string(GateDigestHeader).c_str(), &digest) == NATS_OK);
        natsMsg_Create(&line, room.c_str(), natsMsg_GetReply(request), sealed->data(),
                       static_cast<int>(sealed->size()));
        for (const char* header : {"Nats-Expected-Last-Subject-Sequence", "Nats-Msg-Id"}) {
            const char* value = nullptr;
            if (natsMsgHeader_Get(request, header, &value) == NATS_OK) {
                natsMsgHeader_Set(line, header, value);
            }
        }
        natsConnection_PublishMsg(connection, line);
        natsMsg_Destroy(line);
    }
    natsMsg_Destroy(request);
}

// A beat (online/Presence.h) goes on the room's presence subject, with nobody to answer:
// what is not the room's is dropped.
void OnPresenceGateMessage(natsConnection* connection, natsSubscription*, natsMsg* request,
                           void* closure) {
    Gate& gate = *static_cast<Gate*>(closure);
    const std::string subject = natsMsg_GetSubject(request);
    const std::optional<PassedBeat> beat = BeatPassedByGate(
        gate.box, subject,
        std::string_view(natsMsg_GetData(request),
                         static_cast<std::size_t>(natsMsg_GetDataLength(request))));
    if (beat && WithinRate(gate, subject)) {
        natsConnection_Publish(connection, beat->subject.c_str(), beat->sealed.data(),
                               static_cast<int>(beat->sealed.size()));
    }
    natsMsg_Destroy(request);
}

} // namespace

namespace {

// The gate's links to the server: every room's lines and beats pass the gate, and one link
// would put them all through one thread here and one reader in the server (which stores what a
// link publishes in its own turn); these share the load, each with threads of its own.
constexpr int GateLinks = 4;

struct GateLink {
    RoomConnection connection;
    natsSubscription* lines = nullptr;
    natsSubscription* beats = nullptr;

    ~GateLink() {
        for (natsSubscription* subscription : {beats, lines}) {
            natsSubscription_Unsubscribe(subscription);
            natsSubscription_Destroy(subscription);
        }
    }
};

// One link's subscriptions, in the one queue group of every gate of the server (several
// gates may serve one server, and each message goes to one of them).
std::string OpenGateLink(GateLink& link, const std::string& address, const NatsCredentials& keeper,
                         Gate& gate) {
    RoomConnection& c = link.connection;
    if (const natsStatus status = ConnectTo(c, address, NatsLogin{keeper, {}}, {}, true);
        status != NATS_OK) {
        return "cannot reach the server at " + ServerUrlsText(address) +
               " as its keeper: " + StatusText(status, jsErrCode{});
    }
    const std::string subjects = std::string(RoomGatePrefix) + "*";
    const std::string beats = std::string(PresenceGatePrefix) + "*";
    for (const auto& [subscription, subject, handler] :
         {std::tuple{&link.lines, &subjects, &OnGateMessage},
          std::tuple{&link.beats, &beats, &OnPresenceGateMessage}}) {
        if (const natsStatus status = natsConnection_QueueSubscribe(
                subscription, c.connection, subject->c_str(), "kelvaranthos-gate", handler, &gate);
            status != NATS_OK) {
            return "cannot serve the gate: " + StatusText(status, jsErrCode{});
        }
    }
    // The server's PONG comes after it has taken both subscriptions.
    if (const natsStatus status = natsConnection_FlushTimeout(c.connection, 10000);
        status != NATS_OK) {
        return "cannot serve the gate: " + StatusText(status, jsErrCode{});
    }
    return {};
}

} // namespace

std::string ServeRoomGate(const std::string& address, const NatsCredentials& keeper,
                          const SealPrimitives& box, const std::function<bool()>& goOn,
                          const std::function<void()>& opened) {
    // The rooms' rates are the gate's, whichever link a line comes by (Gate::lock). Declared
    // first, so that the links, and the handlers they call, end before it.
    Gate gate;
    gate.box = box;
    std::vector<std::unique_ptr<GateLink>> links;
    for (int i = 0; i < GateLinks; ++i) {
        links.push_back(std::make_unique<GateLink>());
        if (std::string failure = OpenGateLink(*links.back(), address, keeper, gate);
            !failure.empty()) {
            return failure;
        }
    }
    if (opened) {
        opened();
    }
    while (goOn()) {
        nats_Sleep(200);
    }
    return {};
}

} // namespace kel
