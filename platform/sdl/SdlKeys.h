#pragma once

// Keys of the window as the console's key texts. Printable characters come from SDL's text
// input, so that keyboard layouts work; this maps the key events that carry no text.

#include <SDL.h>

#include <string>

namespace kel {

// The key text for a key press, or the empty text when the key gives none here (printable
// keys, which arrive as text input, and keys the game has no use for). Alt+Enter is the
// window's own key and is not mapped.
std::string KeyFromSdlKey(SDL_Keycode key, Uint16 modifiers);

// The key text for a text input event: one byte for a character of 32-126 (or of 160-255 in
// Latin-1), the empty text for anything the game could not show. Text typed with the left
// Alt key held is dropped: Alt and a key is an extended key, which the line ignores, as it
// does in the terminal (AltGr, which types real characters on many layouts, still counts).
std::string KeyFromSdlText(const char* utf8, Uint16 modifiers);

} // namespace kel
