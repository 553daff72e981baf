#pragma once

// What is asked or said before a game's first screen (the unfinished game's question, a
// notice, how far a long quiet replay has got) is shown on the display the game will use,
// with a console of its own: the answers are no keys of the game, and the game's own screens
// stay as they are. Both builds ask through it.

#include "console/Console.h"
#include "journal/GameStore.h"
#include "journal/Question.h"
#include "platform/Platform.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kel {

// The window is refused when the game is to begin in the terminal; the platform's own
// refusal of it is left for the game's console.
class QuestionGraphics final : public GraphicsDisplay {
  public:
    QuestionGraphics(GraphicsDisplay& display, bool refuse) : shown(display), refused(refuse) {}
    bool SetGraphicsMode() override { return !refused && shown.SetGraphicsMode(); }
    void Clear(int colour) override { shown.Clear(colour); }
    void FillRect(int x0, int y0, int x1, int y1, int colour) override {
        shown.FillRect(x0, y0, x1, y1, colour);
    }
    void SetPixel(int x, int y, int colour) override { shown.SetPixel(x, y, colour); }
    void SetPixelRow(int x, int y, unsigned bits, int colour) override {
        shown.SetPixelRow(x, y, bits, colour);
    }
    void DrawCell(int x, int y, const std::array<std::uint8_t, 16>& rows, int ink,
                  int paper) override {
        shown.DrawCell(x, y, rows, ink, paper);
    }
    void Present() override { shown.Present(); }

  private:
    GraphicsDisplay& shown;
    bool refused;
};

// A console started on `real`'s displays, on the terminal when `inText` and there is one
// (the display chosen as the game's own console chooses it). Starting it may throw the
// console's ProgramEnded.
class OwnConsole {
  public:
    OwnConsole(Platform& real, bool inText);
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;
    Console& Shown() { return *console; }

  private:
    QuestionGraphics graphics;
    Platform platform;
    std::unique_ptr<Console> console;
};

// What the player must know before the game's first screen (that it is not being saved, that
// a damaged line was dropped), until Return. A break key throws the console's ProgramEnded.
void ShowNotice(Platform& real, bool inText, const std::vector<std::string>& lines);

// Asks about `offer` (AnswerOffer) before the game; a break key there is Answer::Quit.
Answer AskBeforeTheGame(Platform& real, bool inText, const Offer& offer, const std::string& details,
                        GameStore& store);

// Says how far the quiet replay of a large journal has got: a journal of many megabytes takes
// seconds, which a blank screen would not explain. A journal replayed in less than a moment
// shows nothing. `textWanted` says, when the line is first shown, whether the game is in text.
class ReplayProgress {
  public:
    ReplayProgress(Platform& shownOn, std::function<bool()> textWanted)
        : real(shownOn), inText(std::move(textWanted)) {}
    void Show(std::size_t done, std::size_t all);

  private:
    Platform& real;
    std::function<bool()> inText;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown{};
    std::unique_ptr<OwnConsole> own;
};

} // namespace kel
