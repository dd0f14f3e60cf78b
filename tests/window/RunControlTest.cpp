// Run, Step and Stop, and the slider, with the real window on the offscreen
// platform. Presses made while a loop is active are made from inside it, as a
// user's clicks arrive: a timer that fires whenever events are let through
// (once per generation, and while the loop waits) plays a script of presses.
#include "PlainRule.h"
#include "WindowTestSupport.h"

#include "sea/Generation.h"
#include "sea/Seeding.h"
#include "window/RunControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <array>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Plays its steps in order: each step's action runs at the first moment,
// from inside the event delivery, at which its condition holds.
class Script {
public:
    struct Step {
        std::function<bool()> when;
        std::function<void()> action;
    };

    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }
    bool Finished() const { return next_ == steps_.size(); }
    int Ticks() const { return ticks_; }

private:
    void Tick() {
        ++ticks_;
        // A safety net: a loop that never ends fails the test instead of
        // hanging it.
        if (ticks_ > 2'000'000) {
            ADD_FAILURE() << "script stuck at step " << next_;
            Application->Terminate();
            return;
        }
        if (next_ < steps_.size() && steps_[next_].when()) {
            const auto action = steps_[next_].action;
            ++next_;
            action();
        }
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int ticks_ = 0;
    QTimer timer_;
};

bool Always() {
    return true;
}

// The loop is waiting (after a step) with this many generations counted.
std::function<bool()> PausedAt(int count) {
    return [count] { return paused && iterationCount == count; };
}

std::function<bool()> CountReaches(int count) {
    return [count] { return iterationCount >= count; };
}

void Press(TButton* button) {
    button->Click();
}

// Ends a loop that is paused: one more step, and a Stop that arrives while
// that step's generation is made.
std::vector<Script::Step> EndFromPause() {
    return {{Always, [] { Press(Form1->ButtonStep); }}, {Always, [] { Press(Form1->ButtonStop); }}};
}

class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        ScatterRandomFish();
    }
};

QString Shown() {
    return Form1->EditIterations->Text();
}

} // namespace

TEST_F(RunControlTest, EachStepMakesOneGenerationAndPauses) {
    std::vector<int> seen;
    std::vector<Script::Step> steps;
    for (int n = 1; n <= 5; ++n) {
        steps.push_back({PausedAt(n), [&seen, n] {
                             seen.push_back(Shown().toInt());
                             if (n < 5) {
                                 Press(Form1->ButtonStep);
                             }
                         }});
    }
    for (const auto& step : EndFromPause()) {
        steps.push_back(step);
    }
    Script script(steps);
    Press(Form1->ButtonStep); // enters the loop; returns when the loop has ended
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(iterationCount, 6);
    EXPECT_EQ(Shown(), QString("6"));
    // Whatever that Stop left behind, the next Run runs on, generation after
    // generation, until its own Stop.
    Script runOn({{CountReaches(16), [] { Press(Form1->ButtonStop); }}});
    Press(Form1->ButtonRun);
    EXPECT_TRUE(runOn.Finished());
    EXPECT_EQ(Shown(), QString("17"));
}

TEST_F(RunControlTest, StopIsSeenAfterTheGenerationInProgressIsCountedAndShown) {
    int countAtStop = -1;
    Script script({{PausedAt(1), [] { Press(Form1->ButtonRun); }}, {CountReaches(20), [&] {
                                                                        countAtStop =
                                                                            iterationCount;
                                                                        Press(Form1->ButtonStop);
                                                                    }}});
    Press(Form1->ButtonStep);
    EXPECT_TRUE(script.Finished());
    // The Stop came in the commit of generation countAtStop + 1, which was
    // still counted and shown.
    EXPECT_EQ(iterationCount, countAtStop + 1);
    EXPECT_EQ(Shown(), QString::number(countAtStop + 1));
    EXPECT_FALSE(paused);
}

