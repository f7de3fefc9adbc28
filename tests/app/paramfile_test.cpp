/*
 * Tests the parameter-file reader end to end. They cover number parsing in the manner of %d and
 * %lf, splitting a file into lines, the level reader, records read over their defaults, the
 * settings check, and the parameter dump written under trace number 26101. The fixture fills every
 * record with defaults and writes the test text to one temporary file. It then reads that file
 * back into the same records, and snap() dumps them through the trace log, keeping only the value
 * lines. Trace state is global, so it is reset around each test. Two tests go file, records, dump,
 * keys, records, dump and compare.
 */
#include "app/paramfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/app/quillon_runner.h"
#include "tests/support/tempdir.h"

namespace {

// A parameter file in a temporary folder and the records read from it over the defaults.
class ParamFileTest : public ::testing::Test {
  protected:
    // The trace reset comes first so that a switch left on by an earlier test cannot leak in.
    // Tests that need fresh defaults in the middle call SetUp again.
    void SetUp() override {
        traceReset();
        // The first of the four level values is the one the dump shows as syslevel= 8. snap()
        // passes the same four values.
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &genshape, &seg, &smooth, &super, &sub, &prop,
                             &out);
    }
    void TearDown() override { traceReset(); }
    // Each call overwrites the one file at path() and returns the reader's status: 0 when read, 1
    // when it cannot be opened. smooth is filled by the defaults but not passed to the reader, so
    // no key in a test text reaches it.
    int read(const std::string& text) {
        writeFile(path(), text);
        return zmainReadSysParam(path(), &sys, &gen, &genshape, &seg, &super, &sub, &prop, &out);
    }
    // One fixed path, so that warnings can be matched against path() with the line number the test
    // text gives.
    std::string path() const { return dir.file("p.txt"); }
    // The int field that the key of line sets.
    int intField(const std::string& line) {
        // The records wrap the fixture's own fields, so the table's accessors read the values the
        // last read() stored.
        ParamRecords r{sys, gen, genshape, seg, smooth, super, sub, prop, out};
        // Table keys end with '=', so the key is taken up to and including it: "out.igeslevel=4.5"
        // gives "out.igeslevel=". A line without '=' makes find return npos, and npos + 1 is 0, so
        // the key is empty and matches nothing.
        const std::string key = line.substr(0, line.find('=') + 1);
        // Entries without a key, or without an int accessor (the double fields), are skipped.
        for (const ParamField& f : paramFieldTable())
            if (f.key != nullptr && key == f.key && f.intAt != nullptr) return *f.intAt(&r);
        ADD_FAILURE() << "no int key " << key;
        return 0;
    }
    // The value lines of the parameter dump of the records (without path lines).
    std::string snap() {
        const std::string log = dir.file("snap.log");
        // The dump goes to its own log so it does not mix with a test's run.log. Switching 26101
        // on is what makes the dump write at all.
        traceOpen("", log.c_str());
        traceOn(26101);
        // Null paths leave the pathname=/setname=/filename= lines out, so the result holds only
        // values.
        zmainSnapSysParam(nullptr, nullptr, nullptr, nullptr, nullptr, 8, 0, 0, 0, sys, gen,
                          genshape, seg, smooth, super, sub, prop, out);
        // Resetting afterwards stops the dump's switch from staying on for the rest of the test.
        traceReset();
        std::string body;
        const std::string text = readFile(log);
        // Only lines of the dump's frame at depth 1 with a label in angle brackets are kept. Each
        // one is copied through its '\n'.
        const std::string head = "*zmainSnapSysParam*  1\t<";
        for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at)) {
            const size_t end = text.find('\n', at) + 1;
            body += text.substr(at, end - at);
            at = end;
        }
        return body;
    }

    TempDir dir;
    SysParam sys;
    GenParam gen;
    GenShapeParam genshape;
    SegParam seg;
    SmoothParam smooth;
    SuperParam super;
    SubParam sub;
    PropParam prop;
    OutParam out;
};

}  // namespace

