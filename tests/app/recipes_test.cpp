// Hostile and unusual meshes through the whole program. A run may fail with a message, or it may
// succeed with a model that lies on its mesh; it must never succeed with a model that does not.
// The written STEP file is judged by an independent reader (OpenCASCADE DRAW through
// tests/support/oracle.h): the distance of sampled mesh vertices and facet centroids from the
// shape, not anything the program reports about itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/app/quillon_runner.h"
#include "tests/support/oracle.h"
#include "tests/support/shapes.h"
#include "tests/support/stl_writer.h"
#include "tests/support/tempdir.h"

namespace {

using Vec = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;

Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Appends the triangle a, b, c turned so that its normal points along outward.
void addTriangle(Soup* soup, const Vec& a, const Vec& b, const Vec& c, const Vec& outward) {
    const bool turn = dot(cross(sub(b, a), sub(c, a)), outward) < 0.0;
    for (const Vec* p : {&a, turn ? &c : &b, turn ? &b : &c})
        soup->corners.insert(soup->corners.end(), p->begin(), p->end());
}

// Reads a binary STL into a soup (its own small reader, so the fixture does not lean on the
// program's). Returns false when the file is short or its count does not match its size.
bool readBinaryStl(const std::string& path, Soup* soup) {
    const std::string bytes = readFile(path);
    if (bytes.size() < 84) return false;
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    if (bytes.size() != 84 + 50 * static_cast<size_t>(count)) return false;
    soup->corners.clear();
    for (uint32_t f = 0; f < count; ++f) {
        float v[12];
        std::memcpy(v, bytes.data() + 84 + 50 * static_cast<size_t>(f), sizeof v);
        for (int k = 3; k < 12; ++k) soup->corners.push_back(v[k]);
    }
    return true;
}

Soup meshFile(const std::string& name) {
    Soup soup;
    EXPECT_TRUE(readBinaryStl(testDataFolder() + "/meshes/" + name, &soup)) << name;
    return soup;
}

// The filleted box and a copy of it 1000 mm along x, in one file.
Soup twoBoxesApart() {
    Soup soup = meshFile("box_fillet_2k_bin.stl");
    Soup copy = soup;
    for (size_t c = 0; c < copy.corners.size(); c += 3) copy.corners[c] += 1000.0;
    appendSoup(&soup, copy);
    return soup;
}

// The filleted box with every 10th facet turned over (its last two corners swapped).
Soup someFacetsTurned() {
    Soup soup = meshFile("box_fillet_2k_bin.stl");
    for (int f = 0; f < soup.facetCount(); f += 10)
        for (int k = 0; k < 3; ++k)
            std::swap(soup.corners[9 * f + 3 + k], soup.corners[9 * f + 6 + k]);
    return soup;
}

// The filleted box with every distinct vertex moved once by uniform noise of +-3 mean edge
// lengths in each coordinate (fixed seed), so that the mesh stays welded.
Soup noisyVertices() {
    Soup soup = meshFile("box_fillet_2k_bin.stl");
    double edges = 0.0;
    for (int f = 0; f < soup.facetCount(); ++f) {
        const double* c = soup.corners.data() + 9 * f;
        for (int k = 0; k < 3; ++k) {
            const double* a = c + 3 * k;
            const double* b = c + 3 * ((k + 1) % 3);
            edges += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                               (a[2] - b[2]) * (a[2] - b[2]));
        }
    }
    const double amplitude = 3.0 * edges / (3.0 * soup.facetCount());
    std::mt19937 random(20240611u);
    std::map<Vec, Vec> moved;
    for (size_t c = 0; c < soup.corners.size(); c += 3) {
        const Vec p = {soup.corners[c], soup.corners[c + 1], soup.corners[c + 2]};
        auto it = moved.find(p);
        if (it == moved.end()) {
            Vec q = p;
            for (double& x : q) x += amplitude * (2.0 * (random() / 4294967295.0) - 1.0);
            it = moved.emplace(p, q).first;
        }
        for (int k = 0; k < 3; ++k) soup.corners[c + k] = it->second[k];
    }
    return soup;
}

// The filleted box with three of its vertices (the 100th, 400th and 700th distinct corner, in
// order of first appearance) moved 10 m along z, every facet corner at them.
Soup farVertices() {
    Soup soup = meshFile("box_fillet_2k_bin.stl");
    std::map<Vec, int> number;
    for (size_t c = 0; c < soup.corners.size(); c += 3)
        number.emplace(Vec{soup.corners[c], soup.corners[c + 1], soup.corners[c + 2]},
                       static_cast<int>(number.size()));
    for (size_t c = 0; c < soup.corners.size(); c += 3) {
        const int n = number.at({soup.corners[c], soup.corners[c + 1], soup.corners[c + 2]});
        if (n == 100 || n == 400 || n == 700) soup.corners[c + 2] += 1.0e4;
    }
    return soup;
}

