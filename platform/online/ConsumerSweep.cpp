#include "platform/online/ConsumerSweep.h"

#include "online/RoomCode.h"
#include "platform/online/NatsLogin.h"
#include "platform/online/RoomServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

namespace kel {

void RememberMinted(MintedAddresses& minted, const std::string& user, const std::string& address) {
    const std::lock_guard<std::mutex> held(minted.lock);
    if (minted.order.size() < MintedAddressesKept) {
        minted.order.push_back(user);
    } else {
        minted.ofUser.erase(minted.order[minted.next]);
        minted.order[minted.next] = user;
        minted.next = (minted.next + 1) % MintedAddressesKept;
    }
    minted.ofUser[user] = address;
}

std::string MintedAddress(MintedAddresses& minted, const std::string& user) {
    const std::lock_guard<std::mutex> held(minted.lock);
    const auto at = minted.ofUser.find(user);
    return at == minted.ofUser.end() ? std::string() : at->second;
}

std::vector<std::string> SweptStreams() {
    // A server of an earlier version kept every room in one stream, which players may still
    // read (their permissions take any stream of the account) until its lines expire.
    std::vector<std::string> streams = {"KELVARANTHOS_ROOMS"};
    for (const RoomStream& stream : RoomStreams()) {
        streams.push_back(stream.name);
    }
    return streams;
}

ConsumerSweep::~ConsumerSweep() {
    stopping = true;
    if (worker.joinable()) {
        worker.join();
    }
    for (natsSubscription* subscription : subscriptions) {
        natsSubscription_Destroy(subscription);
    }
    natsConnection_Destroy(connection);
    natsConnection_Destroy(system);
    natsOptions_Destroy(options);
    natsOptions_Destroy(systemOptions);
}

namespace {

using ConsumerId = std::pair<std::string, std::string>;

constexpr std::string_view CreatedPrefix = "$JS.EVENT.ADVISORY.CONSUMER.CREATED.";
constexpr std::string_view DeletedPrefix = "$JS.EVENT.ADVISORY.CONSUMER.DELETED.";
constexpr std::string_view PullPrefix = "$JS.API.CONSUMER.MSG.NEXT.";
// Every consumer is listed again this often, for advisories missed (the gate restarted, its
// link lost for a while).
constexpr double ListSeconds = 30;
constexpr int TickMilliseconds = 500;
// How long the servers have to say who listens.
constexpr int ListenedWaitMilliseconds = 500;
// How long JetStream has to answer the sweep's questions, and how many it asks in one round.
constexpr int AnswerWaitMilliseconds = 2000;
constexpr std::size_t ReadAtOnceMost = 2048;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string TextOf(natsMsg* message) {
    return {natsMsg_GetData(message), static_cast<std::size_t>(natsMsg_GetDataLength(message))};
}

// The server's JSON, read for a field in [from, to): a string's value (escaped quotes in a
// value never match a field's name), a number, or whether it is true.
std::size_t FieldAt(const std::string& json, std::size_t from, std::size_t to,
                    const std::string& name) {
    const std::size_t at = json.find("\"" + name + "\":", from);
    return at == std::string::npos || at >= to ? std::string::npos : at + name.size() + 3;
}

std::string StringField(const std::string& json, std::size_t from, std::size_t to,
                        const std::string& name) {
    const std::size_t at = FieldAt(json, from, to, name);
    if (at == std::string::npos || at >= json.size() || json[at] != '"') {
        return {};
    }
    const std::size_t end = json.find('"', at + 1);
    return end == std::string::npos ? std::string() : json.substr(at + 1, end - at - 1);
}

std::int64_t NumberField(const std::string& json, std::size_t from, std::size_t to,
                         const std::string& name) {
    const std::size_t at = FieldAt(json, from, to, name);
    return at == std::string::npos ? 0 : std::strtoll(json.c_str() + at, nullptr, 10);
}

bool TrueField(const std::string& json, std::size_t from, std::size_t to, const std::string& name) {
    const std::size_t at = FieldAt(json, from, to, name);
    return at != std::string::npos && json.compare(at, 4, "true") == 0;
}

// Who reads what goes to `subject`, once someone is known to listen there.
void ListenedAt(SweptConsumer& consumer, const std::string& subject) {
    if (const std::optional<std::string> user = InboxOwner(subject)) {
        consumer.reader = ConsumerReader::Player;
        consumer.user = *user;
    } else if (IsServerInbox(subject)) {
        consumer.reader = ConsumerReader::Server;
    }
}

// A consumer's information (one of a listing's, or a CONSUMER.INFO answer) in [from, to).
void ReadInfo(TrackedConsumer& tracked, const std::string& json, std::size_t from, std::size_t to) {
    SweptConsumer& consumer = tracked.consumer;
    consumer.durable = !StringField(json, from, to, "durable_name").empty();
    consumer.inactiveNanos = NumberField(json, from, to, "inactive_threshold");
    consumer.deliverSubject = StringField(json, from, to, "deliver_subject");
    if (!consumer.deliverSubject.empty() && consumer.reader == ConsumerReader::Nobody &&
        TrueField(json, from, to, "push_bound")) {
        ListenedAt(consumer, consumer.deliverSubject);
    }
    tracked.known = true;
}

// "<stream>.<name>" after `prefix` in a subject; stream and consumer names hold no dots.
std::optional<ConsumerId> IdAfter(std::string_view subject, std::string_view prefix) {
    if (!subject.starts_with(prefix)) {
        return std::nullopt;
    }
    subject.remove_prefix(prefix.size());
    const std::size_t dot = subject.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == subject.size() ||
        subject.find('.', dot + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return ConsumerId{std::string(subject.substr(0, dot)), std::string(subject.substr(dot + 1))};
}

TrackedConsumer& Track(ConsumerSweep& sweep, const ConsumerId& id, double seen) {
    const auto [at, made] = sweep.consumers.try_emplace(id);
    if (made) {
        at->second.consumer.stream = id.first;
        at->second.consumer.name = id.second;
        at->second.consumer.seen = seen;
    }
    return at->second;
}

void OnAnswer(natsConnection*, natsSubscription*, natsMsg* message, void*) {
    natsMsg_Destroy(message);
}

void OnCreated(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
    auto& sweep = *static_cast<ConsumerSweep*>(closure);
    if (const auto id = IdAfter(natsMsg_GetSubject(message), CreatedPrefix)) {
        const std::lock_guard<std::mutex> held(sweep.lock);
        Track(sweep, *id, Now());
    }
    natsMsg_Destroy(message);
}

void OnDeleted(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
    auto& sweep = *static_cast<ConsumerSweep*>(closure);
    if (const auto id = IdAfter(natsMsg_GetSubject(message), DeletedPrefix)) {
        const std::lock_guard<std::mutex> held(sweep.lock);
        sweep.consumers.erase(*id);
    }
    natsMsg_Destroy(message);
}

// Whether a reply subject is of the letters, digits and marks inboxes are made of: it goes into
// a request of the sweep's own, where a quote could make it ask of another subject.
bool IsPlainSubject(const char* subject) {
    if (subject == nullptr || *subject == '\0') {
        return false;
    }
    for (; *subject != '\0'; ++subject) {
        const char c = *subject;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-')) {
            return false;
        }
    }
    return true;
}

// A pull's reply subject is where its messages go: its consumer is the reader's, once the
// server says someone listens there (anyone may write any reply subject).
void OnPull(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
    auto& sweep = *static_cast<ConsumerSweep*>(closure);
    const char* reply = natsMsg_GetReply(message);
    if (const auto id = IdAfter(natsMsg_GetSubject(message), PullPrefix);
        id && IsPlainSubject(reply)) {
        const std::lock_guard<std::mutex> held(sweep.lock);
        TrackedConsumer& tracked = Track(sweep, *id, Now());
        if (tracked.consumer.reader == ConsumerReader::Nobody && tracked.askedReply != reply) {
            tracked.pullReply = reply;
        }
    }
    natsMsg_Destroy(message);
}

std::optional<std::string> Asked(ConsumerSweep& sweep, const std::string& subject,
                                 const std::string& body) {
    natsMsg* reply = nullptr;
    if (natsConnection_Request(&reply, sweep.connection, subject.c_str(), body.data(),
                               static_cast<int>(body.size()), 2000) != NATS_OK) {
        return std::nullopt;
    }
    std::string answer = TextOf(reply);
    natsMsg_Destroy(reply);
    return answer;
}

// Every consumer of the rooms' streams, a page of them at a time: the sweep knows them all
// (those it did not know as first seen at `seen`), and forgets those gone.
void ListAll(ConsumerSweep& sweep, double seen) {
    const double started = Now();
    const std::string marker = "{\"stream_name\":\"";
    for (const std::string& stream : SweptStreams()) {
        std::set<std::string> listed;
        bool whole = true;
        for (std::int64_t offset = 0;;) {
            const auto answer = Asked(sweep, "$JS.API.CONSUMER.LIST." + stream,
                                      "{\"offset\":" + std::to_string(offset) + "}");
            if (!answer || answer->find("\"error\"") != std::string::npos) {
                whole = false;
                break;
            }
            const std::int64_t total = NumberField(*answer, 0, answer->size(), "total");
            const std::lock_guard<std::mutex> held(sweep.lock);
            std::size_t at = answer->find(marker);
            std::int64_t read = 0;
            while (at != std::string::npos) {
                const std::size_t next = answer->find(marker, at + 1);
                const std::size_t end = next == std::string::npos ? answer->size() : next;
                const std::string name = StringField(*answer, at, end, "name");
                if (!name.empty()) {
                    ReadInfo(Track(sweep, {stream, name}, seen), *answer, at, end);
                    listed.insert(name);
                }
                ++read;
                at = next;
            }
            offset += read;
            if (read == 0 || offset >= total) {
                break;
            }
        }
        if (whole) {
            const std::lock_guard<std::mutex> held(sweep.lock);
            std::erase_if(sweep.consumers, [&](const auto& entry) {
                return entry.first.first == stream && entry.second.consumer.seen < started &&
                       !listed.contains(entry.first.second);
            });
        }
    }
}

// Answers to requests sent all at once on `connection`, each to `prefix`.<its index>, read
// for at most `milliseconds`: a client may make consumers by the thousand, and a round trip
// each would leave the sweep behind it.
// With `every`, requests every server answers: an answer that finds something ("total" above
// 0) is kept over one that does not, and the wait is whole.
std::vector<std::optional<std::string>> AskedAll(natsConnection* connection,
                                                 const std::vector<std::string>& subjects,
                                                 const std::vector<std::string>& bodies,
                                                 int milliseconds, bool every = false) {
    std::vector<std::optional<std::string>> answers(subjects.size());
    char* inbox = nullptr;
    natsSubscription* replies = nullptr;
    if (subjects.empty() || natsInbox_Create(&inbox) != NATS_OK) {
        return answers;
    }
    const std::string prefix(inbox);
    natsInbox_Destroy(inbox);
    if (natsConnection_SubscribeSync(&replies, connection, (prefix + ".*").c_str()) != NATS_OK) {
        return answers;
    }
    natsSubscription_SetPendingLimits(replies, -1, -1);
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        natsConnection_PublishRequest(connection, subjects[i].c_str(),
                                      (prefix + "." + std::to_string(i)).c_str(), bodies[i].data(),
                                      static_cast<int>(bodies[i].size()));
    }
    natsConnection_Flush(connection);
    const double until = Now() + milliseconds / 1000.0;
    std::size_t missing = subjects.size();
    for (natsMsg* message = nullptr;
         missing > 0 && Now() < until &&
         natsSubscription_NextMsg(&message, replies,
                                  static_cast<std::int64_t>((until - Now()) * 1000) + 1) ==
             NATS_OK;) {
        const std::size_t i =
            std::strtoull(natsMsg_GetSubject(message) + prefix.size() + 1, nullptr, 10);
        if (i < answers.size() && !answers[i]) {
            answers[i] = TextOf(message);
            missing -= every ? 0 : 1;
        } else if (i < answers.size() && every) {
            std::string answer = TextOf(message);
            if (NumberField(answer, 0, answer.size(), "total") > 0) {
                answers[i] = std::move(answer);
            }
        }
        natsMsg_Destroy(message);
    }
    natsSubscription_Destroy(replies);
    return answers;
}

// The configuration of each consumer not yet read, and whether anyone now listens to a push
// consumer nobody listened to.
void ReadNew(ConsumerSweep& sweep) {
    std::vector<ConsumerId> asked;
    {
        const std::lock_guard<std::mutex> held(sweep.lock);
        for (const auto& [id, tracked] : sweep.consumers) {
            if (asked.size() < ReadAtOnceMost &&
                (!tracked.known || (!tracked.consumer.deliverSubject.empty() &&
                                    tracked.consumer.reader == ConsumerReader::Nobody))) {
                asked.push_back(id);
            }
        }
    }
    std::vector<std::string> subjects;
    for (const ConsumerId& id : asked) {
        subjects.push_back("$JS.API.CONSUMER.INFO." + id.first + "." + id.second);
    }
    const auto answers =
        AskedAll(sweep.connection, subjects, std::vector<std::string>(subjects.size()),
                 AnswerWaitMilliseconds);
    const std::lock_guard<std::mutex> held(sweep.lock);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const auto at = sweep.consumers.find(asked[i]);
        if (!answers[i] || at == sweep.consumers.end()) {
            continue;
        }
        const std::string& answer = *answers[i];
        if (answer.find("\"error\"") != std::string::npos) {
            // Gone before it was read (JetStream's "consumer not found").
            if (NumberField(answer, 0, answer.size(), "err_code") == 10014) {
                sweep.consumers.erase(at);
            }
            continue;
        }
        ReadInfo(at->second, answer, 0, answer.size());
    }
}