TEST(ParamNumbers, IntReadsLikePercentD) {
    struct Row {
        const char* text;
        bool ok;
        int value;
    };
    // %d semantics. Leading blanks are skipped and the sign is read. Reading stops at the first
    // non-digit, so "3.7" gives 3 and "1e5" gives 1. Text without digits, and a number beyond int,
    // fail and leave the target alone. Both int extremes are accepted, and the minimum is written
    // -2147483647 - 1 because 2147483648 is not an int literal.
    const Row rows[] = {
        {"6", true, 6},
        {" \t6", true, 6},
        {"3.7", true, 3},
        {"-12abc", true, -12},
        {"+4", true, 4},
        {"1e5", true, 1},
        {"", false, 99},
        {"abc", false, 99},
        {"- 4", false, 99},
        {"99999999999", false, 99},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
    };
    for (const Row& r : rows) {
        // The preset 99 makes a failed parse visible: it must leave the value unchanged.
        int v = 99;
        EXPECT_EQ(paramParseInt(r.text, &v), r.ok) << r.text;
        EXPECT_EQ(v, r.value) << r.text;
    }
}

TEST(ParamNumbers, RealReadsLikePercentLfAndRejectsNonFinite) {
    struct Row {
        const char* text;
        bool ok;
        double value;
    };
    // %lf semantics plus a finiteness rule. ".25x" gives 0.25, and "1e" gives 1.0 with the bare
    // exponent dropped. "inf", "nan", the overflowing "1e400" and a lone "." are refused, and the
    // 7.0 preset must survive each refusal.
    const Row rows[] = {
        {"20", true, 20.0},    {" 0.5", true, 0.5}, {".25x", true, 0.25}, {"-1.5e2", true, -150.0},
        {"+2.", true, 2.0},    {"1e", true, 1.0},   {"inf", false, 7.0},  {"nan", false, 7.0},
        {"1e400", false, 7.0}, {"", false, 7.0},    {"x1", false, 7.0},   {".", false, 7.0},
    };
    for (const Row& r : rows) {
        double v = 7.0;
        EXPECT_EQ(paramParseReal(r.text, &v), r.ok) << r.text;
        EXPECT_EQ(v, r.value) << r.text;
    }
}

// Numbers are read with "." as the decimal point whatever locale the program runs in.
TEST(ParamNumbers, RealIgnoresTheLocale) {
    // Tries two decimal-comma locales. If neither is installed, the check still runs in the
    // current locale and the test is then marked skipped.
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (set == nullptr) set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    double v = 0.0;
    EXPECT_TRUE(paramParseReal("0.75", &v));
    EXPECT_EQ(v, 0.75);
    // The "C" locale is restored before any skip, so later tests never run under a changed
    // LC_NUMERIC.
    std::setlocale(LC_NUMERIC, "C");
    if (set == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

// Expected split of "a=1\r\n", "b=2\n", "\n", "c=..." and "last". The CR is dropped, the blank
// line stays as "", the 5000-digit value stays whole (5002 with "c="), and an unterminated last
// line still counts, giving 5 lines.
TEST(ParamLines, ReadsCrLfLongLinesAndStopsAtAZeroByte) {
    TempDir dir;
    const std::string longValue(5000, '7');
    std::string text = "a=1\r\nb=2\n\n" + std::string("c=") + longValue + "\nlast";
    writeFile(dir.file("f.txt"), text);
    std::vector<std::string> lines;
    ASSERT_EQ(paramReadLines(dir.file("f.txt"), &lines), 0);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "a=1");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3].size(), 5002u);
    EXPECT_EQ(lines[4], "last");

    // The explicit length 14 keeps the embedded zero byte; constructing from the bare literal
    // would stop at it. Everything from the zero byte on is discarded.
    writeFile(dir.file("z.txt"), std::string("a=1\n\0b=2\nc=3\n", 14));
    ASSERT_EQ(paramReadLines(dir.file("z.txt"), &lines), 0);
    EXPECT_EQ(lines, std::vector<std::string>{"a=1"});

    // A missing file and a directory are both reported as status 1.
    EXPECT_EQ(paramReadLines(dir.file("missing.txt"), &lines), 1);
    EXPECT_EQ(paramReadLines(dir.path(), &lines), 1);
}

