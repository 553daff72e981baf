// kelvaranthos-soak: random whole games on every core, with the invariants checked.
//
//   kelvaranthos-soak [--games N] [--seed S] [--jobs J] [--out DIR] [--graphics]
//                     [--hang-seconds T]
//   kelvaranthos-soak --replay I --seed S [--out DIR] [--graphics]
//   kelvaranthos-soak --grammar-bytes KEYFILE
//
// Each failure (a crash or sanitizer report, a hang, a broken invariant) leaves
// DIR/game-I.keys, a key file for the transcript tool, and DIR/game-I.log. --replay plays
// game I of the soak with seed S alone and writes its key file line by line, so that a game
// that crashes or hangs still leaves every key it was given; a game of the answer grammar
// also leaves DIR/game-I.bytes, the same game as an input of the whole-game fuzz target
// (written when it ends). --grammar-bytes prints a key
// file's lines in the byte format of the whole-game fuzz target, for its corpus.

#include "journal/KeyFile.h"
#include "tools/soak/AnswerGrammar.h"
#include "tools/soak/SoakGames.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Set by SIGINT and SIGTERM: the soak stops, and the summary counts the games played so far.
volatile sig_atomic_t stopAsked = 0;

// Storing one flag is all that is done in signal context; Soak looks at it at the top of each
// round of its loop and does the killing and counting there.
void AskToStop(int) {
    stopAsked = 1;
}

using Clock = std::chrono::steady_clock;

struct Settings {
    std::uint64_t games = 100000;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    // 0 stands for one worker per online processor and is filled in by main before Soak uses it as
    // the stride.
    int jobs = 0;
    std::string out = "build/soak";
    bool graphics = false;
    double hangSeconds = 60;
    // Below 0 means no replay was asked for, since 0 is itself a valid game number.
    long long replay = -1;
    std::string grammarBytesOf;
};

// One byte per finished game through the pipe: what became of it.
enum Report : char {
    EndedByShutDown = 's',
    KeysRanOut = 'k',
    Broken = 'i',
};

// Workers and replays both take their options from here, so a failed game is played again with the
// same display setting and the same line limit.
kel::GameRunOptions RunOptions(const Settings& settings) {
    kel::GameRunOptions options;
    options.drawGraphics = settings.graphics;
    return options;
}

