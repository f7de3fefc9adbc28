/*
 * Gives the IGES export tests a shared fixture and text helpers. parseIges sorts a written file's
 * lines into the S, G, D, P and T sections by the letter in column 73, and the accessors below
 * read directory fields and parameter texts from that split. layoutFaults checks the fixed
 * 80-column layout, the section order, the sequence numbers, the P lines' back pointers and the
 * terminate line. Before each test IgesTest moves into a scratch folder and resets the exporter
 * and trace state under a fixed clock, and afterwards it restores both. runSurfaces flags every
 * surface and hands the surfaces to MainIgesExporter.
 */
#include "tests/export/iges_support.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "export/iges/bsfread.h"
#include "export/iges/entities.h"
#include "export/iges/exchlog.h"
#include "export/iges/writer.h"
#include "platform/files.h"
#include "runtime/trace.h"

namespace igestest {

namespace {

// A fixed clock makes the timestamps in the trace and exchange logs the same on every run.
int64_t fixedSeconds() {
    return 1000;
}
LocalTime fixedNow() {
    return LocalTime{2024, 5, 7, 9, 3, 7};
}

// Only trailing spaces are removed, which is the blank padding of the P lines' data columns.
std::string rstrip(const std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') n--;
    return s.substr(0, n);
}

// Runs in both SetUp and TearDown so that no module state from one export carries into the next
// test.
void resetIges() {
    igesResetOutputUtility();
    igesResetExportUtility();
    igesResetInputUtility();
    igesResetExchangeLog();
}

}  // namespace

IgesFile parseIges(const std::string& text) {
    IgesFile f;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        f.all.push_back(line);
        // A line shorter than 73 columns has no section letter, so it stays only in `all`, where
        // layoutFaults reports it.
        if (line.size() >= 73) {
            switch (line[72]) {
                case 'S':
                    f.S.push_back(line);
                    break;
                case 'G':
                    f.G.push_back(line);
                    break;
                case 'D':
                    f.D.push_back(line);
                    break;
                case 'P':
                    f.P.push_back(line);
                    break;
                case 'T':
                    f.T.push_back(line);
                    break;
                default:
                    break;
            }
        }
        // If the text ends with a line feed, start reaches text.size() and the loop ends without
        // adding an empty line.
        start = end + 1;
    }
    return f;
}

std::vector<std::string> layoutFaults(const std::string& text) {
    std::vector<std::string> faults;
    if (text.empty() || text.back() != '\n') faults.push_back("no final line feed");
    const IgesFile f = parseIges(text);
    const std::string order = "SGDPT";
    std::size_t section = 0;
    int seq = 0;
    for (const std::string& line : f.all) {
        if (line.size() != 80) {
            faults.push_back("not 80 columns: " + line);
            continue;
        }
        const std::size_t at = order.find(line[72]);
        // A letter earlier than the current section counts as out of order. A new section restarts
        // the count, so the first D line must read "      1" in columns 74-80.
        if (at == std::string::npos || at < section) {
            faults.push_back("section out of order: " + line);
            continue;
        }
        if (at != section) seq = 0;
        section = at;
        seq += 1;
        char number[16];
        std::snprintf(number, sizeof number, "%7d", seq);
        if (line.substr(73) != number) faults.push_back("sequence number: " + line);
    }
    // Each entity takes two D lines: field 2 of the first holds its first P line, and field 4 of
    // the second holds the P line count. Each of those P lines must carry the entity's odd DE
    // number in columns 65-72, for example 5 for the third entity.
    for (std::size_t k = 0; k + 1 < f.D.size(); k += 2) {
        const int de = static_cast<int>(k) + 1;
        const int pointer = std::atoi(f.D[k].substr(8, 8).c_str());
        const int count = std::atoi(f.D[k + 1].substr(24, 8).c_str());
        char number[16];
        std::snprintf(number, sizeof number, "%8d", de);
        for (int p = pointer; p < pointer + count; p++) {
            if (p < 1 || static_cast<std::size_t>(p) > f.P.size() ||
                f.P[static_cast<std::size_t>(p - 1)].substr(64, 8) != number)
                faults.push_back("P line " + std::to_string(p) + " of D " + std::to_string(de));
        }
    }
    if (f.T.size() != 1) {
        faults.push_back("no single T line");
    } else {
        // The expected terminate line holds the counts of the four sections, padded to 72 columns.
        char counts[64];
        std::snprintf(counts, sizeof counts, "S%7dG%7dD%7dP%7d", static_cast<int>(f.S.size()),
                      static_cast<int>(f.G.size()), static_cast<int>(f.D.size()),
                      static_cast<int>(f.P.size()));
        std::string expect = counts;
        expect.resize(72, ' ');
        if (f.T[0] != expect + "T      1") faults.push_back("T line: " + f.T[0]);
    }
    return faults;
}

