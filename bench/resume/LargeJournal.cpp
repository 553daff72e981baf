// kelvaranthos-large-journal MEGABYTES
//
// The work of --resume on a journal of MEGABYTES: a game whose player answered the number of
// players wrongly line after line (each answer asked again), read as a journal and replayed
// quietly up to the handover, where the live screen is drawn; the replay is also the check
// that the keys lead to a prompt. Then what a plain start does before it asks whether to
// continue the game: the same replay, telling how far the game got as it goes (the answer Y
// goes on from there, with no replay more). Prints the seconds of
// each step and the peak memory of the process, for the journal's size: --resume is to start
// within a second per megabyte, in memory proportional to it.

#include "app/Program.h"
#include "journal/GameSummary.h"
#include "journal/KeyFile.h"
#include "journal/Resume.h"
#include "platform/headless/HeadlessPlatform.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

double Since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024; // kilobytes on Linux
}

} // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::stol(argv[1]) : 0;
    if (megabytes < 1) {
        std::fputs("usage: kelvaranthos-large-journal MEGABYTES\n", stderr);
        return 2;
    }
    // "999" for the seed, then "9" (no such number of players) again and again.
    std::string journal = "999\n";
    const std::size_t size = static_cast<std::size_t>(megabytes) * 1024 * 1024;
    journal.reserve(size + 2);
    while (journal.size() < size) {
        journal += "9\n";
    }
    std::printf("journal of %.1f MB (peak memory %.0f MB with it)\n",
                static_cast<double>(journal.size()) / (1024 * 1024), PeakMegabytes());

    auto start = SteadyClock::now();
    const kel::JournalKeys keys = kel::ParseJournal(journal);
    const double read = Since(start);
    std::printf("read:    %6.2f s, %zu keys, peak memory %.0f MB\n", read, keys.keys.size(),
                PeakMegabytes());

    start = SteadyClock::now();
    auto live = std::make_unique<kel::HeadlessPlatform>();
    kel::ResumingPlatform resuming(live->platform, keys.keys);
    try {
        kel::RunProgram(resuming.Bundle(),
                        [&](kel::Console& console) { resuming.Attach(console); });
    } catch (const kel::KeysExhausted&) {
    }
    const double replayed = Since(start);
    std::printf("replayed:%6.2f s, handed over: %s, peak memory %.0f MB\n", replayed,
                resuming.HandedOver() ? "yes" : "no", PeakMegabytes());
    std::printf("--resume: %.2f s, %.3f s per MB\n", read + replayed,
                (read + replayed) / static_cast<double>(megabytes));

    start = SteadyClock::now();
    const kel::JournalStory story = kel::TellJournal(kel::RunObservedProgram, keys);
    std::printf("asked:   %6.2f s (%s, %s), peak memory %.0f MB\n", Since(start),
                kel::DescribeProgress(story.summary).c_str(),
                story.end ? "the game ends" : "a prompt follows", PeakMegabytes());
    return 0;
}