// Whether anyone listens to the pulls' reply subjects, asked of every server at once.
void ReadPullers(ConsumerSweep& sweep, const std::string& account) {
    std::vector<std::pair<ConsumerId, std::string>> asked;
    {
        const std::lock_guard<std::mutex> held(sweep.lock);
        for (auto& [id, tracked] : sweep.consumers) {
            if (!tracked.pullReply.empty()) {
                asked.emplace_back(id, std::exchange(tracked.pullReply, {}));
            }
        }
    }
    std::vector<std::string> subjects;
    std::vector<std::string> bodies;
    for (const auto& [id, reply] : asked) {
        subjects.emplace_back("$SYS.REQ.SERVER.PING.SUBSZ");
        bodies.push_back("{\"account\":\"" + account + "\",\"test\":\"" + reply +
                         "\",\"subscriptions\":true}");
    }
    // Every server answers for its own clients: someone listens when one of them says so.
    const auto answers = AskedAll(sweep.system, subjects, bodies, ListenedWaitMilliseconds, true);
    std::vector<bool> listened(asked.size(), false);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        listened[i] = answers[i] && NumberField(*answers[i], 0, answers[i]->size(), "total") > 0;
    }
    const std::lock_guard<std::mutex> held(sweep.lock);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const auto at = sweep.consumers.find(asked[i].first);
        if (at == sweep.consumers.end()) {
            continue;
        }
        if (listened[i]) {
            ListenedAt(at->second.consumer, asked[i].second);
        } else {
            at->second.askedReply = asked[i].second;
        }
    }
}

