// kelvaranthos-arena: whole games between chosen players on every core, and how each did.
//
//   kelvaranthos-arena [--games N] [--jobs J] [--seed S] [--keys DIR] [--graphics] PLAYER...
//
// PLAYER is random, autoplay, easy or strong; two to four of them. Game i seats them rotated
// by i (so each plays every slot equally often) on a seed number spread by S and i. Prints,
// for each player as listed, the games it won (a tie shares the win) with a 95 % interval,
// its mean final total and the time of its decisions, and how often each place in the turn
// order won. The levels are deterministic and there are 999 galaxies, so the same game is
// often played twice: the figures are over the distinct games. With --keys every game's
// key file is written to DIR/game-I.keys, for --replay or the transcript tool.

#include "tools/arena/ArenaGame.h"
#include "tools/arena/ArenaTally.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kel::ArenaPlayer;

struct Settings {
    std::uint64_t games = 2000;
    int jobs = 0;
    std::uint64_t seed = 1;
    std::string keys;
    bool graphics = false;
    std::vector<ArenaPlayer> players;
};

struct Tally {
    std::uint64_t done = 0;
    std::uint64_t failed = 0;
    std::vector<kel::ArenaRecord> records; // of the games that ended by the rules
    std::vector<std::vector<double>> seconds;
};

