#pragma once
// Running the IGES exporter on fixtures in a temporary folder that is also the current folder
// (the exchange log goes to its "log/exchange.log"), and reading the files it wrote.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/iges/exporter.h"
#include "runtime/genprm.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/tempdir.h"

namespace igestest {

// The lines of an IGES file by section, each line without its line feed.
struct IgesFile {
    std::vector<std::string> all;
    std::vector<std::string> S, G, D, P, T;
};

// Splits a file's text into lines and sections (by column 73).
IgesFile parseIges(const std::string& text);

// Faults of the file's line layout (empty when sound): a line that is not 80 columns with a line
// feed, sections out of the order S, G, D, P, T, a section not counted from 1 in columns 74-80,
// a P line whose columns 65-72 are not "%8d" of its entity's D number, a Terminate line whose
// counts differ from the sections.
std::vector<std::string> layoutFaults(const std::string& text);

// The entity types of the D section, entity by entity.
std::vector<int> deTypes(const IgesFile& f);

// Field k (1..9) of line l (1 or 2) of the entity whose D sequence number is de, untrimmed.
std::string deField(const IgesFile& f, int de, int l, int k);

// The parameters of the entity with D sequence number de: columns 1-64 of its P lines, each
// stripped of trailing blanks, joined.
std::string paramText(const IgesFile& f, int de);

// The number of P lines of the entity with D sequence number de.
int paramLineCount(const IgesFile& f, int de);

// The D and P sections as one text.
std::string dpText(const IgesFile& f);

// Every "YYMMDD.HHMMSS" date of the text as "DDDDDD.DDDDDD".
std::string maskDates(const std::string& text);

// A started trace log (trace number 30101 on) with a fixed clock (2024-05-07 09:03:07), the IGES
// writer, contexts and exchange log reset, and the current folder moved into a temporary
// folder holding an empty "log" folder.
class IgesTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The run's paths: output folder "set_output", IGES file "part.iges" in the folder.
    Genprm paths() const;
    // Exports the fixture (every surface flagged, attribute colour `colour`) at the level.
    int run(const CadFixture& fx, int level, int colour = 3, int log = 1, int detail = 0);
    // Exports surfaces 1..n of the given arrays.
    int runSurfaces(const std::vector<TrimSurface>& tbsf, int level, int colour = 3, int log = 1,
                    int detail = 0);

    std::string igesText() const { return readFile(paths().igesfile); }
    IgesFile iges() const { return parseIges(igesText()); }
    std::string exchangeLog() const { return readFile(paths().outfolder + "/exchange.log"); }
    std::string traceLog() const { return readFile(dir.file("run.log")); }

    TempDir dir;

  private:
    std::string cwd_;
};

// Whether the text contains the piece.
inline bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

}  // namespace igestest