TEST(LevelParam, AbsentKeysGiveTheDefaultLevels) {
    TempDir dir;
    // The comment line is ignored, and "modeltype=2" is read despite its CR. "noiselevel= 1" is
    // read because %d skips blanks. " qualitylevel=3" does not start at column 0 and "syslevel=x"
    // has no number, so both keep their defaults (0 and 8).
    writeFile(dir.file("p.txt"),
              "// levels\nmodeltype=2\r\nnoiselevel= 1\n qualitylevel=3\nsyslevel=x\n");
    int s = -1, m = -1, n = -1, q = -1;
    ASSERT_EQ(zmainReadLevelParam(dir.file("p.txt"), &s, &m, &n, &q), 0);
    EXPECT_EQ(s, 8);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(q, 0);

    // A file that cannot be opened gives status 1 and one "Cannot open <path>" line on standard
    // output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(zmainReadLevelParam(dir.file("none.txt"), &s, &m, &n, &q), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open " + dir.file("none.txt") + "\n");
}

TEST_F(ParamFileTest, AnEmptyFileKeepsEveryDefault) {
    SysParam sys0 = sys;
    GenParam gen0 = gen;
    ASSERT_EQ(read(""), 0);
    EXPECT_EQ(sys.segflg, sys0.segflg);
    EXPECT_EQ(gen.minang, gen0.minang);
    // 32 is the default minpoly an empty file must leave in place.
    EXPECT_EQ(gen.minpoly, 32);
}

// The aliases and keys with two fields or a whole-number reading.
TEST_F(ParamFileTest, AliasesSetTheirFields) {
    // separation= sets both filang and baseang. The two reform rates are read as whole numbers, so
    // 0.5 becomes 0 and 3.9 becomes 3.
    ASSERT_EQ(read("tolerance=0.05\nseparation=20\nallowance=0.3\nminpolysiz=16\nsegment=6\n"
                   "surface=7\nconnection=0\nsmoothing=2\nfraginfo=1\nerrorinfo=2\n"
                   "genpara.reform_minrate=0.5\ngenpara.reform_maxrate=3.9\n"),
              0);
    EXPECT_EQ(gen.mintol, 0.05);
    EXPECT_EQ(gen.filang, 20.0);
    EXPECT_EQ(gen.baseang, 20.0);
    EXPECT_EQ(gen.allowance, 0.3);
    EXPECT_EQ(gen.minpoly, 16);
    EXPECT_EQ(sys.segflg, 6);
    EXPECT_EQ(sys.genflg, 7);
    EXPECT_EQ(sys.conflg, 0);
    EXPECT_EQ(sys.nsmooth, 2);
    EXPECT_EQ(sys.fragout, 1);
    EXPECT_EQ(sys.segout, 2);
    EXPECT_EQ(gen.reform_minrate, 0.0);
    EXPECT_EQ(gen.reform_maxrate, 3.0);
}

// Keys sit at the first character, exactly as written; comments and strangers are ignored.
TEST_F(ParamFileTest, OnlyExactKeysAtTheLineStartCount) {
    // Ignored lines: one with a leading blank, one behind "//", one in upper case, one without '='
    // and one whose key runs on ("sys.segflgx="). sys.character= and sys.fairflg= are not keys, so
    // character keeps 1 and fairflg keeps 0. The last "sys.segflg=6 7" wins, read as 6 with the
    // rest dropped.
    ASSERT_EQ(read(" sys.segflg=1\n//sys.segflg=2\nSYS.SEGFLG=3\nsys.segflg 4\nsys.segflgx=5\n"
                   "sys.character=0\nsys.fairflg=1\nsys.regout=2\nsys.segflg=6 7\n"),
              0);
    EXPECT_EQ(sys.segflg, 6);
    EXPECT_EQ(sys.character, 1);
    EXPECT_EQ(sys.fairflg, 0);
    EXPECT_EQ(sys.regout, 2);
}

