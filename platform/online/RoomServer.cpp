#include "platform/online/RoomServer.h"

#include "online/RoomCode.h"
#include "online/RoomLog.h"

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
        if (subscription != nullptr) {
            natsSubscription_Unsubscribe(subscription);
            natsSubscription_Destroy(subscription);
        }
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

std::string RoomServer::Connect(const std::string& address) {
    RoomConnection& c = *connection;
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
        status = natsConnection_Connect(&c.connection, c.options);
    }
    if (status != NATS_OK) {
        return "cannot reach the server at " + ServerUrl(address) + ": " +
               StatusText(status, jsErrCode{});
    }
    c.connected = true;
    status = natsConnection_JetStream(&c.jetStream, c.connection, nullptr);
    if (status != NATS_OK) {
        return "the server has no JetStream: " + StatusText(status, jsErrCode{});
    }
    jsStreamConfig config;
    jsStreamConfig_Init(&config);
    const std::string name(RoomStreamName);
    const std::string subjects(RoomStreamSubjects);
    const char* subjectList[] = {subjects.c_str()};
    config.Name = name.c_str();
    config.Subjects = subjectList;
    config.SubjectsLen = 1;
    config.Storage = js_FileStorage;
    config.MaxAge = RoomStreamMaxAgeSeconds * 1000000000LL;
    config.MaxMsgsPerSubject = RoomStreamLinesPerRoom;
    config.Discard = js_DiscardNew;
    config.DiscardNewPerSubject = true;
    config.MaxMsgSize = static_cast<std::int32_t>(MaxRoomLineBytes);
    jsErrCode code{};
    jsStreamInfo* info = nullptr;
    // Asked first: the stream is nearly always there, and asking costs the server less.
    status = js_GetStreamInfo(&info, c.jetStream, name.c_str(), nullptr, &code);
    jsStreamInfo_Destroy(info);
    info = nullptr;
    if (status == NATS_OK) {
        return {};
    }
    status = js_AddStream(&info, c.jetStream, &config, nullptr, &code);
    jsStreamInfo_Destroy(info);
    // Already made, perhaps with other limits by an older version: the rooms are there all the
    // same.
    if (status != NATS_OK && code != JSStreamNameExistErr) {
        return "the server refuses the stream of rooms: " + StatusText(status, code);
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