void DeleteBeyondBounds(ConsumerSweep& sweep) {
    std::vector<SweptConsumer> known;
    {
        const std::lock_guard<std::mutex> held(sweep.lock);
        // Only what has been read: a server busy making thousands of real clients' consumers
        // (a benchmark's) may take longer than their grace to answer for them.
        for (const auto& [id, tracked] : sweep.consumers) {
            if (tracked.known) {
                known.push_back(tracked.consumer);
            }
        }
    }
    for (SweptConsumer& consumer : known) {
        if (consumer.reader == ConsumerReader::Player) {
            consumer.address = MintedAddress(*sweep.minted, consumer.user);
        }
    }
    const std::vector<ConsumerVerdict> verdicts = ConsumersBeyondBounds(known, Now());
    // All asked at once, the answers left unread: the sweep keeps up with a client that makes
    // consumers by the thousand.
    for (const ConsumerVerdict& verdict : verdicts) {
        const std::string subject =
            "$JS.API.CONSUMER.DELETE." + verdict.stream + "." + verdict.name;
        natsConnection_PublishRequest(sweep.connection, subject.c_str(), sweep.answers.c_str(),
                                      nullptr, 0);
        const std::lock_guard<std::mutex> held(sweep.lock);
        sweep.consumers.erase({verdict.stream, verdict.name});
    }
    natsConnection_FlushTimeout(sweep.connection, 5000);
    if (!verdicts.empty()) {
        sweep.deleted += verdicts.size();
        std::fprintf(stderr, "kelvaranthos-keeper: deleted %zu consumers (%s: %s)\n",
                     verdicts.size(), verdicts.front().name.c_str(),
                     verdicts.front().reason.c_str());
    }
}

