#pragma once

// A text display that passes every call on to another and, after placing the system's text
// cursor, calls `placed`. The console places that cursor only when the program ends, so this
// is where a caller sees the program's last screen while the console is still there.

#include "platform/Platform.h"

#include <functional>
#include <utility>

namespace kel {

class PlacedCursorWatch final : public TextDisplay {
  public:
    PlacedCursorWatch(TextDisplay& display, std::function<void()> onPlaced)
        : text(display), placed(std::move(onPlaced)) {}
    bool Exists() const override { return text.Exists(); }
    void SetTextMode() override { text.SetTextMode(); }
    void Clear() override { text.Clear(); }
    void SetColours(int foreground, int background) override {
        text.SetColours(foreground, background);
    }
    void PutCharAt(int row, int column, char character) override {
        text.PutCharAt(row, column, character);
    }
    void PlaceCursor(int row, int column) override {
        text.PlaceCursor(row, column);
        placed();
    }
    void Present(int cursorRow) override { text.Present(cursorRow); }

  private:
    TextDisplay& text;
    std::function<void()> placed;
};

} // namespace kel
