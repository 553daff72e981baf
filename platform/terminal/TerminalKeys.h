#pragma once

// Keys of the terminal as the console's key texts. Curses decodes the escape sequences it
// knows into its KEY_ codes; everything it leaves undecoded arrives as Esc followed by the
// rest of the sequence, which must not be taken for the break key and typed text.

#include <deque>
#include <string>

namespace kel {

// Takes one key from the codes read from curses (all that were waiting) and returns its key
// text, or the empty text when what it took gives no key (an unknown sequence, a key the
// game has no use for). `pending` must not be empty.
std::string TakeTerminalKey(std::deque<int>& pending);

} // namespace kel