TEST_F(ParamFileTest, TheSmootherKeysSetTheirOwnSmoother) {
    // The init and main smoothers are separate records. Any field not named keeps its default of
    // 2.0.
    ASSERT_EQ(read("super.init.numloop=7\nsuper.numloop=9\nsuper.init.frad=1.25\n"
                   "super.grad=3.5\n"),
              0);
    EXPECT_EQ(super.initsmoother.numloop, 7);
    EXPECT_EQ(super.smoother.numloop, 9);
    EXPECT_EQ(super.initsmoother.frad, 1.25);
    EXPECT_EQ(super.initsmoother.grad, 2.0);
    EXPECT_EQ(super.smoother.grad, 3.5);
    EXPECT_EQ(super.smoother.frad, 2.0);
}

// A value without a number leaves the field; with the dump's trace number on the line is
// named in the log.
TEST_F(ParamFileTest, AValueWithoutANumberLeavesTheFieldAndIsLogged) {
    // debugflagon=26101 is the file's last line, yet the two bad lines before it are expected in
    // the log. The switch therefore counts for the whole file, not from its line on. The empty
    // value and "abc" leave segflg at 6 and mintol at its default 0.01.
    traceOpen("", dir.file("run.log").c_str());
    ASSERT_EQ(read("sys.segflg=6\nsys.segflg=\ngenpara.mintol=abc\ndebugflagon=26101\n"), 0);
    EXPECT_EQ(sys.segflg, 6);
    EXPECT_EQ(gen.mintol, 0.01);
    traceClose();
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("*zmainReadSysParam*  1\t<novalue=>  sys.segflg=\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("*zmainReadSysParam*  1\t<novalue=>  genpara.mintol=abc\n"),
              std::string::npos);
}

TEST_F(ParamFileTest, BadValuesAreNotLoggedWithTheTraceNumberOff) {
    traceOpen("", dir.file("run.log").c_str());
    // With 26101 off, a bad value is silent: the reader's frame name never appears in the log.
    ASSERT_EQ(read("sys.segflg=x\n"), 0);
    traceClose();
    EXPECT_EQ(readFile(dir.file("run.log")).find("zmainReadSysParam"), std::string::npos);
}

TEST_F(ParamFileTest, DebugFlagsSwitchTraceNumbersInFileOrder) {
    traceOpen("", dir.file("run.log").c_str());
    // The on and off for 30101 cancel, so its frame writes nothing. Frame 58955 is expected to log
    // under the switch that debugflagon=190027 set.
    ASSERT_EQ(read("debugflagon=30101\ndebugflagoff=30101\ndebugflagon=190027\n"), 0);
    { TraceFrame frame(30101, "superMainSurfGenerator"); }
    { TraceFrame frame(58955, "sharesTheSwitch"); }
    traceClose();
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_EQ(log.find("superMainSurfGenerator"), std::string::npos);
    EXPECT_NE(log.find("*sharesTheSwitch*  1  Start"), std::string::npos) << log;
}