void Sweep(ConsumerSweep& sweep, const std::string& account) {
    double listed = 0;
    // The first listing finds the consumers made before the gate started: their pulls may be
    // some seconds apart, so they have as long again before they are nobody's.
    ListAll(sweep, Now() + UnclaimedConsumerSeconds);
    listed = Now();
    while (!sweep.stopping) {
        // What is beyond the bounds already goes before the new are read.
        DeleteBeyondBounds(sweep);
        ReadNew(sweep);
        ReadPullers(sweep, account);
        DeleteBeyondBounds(sweep);
        for (int slept = 0; slept < TickMilliseconds && !sweep.stopping; slept += 100) {
            nats_Sleep(100);
        }
        if (Now() - listed > ListSeconds) {
            ListAll(sweep, Now());
            listed = Now();
        }
    }
}

natsStatus ConnectAs(const std::string& address, NatsLogin& login, natsOptions*& options,
                     natsConnection*& connection) {
    natsStatus status = OptionsForServers(options, ServerUrls(address));
    if (status == NATS_OK) {
        natsOptions_SetMaxReconnect(options, -1);
        natsOptions_SetReconnectWait(options, 500);
        UseLogin(options, login);
        status = ConnectSigned(&connection, options);
    }
    return status;
}

} // namespace

std::string StartConsumerSweep(const std::string& address, const NatsCredentials& keeper,
                               const std::string& account, const NatsCredentials& system,
                               MintedAddresses& minted, ConsumerSweep& sweep) {
    sweep.login.credentials = keeper;
    sweep.systemLogin.credentials = system;
    sweep.minted = &minted;
    natsStatus status = ConnectAs(address, sweep.login, sweep.options, sweep.connection);
    if (status == NATS_OK) {
        status = ConnectAs(address, sweep.systemLogin, sweep.systemOptions, sweep.system);
    }
    for (const std::string& stream : SweptStreams()) {
        const std::pair<std::string, natsMsgHandler> subjects[] = {
            {std::string(CreatedPrefix) + stream + ".*", OnCreated},
            {std::string(DeletedPrefix) + stream + ".*", OnDeleted},
            {std::string(PullPrefix) + stream + ".*", OnPull},
        };
        for (const auto& [subject, handler] : subjects) {
            natsSubscription* subscription = nullptr;
            if (status == NATS_OK) {
                status = natsConnection_Subscribe(&subscription, sweep.connection, subject.c_str(),
                                                  handler, &sweep);
            }
            if (status == NATS_OK) {
                sweep.subscriptions.push_back(subscription);
            }
        }
    }
    char* inbox = nullptr;
    if (status == NATS_OK) {
        status = natsInbox_Create(&inbox);
    }
    if (status == NATS_OK) {
        sweep.answers = inbox;
        natsInbox_Destroy(inbox);
        natsSubscription* answers = nullptr;
        status = natsConnection_Subscribe(&answers, sweep.connection, sweep.answers.c_str(),
                                          OnAnswer, nullptr);
        if (status == NATS_OK) {
            sweep.subscriptions.push_back(answers);
        }
    }
    if (status == NATS_OK) {
        status = natsConnection_Flush(sweep.connection);
    }
    if (status != NATS_OK) {
        return std::string("the sweep of consumers does not start: ") + natsStatus_GetText(status);
    }
    sweep.worker = std::thread([&sweep, account] { Sweep(sweep, account); });
    return {};
}

} // namespace kel
