/*
 * Carries the journal between the game and the page's JavaScript, which holds the stored texts.
 * Reading takes two calls, one that picks a text and gives its length and one that copies it into
 * a string of that length; writing hands over a pointer and a length. PageStore builds the record
 * of an unfinished game from these reads and sets a stopped game aside under a fresh stamp.
 * StoringKeyboard sits between the real keyboard and the console and stores a key before the
 * console receives it.
 */
#include "platform/web/WebJournal.h"

#include "console/Console.h"
#include "journal/GameEnd.h"
#include "journal/GameSummary.h"
#include "journal/KeyFile.h"

#include <emscripten.h>

// Each of these hands over to WebPage.js, which keeps the storage's state in `Module.kel`.
// Texts go byte for byte (a key file is bytes, not UTF-8).
// clang-format off
EM_JS(int, kel_pick_text, (int what), { return Module.kel.pickText(what); });
// Takes no length and no name of the text: it copies what the last kel_pick_text chose, so the two
// calls must stay paired with no other pick between them.
EM_JS(void, kel_copy_picked, (char* into), { Module.kel.copyPicked(into); });
EM_JS(void, kel_store_key, (const char* text, int length),
      { Module.kel.storeKey(Module.kel.bytes(text, length)); });
EM_JS(void, kel_store_seats, (const char* text, int length),
      { Module.kel.storeSeats(Module.kel.bytes(text, length)); });
EM_JS(void, kel_cut_stored_game, (int kept), { Module.kel.cutStoredGame(kept); });
EM_JS(void, kel_keep_stored_game, (const char* stamp, int stampLength, const char* about,
                                   int aboutLength, int finished),
      { Module.kel.keepStoredGame(Module.kel.bytes(stamp, stampLength),
                                  Module.kel.bytes(about, aboutLength), finished !== 0); });
EM_JS(int, kel_storage_saving, (), { return Module.kel.storageSaving() ? 1 : 0; });
EM_JS(void, kel_say_cannot_watch, (const char* why, int length),
      { Module.kel.sayCannotWatch(Module.kel.bytes(why, length)); });
EM_JS(void, kel_start_stored_game, (), { Module.kel.startStoredGame(); });
// The C++ caller is suspended until the promise resolves, while the browser's event loop goes on
// running, so callbacks from the page can run before this returns.
EM_ASYNC_JS(void, kel_hold_journal, (), { await Module.kel.holdJournal(); });
EM_JS(void, kel_show_offer, (int shown, const char* question, int length, int onlyNew),
      { Module.kel.showOffer(shown !== 0, Module.kel.bytes(question, length), onlyNew !== 0); });
EM_JS(void, kel_show_continue, (int shown), { Module.kel.showContinue(shown !== 0); });
EM_JS(int, kel_continue_chosen, (), { return Module.kel.continueChosen() ? 1 : 0; });
EM_JS(void, kel_choose_continue, (), { Module.kel.chooseContinue(); });
EM_JS(void, kel_set_chosen_seats, (int computers, int easy), { Module.kel.setSeats(computers, easy !== 0); });
// clang-format on

