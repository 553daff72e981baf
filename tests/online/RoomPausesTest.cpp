#include "online/RoomPauses.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace kel {
namespace {

// The player's keyboard: the keys typed so far, taken in order.
class TypedKeys final : public Keyboard {
  public:
    std::string PollKey() override {
        if (keys.empty()) {
            return {};
        }
        std::string key = keys.front();
        keys.pop_front();
        return key;
    }
    void WaitForKey(double) override {}
    std::deque<std::string> keys;
};

std::vector<std::string> AllKeys(Keyboard& keys) {
    std::vector<std::string> taken;
    for (std::string key = keys.PollKey(); !key.empty(); key = keys.PollKey()) {
        taken.push_back(key);
    }
    return taken;
}

TEST(RoomPauses, KeysTypedBetweenPromptsWaitForOurOwnNextPrompt) {
    TypedKeys typed;
    PauseTypeAhead keys(typed);
    keys.PromptBegins(true);
    typed.keys = {"7", "B", "\r"}; // our line, at our prompt
    EXPECT_EQ(AllKeys(keys), (std::vector<std::string>{"7", "B", "\r"}));
    typed.keys = {"4", "J", "\r"}; // typed during the pause that follows
    keys.PromptBegins(false);      // Cy's prompt comes first
    typed.keys.push_back("x");     // typed while Cy's line is awaited: nobody's
    EXPECT_EQ(AllKeys(keys), (std::vector<std::string>{"x"}));
    keys.PromptBegins(false); // and Bob's
    EXPECT_EQ(AllKeys(keys), (std::vector<std::string>{}));
    keys.PromptBegins(true); // ours at last: the line typed during the pause, then what follows
    typed.keys = {"m"};
    EXPECT_EQ(AllKeys(keys), (std::vector<std::string>{"4", "J", "\r", "m"}));
}

TEST(RoomPauses, ABreakKeyTypedDuringAPauseGoesAtOnce) {
    TypedKeys typed;
    PauseTypeAhead keys(typed);
    typed.keys = {"4", "\x1b", "J"};
    keys.PromptBegins(false);
    EXPECT_EQ(keys.PollKey(), "\x1b");
    // What followed the break was not taken from the keyboard.
    EXPECT_EQ(typed.keys, (std::deque<std::string>{"J"}));
}

// A clock whose sleeps only count.
class CountingClock final : public Clock {
  public:
    double SecondsOfDay() override { return slept; }
    std::int32_t WholeSecondsOfDay() override { return static_cast<std::int32_t>(slept); }
    void Sleep(double seconds) override { slept += seconds; }
    double slept = 0;
};

TEST(RoomPauses, APauseLooksAtTheRoomWhileItSleeps) {
    CountingClock time;
    int looks = 0;
    PauseClock clock(time, [&] { ++looks; });
    clock.Sleep(1.0);
    EXPECT_DOUBLE_EQ(time.slept, 1.0);
    EXPECT_GE(looks, 4) << "the status would be a second old";
}

} // namespace
} // namespace kel