std::uint64_t Spread(std::uint64_t seed, std::uint64_t game) {
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + game * 0xBF58476D1CE4E5B9ull + 1;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Every rotation of the seats is played on the same seed number, so that no player is
// luckier in its galaxies than another.
kel::ArenaGameSetting SettingOf(const Settings& settings, std::uint64_t game) {
    const std::size_t n = settings.players.size();
    const std::uint64_t round = game / n;
    kel::ArenaGameSetting setting;
    for (std::size_t s = 0; s < n; ++s) {
        setting.seats.push_back(settings.players[(s + game) % n]);
    }
    setting.seedNumber = static_cast<int>(1 + Spread(settings.seed, round) % 999);
    setting.choices = Spread(settings.seed + 1, game);
    return setting;
}

void Count(const Settings& settings, Tally& tally, std::uint64_t game,
           const kel::ArenaGameResult& result) {
    ++tally.done;
    const std::size_t n = settings.players.size();
    if (result.outcome.end != kel::GameEnd::ShutDown || !result.standings) {
        ++tally.failed;
        std::cerr << "\ngame " << game << " did not end by its rules:\n"
                  << result.outcome.broken << "\n";
        return;
    }
    std::vector<std::size_t> listed;
    for (std::size_t s = 0; s < n; ++s) {
        listed.push_back((s + game) % n); // the listed player in seat s
    }
    tally.records.push_back(kel::RecordOf(result, listed));
    for (std::size_t s = 0; s < n; ++s) {
        auto& seconds = tally.seconds[listed[s]];
        seconds.insert(seconds.end(), result.seats[s].decisionSeconds.begin(),
                       result.seats[s].decisionSeconds.end());
    }
}

void ShowProgress(const Settings& settings, const Tally& tally, double seconds, bool final) {
    const int width = 30;
    const int filled = static_cast<int>(width * static_cast<double>(tally.done) /
                                        static_cast<double>(settings.games));
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar += std::string(static_cast<std::size_t>(width - filled), '.');
    const double rate = seconds > 0 ? static_cast<double>(tally.done) / seconds : 0;
    const double left = rate > 0 ? static_cast<double>(settings.games - tally.done) / rate : 0;
    char line[160];
    std::snprintf(line, sizeof line, "[%s] %llu/%llu games, %.1f games/s, %.0f s left", bar.c_str(),
                  static_cast<unsigned long long>(tally.done),
                  static_cast<unsigned long long>(settings.games), rate, left);
    const bool terminal = isatty(2) != 0;
    std::cerr << (terminal ? "\r" : "") << line << (terminal && !final ? "" : "\n") << std::flush;
}

double Quantile(std::vector<double>& values, double q) {
    if (values.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(
        std::min<double>(static_cast<double>(values.size() - 1),
                         std::floor(q * static_cast<double>(values.size()))));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

std::string Percent(const kel::WinRate& rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%6.1f%% %7.1f%% - %5.1f%%",
                  rate.games > 0 ? 100 * rate.wins / rate.games : 0, 100 * rate.low,
                  100 * rate.high);
    return text;
}

bool EqualPlayers(const Settings& settings) {
    return std::all_of(settings.players.begin(), settings.players.end(),
                       [&](ArenaPlayer player) { return player == settings.players.front(); });
}

void PrintTable(const Settings& settings, Tally& tally) {
    const kel::ArenaSummary summary = kel::Summarise(tally.records, settings.players.size());
    std::printf("distinct games: %zu of %zu played (a game played again alike counts once)\n",
                summary.distinct, summary.played);
    std::printf("%-3s %-9s %8s %8s %7s %17s %12s %26s\n", "", "player", "distinct", "wins", "win %",
                "95 % interval", "mean total", "decision ms: median/p99/max");
    for (std::size_t i = 0; i < settings.players.size(); ++i) {
        const kel::WinRate& rate = summary.players[i];
        std::vector<double>& seconds = tally.seconds[i];
        const double median = Quantile(seconds, 0.5) * 1000;
        const double p99 = Quantile(seconds, 0.99) * 1000;
        const double most =
            seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end()) * 1000;
        std::printf("%-3zu %-9s %8.0f %8.1f %s %12.0f %10.3f/%.3f/%.3f\n", i + 1,
                    kel::ArenaPlayerName(settings.players[i]).c_str(), rate.games, rate.wins,
                    Percent(rate).c_str(), summary.meanTotal[i], median, p99, most);
    }
    // Between equal players the listed ones must come out even; what is left to measure is
    // the seats, by their place in the turn order.
    if (EqualPlayers(settings)) {
        std::printf("seat balance over the distinct games, by the turn order:\n");
        for (std::size_t place = 0; place < settings.players.size(); ++place) {
            const kel::WinRate& rate = summary.byTurnOrder[place];
            std::printf("    mover %zu %8.0f %8.1f %s\n", place + 1, rate.games, rate.wins,
                        Percent(rate).c_str());
        }
    }
    std::printf("games that did not end by the rules: %llu\n",
                static_cast<unsigned long long>(tally.failed));
}

int Arena(const Settings& settings) {
    std::cerr << "arena: " << settings.games << " games of";
    for (const ArenaPlayer player : settings.players) {
        std::cerr << " " << kel::ArenaPlayerName(player);
    }
    std::cerr << ", seed " << settings.seed << ", " << settings.jobs << " jobs\n";
    Tally tally;
    tally.seconds.resize(settings.players.size());
    std::atomic<std::uint64_t> next{0};
    std::mutex lock;
    const auto start = std::chrono::steady_clock::now();
    auto shown = start;
    kel::GameRunOptions options;
    options.drawGraphics = settings.graphics;
    const auto work = [&]() {
        for (std::uint64_t game; (game = next++) < settings.games;) {
            const kel::ArenaGameResult result =
                kel::PlayArenaGame(SettingOf(settings, game), options);
            if (!settings.keys.empty()) {
                std::ofstream(settings.keys + "/game-" + std::to_string(game) + ".keys")
                    << kel::KeyFileText(result.outcome.keys);
            }
            const std::lock_guard<std::mutex> guard(lock);
            Count(settings, tally, game, result);
            const auto now = std::chrono::steady_clock::now();
            if (now - shown > std::chrono::milliseconds(isatty(2) != 0 ? 500 : 30000)) {
                shown = now;
                ShowProgress(settings, tally, std::chrono::duration<double>(now - start).count(),
                             false);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < settings.jobs; ++j) {
        threads.emplace_back(work);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ShowProgress(settings, tally,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                 true);
    PrintTable(settings, tally);
    return tally.failed == 0 ? 0 : 1;
}

int Usage() {
    std::cerr << "usage: kelvaranthos-arena [--games N] [--jobs J] [--seed S] [--keys DIR]"
                 " [--graphics] PLAYER...\n"
                 "  PLAYER: random, autoplay, easy or strong; two to four of them\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        ArenaPlayer player{};
        if (option == "--games" && hasValue) {
            settings.games = std::strtoull(argv[++i], nullptr, 10);
        } else if (option == "--jobs" && hasValue) {
            settings.jobs = std::atoi(argv[++i]);
        } else if (option == "--seed" && hasValue) {
            settings.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (option == "--keys" && hasValue) {
            settings.keys = argv[++i];
        } else if (option == "--graphics") {
            settings.graphics = true;
        } else if (kel::ArenaPlayerNamed(option, player)) {
            settings.players.push_back(player);
        } else {
            return Usage();
        }
    }
    if (settings.players.size() < 2 || settings.players.size() > 4 || settings.games == 0 ||
        settings.jobs < 0) {
        return Usage();
    }
    if (settings.jobs == 0) {
        settings.jobs = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    }
    return Arena(settings);
}
