// kelvaranthos-transcript [--computer N[:LEVEL]] [--pace PACE] [--journal FILE] [--frames FILE]
//                         KEYFILE
//
// Runs the whole program on the headless platform with the keys of KEYFILE and prints the
// screen buffer each time the line editor is about to wait for the first key of a line,
// and once more when the run ends ("end": the program ended by itself; "eof": the keys ran
// out while it waited for one). The headless clock is virtual, so pauses take no time,
// and it starts at a fixed time, so every run of a key file prints the same transcript.
//
// With --frames FILE it also writes, for each screen it prints, the 640 x 480 frame of the
// graphics display to FILE: one byte per pixel, its colour number (0-15), rows from the top,
// one frame after another. A frame is taken with the screen drawn and the cursor hidden; at
// the end the last screen is drawn in graphics again, as the web page keeps it. The web
// tests compare the page's canvas with these frames.
//
// With --computer the last N seats are the computer's, as in the game: the key file then holds
// only the people's keys, and --journal FILE writes every key the program read, the
// computer's among them, as the game's journal would. That file played without --computer
// gives the same transcript: it is how golden games with computer seats are recorded.

#include "app/Program.h"
#include "platform/KeyFile.h"
#include "platform/PlacedCursorWatch.h"
#include "platform/headless/HeadlessPlatform.h"
#include "seats/ComputerSeat.h"
#include "tests/support/Screen.h"

#include <fstream>
#include <iostream>
#include <optional>

namespace kel {

namespace {

constexpr double StartTime = 12 * 3600.0; // noon, on a whole second

struct Snapshot {
    std::vector<std::string> lines;
    Whole cursorRow = 0;
    Whole cursorColumn = 0;
};

Snapshot TakeSnapshot(const Console& console) {
    return {test::ScreenLines(console), console.cursorRow, console.cursorColumn};
}

// The frames are drawn only when asked for: drawing refreshes the screen, which a plain
// transcript leaves exactly as the program does.
class FrameWriter {
  public:
    explicit FrameWriter(const std::string& path) : wanted(!path.empty()) {
        if (wanted) {
            file.open(path, std::ios::binary | std::ios::trunc);
            opened = file.is_open();
        }
    }
    bool Wanted() const { return wanted; }
    bool Failed() const { return wanted && (!opened || !file); }
    // The screen as it stands, drawn with the cursor hidden.
    void WriteScreen(Console& console, const HeadlessGraphics& graphics) {
        if (!Wanted()) {
            return;
        }
        console.cursorShown = 0;
        RefreshScreen(console);
        Write(graphics);
    }
    // The last screen, drawn in graphics again after the program left for text.
    void WriteLastScreen(Console& console, const HeadlessGraphics& graphics) {
        if (!Wanted()) {
            return;
        }
        console.graphicsWanted = 1;
        WriteScreen(console, graphics);
    }

    void Close() {
        if (wanted && file.is_open()) {
            file.close();
        }
    }

  private:
    void Write(const HeadlessGraphics& graphics) {
        file.write(reinterpret_cast<const char*>(graphics.frame.data()),
                   static_cast<std::streamsize>(graphics.frame.size()));
    }
    bool wanted;
    bool opened = false;
    std::ofstream file;
};

class Transcript {
  public:
    explicit Transcript(const HeadlessSpeaker& tones) : speaker(tones) {}

    void Print(const std::string& kind, const Snapshot& snapshot) {
        const std::size_t tones = speaker.tones.size();
        std::cout << "=== screen " << ++screens << ": " << kind << " cursor " << snapshot.cursorRow
                  << "," << snapshot.cursorColumn << " beeps " << tones - tonesSeen << "\n";
        tonesSeen = tones;
        for (const std::string& line : snapshot.lines) {
            std::cout << line << "\n";
        }
    }

  private:
    const HeadlessSpeaker& speaker;
    int screens = 0;
    std::size_t tonesSeen = 0;
};

// The console is owned by the program and gone once it returns, so the state at the very
// end is noted while the console still exists: when the keys run out (the keyboard is
// asked to wait with none left) and when the program shuts down (the only time the text
// display's own cursor is placed).
class EndWatchingKeyboard final : public Keyboard {
  public:
    EndWatchingKeyboard(HeadlessKeyboard& script, Console*& program, FrameWriter& writer,
                        const HeadlessGraphics& display)
        : keys(script), console(program), frames(writer), graphics(display) {}
    std::string PollKey() override { return keys.PollKey(); }
    void WaitForKey(double maxSeconds) override {
        if (keys.keys.empty() && console != nullptr) {
            last = TakeSnapshot(*console);
            frames.WriteScreen(*console, graphics);
        }
        keys.WaitForKey(maxSeconds);
    }
    std::optional<Snapshot> last;

