#pragma once
// Running the STEP exporter on a fixture in a temporary folder, and reading the file it wrote.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/genprm.h"
#include "runtime/params.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/tempdir.h"

namespace steptest {

// What one export gave: its status, the file at the STEP path ("" when there is none) and the
// trace log written meanwhile.
struct StepRun {
    int status = -1;
    std::string text;
    std::string log;
};

// The options of one export.
struct StepOptions {
    int conformclass = 0;
    int uvflg = 0;
    double jointol = 0.01;
    bool firstExport = false;  // an all-zero ShellData, as in a run's first export
};

// A started trace log (the exporter's three trace numbers on) in a temporary folder with a fixed
// clock: 2024-05-07 09:03:07.
class StepTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Exports the fixture to target (default: "part.step" in the folder).
    StepRun run(const CadFixture& fx, const StepOptions& opt = StepOptions(),
                const std::string& target = std::string());
    std::string target() const { return dir.file("part.step"); }
    TempDir dir;

  private:
    size_t logSeen_ = 0;
};

// The integer logged under a label in the trace text ("<label>  value"); -1 when absent.
int tracedInt(const std::string& log, const std::string& label);

// The DATA section's instances: number -> text after "=" up to the closing ";".
std::map<int, std::string> instances(const std::string& text);

// Faults of the file's instance structure: statements that are not exactly one "#n=...",
// numbers defined twice, references to numbers that are not defined. Empty when sound.
std::vector<std::string> referenceFaults(const std::string& text);

// The "#n" numbers referred to in an instance text, in order.
std::vector<int> refsOf(const std::string& instance);

// Whether the text contains the piece.
inline bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// The number of occurrences of the piece.
int countOf(const std::string& text, const std::string& piece);

}  // namespace steptest