// A cylinder r = 20.4, h = 30 whose side is one row of 800 segments: slivers 0.16 mm wide and
// 30 mm long; the caps are fanned from their centres.
Soup sliverCylinder() {
    return makeCylinder(20.4, 30.0, 800, 1);
}

// The 40 x 30 x 20 box with every face made of 0.2 mm wide strips that span it. Top and bottom
// and front and back are stacked along x, the ends along y; the two strips of top and bottom
// that lie on an end take that end's strip corners on their long side (fanned from their far
// corners), so that the mesh stays welded.
Soup stripBox() {
    const double w = 0.2;
    Soup soup;
    // A strip face: origin o, stacking axis u (length lu, n strips), spanning axis v (length lv).
    // fanFirst / fanLast: the strip at u = 0 / u = lu takes m + 1 points along its outer side.
    auto stripFace = [&](const Vec& o, const Vec& u, double lu, const Vec& v, double lv,
                         const Vec& outward, bool fanEnds) {
        const int n = static_cast<int>(std::lround(lu / w));
        const int m = static_cast<int>(std::lround(lv / w));
        auto at = [&](double a, double b) {
            return Vec{o[0] + a * u[0] + b * v[0], o[1] + a * u[1] + b * v[1],
                       o[2] + a * u[2] + b * v[2]};
        };
        for (int i = 0; i < n; ++i) {
            const double a0 = lu * i / n, a1 = lu * (i + 1) / n;
            const bool fan = fanEnds && (i == 0 || i == n - 1);
            if (!fan) {
                addTriangle(&soup, at(a0, 0), at(a1, 0), at(a1, lv), outward);
                addTriangle(&soup, at(a0, 0), at(a1, lv), at(a0, lv), outward);
                continue;
            }
            const double edge = i == 0 ? a0 : a1, far = i == 0 ? a1 : a0;
            for (int j = 0; j < m; ++j) {
                const double apex = j < m / 2 ? 0.0 : lv;
                addTriangle(&soup, at(edge, lv * j / m), at(edge, lv * (j + 1) / m), at(far, apex),
                            outward);
            }
            addTriangle(&soup, at(edge, lv * (m / 2) / m), at(far, 0), at(far, lv), outward);
        }
    };
    const double X = 40, Y = 30, Z = 20;
    for (double z : {0.0, Z})
        stripFace({0, 0, z}, {1, 0, 0}, X, {0, 1, 0}, Y, {0, 0, z > 0 ? 1.0 : -1.0}, true);
    for (double y : {0.0, Y})
        stripFace({0, y, 0}, {1, 0, 0}, X, {0, 0, 1}, Z, {0, y > 0 ? 1.0 : -1.0, 0}, false);
    for (double x : {0.0, X})
        stripFace({x, 0, 0}, {0, 1, 0}, Y, {0, 0, 1}, Z, {x > 0 ? 1.0 : -1.0, 0, 0}, false);
    return soup;
}

// A rectangle a, a + u, a + u + v, a + v split into nu x nv cells of two triangles.
void gridFace(Soup* soup, const Vec& a, const Vec& u, const Vec& v, int nu, int nv,
              const Vec& outward) {
    auto at = [&](int i, int j) {
        const double s = static_cast<double>(i) / nu, t = static_cast<double>(j) / nv;
        return Vec{a[0] + s * u[0] + t * v[0], a[1] + s * u[1] + t * v[1],
                   a[2] + s * u[2] + t * v[2]};
    };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            addTriangle(soup, at(i, j), at(i + 1, j), at(i + 1, j + 1), outward);
            addTriangle(soup, at(i, j), at(i + 1, j + 1), at(i, j + 1), outward);
        }
}

