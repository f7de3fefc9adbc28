#pragma once
// Shared by the stage-driver tests: a started trace log with the drivers' and their callees'
// trace numbers on, the names of the frames that ran, the run's default records, the surface
// tables of a run, and the trimmed surfaces of the unit cube.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/surfgen.h"
#include "brep/model.h"
#include "bspline/records.h"
#include "runtime/params.h"
#include "runtime/trace.h"
#include "tests/support/tempdir.h"
#include "topology/brep.h"

namespace stagetest {

// The nine records of a run at the default levels.
struct Params : ParamRecords {
    Params() { zmainSetDefaultRecords(8, 0, 0, 0, this); }
};

// The surface tables of a run with `entries` entries each, released at the end. The counts start
// at -1, so that a test sees what the generator writes.
struct Tables : SurfTables {
    explicit Tables(int entries) {
        EXPECT_EQ(superAlcSurfTables(entries, this), 0) << entries;
        numsurf = -1;
        nshape = -1;
    }
    ~Tables() {
        srfit3FreModelData(&model);
        for (TrimSurface& t : tbsf) cagdFreTbsf(&t);
    }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;
    SurfGenOut out() { return superSurfGenOut(this); }
};

class StageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        traceReset();
        traceOpen(dir_.file("run_progress.txt").c_str(), dir_.file("run.log").c_str());
        for (int id : {26225, 26246, 26294, 26337, 26560, 26566, 26818, 30101, 30105, 30155, 30188})
            traceOn(id);
    }
    void TearDown() override { traceReset(); }
    std::string log() const { return readFile(dir_.file("run.log")); }
    std::string progress() const { return readFile(dir_.file("run_progress.txt")); }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
};

// The names of the frames opened in log ("*name* depth  Start") at depth maxDepth or less, in
// order, kept when they are in `wanted` (the drivers open depth 1, their callees depth 2).
inline std::vector<std::string> framesRan(const std::string& log,
                                          const std::set<std::string>& wanted, int maxDepth = 2) {
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = log.find("  Start\t", at)) != std::string::npos) {
        const size_t lineStart = log.rfind('\n', at) + 1;
        const size_t nameEnd = log.rfind("* ", at);
        if (log[lineStart] == '*' && nameEnd != std::string::npos && nameEnd > lineStart) {
            const std::string name = log.substr(lineStart + 1, nameEnd - lineStart - 1);
            const int depth = std::atoi(log.c_str() + nameEnd + 2);
            if (depth <= maxDepth && wanted.count(name) != 0) names.push_back(name);
        }
        at += 8;
    }
    return names;
}

// The number of occurrences of text in log.
inline int countOf(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

// The formatted line of an int value, "<label>  %10d".
inline std::string intLine(const char* label, int value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<%s>  %10d\n", label, value);
    return buf;
}

// A run's trimmed surfaces: count, flags and records numbered from 1.
struct Trimmed {
    int numsurf = 0;
    std::vector<unsigned char> flags;
    std::vector<TrimSurface> tbsf;
    explicit Trimmed(int n)
        : flags(static_cast<size_t>(n) + 1, 0), tbsf(static_cast<size_t>(n) + 1) {}
};

}  // namespace stagetest