namespace kel {

namespace {

// As WebPage.js numbers them.
enum class Picked { Unfinished = 0, Seats = 1, Stamp = 2, WatchName = 3, WatchText = 4, Now = 5 };

// A negative length means that there is no such text, while zero is a text that exists and is
// empty. Callers rely on the difference: an empty unfinished game is still a game.
std::optional<std::string> Pick(Picked what) {
    const int length = kel_pick_text(static_cast<int>(what));
    if (length < 0) {
        return std::nullopt;
    }
    // The buffer must have exactly the picked length before the copy, since the page writes
    // straight into the string's memory.
    std::string text(static_cast<std::size_t>(length), '\0');
    kel_copy_picked(text.data());
    return text;
}

int Length(const std::string& text) {
    return static_cast<int>(text.size());
}

} // namespace

// Only the keys decide whether there is a game. Missing seats or a missing stamp become empty
// strings, so a game stored without them is still found.
std::optional<StoredGame> StoredUnfinished() {
    std::optional<std::string> text = Pick(Picked::Unfinished);
    if (!text) {
        return std::nullopt;
    }
    return StoredGame{std::move(*text), Pick(Picked::Seats).value_or(""),
                      Pick(Picked::Stamp).value_or("")};
}

// Has three results: a default record when nothing is stored, a record with only path and text
// when the stored text is empty, and otherwise one with seats and stamp too.
UnfinishedRecord PageStore::Unfinished() {
    std::optional<StoredGame> game = StoredUnfinished();
    if (!game) {
        return {};
    }
    UnfinishedRecord stored;
    stored.path = "unfinished.keys in this browser's storage"; // as a question names it
    stored.text = std::move(game->text);
    // The text was moved out of `game` just above, so the test must look at `stored.text`.
    if (stored.text->empty()) {
        return stored;
    }
    stored.seats = std::move(game->seats);
    stored.stamp = game->stamp.empty() ? LocalStamp() : std::move(game->stamp);
    return stored;
}

SetAsideOutcome PageStore::SetAside(const std::string& about) {
    // Read once and used twice, so that the kept game's stamp and the time told in its entry
    // cannot differ by a second.
    const std::string stamp = LocalStamp();
    KeepStoredGame(stamp, ToldEntry(stamp, about, false));
    return {};
}

void StartStoredGame() {
    kel_start_stored_game();
}

void HoldJournal() {
    kel_hold_journal();
}

void ShowOffer(bool shown, const std::string& question, bool onlyNew) {
    kel_show_offer(shown ? 1 : 0, question.data(), Length(question), onlyNew ? 1 : 0);
}

void ShowContinue(bool shown) {
    kel_show_continue(shown ? 1 : 0);
}

bool ContinueChosen() {
    return kel_continue_chosen() != 0;
}

void ChooseContinue() {
    kel_choose_continue();
}

void SetChosenSeats(int computers, bool easy) {
    kel_set_chosen_seats(computers, easy ? 1 : 0);
}

void StoreKey(const std::string& text) {
    kel_store_key(text.data(), Length(text));
}

void StoreSeats(const std::string& seats) {
    kel_store_seats(seats.data(), Length(seats));
}

void CutStoredGame(std::size_t kept) {
    kel_cut_stored_game(static_cast<int>(kept));
}

void KeepStoredGame(const std::string& stamp, const KeptEntry& entry) {
    const std::string label = EntryLabel(entry);
    kel_keep_stored_game(stamp.data(), Length(stamp), label.data(), Length(label),
                         entry.finished ? 1 : 0);
}

bool StorageSaving() {
    return kel_storage_saving() != 0;
}

std::string LocalStamp() {
    return Pick(Picked::Now).value_or("");
}

std::optional<WatchRequest> TakeWatchRequest() {
    std::optional<std::string> name = Pick(Picked::WatchName);
    // Picked before either result is tested: returning early on a missing name would leave the
    // request uncleared.
    std::optional<std::string> text = Pick(Picked::WatchText); // taking it clears the request
    if (!name || !text) {
        return std::nullopt;
    }
    return WatchRequest{std::move(*name), std::move(*text)};
}

void SayCannotWatch(const std::string& why) {
    kel_say_cannot_watch(why.data(), Length(why));
}

// The console polls after each refresh, so its screen is up to date here.
std::string StoringKeyboard::PollKey() {
    // Tested before the key is read, so a break key pressed at the final standings already counts
    // as coming after the end. Without a call to Watch the end is not noticed and keys are simply
    // stored.
    if (watched != nullptr && !ended && ShowsTheEnd(*watched)) {
        // Set before the callback, and not reset here, so `finished` runs once however often the
        // console polls at the standings.
        ended = true;
        finished();
    }
    std::string key = inner.PollKey();
    // An empty key means nothing was waiting. It must leave before `readAny` is set, or a mere
    // poll would count as the first key and a break key after it would be stored.
    if (key.empty() || (ended && IsBreakKey(key))) {
        return key;
    }
    // For example, with a new game and two break keys in a row, the first is passed on unstored
    // but sets `readAny`, so the second is stored. After Resumed even the first one is.
    if (readAny || !IsBreakKey(key)) {
        StoreKey(JournalText(key));
    }
    readAny = true;
    return key;
}

} // namespace kel
