#pragma once
// A started trace log with the binding, check and exchange trace numbers on, and the formatted
// value lines the binding tests look for.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/trim/trace_support.h"

namespace bindtest {

class BindTraceTest : public trimtest::TraceTest {
  protected:
    void SetUp() override {
        TraceTest::SetUp();
        for (int id : {26560, 26555, 26246, 26234, 26337, 26818, 26293, 26388, 26290, 26566, 26881,
                       26882, 30188, 30189})
            traceOn(id);
    }
};

// The text of a real array as the trace writes it: the header, then five values a line.
inline std::string realArrayText(const char* label, const std::vector<double>& v) {
    std::string out = std::string("<") + label + "> \n";
    char buf[64];
    for (size_t first = 0; first < v.size(); first += 5) {
        std::snprintf(buf, sizeof buf, "\t%5d)", static_cast<int>(first));
        out += buf;
        for (size_t i = first; i < v.size() && i < first + 5; i++) {
            std::snprintf(buf, sizeof buf, "\t%15.7f", v[i]);
            out += buf;
        }
        out += "\n";
    }
    return out;
}

// The int value of the last line "<label>  %10d" in log; -1 when there is none.
inline int lastInt(const std::string& log, const char* label) {
    const std::string key = std::string("<") + label + ">";
    const size_t at = log.rfind(key);
    if (at == std::string::npos) return -1;
    return std::atoi(log.c_str() + at + key.size());
}

}  // namespace bindtest
