#include "platform/online/RoomServer.h"

#include "online/RoomCode.h"
#include "online/RoomLog.h"
#include "online/RoomSeal.h"

#include <nats/nats.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <utility>

namespace kel {

namespace {

// Long enough for a busy server (200 rooms answer in a tenth of a second), short enough that
// a game that publishes at its prompt is not held for long by a link that has just dropped.
constexpr std::int64_t PublishWaitMilliseconds = 2000;

std::string StatusText(natsStatus status, jsErrCode code) {
    std::string text = natsStatus_GetText(status);
    if (code != 0) {
        text += " (JetStream error " + std::to_string(static_cast<int>(code)) + ")";
    }
    return text;
}

} // namespace

struct RoomConnection {
    natsOptions* options = nullptr;
    natsConnection* connection = nullptr;
    jsCtx* jetStream = nullptr;
    natsSubscription* subscription = nullptr;
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<RoomMessage> lines;
    std::atomic<bool> connected{false};

    ~RoomConnection() {
        // Closed first: players may not delete consumers (not even their own, for a name is
        // all a deletion asks for), so the server drops the ordered consumer itself once its
        // reader is gone, and nothing here waits for an answer that cannot come.
        if (connection != nullptr) {
            natsConnection_Close(connection);
        }
        natsSubscription_Destroy(subscription);
        jsCtx_Destroy(jetStream);
        natsConnection_Destroy(connection);
        natsOptions_Destroy(options);
    }
};

namespace {

void OnDisconnected(natsConnection*, void* closure) {
    static_cast<RoomConnection*>(closure)->connected = false;
}

void OnReconnected(natsConnection*, void* closure) {
    static_cast<RoomConnection*>(closure)->connected = true;
}

void OnLine(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
    auto& room = *static_cast<RoomConnection*>(closure);
    jsMsgMetaData* meta = nullptr;
    if (natsMsg_GetMetaData(&meta, message) == NATS_OK) {
        RoomMessage line{meta->Sequence.Stream,
                         std::string(natsMsg_GetData(message),
                                     static_cast<std::size_t>(natsMsg_GetDataLength(message)))};
        jsMsgMetaData_Destroy(meta);
        {
            const std::lock_guard<std::mutex> held(room.lock);
            room.lines.push_back(std::move(line));
        }
        room.arrived.notify_all();
    }
    natsMsg_Destroy(message);
}

} // namespace

std::string ServerUrl(const std::string& address) {
    std::string url = address.find("://") == std::string::npos ? "nats://" + address : address;
    const std::size_t host = url.find("://") + 3;
    if (url.find(':', host) == std::string::npos && url.find(']', host) == std::string::npos) {
        url += ":4222";
    }
    return url;
}

RoomServer::RoomServer() : connection(std::make_unique<RoomConnection>()) {}
RoomServer::~RoomServer() = default;

namespace {

// The stream of rooms as this program wants it; `config` points into `names`.
struct StreamRules {
    std::string name{RoomStreamName};
    std::string subjects{RoomStreamSubjects};
    const char* subjectList[1] = {nullptr};
    jsStreamConfig config{};
};

void SetStreamRules(StreamRules& rules) {
    jsStreamConfig_Init(&rules.config);
    rules.subjectList[0] = rules.subjects.c_str();
    jsStreamConfig& config = rules.config;
    config.Name = rules.name.c_str();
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

// The first of the stream's rules that differs from this program's; empty when none does.
// Whoever made a stream of this name with other rules could cut rooms short (roll-ups,
// deletes, purges) or fill them: a client plays only on the project's.
std::string DifferingRule(const jsStreamConfig& there) {
    StreamRules rules;
    SetStreamRules(rules);
    const jsStreamConfig& ours = rules.config;
    const bool sameSubjects =
        there.SubjectsLen == 1 && there.Subjects != nullptr && rules.subjects == there.Subjects[0];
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

natsStatus ConnectTo(RoomConnection& c, const std::string& address, const std::string& user,
                     const std::string& password) {
    natsStatus status = natsOptions_Create(&c.options);
    if (status == NATS_OK) {
        const std::string url = ServerUrl(address);
        natsOptions_SetURL(c.options, url.c_str());
        natsOptions_SetTimeout(c.options, 5000);
        natsOptions_SetMaxReconnect(c.options, -1); // a dropped link is waited for, not given up
        natsOptions_SetReconnectWait(c.options, 500);
        natsOptions_SetPingInterval(c.options, 2000);
        natsOptions_SetMaxPingsOut(c.options, 2);
        natsOptions_SetDisconnectedCB(c.options, OnDisconnected, &c);
        natsOptions_SetReconnectedCB(c.options, OnReconnected, &c);
        if (!user.empty()) {
            natsOptions_SetUserInfo(c.options, user.c_str(), password.c_str());
        }
        status = natsConnection_Connect(&c.connection, c.options);
    }
    if (status == NATS_OK) {
        c.connected = true;
        status = natsConnection_JetStream(&c.jetStream, c.connection, nullptr);
    }
    return status;
}

} // namespace

std::string RoomServer::Connect(const std::string& address) {
    RoomConnection& c = *connection;
    if (const natsStatus status = ConnectTo(c, address, {}, {}); status != NATS_OK) {
        return "cannot reach the server at " + ServerUrl(address) + ": " +
               StatusText(status, jsErrCode{});
    }
    jsErrCode code{};
    jsStreamInfo* info = nullptr;
    const natsStatus status =
        js_GetStreamInfo(&info, c.jetStream, std::string(RoomStreamName).c_str(), nullptr, &code);
    if (status != NATS_OK) {
        return code == JSStreamNotFoundErr
                   ? "the server keeps no rooms: its keeper (kelvaranthos-keeper) has not made "
                     "their stream"
                   : "the server does not say how it keeps rooms: " + StatusText(status, code);
    }
    const std::string rule = DifferingRule(*info->Config);
    jsStreamInfo_Destroy(info);
    if (!rule.empty()) {
        return "the server keeps rooms by other rules than this program's (" + rule +
               "): it does not play there";
    }
    return {};
}

std::string KeepRoomStream(const std::string& address, const std::string& user,
                           const std::string& password) {
    RoomConnection c;
    if (const natsStatus status = ConnectTo(c, address, user, password); status != NATS_OK) {
        return "cannot reach the server at " + ServerUrl(address) + " as " + user + ": " +
               StatusText(status, jsErrCode{});
    }
    StreamRules rules;
    SetStreamRules(rules);
    jsErrCode code{};
    jsStreamInfo* info = nullptr;
    natsStatus status = js_GetStreamInfo(&info, c.jetStream, rules.name.c_str(), nullptr, &code);
    const bool there = status == NATS_OK;
    const bool same = there && DifferingRule(*info->Config).empty();
    jsStreamInfo_Destroy(info);
    info = nullptr;
    if (same) {
        return {};
    }
    code = jsErrCode{};
    status = there ? js_UpdateStream(&info, c.jetStream, &rules.config, nullptr, &code)
                   : js_AddStream(&info, c.jetStream, &rules.config, nullptr, &code);
    const std::string rule =
        status == NATS_OK ? DifferingRule(*info->Config) : std::string("refused");
    jsStreamInfo_Destroy(info);
    if (status != NATS_OK || !rule.empty()) {
        return std::string(there ? "the stream of rooms there cannot be given this program's "
                                   "rules (" +
                                       rule + ")"
                                 : "the server refuses the stream of rooms") +
               (status != NATS_OK ? ": " + StatusText(status, code) : std::string());
    }
    return {};
}

std::uint64_t RoomServer::LastSequence(const std::string& subject, std::string& failure) {
    natsMsg* message = nullptr;
    jsErrCode code{};
    const natsStatus status =
        js_GetLastMsg(&message, connection->jetStream, std::string(RoomStreamName).c_str(),
                      subject.c_str(), nullptr, &code);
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

std::string RoomServer::Follow(const std::string& subject) {
    RoomConnection& c = *connection;
    jsSubOptions options;
    jsSubOptions_Init(&options);
    const std::string stream(RoomStreamName);
    options.Stream = stream.c_str();
    options.Ordered = true;
    options.Config.DeliverPolicy = js_DeliverAll;
    jsErrCode code{};
    const natsStatus status = js_Subscribe(&c.subscription, c.jetStream, subject.c_str(), OnLine,
                                           &c, nullptr, &options, &code);
    if (status != NATS_OK) {
        return "cannot follow the room: " + StatusText(status, code);
    }
    return {};
}

std::deque<RoomMessage> RoomServer::Take() {
    const std::lock_guard<std::mutex> held(connection->lock);
    return std::exchange(connection->lines, {});
}

void RoomServer::WaitForLine(double seconds) {
    std::unique_lock<std::mutex> held(connection->lock);
    connection->arrived.wait_for(held, std::chrono::duration<double>(seconds),
                                 [&] { return !connection->lines.empty(); });
}

namespace {

Published PublishWith(jsCtx* jetStream, const std::string& subject, const std::string& line,
                      jsPubOptions* options, std::uint64_t* sequence) {
    jsPubAck* ack = nullptr;
    jsErrCode code{};
    const natsStatus status = js_Publish(&ack, jetStream, subject.c_str(), line.data(),
                                         static_cast<int>(line.size()), options, &code);
    if (status == NATS_OK && sequence != nullptr) {
        *sequence = ack->Sequence;
    }
    jsPubAck_Destroy(ack);
    if (status == NATS_OK) {
        return Published::Done;
    }
    return code == JSStreamWrongLastSequenceErr ? Published::Refused : Published::Failed;
}

} // namespace

Published RoomServer::Publish(const std::string& subject, const std::string& line,
                              std::uint64_t expected, std::uint64_t& sequence) {
    jsPubOptions options;
    jsPubOptions_Init(&options);
    options.MaxWait = PublishWaitMilliseconds;
    if (expected == 0) {
        options.ExpectNoMessage = true;
    } else {
        options.ExpectLastSubjectSeq = expected;
    }
    return PublishWith(connection->jetStream, subject, line, &options, &sequence);
}

Published RoomServer::PublishAnyway(const std::string& subject, const std::string& line) {
    jsPubOptions options;
    jsPubOptions_Init(&options);
    options.MaxWait = PublishWaitMilliseconds;
    return PublishWith(connection->jetStream, subject, line, &options, nullptr);
}

bool RoomServer::Connected() const {
    return connection->connected;
}

} // namespace kel
