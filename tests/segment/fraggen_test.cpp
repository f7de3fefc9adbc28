// The fragment generators: optimised, simplified, plain and quick, and the fine step.
#include "segment/fraggen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/sharpedge.h"
#include "runtime/params.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/initfrag.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

// Trace switches turned on for every generator run, so that the routines write the log and
// progress lines that the tests read back.
constexpr int kTraceGen = 29104;
constexpr int kTracePlain = 29124;

// Chooses which generator entry point runGen calls. Only Simple takes the full set of parameter
// blocks; Quick takes single values and a proxy array.
enum class Gen { Optimised, Simple, Plain, Quick };

const char* nameOf(Gen g) {
    switch (g) {
        case Gen::Optimised:
            return "optimised";
        case Gen::Simple:
            return "simple";
        case Gen::Plain:
            return "plain";
        case Gen::Quick:
            return "quick";
    }
    // Reached only for a value outside the four enumerators; the empty name then labels the
    // failure messages.
    return "";
}

// Holds every parameter block that zmainSetDefaultParam fills. Value-initialised members start
// zeroed for any field the call does not set.
struct Params {
    SysParam sys{};
    GenParam gen{};
    GenShapeParam genshape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
};

// Takes the library defaults and overrides only minpoly. EXPECT rather than ASSERT lets a failed
// setup still return the partly filled blocks, so the test goes on and reports further failures.
Params defaults(int minpoly) {
    Params p;
    EXPECT_EQ(zmainSetDefaultParam(8, 0, 0, 0, &p.sys, &p.gen, &p.genshape, &p.seg, &p.smooth,
                                   &p.super, &p.sub, &p.prop, &p.out),
              0);
    p.gen.minpoly = minpoly;
    return p;
}

// status and nfrag start at -1, so a generator that never writes nfrag leaves a value that no real
// count can have.
struct GenRun {
    int status = -1;
    int nfrag = -1;
    std::vector<unsigned char> flags;
    std::vector<int> map;
    std::string log;
    std::string progress;
};

// One flag byte per mesh edge, all zero until srfitTraceSharpEdges marks them with a threshold of
// 30.0. If that call fails, the test reports it and the zeros or partial flags are returned.
std::vector<unsigned char> sharpEdges(const MeshData& mesh) {
    std::vector<unsigned char> sharp(static_cast<size_t>(mesh.edge.num), 0);
    EXPECT_EQ(srfitTraceSharpEdges(mesh, 30.0, sharp.data()), 0);
    return sharp;
}

// Runs one generator with fresh output files. flags has maxfrag entries, indexed by fragment
// number. map has one entry per loop, and index 0 goes unused because loops are counted from 1.
GenRun runGen(Gen g, const MeshData& mesh, const std::vector<unsigned char>& eflags,
              const Params& p, int maxfrag) {
    TempDir dir;
    // Resets tracing before opening, so state left by an earlier run in the same test cannot carry
    // into this run's files.
    traceReset();
    traceOpen(dir.file("gen_progress.txt").c_str(), dir.file("gen.log").c_str());
    traceOn(kTraceGen);
    traceOn(kTracePlain);
    const PolygonProp prop = polygonPropsOf(mesh);
    GenRun r;
    r.flags.assign(static_cast<size_t>(maxfrag), 0);
    r.map.assign(static_cast<size_t>(mesh.loop.num), 0);
    switch (g) {
        case Gen::Optimised:
            r.status = superGenOptmzFragment(mesh, prop, eflags.data(), p.gen, maxfrag, &r.nfrag,
                                             r.flags.data(), r.map.data());
            break;
        case Gen::Simple:
            r.status =
                superGenSimpleFragment(mesh, prop, eflags.data(), p.sys, p.gen, p.seg, p.super,
                                       p.smooth, maxfrag, &r.nfrag, r.flags.data(), r.map.data());
            break;
        case Gen::Plain:
            r.status = superGenFragment(mesh, prop, eflags.data(), p.gen, maxfrag, &r.nfrag,
                                        r.flags.data(), r.map.data());
            break;
        case Gen::Quick: {
            // The quick generator needs maxfrag proxy slots; they are thrown away after the call.
            std::vector<FragmentProxy> proxy(static_cast<size_t>(maxfrag), FragmentProxy{});
            r.status = srfit3GenQuickFragment(mesh, prop, eflags.data(), p.gen.minpoly,
                                              p.gen.genang, p.gen.pinang, 0.9, maxfrag, &r.nfrag,
                                              r.flags.data(), r.map.data(), proxy.data());
            break;
        }
    }
    // Progress output is ended and tracing reset before either file is read back into the result.
    progressWriteEnd();
    traceReset();
    r.log = readFile(dir.file("gen.log"));
    r.progress = readFile(dir.file("gen_progress.txt"));
    return r;
}

