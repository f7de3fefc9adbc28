/*
 * Tests the trace facility's log. Frames opened by number and name write Start, value and End
 * lines only while their number is switched on, and an error mark lets a switched-off frame's
 * lines through for a time. Each TraceTest resets the facility, installs a fake clock and opens a
 * progress file and a log in a temporary folder; body() strips the run's start line so tests
 * compare only what they wrote. Other tests cover the count of requested lines, deep nesting, the
 * default log path, a log that cannot be created and the stage figures lines with start, elapsed
 * time and peak memory.
 */
#include "runtime/trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "runtime/progress.h"
#include "tests/support/tempdir.h"
#include "tests/support/touched_block.h"

namespace {

int64_t gSeconds = 1000;
// SetUp puts both values back before each test, so elapse counts from 1000.
LocalTime gNow{2024, 5, 7, 9, 3, 7};
int64_t testSeconds() {
    return gSeconds;
}
LocalTime testNow() {
    return gNow;
}

// A started facility writing into a temporary folder with a fixed clock.
class TraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes first so switches and frames from an earlier test are gone; the clock is
        // set before traceOpen so the start line carries testNow's time.
        traceReset();
        gSeconds = 1000;
        gNow = LocalTime{2024, 5, 7, 9, 3, 7};
        traceSetClock(testSeconds, testNow);
        traceOpen(dir.file("run_progress.txt").c_str(), dir.file("run.log").c_str());
    }
    void TearDown() override {
        traceReset();
        traceSetClock(nullptr, nullptr);
    }
    // What the log holds after the run start line.
    std::string body() {
        std::string all = readFile(dir.file("run.log"));
        const std::string start = "\n/////Start LogPrint  < 0>\t2024/ 5/ 7   9: 3: 7\n";
        // rfind(start, 0) tests for a prefix; substr still cuts start.size() characters even when
        // the prefix check fails.
        EXPECT_EQ(all.rfind(start, 0), 0u) << all;
        return all.substr(start.size());
    }
    TempDir dir;
};

}  // namespace

TEST_F(TraceTest, SwitchedOnFrameWritesStartValuesAndEnd) {
    // Integer arrays go five to a row, each row led by the index of its first entry; reals use
    // seven decimals, points three coordinates with ten; an empty array writes only its label
    // line. End shows the 12 seconds added.
    traceOn(26101);
    {
        TraceFrame frame(26101, "f");
        const int v[7] = {1, 2, 3, 4, 5, 6, 7};
        traceIntArray("v=", v, 7);
        traceText("name=", "abc");
        traceInt("n=", -42);
        traceReal("x=", 1.5);
        const double r[2] = {0.25, -2.0};
        traceRealArray("r=", r, 2);
        const double p[3] = {1, 2, 3};
        tracePoints("p=", p, 1);
        traceIntArray("none=", v, 0);
        gSeconds += 12;
    }
    EXPECT_EQ(body(),
              "\n*f*  1  Start\t2024/ 5/ 7   9: 3: 7\n"
              "*f*  1\t<v=> \n"
              "\t    0)\t         1\t         2\t         3\t         4\t         5\n"
              "\t    5)\t         6\t         7\n"
              "*f*  1\t<name=>  abc\n"
              "*f*  1\t<n=>         -42\n"
              "*f*  1\t<x=>            1.50000000\n"
              "*f*  1\t<r=> \n"
              "\t    0)\t      0.2500000\t     -2.0000000\n"
              "*f*  1\t<p=> \n"
              "\t    0)\t        1.0000000000\t        2.0000000000\t        3.0000000000\n"
              "*f*  1\t<none=> \n"
              "*f*  1  End\t2024/ 5/ 7   9: 3: 7\telapse     12\n");
}

TEST_F(TraceTest, SwitchesAreSharedModulo65536) {
    // 190027 − 2 × 65536 = 58955, so switching on 190027 turns on frame 58955, and switching off
    // 58955 silences a frame opened as 190027.
    traceOn(190027);
    { TraceFrame frame(58955, "name"); }
    EXPECT_NE(body().find("\n*name*  1  Start\t"), std::string::npos);

    traceOff(58955);
    std::string before = body();
    { TraceFrame frame(190027, "other"); }
    EXPECT_EQ(body(), before);
}

