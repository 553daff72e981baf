// The floor under bench/room-load: what the server itself gives, with nothing of the game's.
// WRITERS writers at once, each with a connection and a subject of its own among the rooms'
// (spread over the rooms' streams as the rooms are), publish LINES lines of 150 bytes one
// after another, each with the expected last sequence of its subject, as a room's line goes,
// and an ordered consumer of their own follows the subject; the delay is from a line's
// publishing to its coming back through the consumer:
//   kelvaranthos-room-floor SERVER KEYS_FILE WRITERS LINES
// Connects as the server's keeper (players publish through the gate only), so that the gate is
// not in the floor either. Prints the lines per second and the delay (median, 99th percentile).

#include "bench/rooms/Quantile.h"
#include "online/RoomCode.h"
#include "online/RoomSeal.h"
#include "online/ServerList.h"
#include "platform/online/NatsKeys.h"
#include "platform/online/NatsLogin.h"
#include "platform/online/SeatKey.h"

#include <nats/nats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

struct Follower {
    std::mutex lock;
    std::condition_variable arrived;
    std::uint64_t last = 0; // the stream's sequence of the last line come back
};

void OnLine(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
    auto& follower = *static_cast<Follower*>(closure);
    jsMsgMetaData* meta = nullptr;
    if (natsMsg_GetMetaData(&meta, message) == NATS_OK) {
        {
            const std::lock_guard<std::mutex> held(follower.lock);
            follower.last = meta->Sequence.Stream;
        }
        follower.arrived.notify_all();
        jsMsgMetaData_Destroy(meta);
    }
    natsMsg_Destroy(message);
}

std::string SubjectOf(int writer) {
    std::mt19937_64 random(static_cast<std::uint64_t>(writer) * 7919 +
                           static_cast<std::uint64_t>(Steady::now().time_since_epoch().count()));
    char hex[33] = {};
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    // A room's subject (online/RoomSeal.h): in the stream of its first digit, as the rooms are.
    return kel::KeysSubject(std::string(kel::RoomSubjectPrefix) + hex[0] + "." + hex);
}

// One writer's lines; false when the server failed it.
bool Write(const std::string& url, kel::NatsLogin login, int writer, int lines,
           std::vector<double>& delays) {
    natsOptions* options = nullptr;
    natsConnection* connection = nullptr;
    jsCtx* jetStream = nullptr;
    natsSubscription* subscription = nullptr;
    Follower follower;
    bool good = natsOptions_Create(&options) == NATS_OK &&
                natsOptions_SetURL(options, url.c_str()) == NATS_OK &&
                kel::UseLogin(options, login) == NATS_OK &&
                natsOptions_SetTimeout(options, 20000) == NATS_OK &&
                kel::ConnectSigned(&connection, options) == NATS_OK &&
                natsConnection_JetStream(&jetStream, connection, nullptr) == NATS_OK;
    const std::string subject = SubjectOf(writer);
    if (good) {
        jsSubOptions follow;
        jsSubOptions_Init(&follow);
        const std::string stream = kel::RoomStreamOf(subject);
        follow.Stream = stream.c_str();
        follow.Ordered = true;
        good = js_Subscribe(&subscription, jetStream, subject.c_str(), OnLine, &follower, nullptr,
                            &follow, nullptr) == NATS_OK;
    }
    const std::string line(150, 'L');
    std::uint64_t last = 0;
    for (int i = 0; good && i < lines; ++i) {
        jsPubOptions publish;
        jsPubOptions_Init(&publish);
        publish.ExpectLastSubjectSeq = last;
        publish.MaxWait = 20000;
        jsPubAck* ack = nullptr;
        const Steady::time_point start = Steady::now();
        if (js_Publish(&ack, jetStream, subject.c_str(), line.data(), static_cast<int>(line.size()),
                       &publish, nullptr) != NATS_OK) {
            good = false;
            break;
        }
        const std::uint64_t sequence = ack->Sequence;
        jsPubAck_Destroy(ack);
        std::unique_lock<std::mutex> held(follower.lock);
        good = follower.arrived.wait_for(held, std::chrono::seconds(20),
                                         [&] { return follower.last >= sequence; });
        delays.push_back(std::chrono::duration<double>(Steady::now() - start).count());
        last = sequence;
    }
    if (connection != nullptr) {
        natsConnection_Close(connection);
    }
    natsSubscription_Destroy(subscription);
    jsCtx_Destroy(jetStream);
    natsConnection_Destroy(connection);
    natsOptions_Destroy(options);
    return good;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: kelvaranthos-room-floor SERVER KEYS_FILE WRITERS LINES\n",
                   stderr);
        return 2;
    }
    // A cluster's servers separated by commas: writer W writes to the Wth (modulo their count).
    std::vector<std::string> urls;
    for (const std::string& address :
         kel::ParseServerList(argv[1]).value_or(std::vector<std::string>{argv[1]})) {
        urls.push_back("nats://" + address);
    }
    std::string failure;
    const auto keys = kel::StartSodium() ? kel::ReadServerKeys(argv[2], false, failure)
                                         : std::nullopt;
    if (!keys) {
        std::fprintf(stderr, "kelvaranthos-room-floor: %s\n", failure.c_str());
        return 2;
    }
    const kel::NatsLogin login{kel::UnboundCredentials(keys->rooms, "keeper"), {}};
    const int writers = std::atoi(argv[3]);
    const int lines = std::atoi(argv[4]);
    std::vector<std::vector<double>> delays(static_cast<std::size_t>(std::max(writers, 0)));
    std::atomic<int> failed{0};
    const Steady::time_point start = Steady::now();
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([&, writer] {
            const std::string& url = urls[static_cast<std::size_t>(writer) % urls.size()];
            if (!Write(url, login, writer, lines, delays[static_cast<std::size_t>(writer)])) {
                ++failed;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    std::vector<double> all;
    for (const auto& some : delays) {
        all.insert(all.end(), some.begin(), some.end());
    }
    std::printf("floor: %d writers, failed %d, %zu lines in %.2f s: %.0f lines per second; "
                "published to followed back: median %.1f ms, p99 %.1f ms\n",
                writers, failed.load(), all.size(), seconds,
                static_cast<double>(all.size()) / seconds, 1000 * Quantile(all, 0.5),
                1000 * Quantile(all, 0.99));
    nats_Close();
    return failed.load() == 0 ? 0 : 1;
}
