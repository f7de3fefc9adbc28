/*
 * Checks the progress file that the trace facility opens: a header, one TRACE line for each
 * accepted step, and END. Each TRACE line holds the thousandths done, the seconds elapsed on a
 * fake clock, an estimated total, a rate, the date and time, and the step's name and sub number.
 * The thousandths mix step × 10 with a second table by a weight. The tests pin that mix, the time
 * estimate, a fixed total time and how loop items are spread over steps.
 */
#include "runtime/progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/support/tempdir.h"

namespace {

// Seconds returned by the fake clock; tests move it forward to make elapsed time.
int64_t gSeconds = 0;
int64_t testSeconds() {
    return gSeconds;
}
LocalTime testNow() {
    return LocalTime{2024, 5, 7, 9, 3, 7};
}

class ProgressTest : public ::testing::Test {
  protected:
    // The reset comes before the clock and the open, so the run's start time is 5000 on the fake
    // clock and no state is left from an earlier test.
    void SetUp() override {
        traceReset();
        gSeconds = 5000;
        traceSetClock(testSeconds, testNow);
        traceOpen(dir.file("p_progress.txt").c_str(), dir.file("p.log").c_str());
    }
    void TearDown() override {
        // Clears the fake clock so later tests do not read this file's counter.
        traceReset();
        traceSetClock(nullptr, nullptr);
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::istringstream in(readFile(dir.file("p_progress.txt")));
        // Adds back the newline that getline strips, so each entry can be compared with a whole
        // expected line from line().
        for (std::string l; std::getline(in, l);) out.push_back(l + "\n");
        return out;
    }
    TempDir dir;
};

// Expected line for the fixed test clock.
std::string line(int thousandths, int elapsed, int estimate, const char* rate, const char* name,
                 int sub) {
    char buf[256];
    // Fixed-width fields; the date and time are always those of testNow.
    std::snprintf(buf, sizeof buf, "TRACE@%05d  %10d sec  %10d  %s  2024/ 5/ 7   9: 3: 7  %s %3d\n",
                  thousandths, elapsed, estimate, rate, name, sub);
    return buf;
}

}  // namespace

TEST_F(ProgressTest, HeaderAndStepLines) {
    // Weight 0.5 mixes the two tables equally. Steps 0 and 101 give no TRACE line, and step 7
    // written after them still appears. Step 10 gives 102, halfway between 100 and 104.
    progressSetWeight(150000 / 300000.0);
    progressWriteStep(0, "Main", 1);
    progressWriteStep(101, "Main", 1);
    progressWriteStep(7, "Main", 1);
    progressWriteStep(10, "Main", 1);
    gSeconds += 123;
    // At step 20 the thousandths are 302 + (200 − 302) × 0.5 = 251, and the rate is elapsed × 100
    // / estimate.
    progressWriteStep(20, "Main", 3);
    progressWriteEnd();
    std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0],
              "START\t       Elapsed-Time    Max-Time\t   (Rate %)\tDate\t  Time\t     "
              "Function_Name\n");
    EXPECT_EQ(l[1], line(70, 0, 0, "   0.00000", "Main", 1));
    EXPECT_EQ(l[2], line(102, 0, 0, "   0.00000", "Main", 1));
    // 123 + trunc(123 / 20 * 80) = 615; rate 123 * 100 / 615 = 20.
    EXPECT_EQ(l[3],
              line(302 + static_cast<int>((200 - 302) * 0.5), 123, 615, "  20.00000", "Main", 3));
    EXPECT_EQ(l[4], "END\n");
}

TEST_F(ProgressTest, LoopEstimateTruncatesBeforeMultiplying) {
    // With weight 1 the first item of the loop reports step 20 as 200 thousandths; the rate is 123
    // × 100 / 603 ≈ 20.398.
    progressSetWeight(1.0);
    gSeconds += 123;
    progressWriteLoop(20, 30, 11, 1, "Loop");  // item 1 reports the first step
    std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 2u);
    // 123 + trunc(123 / 20) * 80 = 603.
    EXPECT_EQ(l[1], line(200, 123, 603, "  20.39801", "Loop", 1));
}

TEST_F(ProgressTest, FixedTotalTimeShowsOnEveryLine) {
    // The fixed total of 3600 replaces the estimate, so the rate is 36 × 100 / 3600 = 1 on both
    // lines, while the thousandths still follow the step.
    progressFixTotalTime(3600);
    gSeconds += 36;
    progressWriteStep(5, "Main", 1);
    progressWriteStep(50, "Main", 1);
    std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1], line(50, 36, 3600, "   1.00000", "Main", 1));
    EXPECT_EQ(l[2], line(500, 36, 3600, "   1.00000", "Main", 1));
}

TEST_F(ProgressTest, LoopSpreadsItemsOverSteps) {
    // Ten items over steps 88 to 92 give one line per step, each with sub 1; the three-item loop
    // over the same steps then adds none, so six lines remain.
    for (int d = 1; d <= 10; d++) progressWriteLoop(88, 92, 10, d, "Rep");
    for (int d = 1; d <= 3; d++) progressWriteLoop(88, 92, 3, d, "None");
    std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 6u);
    const int steps[5] = {88, 89, 90, 91, 92};
    for (int i = 0; i < 5; i++) {
        char head[16];
        std::snprintf(head, sizeof head, "TRACE@%05d", steps[i] * 10);
        EXPECT_EQ(l[1 + i].substr(0, 11), head);
        EXPECT_EQ(l[1 + i].substr(l[1 + i].size() - 10), "  Rep   1\n");
    }
}

// Weight 1 gives step × 10 and weight 0 gives the other table's value (104 at step 10); step 100
// gives 1000 at every weight tried.
TEST(ProgressThousandths, MixesTheTablesWithoutLosingTableValues) {
    struct Case {
        int step;
        double weight;
        int expected;
    } cases[] = {
        {10, 0.5, 102},
        {7, 0.5, 70},
        {1, 1.0, 10},
        {100, 1.0, 1000},
        {55, 1.0, 550},
        {10, 0.0, 104},
        {100, 1024 / 300000.0, 1000},
        {100, 100007 / 300000.0, 1000},
        {1, 1 / 300000.0, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressThousandths(c.step, c.weight), c.expected)
            << "step " << c.step << " weight " << c.weight;
}

TEST(ProgressThousandths, EveryFacetCountGivesAThousandAtTheLastStep) {
    // Tries every seventh count n below 300000 as weight n/300000; for each one the last step must
    // give exactly 1000.
    for (int n = 1; n < 300000; n += 7)
        ASSERT_EQ(progressThousandths(100, n / 300000.0), 1000) << n;
}

// A stage called without a run (a test, a tool) may report progress before the trace log has set
// the run's start time: the step is ignored quietly instead of counting from the clock's origin.
TEST(ProgressBeforeRun, StepBeforeTheTraceOpensIsHarmless) {
    traceReset();
    gSeconds = 1'800'000'000;
    traceSetClock(testSeconds, testNow);
    // Nothing is read back: the test passes when all 100 steps return.
    for (int step = 1; step <= 100; ++step) progressWriteStep(step, "early", 0);
    traceSetClock(nullptr, nullptr);
    traceReset();
}