std::string GamePath(const Settings& settings, std::uint64_t game, const char* extension) {
    return settings.out + "/game-" + std::to_string(game) + extension;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Plays the games first, first + stride, ... below the total, reporting each through `fd`.
[[noreturn]] void Work(const Settings& settings, std::uint64_t first, std::uint64_t stride,
                       int fd) {
    // The stride is the number of jobs, so no two workers share a game: with 4 jobs, worker 1
    // plays 1, 5, 9 and so on. The order matters, because the parent works out game numbers from
    // it.
    for (std::uint64_t game = first; game < settings.games; game += stride) {
        const kel::GameOutcome outcome =
            kel::PlaySoakGame(settings.seed, game, RunOptions(settings));
        char report = EndedByShutDown;
        if (outcome.end == kel::GameEnd::KeysRanOut) {
            report = KeysRanOut;
        } else if (outcome.end != kel::GameEnd::ShutDown) {
            // Both a broken invariant and an end without ShutDown are reported this way. The files
            // are written before the byte is sent, so they are complete when the parent counts the
            // failure.
            report = Broken;
            WriteFile(GamePath(settings, game, ".keys"), kel::KeyFileText(outcome.keys));
            WriteFile(GamePath(settings, game, ".log"),
                      outcome.end == kel::GameEnd::NoShutDown
                          ? std::string("the program ended without ShutDown\n")
                          : "broken invariant: " + outcome.broken);
        }
        // The byte carries no game number: the parent takes the bytes in order and adds the stride
        // for each one, so exactly one must be sent per finished game.
        if (write(fd, &report, 1) != 1) {
            _exit(3);
        }
    }
    // _exit leaves out the exit handlers and stream buffers copied from the parent by fork. Status
    // 0 tells the parent that the whole share was played.
    _exit(0);
}

// Game `game` alone, its keys written out as they are given.
int Replay(const Settings& settings, std::uint64_t game) {
    const std::string path = GamePath(settings, game, ".keys");
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::cerr << "kelvaranthos-soak: cannot write " << path << "\n";
        return 2;
    }
    kel::GameRunOptions options = RunOptions(settings);
    std::string keys;
    options.onKeys = [&](const std::string& line) {
        // The keys arrive here before the program reads them, so the line that crashes or hangs a
        // game is already in the file. The whole text is written again each time because
        // KeyFileText puts an end mark after an unfinished last line, and that mark must go when
        // more keys follow.
        keys += line;
        // The key file of the keys so far: a line is complete once its Enter is given.
        std::rewind(file);
        const std::string text = kel::KeyFileText(keys);
        std::fwrite(text.data(), 1, text.size(), file);
        // Flushing hands the text to the system, where it outlives a crash of this process. It
        // must also come before ftruncate, which works on the descriptor and knows nothing of the
        // stream's buffer.
        std::fflush(file);
        // The new text can be shorter than the old one when an end mark has gone, so what is left
        // of the old tail is cut off.
        if (ftruncate(fileno(file), static_cast<off_t>(text.size())) != 0) {
            std::perror("ftruncate");
        }
    };
    std::string bytes;
    const kel::GameOutcome outcome = kel::PlaySoakGame(settings.seed, game, options, &bytes);
    std::fclose(file);
    // Only a game of the answer grammar fills this; after an autoplay game it is still empty and
    // no .bytes file is written.
    if (!bytes.empty()) {
        WriteFile(GamePath(settings, game, ".bytes"), bytes);
    }
    // NoteFailure searches the log for words of the messages below to sort the failure, so a
    // change of wording here must be made there too.
    if (outcome.end == kel::GameEnd::InvariantBroken) {
        std::cerr << "broken invariant: " << outcome.broken;
        return 1;
    }
    if (outcome.end == kel::GameEnd::NoShutDown) {
        std::cerr << "the program ended without ShutDown\n";
        return 1;
    }
    std::cerr << "game " << game << " ended without a failure\n";
    return 0;
}

// The parent's view of one child process. Between rounds of Soak's loop, fd is the open read end
// of its pipe; -1 marks a worker whose share is finished, to be removed at the end of the round.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::uint64_t next = 0; // the game it is playing
    // When it was started or last reported a game, so the hang limit is measured per game and not
    // over the worker's life.
    Clock::time_point since;
};

Worker StartWorker(const Settings& settings, std::uint64_t first, std::uint64_t stride, int index) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    // Text still in stdio buffers would be copied by fork and could come out twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string log = settings.out + "/worker-" + std::to_string(index) + ".log";
        // Appending keeps the earlier reports when a worker is started again under the same index.
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (logFd >= 0) {
            dup2(logFd, 2);
        }
        // Work does not return, so the child never runs the parent's code below.
        Work(settings, first, stride, fds[1]);
    }
    // The parent must give up its copy of the write end: while a copy is open, the pipe would not
    // report its end after the worker has gone, and Soak would not notice.
    close(fds[1]);
    return Worker{pid, fds[0], first, Clock::now()};
}

// A file that cannot be opened gives an empty text, so no word is found in it.
bool FileContains(const std::string& path, const std::string& word) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str().find(word) != std::string::npos;
}

// Plays a failed game again in a process of its own, which writes its keys and its report.
void ReplayFailedGame(const Settings& settings, std::uint64_t game) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string log = GamePath(settings, game, ".log");
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (logFd >= 0) {
            // Crash and sanitizer reports go to standard error, so this brings them into the
            // game's log, along with Replay's own messages.
            dup2(logFd, 2);
        }
        _exit(Replay(settings, game));
    }
    const auto start = Clock::now();
    for (;;) {
        int status = 0;
        // The wait does not block, so that the time limit can be checked about every 20 ms. The
        // limit here covers the whole replay. How the replay ended is read from its log by
        // NoteFailure, not from the status.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return;
        }
        if (std::chrono::duration<double>(Clock::now() - start).count() > settings.hangSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            std::ofstream(GamePath(settings, game, ".log"), std::ios::app)
                << "hung: no line asked for in " << settings.hangSeconds << " s; killed\n";
            return;
        }
        usleep(20000);
    }
}