TEST_F(TraceTest, ErrorMarkReleasesLinesUntilACalleeReturns) {
    {
        // Frame 100 is off. The mark writes the error line with code 7 and lets y= through; once
        // callee B returns, lines stop again, so B, z= and A's End write nothing.
        TraceFrame a(100, "A");
        traceInt("x=", 1);
        traceError(100, 7);
        traceInt("y=", 2);
        { TraceFrame b(200, "B"); }
        traceInt("z=", 3);
    }
    EXPECT_EQ(body(),
              "***********Error occured  A           7\n"
              "*A*  1\t<y=>           2\n");
}

TEST_F(TraceTest, ErrorMarkWithoutCalleeWritesTheEndLine) {
    {
        // With no callee between the mark and the end, A's End line is written, with the 3 seconds
        // elapsed.
        TraceFrame a(100, "A");
        gSeconds += 3;
        traceError(100, 7);
        traceError(999, 8);  // not the innermost frame's number: nothing
    }
    EXPECT_EQ(body(),
              "***********Error occured  A           7\n"
              "*A*  1  End\t2024/ 5/ 7   9: 3: 7\telapse      3\n");
}

TEST_F(TraceTest, SwitchedOffFramesAndUnbalancedEndsWriteNothing) {
    traceOn(-5);  // negative numbers are ignored
    traceOff(-5);
    traceEnd();  // no frame open: ignored
    {
        // Number 300 was never switched on, so this frame and its value write nothing.
        TraceFrame a(300, "quiet");
        traceInt("x=", 1);
    }
    traceEnd();
    EXPECT_EQ(body(), "");
}

// traceLineRequests moves exactly when a line is asked for: work that leaves it unchanged leaves
// the log unchanged, which is what lets a caller skip repeating such work.
TEST_F(TraceTest, LineRequestsCountTheLinesAskedFor) {
    // Only 26101 is on; the change in the counter must equal lines, and the log must stay the same
    // exactly when lines is zero.
    struct Case {
        const char* what;
        void (*work)();
        int64_t lines;  // logical lines written (an array is one)
    };
    const Case cases[] = {
        {"switched-off frame with values and a callee",
         [] {
             TraceFrame a(300, "quiet");
             traceInt("x=", 1);
             const int v[3] = {1, 2, 3};
             traceIntArray("v=", v, 3);
             { TraceFrame b(301, "inner"); }
         },
         0},
        {"switched-on frame: start, value, array, end",
         [] {
             TraceFrame a(26101, "on");
             traceInt("x=", 1);
             const double r[2] = {1.0, 2.0};
             traceRealArray("r=", r, 2);
         },
         4},
        {"error in a switched-off frame: error, value, end",
         [] {
             TraceFrame a(100, "A");
             traceError(100, 7);
             traceInt("y=", 2);
         },
         3},
        {"error under another number: nothing",
         [] {
             TraceFrame a(100, "A");
             traceError(999, 7);
             traceInt("y=", 2);
         },
         0},
    };
    traceOn(26101);
    for (const Case& c : cases) {
        const std::string before = body();
        const int64_t asked = traceLineRequests();
        c.work();
        EXPECT_EQ(traceLineRequests() - asked, c.lines) << c.what;
        EXPECT_EQ(body() == before, c.lines == 0) << c.what;
    }
}

TEST(TraceLineRequests, CountedEvenWithoutALog) {
    traceReset();
    // There was no traceOpen after the reset, so no log exists, yet the Start and End of a
    // switched-on frame still count as two requests.
    traceOn(26101);
    const int64_t asked = traceLineRequests();
    { TraceFrame a(26101, "on"); }
    EXPECT_EQ(traceLineRequests() - asked, 2);
    traceReset();
}

TEST_F(TraceTest, DeepNestingAndLongNamesAreSafe) {
    traceOn(7);
    const std::string longName(100, 'n');
    // Only the innermost of 3000 nested frames is on; its line shows depth 3000 and the
    // 100-character name cut to 63.
    for (int i = 0; i < 3000; i++) traceStart(i == 2999 ? 7 : 1, longName.c_str());
    traceInt("deep=", 1);
    for (int i = 0; i < 3000; i++) traceEnd();
    const std::string cut(63, 'n');
    EXPECT_NE(body().find("*" + cut + "* 3000\t<deep=>           1\n"), std::string::npos);
}

TEST_F(TraceTest, RunEndLineAndBlankPaddedDate) {
    // The elapse of 65 is measured from the 1000 seconds at open; one-digit fields are padded with
    // blanks.
    gSeconds += 65;
    gNow = LocalTime{2024, 12, 25, 23, 59, 0};
    traceWriteRunEnd();
    EXPECT_EQ(body(), "/////End LogPrint  < 0>\t2024/ 5/ 7  23:59: 0\telapse          65\n");
}