  private:
    HeadlessKeyboard& keys;
    Console*& console;
    FrameWriter& frames;
    const HeadlessGraphics& graphics;
};

struct Seating {
    ComputerSeats computers;
    Pace pace = Pace::Instant;
    std::string journalPath;
};

int RunTranscript(const std::vector<std::string>& keys, FrameWriter& frames,
                  const Seating& seating) {
    HeadlessPlatform hp;
    hp.clock.now = StartTime;
    for (const std::string& key : keys) {
        hp.keyboard.keys.push_back(key);
    }
    Console* console = nullptr;
    EndWatchingKeyboard keyboard(hp.keyboard, console, frames, hp.graphics);
    std::optional<Snapshot> last;
    PlacedCursorWatch text(hp.text, [&] {
        if (console != nullptr) {
            last = TakeSnapshot(*console);
            frames.WriteLastScreen(*console, hp.graphics);
        }
    });
    NobodysKeyboard nobody(hp.clock);
    SeatRouter router(keyboard, nobody,
                      ComputerSeatPlan(seating.computers, seating.pace, hp.clock));
    RecordingKeyboard recorder(router);
    Platform platform{hp.graphics, text, recorder, hp.clock, hp.speaker};
    Transcript transcript(hp.speaker);

    const auto prepare = [&](Console& programConsole, const GameState& game) {
        console = &programConsole;
        programConsole.onLineWait = [&](const Console& waiting) {
            transcript.Print("wait", TakeSnapshot(waiting));
            frames.WriteScreen(*console, hp.graphics);
        };
        router.Attach(programConsole, game);
    };
    const auto writeJournal = [&] {
        if (seating.journalPath.empty()) {
            return true;
        }
        std::ofstream file(seating.journalPath, std::ios::binary | std::ios::trunc);
        file << recorder.text;
        file.close();
        if (!file) {
            std::cerr << "kelvaranthos-transcript: cannot write " << seating.journalPath << "\n";
        }
        return static_cast<bool>(file);
    };
    try {
        RunObservedProgram(platform, prepare);
    } catch (const KeysExhausted&) {
        if (!keyboard.last) {
            std::cerr << "kelvaranthos-transcript: the keys ran out outside a wait for a key\n";
            return 1;
        }
        transcript.Print("eof", *keyboard.last);
        return writeJournal() ? 0 : 1;
    }
    if (!last) {
        std::cerr << "kelvaranthos-transcript: the program ended without shutting down\n";
        return 1;
    }
    transcript.Print("end", *last);
    return writeJournal() ? 0 : 1;
}

} // namespace

} // namespace kel

namespace {

constexpr const char* Usage = "usage: kelvaranthos-transcript [--computer N[:easy|strong]] "
                              "[--pace slow|normal|fast|instant] [--journal FILE] "
                              "[--frames FILE] KEYFILE\n";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string framesPath;
    kel::Seating seating;
    while (arguments.size() >= 3 && arguments[0].rfind("--", 0) == 0) {
        const std::string option = arguments[0];
        const std::string value = arguments[1];
        if (option == "--frames" && !value.empty()) {
            framesPath = value;
        } else if (option == "--journal" && !value.empty()) {
            seating.journalPath = value;
        } else if (option == "--computer" && kel::ComputerSeatsNamed(value)) {
            seating.computers = *kel::ComputerSeatsNamed(value);
        } else if (option == "--pace" && kel::PaceNamed(value)) {
            seating.pace = *kel::PaceNamed(value);
        } else {
            std::cerr << Usage;
            return 2;
        }
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.size() != 1) {
        std::cerr << Usage;
        return 2;
    }
    const std::string path = arguments[0];
    const std::optional<std::string> content = kel::ReadKeyFileText(path);
    if (!content) {
        std::cerr << "kelvaranthos-transcript: cannot read " << path << "\n";
        return 2;
    }
    std::vector<std::string> keys;
    try {
        keys = kel::ParseKeyFile(*content);
    } catch (const kel::KeyFileError& error) {
        std::cerr << path << ":" << error.lineNumber << ": " << error.what() << "\n";
        return 2;
    }
    kel::FrameWriter frames(framesPath);
    if (frames.Failed()) {
        std::cerr << "kelvaranthos-transcript: cannot write " << framesPath << "\n";
        return 2;
    }
    const int status = kel::RunTranscript(keys, frames, seating);
    frames.Close();
    if (frames.Failed()) {
        std::cerr << "kelvaranthos-transcript: cannot write " << framesPath << "\n";
        return 1;
    }
    return status;
}
