#pragma once
// A started trace log in a temporary folder with the trim stage's trace numbers on, and the
// formatted value lines the tests look for.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/trace.h"
#include "tests/support/tempdir.h"

namespace trimtest {

class TraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        traceReset();
        traceOpen("", dir_.file("run.log").c_str());
        for (int id : {26225, 26290, 26291, 26293, 26298, 26328, 26337}) traceOn(id);
    }
    void TearDown() override { traceReset(); }

    // The log written so far.
    std::string log() const { return readFile(dir_.file("run.log")); }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
};

// The text of an int value line "<label>  %10d".
inline std::string intLine(const char* label, int value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<%s>  %10d\n", label, value);
    return buf;
}

// The label part of a value line, "<label>".
inline std::string labelOf(const char* label) {
    return std::string("<") + label + ">";
}

// The number of occurrences of text in log.
inline int countOf(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

}  // namespace trimtest