// The thousandths and routine name of every progress line.
std::vector<std::pair<int, std::string>> progressLines(const std::string& text) {
    // Keeps only lines that begin with "TRACE@". atoi reads the digits right after those six
    // characters, and the routine is taken as the second-to-last word. For example, "TRACE@700 a
    // superGenOptmzFragment b" gives {700, "superGenOptmzFragment"}. A line with fewer than two
    // words gets an empty name.
    std::vector<std::pair<int, std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("TRACE@", 0) != 0) continue;
        const int thousandths = std::atoi(line.c_str() + 6);
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word) w.push_back(word);
        out.push_back({thousandths, w.size() >= 2 ? w[w.size() - 2] : ""});
    }
    return out;
}

// The value of the first "<label>" line of routine name as a double; -1 when absent.
double tracedReal(const std::string& log, const std::string& name, const std::string& label) {
    // Scans each line that holds "*name*", from the key to the line's end, and looks for
    // "<label>". The number is parsed just past the label and its two brackets: for "meanang="
    // that is ten characters after the "<". When the last line lacks a newline, eol is npos, so
    // substr runs to the end and the loop stops.
    const std::string key = "*" + name + "*";
    size_t pos = 0;
    while ((pos = log.find(key, pos)) != std::string::npos) {
        const size_t eol = log.find('\n', pos);
        const std::string line = log.substr(pos, eol - pos);
        const size_t at = line.find("<" + label + ">");
        if (at != std::string::npos) return std::atof(line.c_str() + at + label.size() + 2);
        pos = eol;
    }
    return -1.0;
}

// Every live fragment lies in one face of the box, every polygon has a live fragment, and the
// flags mark exactly the numbers in use; returns the number of live fragments.
int expectFragmentsInFaces(const MeshData& mesh, const GenRun& r, const char* name) {
    // Loop numbers outside 1..nfrag are reported and skipped, so flags is never indexed out of
    // range. flags must hold more than nfrag entries.
    const std::vector<int> face = boxFaceMap(mesh);
    std::map<int, std::set<int>> faces;  // fragment -> faces
    for (int l = 1; l < mesh.loop.num; l++) {
        const int k = r.map[static_cast<size_t>(l)];
        EXPECT_GE(k, 1) << name << " loop " << l;
        EXPECT_LE(k, r.nfrag) << name << " loop " << l;
        if (k < 1 || k > r.nfrag) continue;
        EXPECT_NE(r.flags[static_cast<size_t>(k)], 0) << name << " loop " << l;
        faces[k].insert(face[static_cast<size_t>(l)]);
    }
    // A fragment whose polygons fall in two box faces fails here.
    for (const auto& [k, f] : faces) EXPECT_EQ(f.size(), 1u) << name << " fragment " << k;
    int live = 0;
    // Counts live flags over 1..nfrag, whether or not any loop maps to that number.
    for (int k = 1; k <= r.nfrag; k++)
        if (r.flags[static_cast<size_t>(k)] != 0) live++;
    return live;
}

}  // namespace