// A 40 x 30 x 20 box on a 10 mm grid whose top is on a 5 mm grid: every other top rim vertex
// lies on a side's top edge without being a vertex of that side (T-junctions).
Soup tJunctionBox() {
    Soup soup;
    gridFace(&soup, {0, 0, 0}, {40, 0, 0}, {0, 30, 0}, 4, 3, {0, 0, -1});
    gridFace(&soup, {0, 0, 20}, {40, 0, 0}, {0, 30, 0}, 8, 6, {0, 0, 1});
    gridFace(&soup, {0, 0, 0}, {40, 0, 0}, {0, 0, 20}, 4, 2, {0, -1, 0});
    gridFace(&soup, {0, 30, 0}, {40, 0, 0}, {0, 0, 20}, 4, 2, {0, 1, 0});
    gridFace(&soup, {0, 0, 0}, {0, 30, 0}, {0, 0, 20}, 3, 2, {-1, 0, 0});
    gridFace(&soup, {40, 0, 0}, {0, 30, 0}, {0, 0, 20}, 3, 2, {1, 0, 0});
    return soup;
}

// A cone r = 10, h = 20 of 2000 segments: every side triangle has the apex as a corner; the base
// is fanned from its centre.
Soup needleCone() {
    Soup soup;
    const int n = 2000;
    const Vec apex = {0, 0, 20}, centre = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        // The last segment ends on the first rim point itself, so that the rim closes.
        const double t0 = 2 * kPi * i / n, t1 = 2 * kPi * ((i + 1) % n) / n;
        const double tm = 2 * kPi * (i + 0.5) / n;
        const Vec a = {10 * std::cos(t0), 10 * std::sin(t0), 0};
        const Vec b = {10 * std::cos(t1), 10 * std::sin(t1), 0};
        addTriangle(&soup, a, b, apex, {2 * std::cos(tm), 2 * std::sin(tm), 1});
        addTriangle(&soup, a, b, centre, {0, 0, -1});
    }
    return soup;
}

// A wedge 60 mm long whose two 10 mm legs meet at 1 degree along the x axis, closed by a back
// face 0.17 mm wide; the legs are on a 1 mm grid, the back and the ends in strips between them.
Soup thinWedge() {
    Soup soup;
    const double length = 60.0, leg = 10.0, half = 0.5 * kPi / 180.0;
    const int nu = 60, nv = 10;
    // Point at distance s along the leg on side +1 or -1, at x.
    auto at = [&](double x, double s, int side) {
        return Vec{x, s * std::cos(half), side * s * std::sin(half)};
    };
    for (int side : {1, -1}) {
        const Vec outward = {0.0, -side * std::sin(half), side * std::cos(half)};
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                const double x0 = length * i / nu, x1 = length * (i + 1) / nu;
                const double s0 = leg * j / nv, s1 = leg * (j + 1) / nv;
                addTriangle(&soup, at(x0, s0, side), at(x1, s0, side), at(x1, s1, side), outward);
                addTriangle(&soup, at(x0, s0, side), at(x1, s1, side), at(x0, s1, side), outward);
            }
    }
    for (int i = 0; i < nu; ++i) {
        const double x0 = length * i / nu, x1 = length * (i + 1) / nu;
        addTriangle(&soup, at(x0, leg, 1), at(x1, leg, 1), at(x1, leg, -1), {0, 1, 0});
        addTriangle(&soup, at(x0, leg, 1), at(x1, leg, -1), at(x0, leg, -1), {0, 1, 0});
    }
    for (double x : {0.0, length}) {
        const Vec outward = {x > 0.0 ? 1.0 : -1.0, 0, 0};
        for (int j = 0; j < nv; ++j) {
            const double s0 = leg * j / nv, s1 = leg * (j + 1) / nv;
            if (j > 0) addTriangle(&soup, at(x, s0, 1), at(x, s1, -1), at(x, s0, -1), outward);
            addTriangle(&soup, at(x, s0, 1), at(x, s1, 1), at(x, s1, -1), outward);
        }
    }
    return soup;
}

// The warning texts that name a problem of the model (the run's check prints one line per
// problem on standard error).
const char* const kMissesRegions = "faces miss their mesh regions by more than";
const char* const kUncovered = "of the mesh area (";
const char* const kNotClosed = "the mesh is closed but the model is not: ";
const char* const kTurnedOver =
    "201 of the 2006 facets were turned over to agree with the orientation of their piece";

struct Recipe {
    const char* name;
    std::function<Soup()> make;
    std::string keys;  // parameter lines added to the default ones
    bool closed;       // the mesh is closed and consistently oriented (checked here)
    // The outcome the row expects: status 0 with a model within the distance bar below, or this
    // exact status; either way with each of these texts in a warning line on standard error
    // (with status 0, nothing else is said there).
    int status;
    std::vector<std::string> warnings;
    double maxVertex = 1.0;  // largest distance of a mesh vertex from the model (mm)
    double covered = 0.97;   // least share of facet centroids within kNear of the model
};