TEST_F(RunControlTest, StopWhilePausedAndRunWhileRunningChangeNothing) {
    int ticksAfterStop = 0;
    int madeInsideSecondRun = -1;
    Script script({
        {PausedAt(1), [] { Press(Form1->ButtonStop); }},
        // Still paused, many deliveries later, with no generation made.
        {[&] { return ++ticksAfterStop > 50; },
         [] {
             EXPECT_TRUE(paused);
             EXPECT_EQ(iterationCount, 1);
             Press(Form1->ButtonRun);
         }},
        {CountReaches(5),
         [&] {
             // A second Run while running returns at once, without a
             // generation of its own.
             const int before = iterationCount;
             Press(Form1->ButtonRun);
             madeInsideSecondRun = iterationCount - before;
         }},
        {CountReaches(10), [] { Press(Form1->ButtonStop); }},
    });
    Press(Form1->ButtonStep);
    // Had the inner Run started a second loop, this Stop would have ended
    // only that one and the outer loop would still be running.
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(madeInsideSecondRun, 0);
    EXPECT_EQ(iterationCount, 11);
    EXPECT_FALSE(paused);
}

TEST_F(RunControlTest, StopWithNoLoopIsClearedByTheNextRun) {
    const QString before = Shown();
    Press(Form1->ButtonStop);
    EXPECT_EQ(Shown(), before) << "a Stop with nothing running changes nothing shown";
    Script script({{CountReaches(3), [] { Press(Form1->ButtonStop); }}});
    Press(Form1->ButtonRun);
    EXPECT_EQ(iterationCount, 4) << "the earlier Stop did not end this run at once";
}

TEST_F(RunControlTest, FillDuringARunRestartsTheCount) {
    std::vector<QString> shownAfterFill;
    Script script({
        {CountReaches(5),
         [&] {
             Press(Form1->ButtonAllMinnows); // inside the commit of generation 6
             shownAfterFill.push_back(Shown());
         }},
        // The next delivery comes in the commit of the first generation of
        // the new sea: the pass in progress was counted as 1.
        {Always,
         [&] {
             shownAfterFill.push_back(Shown());
             EXPECT_EQ(minnowCount, 10000);
         }},
        {Always,
         [&] {
             shownAfterFill.push_back(Shown());
             Press(Form1->ButtonStop);
         }},
    });
    Press(Form1->ButtonRun);
    EXPECT_EQ(shownAfterFill, (std::vector<QString>{"0", "1", "2"}));
    EXPECT_EQ(iterationCount, 3);
    EXPECT_EQ(minnowCount, 10000) << "a sea of minnows never changes";
}

TEST_F(RunControlTest, FillWhilePausedShowsZeroThenStepShowsOne) {
    Script script({{PausedAt(1),
                    [] {
                        Press(Form1->ButtonEmptyTheSea);
                        EXPECT_EQ(Shown(), QString("0"));
                        Press(Form1->ButtonStep);
                    }},
                   {PausedAt(1), [] { EXPECT_EQ(Shown(), QString("1")); }},
                   EndFromPause()[0],
                   EndFromPause()[1]});
    Press(Form1->ButtonStep);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(iterationCount, 2);
}

TEST_F(RunControlTest, TheCountStaysAtItsLargestValue) {
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    iterationCount = largest - 2;
    std::vector<QString> shown;
    int generationsAtTheTop = 0;
    Script script({{CountReaches(largest - 1),
                    [&] {
                        shown.push_back(Shown());
                        Press(Form1->ButtonRun);
                    }},
                   // A few generations more than the count can take.
                   {[&] { return iterationCount == largest && ++generationsAtTheTop > 5; },
                    [&] {
                        shown.push_back(Shown());
                        Press(Form1->ButtonStop);
                    }}});
    Press(Form1->ButtonStep);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(iterationCount, largest);
    EXPECT_EQ(shown, (std::vector<QString>{"2147483646", "2147483647"}));
    EXPECT_EQ(Shown(), QString("2147483647"));
}