std::vector<int> deTypes(const IgesFile& f) {
    std::vector<int> types;
    for (std::size_t k = 0; k + 1 < f.D.size(); k += 2)
        types.push_back(std::atoi(f.D[k].substr(0, 8).c_str()));
    return types;
}

std::string deField(const IgesFile& f, int de, int l, int k) {
    const std::size_t index = static_cast<std::size_t>(de - 1 + (l - 1));
    if (index >= f.D.size()) return std::string();
    return f.D[index].substr(static_cast<std::size_t>(8 * (k - 1)), 8);
}

std::string paramText(const IgesFile& f, int de) {
    const int pointer = std::atoi(deField(f, de, 1, 2).c_str());
    const int count = std::atoi(deField(f, de, 2, 4).c_str());
    std::string text;
    for (int k = 0; k < count; k++) {
        const std::size_t index = static_cast<std::size_t>(pointer - 1 + k);
        // A count that runs past the P section stops early, so the text is cut short instead of
        // failing.
        if (index >= f.P.size()) break;
        text += rstrip(f.P[index].substr(0, 64));
    }
    return text;
}

int paramLineCount(const IgesFile& f, int de) {
    return std::atoi(deField(f, de, 2, 4).c_str());
}

std::string dpText(const IgesFile& f) {
    // Only the D and P sections are joined, so file names and dates in the Start and Global lines
    // do not affect comparisons.
    std::string text;
    for (const std::string& l : f.D) text += l + "\n";
    for (const std::string& l : f.P) text += l + "\n";
    return text;
}

std::string maskDates(const std::string& text) {
    std::string out = text;
    auto digits = [&out](std::size_t from, std::size_t n) {
        for (std::size_t k = from; k < from + n; k++) {
            if (!std::isdigit(static_cast<unsigned char>(out[k]))) return false;
        }
        return true;
    };
    for (std::size_t i = 0; i + 13 <= out.size(); i++) {
        if (out[i + 6] == '.' && digits(i, 6) && digits(i + 7, 6)) {
            out.replace(i, 13, "DDDDDD.DDDDDD");
            // Together with the loop's i++, this moves i 13 places, past the masked run, so masks
            // never overlap.
            i += 12;
        }
    }
    return out;
}

void IgesTest::SetUp() {
    char buf[4096];
    // The working folder is saved so that TearDown can return to it; the chdir below puts relative
    // output paths in the scratch folder.
    if (getcwd(buf, sizeof buf) != nullptr) cwd_ = buf;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_EQ(platformCreateFolder(dir.file("log")), 0);
    resetIges();
    traceReset();
    traceSetClock(fixedSeconds, fixedNow);
    traceOpen("", dir.file("run.log").c_str());
    traceOn(30101);
}

void IgesTest::TearDown() {
    resetIges();
    traceReset();
    traceSetClock(nullptr, nullptr);
    if (!cwd_.empty()) {
        EXPECT_EQ(chdir(cwd_.c_str()), 0);
    }
}

Genprm IgesTest::paths() const {
    Genprm prm;
    prm.outfolder = dir.file("set_output");
    prm.igesfile = dir.file("part.iges");
    prm.stepfile = dir.file("part.step");
    return prm;
}

int IgesTest::runSurfaces(const std::vector<TrimSurface>& tbsf, int level, int colour, int log,
                          int detail) {
    // Index 0 is an unused slot: it is left unflagged with default attributes. n counts the
    // surfaces from 1, and every one of them is flagged and given the colour.
    const int n = static_cast<int>(tbsf.size()) - 1;
    std::vector<unsigned char> flags(tbsf.size(), 1);
    flags[0] = 0;
    std::vector<SurfaceAttribute> attributes(tbsf.size());
    for (SurfaceAttribute& a : attributes) a.colour = colour;
    attributes[0] = SurfaceAttribute{};
    return MainIgesExporter(level, log, detail, paths(), n, flags, attributes, tbsf);
}

int IgesTest::run(const CadFixture& fx, int level, int colour, int log, int detail) {
    return runSurfaces(fx.tbsf, level, colour, log, detail);
}

}  // namespace igestest