const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> table = {
        // The mesh as it comes: the control row, which shows that a sound run meets the bar.
        {"FilletedBoxAsItComes", [] { return meshFile("box_fillet_2k_bin.stl"); }, "", true, 0, {}},
        // 19 faces, two closed solids.
        {"TwoBoxesApart", twoBoxesApart, "", true, 0, {}},
        // 11 faces, one closed solid: the mesh build turns the turned facets back and says so.
        {"EveryTenthFacetTurned", someFacetsTurned, "", false, 0, {kTurnedOver}},
        // 26 faces, a vertex 10 mm from the model.
        {"NoisyVertices", noisyVertices, "", true, 65, {kMissesRegions}},
        // 13 faces; the part is 10 m across (a warning names the scaling keys) and its faces miss
        // the moved vertices.
        {"FarVertices", farVertices, "", true, 65, {kMissesRegions}},
        // 2 faces, a vertex 5 mm from the model.
        {"LargeMinimumPolygon",
         [] { return meshFile("box_fillet_2k_bin.stl"); },
         "genpara.minpoly=500\n",
         true,
         65,
         {kMissesRegions}},
        // 28 faces within 0.25 mm of the mesh, written as 28 open shells (the shell grouping finds
        // no shell at this level).
        {"TorusAtSystemLevel7",
         [] { return meshFile("torus_2k_bin.stl"); },
         "syslevel=7\n",
         true,
         65,
         {kNotClosed}},
        // 9 faces, the side missing (every vertex lies on a cap rim, so only the centroids show
        // it).
        {"SliverCylinder", sliverCylinder, "", true, 65, {kUncovered}},
        // 6 faces, one closed solid.
        {"StripBox", stripBox, "", true, 0, {}},
        // 2 faces, a vertex 10 mm from the model.
        {"TJunctionsAtTopRim", tJunctionBox, "", false, 65, {kMissesRegions}},
        // 35 faces, the side missing between rim and apex.
        {"NeedleCone", needleCone, "", true, 65, {kUncovered}},
        // 2 faces, one 10 mm from its region, 87 % of the mesh area uncovered.
        {"ThinWedge", thinWedge, "", true, 65, {kMissesRegions, kUncovered}},
        // 40 faces, one closed solid.
        {"DenseLevel16",
         [] { return meshFile("box_fillet_2k_bin.stl"); },
         "super.denselevel=16\n",
         true,
         0,
         {}},
    };
    return table;
}

int countOf(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// True when every directed edge of the soup (corners compared exactly) is met once in reverse
// and never twice in the same sense: the fixture is closed and consistently oriented.
bool closedAndOriented(const Soup& soup) {
    std::map<std::pair<Vec, Vec>, int> edges;
    for (int f = 0; f < soup.facetCount(); ++f) {
        const double* c = soup.corners.data() + 9 * f;
        for (int k = 0; k < 3; ++k) {
            const double* a = c + 3 * k;
            const double* b = c + 3 * ((k + 1) % 3);
            ++edges[{Vec{a[0], a[1], a[2]}, Vec{b[0], b[1], b[2]}}];
        }
    }
    for (const auto& [edge, n] : edges) {
        auto back = edges.find({edge.second, edge.first});
        if (n != 1 || back == edges.end() || back->second != 1) return false;
    }
    return true;
}

// A facet centroid counts as covered within this distance of the model's faces (mm): the
// deviation a run allows itself (10 x genpara.maxtol). A tighter limit would judge the mesh, not
// the model: the centroids of the 2k box's facets lie up to 0.24 mm inside its 3 mm rounds.
constexpr double kNear = 1.0;

class Recipes : public ::testing::TestWithParam<size_t> {};

// Each recipe ends as its row expects: with status 0 and a STEP model on which the mesh lies
// (every sampled vertex within the row's distance and all but a few facet centroids within kNear),
// and nothing on standard error; or with the row's status and a warning line naming each of the
// row's problems.
TEST_P(Recipes, FailWithMessageOrWriteModelOnTheMesh) {
    const Recipe& row = recipes()[GetParam()];
    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    const Soup soup = row.make();
    ASSERT_GT(soup.facetCount(), 0);
    if (row.closed) {
        ASSERT_TRUE(closedAndOriented(soup)) << "the fixture mesh is not closed";
    }
    TempDir dir;
    ASSERT_TRUE(writeBinaryStl(dir.file("mesh.stl"), soup));
    ASSERT_TRUE(
        writeFile(dir.file("run.txt"),
                  "pathname=\nfilename=mesh.stl\nfiletype=binary\nout.stepfile=1\n" + row.keys));
    const ProgramResult r = runQuillon(dir.path(), {"run.txt"});
    const std::string step = readFile(dir.file("quillon.step"));
    const int faces = countOf(step, "ADVANCED_FACE(");
    ASSERT_EQ(r.status, row.status) << r.out << r.err;

    for (const std::string& text : row.warnings) {
        // A warning line of the run's own: "Warning: <mesh path>: ... <text> ...".
        bool found = false;
        for (size_t at = r.err.find("Warning: "); at != std::string::npos && !found;
             at = r.err.find("Warning: ", at + 1)) {
            const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
            found = line.find(text) != std::string::npos;
        }
        EXPECT_TRUE(found) << "no warning line names \"" << text << "\"\n" << r.err;
    }
    if (row.status != 0) {
        std::printf("recipe %-22s facets %5d  status %d  faces %d  (failed with a message)\n",
                    row.name, soup.facetCount(), r.status, faces);
        return;
    }
    // A sound run says nothing on standard error but the notes its row names, one line each.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'),
              static_cast<std::ptrdiff_t>(row.warnings.size()))
        << r.err;
    OcctDistances d;
    const bool measured =
        occtMeshDistances(dir.file("quillon.step"), soup.corners, kOcctDistancePointCap, kNear, &d);
    std::printf(
        "recipe %-22s facets %5d  status 0  faces %d  max %.3f mm  mean %.3f mm  covered %.1f%%\n",
        row.name, soup.facetCount(), faces, d.maxVertex, d.meanVertex, 100.0 * d.covered);
    ASSERT_TRUE(measured) << "status 0 but the reader measured no model\n" << d.output;
    EXPECT_GT(faces, 0);
    EXPECT_LE(d.maxVertex, row.maxVertex) << "status 0 with a mesh vertex far from the model";
    EXPECT_GE(d.covered, row.covered) << "status 0 with mesh facets left uncovered";
}