// At birth chance 10 every generation is fully determined: three steps from
// a hand-made sea, each checked cell by cell on the picture against a plainly
// written rule.
TEST_F(RunControlTest, StepsMatchAPlainRulePixelForPixel) {
    EmptyTheSea();
    const int sharks[][2] = {{0, 0}, {1, 0}, {2, 1}, {50, 50}, {51, 51}, {99, 50}};
    const int minnows[][2] = {{99, 99}, {0, 99}, {98, 0}, {50, 51}, {49, 50}, {51, 49}, {52, 50}};
    for (auto [x, y] : sharks) {
        CycleCell(x, y);
    }
    for (auto [x, y] : minnows) {
        CycleCell(x, y);
        CycleCell(x, y);
    }
    std::array<std::array<int, SeaSize>, SeaSize> expected{};
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            expected[x][y] = currentSea[x][y].kind;
        }
    }
    auto plainGeneration = [&expected] {
        expected = PlainNextGeneration(expected, int{Empty}, int{Shark}, int{Minnow});
    };
    auto checkPicture = [&expected](int generation) {
        const QImage screen = ClientPixels();
        const std::uint32_t colour[] = {Navy, Red, Aqua};
        int wrong = 0;
        for (int x = 0; x < SeaSize; ++x) {
            for (int y = 0; y < SeaSize; ++y) {
                wrong += CellColour(screen, x, y) != colour[expected[x][y]] ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "generation " << generation;
        EXPECT_EQ(Shown(), QString::number(generation));
    };
    std::vector<Script::Step> steps;
    for (int n = 1; n <= 3; ++n) {
        steps.push_back({PausedAt(n), [=] {
                             plainGeneration();
                             checkPicture(n);
                             Press(n < 3 ? Form1->ButtonStep : Form1->ButtonRun);
                         }});
    }
    steps.push_back({Always, [] { Press(Form1->ButtonStop); }});
    Script script(steps);
    Press(Form1->ButtonStep);
    EXPECT_TRUE(script.Finished());
}

TEST_F(RunControlTest, SliderSetsTheBirthChanceAndShowsItsPosition) {
    auto key = [](int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(Form1->TrackBarRandomness, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
        QApplication::sendEvent(Form1->TrackBarRandomness, &release);
    };
    struct Case {
        int key;
        int position, chance;
        const char* text;
    };
    const Case cases[] = {
        {Qt::Key_End, 9, 1, "9"},   {Qt::Key_Left, 8, 2, "8"},  {Qt::Key_PageUp, 6, 4, "6"},
        {Qt::Key_Home, 0, 10, "0"}, {Qt::Key_Right, 1, 9, "1"}, {Qt::Key_PageDown, 3, 7, "3"},
    };
    for (const Case& c : cases) {
        key(c.key);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Form1->TrackBarRandomness->Position(), c.position);
        EXPECT_EQ(birthChance, c.chance);
        EXPECT_EQ(Form1->EditRandomness->Text(), QString(c.text));
    }
    // Text typed into the box does not change the chance.
    Form1->EditRandomness->SetText("5");
    EXPECT_EQ(birthChance, 7);
}

// Closing the window while a loop is active ends the loop at its next test,
// so the program can leave. Each case runs in a child process of its own,
// since the application then ends.
TEST_F(RunControlTest, ClosingTheWindowEndsARunningOrPausedLoop) {
    auto closeWhile = [](bool running) {
        std::vector<Script::Step> steps;
        if (running) {
            steps.push_back({CountReaches(3), [] { Form1->close(); }});
        } else {
            steps.push_back({PausedAt(1), [] { Form1->close(); }});
        }
        Script script(steps);
        Press(running ? Form1->ButtonRun : Form1->ButtonStep);
        const int count = iterationCount;
        std::exit(Application->Terminated() && count <= 4 ? 0 : 1);
    };
    EXPECT_EXIT(closeWhile(true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(closeWhile(false), testing::ExitedWithCode(0), "");
}