// The optimised generator on the subdivided cube: one live fragment per face, numbered 1..6,
// with progress steps 7, 9, 11 and 15 in order (the initial fragments need no blank filling).
TEST(FragmentGenerator, OptimisedGivesOneFragmentPerFaceOfTheCube) {
    // Sharp edges are traced from the cube itself, and there is room for 100 fragments.
    NamedMesh g = cube3();
    ASSERT_EQ(g.status, 0);
    const Params p = defaults(8);
    const GenRun r = runGen(Gen::Optimised, g.mesh, sharpEdges(g.mesh), p, 100);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.nfrag, 6);
    EXPECT_EQ(expectFragmentsInFaces(g.mesh, r, "optimised"), 6);
    // On the cube every used flag must equal 1, not merely be non-zero.
    for (int k = 1; k <= 6; k++) EXPECT_EQ(r.flags[static_cast<size_t>(k)], 1) << k;
    const std::vector<int> face = boxFaceMap(g.mesh);
    std::map<int, std::set<int>> numbers;  // face -> fragment numbers
    for (int l = 1; l < g.mesh.loop.num; l++)
        numbers[face[static_cast<size_t>(l)]].insert(r.map[static_cast<size_t>(l)]);
    // Six distinct numbers across the six faces mean no two faces share a fragment.
    std::set<int> used;
    for (const auto& [f, n] : numbers) {
        EXPECT_EQ(n.size(), 1u) << f;
        used.insert(*n.begin());
    }
    EXPECT_EQ(used.size(), 6u);

    const std::vector<std::pair<int, std::string>> expected = {
        {progressThousandths(7, 1.0), "superGenInitOptmzFragment"},
        {progressThousandths(9, 1.0), "superGenInitOptmzFragment"},
        {progressThousandths(11, 1.0), "superGenOptmzFragment"},
        {progressThousandths(15, 1.0), "superGenOptmzFragment"},
    };
    // Both the step order and the routine that wrote each step must match.
    EXPECT_EQ(progressLines(r.progress), expected);
    EXPECT_EQ(tracedInt(r.log, "superGenOptmzFragment", "gennum="), 8);
    EXPECT_EQ(tracedInt(r.log, "superGenOptmzFragment", "numfrag="), 6);
}

// On a tessellated box every generator puts every fragment into one face, and gives the same
// fragments on a second run.
TEST(FragmentGenerator, EveryGeneratorKeepsFragmentsInOneFaceAndRepeats) {
    // Runs the same mesh and sharp flags twice per generator. Because runGen resets tracing each
    // time, any difference between a and b comes from the generator itself.
    NamedMesh g = buildNamed(makeBox(0, 0, 0, 2, 3, 4, 5).corners);
    ASSERT_EQ(g.status, 0);
    const std::vector<unsigned char> sharp = sharpEdges(g.mesh);
    const Params p = defaults(8);
    for (Gen gen : {Gen::Optimised, Gen::Simple, Gen::Plain, Gen::Quick}) {
        const GenRun a = runGen(gen, g.mesh, sharp, p, 400);
        ASSERT_EQ(a.status, 0) << nameOf(gen);
        // At least six, because a box has six faces and no fragment may span two of them.
        EXPECT_GE(expectFragmentsInFaces(g.mesh, a, nameOf(gen)), 6) << nameOf(gen);
        const GenRun b = runGen(gen, g.mesh, sharp, p, 400);
        EXPECT_EQ(b.status, 0) << nameOf(gen);
        EXPECT_EQ(b.nfrag, a.nfrag) << nameOf(gen);
        EXPECT_EQ(b.map, a.map) << nameOf(gen);
        EXPECT_EQ(b.flags, a.flags) << nameOf(gen);
    }
}

