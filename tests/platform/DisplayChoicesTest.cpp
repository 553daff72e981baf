#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/terminal/Terminal.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <vector>

namespace kel {
namespace {

TEST(TerminalColours, TheGameColoursAreTheNearestTheTerminalHas) {
    // 256 colours: #00AF00 is the cube's nearest to #00AA00, #000000 its black.
    EXPECT_EQ(TerminalColour(2, 256), 34);
    EXPECT_EQ(TerminalColour(0, 256), 16);
    EXPECT_EQ(TerminalColour(7, 256),
              248); // #AAAAAA: the grey ramp's #A8A8A8, not the cube's #AFAFAF
    EXPECT_EQ(TerminalColour(8, 256), 240); // #555555: the grey ramp's #585858
    // Fewer colours: the PC's blue and red trade places with the terminal's.
    EXPECT_EQ(TerminalColour(2, 8), COLOR_GREEN);
    EXPECT_EQ(TerminalColour(1, 8), COLOR_BLUE);
    EXPECT_EQ(TerminalColour(4, 8), COLOR_RED);
    EXPECT_EQ(TerminalColour(6, 8), COLOR_YELLOW);
    EXPECT_EQ(TerminalColour(10, 8), COLOR_GREEN);
    EXPECT_EQ(TerminalColour(10, 16), COLOR_GREEN + 8);
}

TEST(TerminalView, A24RowTerminalFollowsTheCursorToTheLastRow) {
    EXPECT_EQ(FirstVisibleRow(25, 24), 0);
    EXPECT_EQ(FirstVisibleRow(50, 24), 0);
    EXPECT_EQ(FirstVisibleRow(24, 0), 0);
    EXPECT_EQ(FirstVisibleRow(24, 23), 0);
    EXPECT_EQ(FirstVisibleRow(24, 24), 1);
}

TEST(TerminalView, OnlyTerminalsSmallerThan80By24AreTooSmall) {
    EXPECT_TRUE(TerminalFits(25, 80));
    EXPECT_TRUE(TerminalFits(24, 80));
    EXPECT_TRUE(TerminalFits(24, 200));
    EXPECT_FALSE(TerminalFits(23, 80));
    EXPECT_FALSE(TerminalFits(25, 79));
    EXPECT_EQ(TooSmallNotice(20, 60), "Please make the terminal at least 80 x 24 (it is 60 x 20)");
    EXPECT_EQ(TooSmallNotice(5, 20), "Please make the term"); // one line, cut to the width
}

TEST(WindowGeometry, TheFrameIsScaledByAWholeFactorAndCentred) {
    struct Case {
        int width, height;
        FrameRect place;
    };
    const std::vector<Case> cases{
        {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
        {1279, 960, {319, 240, 640, 480}}, // one pixel short of twice: once, centred
        {1920, 1080, {320, 60, 1280, 960}}, {700, 1000, {30, 260, 640, 480}},
    };
    for (const Case& c : cases) {
        const FrameRect place = FitFrame(c.width, c.height);
        EXPECT_EQ(place.x, c.place.x) << c.width << " x " << c.height;
        EXPECT_EQ(place.y, c.place.y) << c.width << " x " << c.height;
        EXPECT_EQ(place.width, c.place.width) << c.width << " x " << c.height;
        EXPECT_EQ(place.height, c.place.height) << c.width << " x " << c.height;
    }
}

TEST(WindowGeometry, TheWindowOpensAtTheLargestScaleThatFitsUpToThree) {
    EXPECT_EQ(InitialScale(800, 600), 1);
    EXPECT_EQ(InitialScale(1920, 1050), 2); // a full-HD desktop less its panel
    EXPECT_EQ(InitialScale(1280, 1024), 1); // twice the width leaves no room for the frame
    EXPECT_EQ(InitialScale(3840, 2160), 3);
    EXPECT_EQ(InitialScale(7680, 4320), 3);
    EXPECT_EQ(InitialScale(320, 200), 1);
}

TEST(Speaker, ABeepIsTwoTicksOfA640HertzSquareWave) {
    const std::vector<std::int16_t> samples = SquareWave(640, 2, 22050, 1000);
    EXPECT_EQ(samples.size(), 2423u); // 2 / 18.2 s
    // 22050 / 1280 = 17.2 samples a half period: the sign changes 2 x 640 x 2 / 18.2 times.
    int changes = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        changes += samples[i] != samples[i - 1] ? 1 : 0;
        ASSERT_TRUE(samples[i] == 1000 || samples[i] == -1000);
    }
    EXPECT_EQ(changes, 140);
    EXPECT_EQ(samples[0], 1000);
    EXPECT_EQ(samples[17], 1000);
    EXPECT_EQ(samples[18], -1000);
}

} // namespace
} // namespace kel