TEST(TraceLogPath, DefaultsToDbgSnapFileInTheCurrentFolder) {
    TempDir dir;
    std::string old = std::filesystem::current_path().string();
    // The current folder is moved into the temporary one, so the default dbgSnapFile.txt is made
    // there; it is restored before the check.
    std::filesystem::current_path(dir.path());
    traceReset();
    traceOpen(nullptr, nullptr);
    traceClose();
    std::filesystem::current_path(old);
    EXPECT_NE(readFile(dir.file("dbgSnapFile.txt")).find("/////Start LogPrint"), std::string::npos);
    traceReset();
}

TEST(TraceLogPath, BeforeOpenNothingIsWritten) {
    TempDir dir;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    traceReset();
    testing::internal::CaptureStderr();
    // Before the facility is opened frames and errors go nowhere: no default log appears.
    traceOn(5);
    traceStart(5, "early");
    traceError(5, 1);
    traceEnd();
    // Taken before any traceOpen, while the current folder is still the temporary one.
    const bool defaultLogBeforeOpen = std::filesystem::exists("dbgSnapFile.txt");
    // A log that cannot be created is reported once on standard error; the run goes on.
    const std::string missing = dir.file("missing/x.log");
    traceOpen(nullptr, missing.c_str());
    traceOn(5);
    {
        TraceFrame f(5, "f");
        traceInt("value=", 1);
    }
    { TraceFrame g(5, "g"); }
    const std::string err = testing::internal::GetCapturedStderr();
    // Opened on a good path, the log holds only what came after.
    const std::string good = dir.file("good.log");
    // Reopening on a good path after a failed one works; early and f, written before it, do not
    // appear in the new log.
    traceOpen(nullptr, good.c_str());
    traceOn(5);
    { TraceFrame h(5, "late"); }
    traceClose();
    traceReset();
    std::filesystem::current_path(old);
    EXPECT_FALSE(defaultLogBeforeOpen);
    EXPECT_FALSE(std::filesystem::exists(dir.file("dbgSnapFile.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_EQ(err, "Cannot create the log file " + missing + "\n");
    const std::string text = readFile(good);
    EXPECT_NE(text.find("*late*"), std::string::npos) << text;
    EXPECT_EQ(text.find("early"), std::string::npos) << text;
    EXPECT_EQ(text.find("*f*"), std::string::npos) << text;
}

namespace {

// One figures line of the log, read back.
struct Figures {
    std::string name;
    // Fields start at -1 so any value that sscanf does not fill stays visibly out of range.
    int depth = -1;
    double start = -1.0;
    double elapse = -1.0;
    double peakMB = -1.0;
};

// The figures lines of a log text, in their order; every other line is left out.
std::vector<Figures> readFigures(const std::string& text) {
    std::vector<Figures> all;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("  Figures\t");
        // The name runs from the first '*' to the last '*' before the marker, so the run's empty
        // name is kept. sscanf must fill all five fields, and %3s keeps the unit within tail's
        // eight bytes.
        if (line.empty() || line[0] != '*' || at == std::string::npos) continue;
        const size_t close = line.rfind('*', at);
        Figures f;
        f.name = line.substr(1, close - 1);
        char tail[8] = {};
        const int n = std::sscanf(line.c_str() + close + 1,
                                  "%d  Figures\tstart %lf  elapse %lf  peak %lf %3s", &f.depth,
                                  &f.start, &f.elapse, &f.peakMB, tail);
        EXPECT_EQ(n, 5) << line;
        EXPECT_EQ(std::string(tail), "MB") << line;
        all.push_back(f);
    }
    return all;
}

}  // namespace

TEST_F(TraceTest, StageFiguresCloseTheFramesOfDepthOneAndTwoAndTheRun) {
    // Figures go to frames at depths 1 and 2 and to the run at depth 0 with an empty name, in the
    // order they close: driver, second, stage, run. Stage is off, so it gets a figures line but no
    // Start line.
    traceOn(kTraceStageFigures);
    traceOn(6);
    {
        TraceFrame stage(5, "stage");
        {
            TraceFrame driver(6, "driver");
            TraceFrame inner(5, "inner");
        }
        TraceFrame second(7, "second");
    }
    traceWriteRunEnd();
    const std::string text = body();
    // The switched-on driver keeps its own lines; its figures line comes before its End line.
    // The inner frame at depth 3 writes nothing; the run's line comes before the run end line.
    const std::string driverEnd = "*driver*  2  End\t2024/ 5/ 7   9: 3: 7\telapse      0\n";
    const size_t driverFigures = text.find("*driver*  2  Figures\t");
    ASSERT_NE(driverFigures, std::string::npos) << text;
    EXPECT_EQ(text.find(driverEnd), text.find('\n', driverFigures) + 1) << text;
    EXPECT_EQ(text.find("inner"), std::string::npos) << text;
    EXPECT_EQ(text.find("*stage*  1  Start"), std::string::npos) << text;
    const size_t runFigures = text.find("**  0  Figures\t");
    ASSERT_NE(runFigures, std::string::npos) << text;
    EXPECT_EQ(text.find("/////End LogPrint"), text.find('\n', runFigures) + 1) << text;

    const std::vector<Figures> f = readFigures(text);
    ASSERT_EQ(f.size(), 4u) << text;
    const char* names[] = {"driver", "second", "stage", ""};
    const int depths[] = {2, 2, 1, 0};
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(f[i].name, names[i]);
        EXPECT_EQ(f[i].depth, depths[i]);
        EXPECT_GE(f[i].start, 0.0);
        EXPECT_GE(f[i].elapse, 0.0);
        EXPECT_GT(f[i].peakMB, 0.0);
    }
    // Each frame lies within the one around it (the figures have three decimals).
    const Figures& driver = f[0];
    const Figures& second = f[1];
    const Figures& stage = f[2];
    const Figures& run = f[3];
    EXPECT_EQ(run.start, 0.0);
    EXPECT_GE(driver.start, stage.start);
    // Figures print three decimals, so rounding may show a later frame starting up to 0.0015 s
    // before an earlier one ended; the 0.002 margins allow the same at the ends.
    EXPECT_GE(second.start + 0.0015, driver.start + driver.elapse);
    EXPECT_LE(second.start + second.elapse, stage.start + stage.elapse + 0.002);
    EXPECT_LE(stage.start + stage.elapse, run.elapse + 0.002);
}

TEST_F(TraceTest, StageFiguresPeakIsTheFramesOwnAndCountsInTheFramesAround) {
    // 64 × 1024 × 1024 bytes; before divides resident KB by 1024 the same way, so the block counts
    // as 64 MB.
    constexpr size_t kBlock = 64u << 20;
    constexpr double kBlockMB = 64.0;
    traceOn(kTraceStageFigures);
    const double before = static_cast<double>(platformResidentKB()) / 1024.0;
    {
        TraceFrame stage(5, "stage");
        {
            TraceFrame big(5, "big");
            TouchedBlock block(kBlock);
            ASSERT_NE(block.p, nullptr);
        }
        TraceFrame small(5, "small");
    }
    { TraceFrame after(5, "after"); }
    traceWriteRunEnd();
    const std::vector<Figures> f = readFigures(body());
    ASSERT_EQ(f.size(), 5u);
    const Figures& big = f[0];
    const Figures& small = f[1];
    const Figures& stage = f[2];
    const Figures& after = f[3];
    const Figures& run = f[4];
    ASSERT_EQ(big.name, "big");
    // big's peak must be at least 15/16 of the block, 60 MB, above the memory resident before.
    EXPECT_GE(big.peakMB, before + kBlockMB * 15 / 16);
    // The block was released before the next frame opened: its peak is its own.
    EXPECT_LE(small.peakMB, big.peakMB - kBlockMB * 7 / 8);
    EXPECT_LE(after.peakMB, big.peakMB - kBlockMB * 7 / 8);
    // The resets of the inner frames do not lose the block for the stage and the run.
    EXPECT_GE(stage.peakMB, big.peakMB);
    EXPECT_GE(run.peakMB, big.peakMB);
}

TEST_F(TraceTest, StageFiguresAreWrittenOnlyWhileTheirSwitchIsOn) {
    // The switch is still off at traceWriteRunEnd, so the run writes no figures line either and
    // only one line remains.
    traceOn(kTraceStageFigures);
    { TraceFrame on(5, "on"); }
    traceOff(kTraceStageFigures);
    { TraceFrame off(5, "off"); }
    traceWriteRunEnd();
    const std::vector<Figures> f = readFigures(body());
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].name, "on");
}