INSTANTIATE_TEST_SUITE_P(Meshes, Recipes, ::testing::Range<size_t>(0, recipes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(recipes()[info.param].name);
                         });

// The reader itself, on a box that DRAW builds and writes: points on its faces lie at 0, a
// point 5 mm above the top lies at 5, and a centroid off the box is not counted as covered.
TEST(RecipeReader, MeasuresKnownDistancesFromABox) {
    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    TempDir dir;
    const std::string step = dir.file("box.step");
    std::string out;
    ASSERT_TRUE(writeFile(dir.file("box.tcl"),
                          "pload MODELING DATAEXCHANGE\nbox b 40 30 20\n"
                          "stepwrite a b " +
                              step + "\nexit\n"));
    FILE* p = popen(("occt-draw -b -f '" + dir.file("box.tcl") + "' 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    ASSERT_FALSE(readFile(step).empty()) << out;

    struct Case {
        const char* what;
        std::vector<double> corners;  // one soup, 9 per facet
        double maxVertex, meanVertex, covered;
    };
    const std::vector<Case> cases = {
        {"facet on the top face", {0, 0, 20, 40, 0, 20, 40, 30, 20}, 0.0, 0.0, 1.0},
        // One corner 5 mm above the top, two on it: the centroid lies 5/3 mm above the top.
        {"facet leaning out over the top", {20, 10, 25, 30, 10, 20, 20, 20, 20}, 5.0, 5.0 / 3, 0.0},
        // Two facets, one on the box and one 2 mm beyond the side x = 40.
        {"facets on and off the box",
         {0, 0, 0, 10, 0, 0, 0, 10, 0, 42, 0, 0, 42, 10, 0, 42, 0, 10},
         2.0,
         (0 + 0 + 0 + 2 + 2 + 2) / 6.0,
         0.5},
        // Inside the solid, 2 mm below the top: the distance is to the faces, not to the solid.
        {"facet inside the box", {10, 10, 18, 20, 10, 18, 10, 20, 18}, 2.0, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OcctDistances d;
        ASSERT_TRUE(occtMeshDistances(step, c.corners, kOcctDistancePointCap, 0.1, &d)) << d.output;
        EXPECT_EQ(d.faces, 6);
        EXPECT_NEAR(d.maxVertex, c.maxVertex, 1e-6);
        EXPECT_NEAR(d.meanVertex, c.meanVertex, 1e-6);
        EXPECT_NEAR(d.covered, c.covered, 1e-9);
    }
    OcctDistances d;
    EXPECT_FALSE(occtMeshDistances(dir.file("missing.step"), cases[0].corners, 10, 0.1, &d));
}

}  // namespace