// The optimised generator divides a bent plate without sharp edges into its two planes (the
// initial fragments already follow the planes; the fine step merges nothing).
TEST(FragmentGenerator, OptimisedOnABentPlate) {
    NamedMesh g = bentPlate(10, 10, 60.0);
    ASSERT_EQ(g.status, 0);
    // All edge flags are zero, so only the polygons' geometry can split the plate.
    const std::vector<unsigned char> none(static_cast<size_t>(g.mesh.edge.num), 0);
    const GenRun r = runGen(Gen::Optimised, g.mesh, none, defaults(10), 100);
    ASSERT_EQ(r.status, 0);
    std::map<int, std::set<bool>> sides;  // fragment -> flat half or not
    int live = 0;
    // The test treats loops 1..200 as one half of the plate. Each fragment number collects which
    // halves its loops fall in, so a fragment crossing the bend has a set of size 2.
    for (int l = 1; l < g.mesh.loop.num; l++) sides[r.map[static_cast<size_t>(l)]].insert(l <= 200);
    for (const auto& [k, s] : sides) {
        EXPECT_EQ(s.size(), 1u) << k;
        EXPECT_NE(r.flags[static_cast<size_t>(k)], 0) << k;
        live++;
    }
    // live counts the distinct fragment numbers in use, which must be exactly two.
    EXPECT_EQ(live, 2);
}

// The plain generator returns exactly the initial fragments and writes their normal statistics:
// a flat grid in one fragment has mean angle 0.
TEST(FragmentGenerator, PlainReturnsTheInitialFragments) {
    // Every polygon of the flat grid has the same normal.
    NamedMesh g = flatGrid(8, 8);
    ASSERT_EQ(g.status, 0);
    const std::vector<unsigned char> none(static_cast<size_t>(g.mesh.edge.num), 0);
    const Params p = defaults(8);
    const GenRun r = runGen(Gen::Plain, g.mesh, none, p, 50);
    ASSERT_EQ(r.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    std::vector<unsigned char> flags(50, 0);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 0);
    int nfrag = -1;
    // Same minpoly, genang and capacity of 50 as the plain run, so any difference in nfrag, flags
    // or map shows the plain generator changed the initial result.
    ASSERT_EQ(superGenInitFragment(g.mesh, prop, none.data(), p.gen.minpoly, p.gen.genang, 50,
                                   &nfrag, flags.data(), map.data()),
              0);
    EXPECT_EQ(r.nfrag, nfrag);
    EXPECT_EQ(r.flags, flags);
    EXPECT_EQ(r.map, map);
    EXPECT_EQ(nfrag, 1);
    // Exact comparison with 0.0 relies on all normals being identical on the flat grid.
    EXPECT_EQ(tracedReal(r.log, "superGenFragment", "meanang="), 0.0);
    EXPECT_EQ(tracedReal(r.log, "superGenFragment", "maxang="), 0.0);
}

// The fine step with no fragments changes nothing and returns 0; with fragments it merges those
// of at most the minimum size.
TEST(FragmentGenerator, FineStep) {
    NamedMesh g = flatGrid(6, 2);  // 24 triangles
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<unsigned char> none(static_cast<size_t>(g.mesh.edge.num), 0);
    // Flags for fragment numbers 0..3: fragments 1 and 2 are live, and entry 3 lies past either
    // count passed below.
    std::vector<unsigned char> flags = {0, 1, 1, 7};
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 1);
    // Loop 0 is not a polygon, so it maps to no fragment. Loops 1..4 form fragment 2 with four
    // triangles; the other twenty stay in fragment 1.
    map[0] = 0;
    for (int l = 1; l <= 4; l++) map[static_cast<size_t>(l)] = 2;
    const std::vector<unsigned char> flags0 = flags;
    const std::vector<int> map0 = map;
    // With a fragment count of 0 nothing is looked at, so flags and map must come back unchanged.
    EXPECT_EQ(srfitGenFineFragment(g.mesh, prop, none.data(), 4, 0, flags.data(), map.data()), 0);
    EXPECT_EQ(flags, flags0);
    EXPECT_EQ(map, map0);

    // With two fragments and size 4, fragment 2 (four triangles) is at the limit and is merged
    // into fragment 1, its only neighbour. Fragment 1, with twenty triangles, stays.
    EXPECT_EQ(srfitGenFineFragment(g.mesh, prop, none.data(), 4, 2, flags.data(), map.data()), 0);
    EXPECT_EQ(flags[2], 0);
    for (int l = 1; l < g.mesh.loop.num; l++) EXPECT_EQ(map[static_cast<size_t>(l)], 1) << l;
}