TEST_F(ParamFileTest, AMissingFileIsReported) {
    testing::internal::CaptureStdout();
    // Same report as the level reader: status 1 and "Cannot open <path>" on standard output.
    EXPECT_EQ(zmainReadSysParam(dir.file("none.txt"), &sys, &gen, &genshape, &seg, &super, &sub,
                                &prop, &out),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open " + dir.file("none.txt") + "\n");
}

// The dump writes nothing unless its trace number is on, and leaves out absent paths.
TEST_F(ParamFileTest, SnapWritesOnlyUnderItsTraceNumber) {
    traceOpen("", dir.file("run.log").c_str());
    // Without 26101 this dump writes nothing. The second call, after traceOn, writes path lines
    // only for the non-null "/w" and "p", so filename= is absent.
    zmainSnapSysParam("/w", "p", nullptr, nullptr, nullptr, 8, 0, 0, 0, sys, gen, genshape, seg,
                      smooth, super, sub, prop, out);
    EXPECT_EQ(readFile(dir.file("run.log")).find("zmainSnapSysParam"), std::string::npos);
    traceOn(26101);
    zmainSnapSysParam("/w", "p", nullptr, nullptr, nullptr, 8, 0, 0, 0, sys, gen, genshape, seg,
                      smooth, super, sub, prop, out);
    traceClose();
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("*zmainSnapSysParam*  1\t<pathname=>  /w\n"
                       "*zmainSnapSysParam*  1\t<setname=>  p\n"
                       "*zmainSnapSysParam*  1\t<syslevel=>           8\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("<filename=>"), std::string::npos);
}

// A zero byte ends the reading wherever it stands; a line longer than 1 MB refuses the file
// (and /dev/zero, a file without a line end, reads as empty at once).
TEST(ParamLines, ZeroBytesAndOverlongLinesEndTheReading) {
    TempDir dir;
    std::vector<std::string> lines;
    // Length 16 keeps the zero byte after "b=2", which ends that line and the whole file.
    writeFile(dir.file("mid.txt"), std::string("a=1\nb=2\0c=3\nd=4\n", 16));
    ASSERT_EQ(paramReadLines(dir.file("mid.txt"), &lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"a=1", "b=2"}));

    // Reading stops at the first zero byte of /dev/zero, so the endless file gives no lines and no
    // hang. Systems without it skip this part.
    if (FILE* zero = std::fopen("/dev/zero", "rb")) {
        std::fclose(zero);
        ASSERT_EQ(paramReadLines("/dev/zero", &lines), 0);
        EXPECT_TRUE(lines.empty());
    }

    writeFile(dir.file("edge.txt"), "a=1\n" + std::string(kParamLineLimit, 'x') + "\nb=2\n");
    ASSERT_EQ(paramReadLines(dir.file("edge.txt"), &lines), 0);
    EXPECT_EQ(lines.size(), 3u);

    writeFile(dir.file("long.txt"), "a=1\n" + std::string(kParamLineLimit + 1, 'x'));
    testing::internal::CaptureStderr();
    EXPECT_EQ(paramReadLines(dir.file("long.txt"), &lines), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(err.find("line 2 is longer than 1 MB"), std::string::npos) << err;

    // The readers of the passes give status 1 for it, without "Cannot open".
    int s, m, n, q;
    // The level reader turns status 2 into its own status 1 and prints nothing on standard output,
    // since the file did open.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(zmainReadLevelParam(dir.file("long.txt"), &s, &m, &n, &q), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The settings the stages cannot run with are refused, one line naming the key and its value;
// a setting whose switch is off is not looked at.
TEST(SettingsCheck, RefusesWhatTheStagesCannotRunWith) {
    struct Case {
        const char* name;
        void (*set)(GenParam*, SegParam*, SuperParam*, PropParam*);
        int status;
        const char* err;
    };
    // Each case edits the default records before the check. Scale is judged only with scaling on,
    // and the rates only with their optimisation flag on. Within those, a huge rate passes, while
    // a negative or NaN one is refused. relaxval 1.0 passes, and 1e300 and -0.1 are refused. The
    // iteration counts fail one past kIterationCountMax or their own bound.
    const Case cases[] = {
        {"defaults", [](GenParam*, SegParam*, SuperParam*, PropParam*) {}, 0, ""},
        {"minpoly", [](GenParam* g, SegParam*, SuperParam*, PropParam*) { g->minpoly = 0; }, 1,
         "genpara.minpoly=0"},
        {"scale huge",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->scaling = 1;
             s->scale = 1e308;
         },
         1, "super.scale=1e+308"},
        {"scale tiny",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->scaling = 1;
             s->scale = 1e-300;
         },
         1, "super.scale=1e-300"},
        {"scale at the bounds",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->scaling = 1;
             s->scale = kScaleMax;
         },
         0, ""},
        {"scale off", [](GenParam*, SegParam*, SuperParam* s, PropParam*) { s->scale = 1e308; }, 0,
         ""},
        {"rate huge",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->initoptmzflg = 1;
             s->initopt2rate = 1e300;
         },
         0, ""},
        {"rate negative",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->initoptmzflg = 1;
             s->initopt1rate = -0.5;
         },
         1, "super.initopt1rate=-0.5"},
        {"rate not finite",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->optmzflg = 2;
             s->opt2rate = std::nan("");
         },
         1, "super.opt2rate=nan"},
        {"rate negative, switch off",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) { s->initopt1rate = -0.5; }, 0, ""},
        {"relaxval huge",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->initsmoothflg = 1;
             s->initsmoother.relaxval = 1e300;
         },
         1, "super.init.relaxval=1e+300"},
        {"relaxval negative",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->smoothflg = 1;
             s->smoother.relaxval = -0.1;
         },
         1, "super.relaxval=-0.1"},
        {"relaxval one",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->initsmoothflg = 1;
             s->initsmoother.relaxval = 1.0;
         },
         0, ""},
        {"numloop",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->initsmoother.numloop = 2000000000;
         },
         1, "super.init.numloop=2000000000"},
        {"numloop at the bound",
         [](GenParam*, SegParam*, SuperParam* s, PropParam*) {
             s->initsmoother.numloop = kIterationCountMax;
         },
         0, ""},
        {"proppara.numloop",
         [](GenParam*, SegParam*, SuperParam*, PropParam* p) { p->numloop = 1001; }, 1,
         "proppara.numloop=1001"},
        {"segpara.numkloop3",
         [](GenParam*, SegParam* g, SuperParam*, PropParam*) { g->numkloop3 = 5000; }, 1,
         "segpara.numkloop3=5000"},
        {"genpara.maxloop",
         [](GenParam* g, SegParam*, SuperParam*, PropParam*) { g->maxloop = 99999; }, 1,
         "genpara.maxloop=99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Value-initialised first, so fields the defaults leave unset start at zero rather than
        // garbage.
        SysParam sys{};
        GenParam gen{};
        GenShapeParam genshape{};
        SegParam seg{};
        SmoothParam smooth{};
        SuperParam super{};
        SubParam sub{};
        PropParam prop{};
        OutParam out{};
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &genshape, &seg, &smooth, &super, &sub, &prop,
                             &out);
        c.set(&gen, &seg, &super, &prop);
        testing::internal::CaptureStderr();
        EXPECT_EQ(zmainCheckSysParam(gen, seg, super, prop), c.status);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.status == 0) {
            EXPECT_EQ(err, "");
        } else {
            // rfind(text, 0) == 0 means the message starts with "key=value", and exactly one '\n'
            // means one line.
            EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
    }
}