// Rounded to whole seconds, then split: 3725.4 gives 3725, shown as 1:02:05.
std::string Duration(double seconds) {
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

// Each game counted in done is also counted in exactly one of the other numbers. Those that are
// neither shutDown nor keysRanOut are also listed in failed.
struct Tally {
    std::uint64_t done = 0;
    std::uint64_t shutDown = 0;
    std::uint64_t keysRanOut = 0;
    std::uint64_t broken = 0;
    std::uint64_t crashes = 0;
    std::uint64_t sanitizer = 0;
    std::uint64_t hangs = 0;
    std::uint64_t notReproduced = 0; // a worker failed, the game alone did not
    std::vector<std::uint64_t> failed;
};

// Takes a report from a worker that finished its game. A broken game needs no replay here, as the
// worker has already written its key file and log.
void Count(Tally& tally, char report, std::uint64_t game) {
    ++tally.done;
    if (report == EndedByShutDown) {
        ++tally.shutDown;
    } else if (report == KeysRanOut) {
        ++tally.keysRanOut;
    } else {
        ++tally.broken;
        tally.failed.push_back(game);
    }
}

void ShowProgress(const Settings& settings, const Tally& tally, double seconds, bool final) {
    const double rate = seconds > 0 ? static_cast<double>(tally.done) / seconds : 0;
    // The numbers are unsigned, so min keeps the difference from wrapping below zero. With 250 of
    // 1000 games done in 50 s, the rate is 5 games/s and 150 s are left.
    const double left =
        rate > 0 ? static_cast<double>(settings.games - std::min(settings.games, tally.done)) / rate
                 : 0;
    const int width = 30;
    // The divisor is at least 1, for a soak of no games. 250 of 1000 games give 7.5, cut to 7
    // marks and 23 dots.
    const int filled =
        static_cast<int>(width * static_cast<double>(tally.done) /
                         static_cast<double>(std::max<std::uint64_t>(1, settings.games)));
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar += std::string(static_cast<std::size_t>(width - filled), '.');
    char line[200];
    std::snprintf(line, sizeof line, "[%s] %llu/%llu games, %.0f games/s, %s left, %zu failed",
                  bar.c_str(), static_cast<unsigned long long>(tally.done),
                  static_cast<unsigned long long>(settings.games), rate, Duration(left).c_str(),
                  tally.failed.size());
    const bool terminal = isatty(2) != 0;
    // On a terminal the line is drawn over the last one and ended only at the final call; in a
    // file or pipe each progress report is a line of its own.
    std::cerr << (terminal ? "\r" : "") << line << (terminal && !final ? "" : "\n") << std::flush;
}

// For a game whose worker died or hung before reporting it: the game is replayed to get its keys,
// then sorted by its log. A hang is known from the worker and is counted as such whatever the
// replay does. A log with none of the known words counts as a crash.
void NoteFailure(const Settings& settings, Tally& tally, std::uint64_t game, bool hung) {
    ReplayFailedGame(settings, game);
    const std::string log = GamePath(settings, game, ".log");
    if (hung) {
        ++tally.hangs;
    } else if (FileContains(log, "ended without a failure")) {
        ++tally.notReproduced;
    } else if (FileContains(log, "Sanitizer") || FileContains(log, "runtime error")) {
        ++tally.sanitizer;
    } else if (FileContains(log, "broken invariant") || FileContains(log, "without ShutDown")) {
        ++tally.broken;
    } else {
        ++tally.crashes;
    }
    tally.failed.push_back(game);
}

int Soak(const Settings& settings) {
    std::cerr << "soak of " << settings.games << " games, seed " << settings.seed << ", "
              << settings.jobs << " jobs, graphics " << (settings.graphics ? "on" : "off")
              << "; failures go to " << settings.out << "/\n";
    const auto start = Clock::now();
    const auto stride = static_cast<std::uint64_t>(settings.jobs);
    std::vector<Worker> workers;
    for (int w = 0; w < settings.jobs; ++w) {
        // With more jobs than games, a worker whose first game is past the end plays nothing and
        // exits with status 0.
        workers.push_back(StartWorker(settings, static_cast<std::uint64_t>(w), stride, w));
    }
    Tally tally;
    auto shown = Clock::now();
    const double showEvery = isatty(2) != 0 ? 0.5 : 30;
    // Set after the first workers are forked, so those keep the default action. Workers started
    // later inherit the handler, which is why the parent uses SIGKILL to end them.
    signal(SIGINT, AskToStop);
    signal(SIGTERM, AskToStop);
    for (;;) {
        if (stopAsked != 0) {
            for (Worker& worker : workers) {
                kill(worker.pid, SIGKILL);
                int status = 0;
                waitpid(worker.pid, &status, 0);
                // The reports already sent still count; the games in play do not.
                char reports[4096];
                // The worker is dead by now, so nothing more can be written and this reads up to
                // the end of the pipe without waiting for new reports.
                for (ssize_t count; (count = read(worker.fd, reports, sizeof reports)) > 0;) {
                    for (ssize_t r = 0; r < count; ++r) {
                        Count(tally, reports[r], worker.next);
                        worker.next += stride;
                    }
                }
                close(worker.fd);
            }
            workers.clear();
            std::cerr << "\nstopped: the games still in play are not counted\n";
            break;
        }
        std::vector<pollfd> fds;
        for (const Worker& worker : workers) {
            fds.push_back(pollfd{worker.fd, POLLIN, 0});
        }
        if (fds.empty()) {
            break;
        }
        // Only a pause until something happens. The 200 ms limit lets the loop look at the stop
        // flag, the hang limits and the progress line even when no worker reports.
        poll(fds.data(), fds.size(), 200);
        for (std::size_t i = 0; i < workers.size(); ++i) {
            Worker& worker = workers[i];
            if (worker.fd < 0) {
                continue;
            }
            bool ended = false;
            // Looked at afresh: a replay of another game may have kept this loop away a while.
            pollfd now{worker.fd, POLLIN, 0};
            if (poll(&now, 1, 0) > 0 && (now.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char reports[256];
                const ssize_t count = read(worker.fd, reports, sizeof reports);
                // No bytes on a readable pipe means its write end is closed: the worker has exited
                // or crashed, and all its reports have been read.
                ended = count <= 0;
                for (ssize_t r = 0; r < count; ++r) {
                    // With stride 4 and next at 1, the bytes "sks" stand for games 1, 5 and 9 and
                    // leave next at 13, the game now being played.
                    Count(tally, reports[r], worker.next);
                    worker.next += stride;
                    worker.since = Clock::now();
                }
            }
            const bool hung =
                !ended && std::chrono::duration<double>(Clock::now() - worker.since).count() >
                              settings.hangSeconds;
            if (!ended && !hung) {
                continue;
            }
            if (hung) {
                kill(worker.pid, SIGKILL);
            }
            int status = 0;
            // The worker has ended or been killed, so this wait is short; it also clears the dead
            // process from the system's table.
            waitpid(worker.pid, &status, 0);
            close(worker.fd);
            worker.fd = -1;
            const bool clean = !hung && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            // The first unreported game is the one that failed. If next is past the last game
            // there is none to blame.
            if (!clean && worker.next < settings.games) {
                ++tally.done;
                NoteFailure(settings, tally, worker.next, hung);
                // The failed game is stepped over, or the new worker would fail on it again. If
                // game 9 crashes with stride 4, it is noted and play goes on from 13.
                worker.next += stride;
            }
            if (worker.next < settings.games) {
                worker = StartWorker(settings, worker.next, stride, static_cast<int>(i));
            }
        }
        // A worker that was replaced has a new descriptor and stays; the rest have finished their
        // shares. Once none are left, the loop ends.
        std::erase_if(workers, [](const Worker& worker) { return worker.fd < 0; });
        if (std::chrono::duration<double>(Clock::now() - shown).count() >= showEvery) {
            shown = Clock::now();
            ShowProgress(settings, tally, std::chrono::duration<double>(shown - start).count(),
                         false);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ShowProgress(settings, tally, seconds, true);
    std::cout << "soak seed " << settings.seed << ": " << tally.done << " games in "
              << Duration(seconds) << " ("
              << static_cast<long>(static_cast<double>(tally.done) / seconds) << " games/s, "
              << settings.jobs << " jobs)\n"
              << "  ended by the program: " << tally.shutDown
              << ", stopped when the answers ran out: " << tally.keysRanOut << "\n"
              << "  crashes: " << tally.crashes << ", sanitizer reports: " << tally.sanitizer
              << ", hangs: " << tally.hangs << ", broken invariants: " << tally.broken
              << ", failures not reproduced alone: " << tally.notReproduced << "\n";
    for (const std::uint64_t game : tally.failed) {
        std::cout << "  failed: game " << game << ": " << GamePath(settings, game, ".keys")
                  << " (replay: kelvaranthos-soak --replay " << game << " --seed " << settings.seed
                  << ")\n";
    }
    // The exit status tells a calling script whether any game failed, including failures that the
    // replay did not show again.
    return tally.failed.empty() ? 0 : 1;
}

int PrintGrammarBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "kelvaranthos-soak: cannot read " << path << "\n";
        return 2;
    }
    std::stringstream content;
    content << file.rdbuf();
    std::string keys;
    // The parsed keys are joined into the one run of bytes that GrammarBytesOfLines takes.
    for (const std::string& key : kel::ParseKeyFile(content.str())) {
        keys += key;
    }
    std::cout << kel::GrammarBytesOfLines(keys);
    return 0;
}

// Takes the whole text or refuses it: "12x" stops at the x and fails, as does a text without
// digits. value is written in either case, so it counts only when the result is true.
bool ParseNumber(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        std::uint64_t value = 0;
        // The order of these tests matters: the option without a value comes first, then those
        // whose value is text. The ParseNumber test steps over the value and fills it in for the
        // tests after it.
        if (option == "--graphics") {
            settings.graphics = true;
        } else if (!hasValue) {
            ok = false;
        } else if (option == "--out") {
            settings.out = argv[++i];
        } else if (option == "--grammar-bytes") {
            settings.grammarBytesOf = argv[++i];
        } else if (!ParseNumber(argv[++i], value)) {
            ok = false;
        } else if (option == "--games") {
            settings.games = value;
        } else if (option == "--seed") {
            settings.seed = value;
            // Kept apart from the seed itself, so that a given seed of 0 is not replaced by a
            // random one.
            settings.seedGiven = true;
        } else if (option == "--jobs" && value > 0) {
            settings.jobs = static_cast<int>(value);
        } else if (option == "--hang-seconds" && value > 0) {
            settings.hangSeconds = static_cast<double>(value);
        } else if (option == "--replay") {
            settings.replay = static_cast<long long>(value);
        } else {
            ok = false;
        }
    }
    if (!ok) {
        std::cerr << "usage: kelvaranthos-soak [--games N] [--seed S] [--jobs J] [--out DIR]"
                     " [--graphics] [--hang-seconds T]\n"
                     "       kelvaranthos-soak --replay I --seed S [--out DIR] [--graphics]\n"
                     "       kelvaranthos-soak --grammar-bytes KEYFILE\n";
        return 2;
    }
    if (!settings.grammarBytesOf.empty()) {
        return PrintGrammarBytes(settings.grammarBytesOf);
    }
    if (!settings.seedGiven) {
        // Soak prints the drawn seed at its start and in its summary, so the games can be played
        // again.
        settings.seed = std::random_device{}() % 1000000000u;
    }
    if (settings.jobs == 0) {
        // sysconf returns -1 when it cannot tell, and at least one worker is needed.
        settings.jobs = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    }
    if (settings.replay >= 0) {
        return Replay(settings, static_cast<std::uint64_t>(settings.replay));
    }
    return Soak(settings);
}