// Every key sets its own field and shows in the dump: a file giving each dotted key a value of
// its own dumps, line for line, the stored dump (which keeps the text of every line the dump
// has always had, and ends with the keyed fields that have no label of their own).
// Values of their own are outside what four keys take, and the two whole-number doubles lose
// their fractions: six warning lines, the values kept as read.
TEST_F(ParamFileTest, EveryKeyIsReadAndDumped) {
    testing::internal::CaptureStderr();
    // The six expected warnings are four out-of-range values and the two reform rates losing a
    // fraction. The file still reads with status 0.
    ASSERT_EQ(read(readFile(appTestData("all_keys_param.txt"))), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(snap(), readFile(appTestData("snap_all_keys.txt")));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 6) << err;
    for (const char* piece :
         {"out.igeslevel=130 is none", "out.colorpattern=134 is none",
          "subpara.conformclass=205 is none", "super.simpleflg=284 is none",
          "genpara.reform_minrate= takes a whole number", "genpara.reform_maxrate= takes a whole"})
        EXPECT_NE(err.find(piece), std::string::npos) << piece;
}

// A dump's lines, each label turned back into its key, read back without a warning into the
// same values: the second dump equals the first. Lines of fields without a key (character=,
// spara.numloop=, ...) are left out, since no key sets them.
TEST_F(ParamFileTest, ADumpReadsBackUnderItsKeys) {
    // Values of their own, those with a range of values taken brought into it.
    testing::internal::CaptureStderr();
    // The appended lines come after the file's own, so they replace the four out-of-range values
    // with taken ones and the read-back stays silent.
    ASSERT_EQ(read(readFile(appTestData("all_keys_param.txt")) +
                   "out.igeslevel=3\nout.colorpattern=4\nsubpara.conformclass=6\n"
                   "super.simpleflg=10\n"),
              0);
    testing::internal::GetCapturedStderr();
    const std::string first = snap();
    std::map<std::string, std::string> keyOfLabel;
    // Label-to-key map. Labels without a key, such as character=, are absent from it and their
    // lines are skipped below.
    for (const ParamField& f : paramFieldTable())
        if (f.label != nullptr && f.key != nullptr) keyOfLabel[f.label] = f.key;
    // The dump labels the four levels by their key texts, so they map to themselves.
    for (const char* level : {"syslevel=", "modeltype=", "noiselevel=", "qualitylevel="})
        keyOfLabel[level] = level;
    std::string lines;
    int converted = 0;
    size_t at = 0;
    // Each line is "...<label>   value". The text between '<' and '>' is the label, and the value
    // after '>' loses its leading blanks. For example, "<syslevel=>           8" becomes
    // "syslevel=8".
    while (at < first.size()) {
        const size_t open = first.find('<', at), close = first.find('>', open);
        const size_t end = first.find('\n', close);
        const std::string label = first.substr(open + 1, close - open - 1);
        std::string value = first.substr(close + 1, end - close - 1);
        value.erase(0, value.find_first_not_of(' '));
        at = end + 1;
        auto key = keyOfLabel.find(label);
        if (key == keyOfLabel.end()) continue;
        lines += key->second + value + "\n";
        converted++;
    }
    // The four levels and the 222 dotted keys.
    EXPECT_EQ(converted, 4 + 222);

    // Fresh defaults, so the second dump can only match if every value came back through the
    // converted lines.
    SetUp();
    testing::internal::CaptureStderr();
    ASSERT_EQ(read(lines), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(snap(), first);
}

// A value outside those the key's stage takes is kept, with one warning line that names the
// key, the value and the values taken; values inside pass in silence.
TEST_F(ParamFileTest, ValuesTheStagesDoNotTakeAreWarnedOf) {
    struct Case {
        const char* line;
        const char* taken;  // nullptr: no warning
        int value;
    };
    // Each case names the value stored and, where it lies outside the key's set, the set quoted in
    // the warning. The stored value is always the one read, warning or not.
    const Case cases[] = {
        {"super.simpleflg=3", "(0, 1, 2 or 10)", 3},
        {"super.simpleflg=-1", "(0, 1, 2 or 10)", -1},
        {"super.simpleflg=10", nullptr, 10},
        {"super.simpleflg=0", nullptr, 0},
        {"out.igeslevel=-1", "(0 to 3)", -1},
        {"out.igeslevel=4", "(0 to 3)", 4},
        {"out.igeslevel=99", "(0 to 3)", 99},
        {"out.igeslevel=3", nullptr, 3},
        {"out.igeslevel=0", nullptr, 0},
        {"out.colorpattern=5", "(0 to 4)", 5},
        {"out.colorpattern=4", nullptr, 4},
        {"subpara.conformclass=3", "(0, 2, 4 or 6)", 3},
        {"subpara.conformclass=6", nullptr, 6},
        // The whole number read is what is checked.
        {"out.igeslevel=4.5", "(0 to 3)", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Fresh defaults per case, so a value left by the previous case cannot pass for this one.
        SetUp();
        testing::internal::CaptureStderr();
        ASSERT_EQ(read(std::string("// levels\n") + c.line + "\n"), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(intField(c.line), c.value);
        if (c.taken == nullptr) {
            EXPECT_EQ(err, "");
            continue;
        }
        // The key runs through '=', and the warning quotes the whole number read (4 for "4.5"),
        // not the text.
        const std::string key(c.line, std::string(c.line).find('=') + 1);
        const std::string want = "Warning: " + path() + " line 2: " + key +
                                 std::to_string(c.value) + " is none of the values the key takes " +
                                 c.taken + "; the run goes on with it\n";
        EXPECT_NE(err.find(want), std::string::npos) << err;
    }
}

// An int written with a fraction of zeros is the number as written: no warning.
TEST_F(ParamFileTest, AWholeNumberWithZeroFractionPassesInSilence) {
    testing::internal::CaptureStderr();
    // "6.000" reads as 6 and "2.0" as 2 with nothing lost, so no whole-number warning is printed,
    // unlike 0.5 in the all-keys file.
    ASSERT_EQ(read("sys.segflg=6.000\ngenpara.reform_minrate=2.0\n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sys.segflg, 6);
    EXPECT_EQ(gen.reform_minrate, 2.0);
}
