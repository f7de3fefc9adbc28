#include "segment/objview.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "mesh/regionmap.h"
#include "mesh/smoothfile.h"
#include "mesh/walk.h"
#include "runtime/trace.h"

static constexpr int kTraceSegView = 21101;
static constexpr int kTraceShapeView = 21152;
static constexpr int kTraceBrepView = 21155;

static constexpr int kStatusObjFile = 3;
static constexpr int kStatusMtlFile = 4;

// The 64-colour order of the segment views and the 36-colour order of the domain view.
static constexpr int kSegPalette[64] = {
    62, 23, 59, 49, 19, 8,  44, 24, 21, 13, 20, 4,  50, 53, 17, 5,  36, 48, 32, 18, 33, 22,
    11, 12, 38, 34, 57, 40, 9,  60, 55, 29, 64, 25, 28, 30, 3,  41, 26, 46, 1,  14, 51, 27,
    52, 58, 54, 35, 45, 42, 63, 7,  16, 43, 6,  37, 61, 31, 15, 56, 39, 10, 2,  47};
static constexpr int kDomainPalette[36] = {10, 11, 35, 29, 25, 36, 6,  31, 8,  34, 13, 32,
                                           20, 15, 2,  28, 17, 30, 18, 4,  23, 7,  5,  9,
                                           16, 27, 24, 14, 12, 33, 22, 21, 19, 26, 3,  1};

// Repair passes of the colour choice at most.
static constexpr int kColourPasses = 5;

// One colour of a colour file.
struct MtlColour {
    int number;
    double r, g, b;
};

// ---------------------------------------------------------------------------------------------
// Writing with checks: the first failed write or close is remembered.

namespace {

struct TextOut {
    FILE* file = nullptr;
    bool ok = true;
};

}  // namespace

__attribute__((format(printf, 2, 3))) static void put(TextOut* out, const char* format, ...) {
    if (!out->ok) return;
    va_list args;
    va_start(args, format);
    if (std::vfprintf(out->file, format, args) < 0) out->ok = false;
    va_end(args);
}

// Opens name for writing. Returns false when it cannot be opened.
static bool openText(const char* name, TextOut* out) {
    out->file = name != nullptr ? std::fopen(name, "w") : nullptr;
    out->ok = out->file != nullptr;
    return out->ok;
}

// Closes the file. Returns true when every write and the close succeeded.
static bool closeText(TextOut* out) {
    if (out->file == nullptr) return false;
    const bool closed = std::fclose(out->file) == 0;
    out->file = nullptr;
    return out->ok && closed;
}

// Writes the colour file `name` with the colours in the given order. Returns 0 or 4.
static int writeMtlFile(const char* name, const MtlColour* colours, int ncolour) {
    TextOut out;
    if (!openText(name, &out)) return kStatusMtlFile;
    for (int i = 0; i < ncolour; i++) {
        const MtlColour& c = colours[i];
        put(&out, "newmtl color%d\n", c.number);
        put(&out, "Ka %f %f %f\n", 0.5, 0.5, 0.5);
        put(&out, "Kd %f %f %f\n", c.r, c.g, c.b);
        put(&out, "Ks %f %f %f\n", 0.0, 0.0, 0.0);
        put(&out, "\n");
    }
    return closeText(&out) ? 0 : kStatusMtlFile;
}

// "quillon.mtl": colour 1 + 16 r + 4 g + b has (r/3, g/3, b/3), r, g, b in 0..3.
static int writeSegColourFile() {
    std::vector<MtlColour> colours;
    for (int r = 0; r < 4; r++)
        for (int g = 0; g < 4; g++)
            for (int b = 0; b < 4; b++)
                colours.push_back({1 + 16 * r + 4 * g + b, r / 3.0, g / 3.0, b / 3.0});
    return writeMtlFile("quillon.mtl", colours.data(), static_cast<int>(colours.size()));
}

// "domain.mtl": colour 0, then colour 1 + 6 m + t with (0, 0.2 m, 0.2 t), m, t in 0..5.
static int writeDomainColourFile() {
    std::vector<MtlColour> colours{{0, 1.0, 0.625, 0.625}};
    for (int m = 0; m < 6; m++)
        for (int t = 0; t < 6; t++) colours.push_back({1 + 6 * m + t, 0.0, 0.2 * m, 0.2 * t});
    return writeMtlFile("domain.mtl", colours.data(), static_cast<int>(colours.size()));
}

static int writePatternColourFile() {
    static constexpr MtlColour kColours[] = {
        {0, 1.0, 0.625, 0.625}, {1, 0.6, 0.6, 0.6},  {2, 1.0, 0.0, 1.0},
        {3, 1.0, 1.0, 0.0},     {5, 0.0, 0.5, 0.5},  {6, 1.0, 0.5, 0.0},
        {7, 1.0, 0.0, 0.25},    {9, 0.5, 0.25, 0.0}, {10, 0.4, 0.4, 0.4}};
    return writeMtlFile("pattern.mtl", kColours, static_cast<int>(std::size(kColours)));
}

static int writeBrepColourFile() {
    static constexpr MtlColour kColours[] = {
        {1, 0.6, 0.6, 0.6}, {2, 0.0, 0.0, 1.0}, {3, 1.0, 0.0, 0.0}};
    return writeMtlFile("brep.mtl", kColours, static_cast<int>(std::size(kColours)));
}

int poly2WriteShapeColorFile() {
    TraceFrame frame(kTraceShapeView, "poly2WriteShapeColorFile");
    static constexpr MtlColour kColours[] = {
        {0, 1.0, 0.625, 0.625}, {1, 0.6, 0.6, 0.6},  {2, 1.0, 0.0, 1.0},    {3, 1.0, 1.0, 0.0},
        {4, 0.0, 1.0, 1.0},     {5, 0.5, 0.5, 1.0},  {6, 1.0, 0.5, 0.0},    {7, 1.0, 0.0, 0.25},
        {9, 0.75, 0.5, 0.0},    {11, 0.2, 0.2, 0.2}, {10, 0.75, 0.25, 0.0}, {16, 0.5, 0.5, 1.0},
        {17, 0.5, 1.0, 0.0},    {18, 0.0, 0.0, 1.0}, {19, 0.0, 0.5, 0.0},   {33, 1.0, 0.75, 0.75}};
    const int status = writeMtlFile("shape.mtl", kColours, static_cast<int>(std::size(kColours)));
    if (status != 0) traceError(kTraceShapeView, status);
    return status;
}

// ---------------------------------------------------------------------------------------------
// The common OBJ layout.

// Header, material line, empty line, vertex lines, empty line.
static void writeObjHead(TextOut* out, const MeshData& mesh, const char* mtlname) {
    put(out, "#Obj File : Exported From QUILLON (Ostvale)\n");
    put(out, "mtllib %s\n", mtlname);
    put(out, "\n");
    char cx[48], cy[48], cz[48];
    for (int v = 0; v < mesh.vrtx.num && out->ok; v++) {
        const MeshVrtx& p = mesh.vrtx.list[static_cast<size_t>(v)];
        poly2FormatObjCoord(p.x, cx, sizeof cx);
        poly2FormatObjCoord(p.y, cy, sizeof cy);
        poly2FormatObjCoord(p.z, cz, sizeof cz);
        put(out, "v %s %s %s\n", cx, cy, cz);
    }
    put(out, "\n");
}

// Whether loop l is a polygon that a view may draw: in the table, not the exterior, live.
static bool drawable(const MeshData& mesh, int l) {
    return l > 0 && l < mesh.loop.num && mesh.loop.list[static_cast<size_t>(l)].flag != 0;
}

// The face line of loop l; nothing for a loop that is not drawable or whose walk fails (a corner
// outside the vertex table counts as a failed walk).
static void writeFace(TextOut* out, const MeshData& mesh, int l) {
    if (!drawable(mesh, l)) return;
    int nbrs[kLoopWalkLimit], edges[kLoopWalkLimit], corners[kLoopWalkLimit];
    int n = 0;
    if (polyGetLoopVrtx(mesh, l, kLoopWalkLimit, &n, nbrs, edges, corners) != 0) return;
    for (int k = 0; k < n; k++)
        if (!meshVrtxIn(mesh, corners[k])) return;
    put(out, "f");
    for (int k = 0; k < n; k++) put(out, " %d//", corners[k] + 1);
    put(out, "\n");
}

static void writeGroupHead(TextOut* out, int group, int colour) {
    put(out, "g segment%d\n", group);
    put(out, "usemtl color%d\n", colour);
}

// The face lines of the members of group g of set, in set order.
static void writeSetFaces(TextOut* out, const MeshData& mesh, const PolygonSet& set, int g) {
    const int first = set.start[static_cast<size_t>(g)];
    const int count = set.count[static_cast<size_t>(g)];
    for (int k = first; k < first + count; k++)
        writeFace(out, mesh, set.list[static_cast<size_t>(k)]);
}

// Closes the OBJ file; on success writes the colour file with writeMtl. Returns 0, 3 or 4.
static int finishObj(TextOut* out, int (*writeMtl)()) {
    if (!closeText(out)) return kStatusObjFile;
    return writeMtl();
}

// ---------------------------------------------------------------------------------------------
// Maps and colours.

// The group number of every loop slot: map values outside 0..n become 0.
static std::vector<int> groupsOf(const MeshData& mesh, int n, const int* map) {
    std::vector<int> group(static_cast<size_t>(mesh.loop.num), 0);
    for (int l = 0; l < mesh.loop.num; l++) {
        const int v = map[l];
        group[static_cast<size_t>(l)] = v >= 0 && v <= n ? v : 0;
    }
    return group;
}

// The neighbours of every flagged number 1..n in the near-fragment map of the flagged numbers:
// number m's list is nbr[first[m]] .. nbr[first[m + 1] - 1], ascending, 0 excluded.
namespace {
struct NearLists {
    std::vector<int> first;
    std::vector<int> nbr;
};
}  // namespace

static NearLists nearLists(const MeshData& mesh, int n, const unsigned char* flags,
                           const int* map) {
    const long long rowlen = static_cast<long long>(n) + 1;
    std::vector<unsigned char> bits(static_cast<size_t>((rowlen * rowlen + 7) / 8), 0);
    int rl = 0;
    srfitNearFragmentMap(mesh, n, flags, map, &rl, bits.data());
    NearLists lists;
    lists.first.assign(static_cast<size_t>(n) + 2, 0);
    std::vector<int> row(static_cast<size_t>(n) + 1, 0);
    for (int m = 1; m <= n; m++) {
        lists.first[static_cast<size_t>(m)] = static_cast<int>(lists.nbr.size());
        if (flags[m] == 0) continue;
        int count = 0;
        srfitRefNearFragment(m, rl, bits.data(), &count, row.data());
        lists.nbr.insert(lists.nbr.end(), row.begin(), row.begin() + count);
    }
    lists.first[static_cast<size_t>(n) + 1] = static_cast<int>(lists.nbr.size());
    return lists;
}

// Whether m's colour equals the colour of one of its neighbours.
static bool clashes(const NearLists& near, const std::vector<int>& colour, int m) {
    for (int k = near.first[static_cast<size_t>(m)]; k < near.first[static_cast<size_t>(m) + 1];
         k++)
        if (colour[static_cast<size_t>(near.nbr[static_cast<size_t>(k)])] ==
            colour[static_cast<size_t>(m)])
            return true;
    return false;
}

// The colours of numbers 1..n: start colours from the palette (period npalette), then up to five
// repair passes over the flagged numbers with colours 1..npalette. colour[0] is 0.
static std::vector<int> chooseColours(const MeshData& mesh, int n, const unsigned char* flags,
                                      const int* map, const int* palette, int npalette) {
    std::vector<int> colour(static_cast<size_t>(n) + 1, 0);
    for (int m = 1; m <= n; m++) colour[static_cast<size_t>(m)] = palette[(m - 1) % npalette];
    const NearLists near = nearLists(mesh, n, flags, map);
    std::vector<unsigned char> used(static_cast<size_t>(npalette) + 1, 0);
    int failed = 0;
    while (true) {
        bool anyClash = false;
        for (int m = 1; m <= n; m++) {
            if (flags[m] == 0) continue;
            const int b = near.first[static_cast<size_t>(m)];
            const int e = near.first[static_cast<size_t>(m) + 1];
            for (int k = b; k < e; k++) {
                const int c = colour[static_cast<size_t>(near.nbr[static_cast<size_t>(k)])];
                if (c >= 1 && c <= npalette) used[static_cast<size_t>(c)] = 1;
            }
            int& own = colour[static_cast<size_t>(m)];
            if (used[static_cast<size_t>(own)] != 0) {
                anyClash = true;
                for (int c = 1; c <= npalette; c++) {
                    if (used[static_cast<size_t>(c)] == 0) {
                        own = c;
                        break;
                    }
                }
            }
            for (int k = b; k < e; k++) {
                const int c = colour[static_cast<size_t>(near.nbr[static_cast<size_t>(k)])];
                if (c >= 1 && c <= npalette) used[static_cast<size_t>(c)] = 0;
            }
        }
        if (!anyClash) break;
        bool fails = false;
        for (int m = 1; m <= n && !fails; m++)
            if (flags[m] != 0 && clashes(near, colour, m)) fails = true;
        if (!fails) break;
        if (++failed >= kColourPasses) break;
    }
    return colour;
}

// ---------------------------------------------------------------------------------------------
// Segment views.

// The segment view into objname; vflags (or null) marks the vertex slots written as node lines.
static int writeSegView(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                        const unsigned char* vflags, const char* objname) {
    n = std::max(n, 0);
    TextOut out;
    if (!openText(objname, &out)) return kStatusObjFile;
    const std::vector<int> group = groupsOf(mesh, n, map);
    PolygonSet set;
    int status = srfitGenPolygonSet(mesh.loop.num, n, group.data(), &set);
    if (status != 0) {
        closeText(&out);
        return status;
    }
    const std::vector<int> colour = chooseColours(mesh, n, flags, group.data(), kSegPalette, 64);

    writeObjHead(&out, mesh, "quillon.mtl");
    if (vflags != nullptr) {
        for (int v = 0; v < mesh.vrtx.num; v++)
            if (vflags[v] != 0) put(&out, "# node %d\n", v + 1);
        put(&out, "\n");
    }
    for (int m = 1; m <= n && out.ok; m++) {
        if (flags[m] == 0) continue;
        writeGroupHead(&out, m, colour[static_cast<size_t>(m)]);
        writeSetFaces(&out, mesh, set, m);
        put(&out, "\n");
    }
    srfitFrePolygonSet(&set);
    return finishObj(&out, writeSegColourFile);
}

int polyWriteSegObjFile(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                        const char* objname) {
    TraceFrame frame(kTraceSegView, "polyWriteSegObjFile");
    const int status = writeSegView(mesh, n, flags, map, nullptr, objname);
    if (status != 0) traceError(kTraceSegView, status);
    return status;
}

int polyWriteSegNodObjFile(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                           const unsigned char* vflags) {
    TraceFrame frame(kTraceSegView, "polyWriteSegNodObjFile");
    const int status = writeSegView(mesh, n, flags, map, vflags, "face_region.obj");
    if (status != 0) traceError(kTraceSegView, status);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Domain view.

// The domain view of the per-loop region map `region` (values 0..n).
static int writeDomainView(const MeshData& mesh, int n, const std::vector<int>& region,
                           const char* objname) {
    TextOut out;
    if (!openText(objname, &out)) return kStatusObjFile;
    PolygonSet set;
    const int status = srfitGenPolygonSet(mesh.loop.num, n, region.data(), &set);
    if (status != 0) {
        closeText(&out);
        return status;
    }
    std::vector<unsigned char> flags(static_cast<size_t>(n) + 1, 0);
    for (int l = 1; l < mesh.loop.num; l++)
        if (drawable(mesh, l)) flags[static_cast<size_t>(region[static_cast<size_t>(l)])] = 1;
    flags[0] = 0;
    const std::vector<int> colour =
        chooseColours(mesh, n, flags.data(), region.data(), kDomainPalette, 36);

    writeObjHead(&out, mesh, "domain.mtl");
    writeGroupHead(&out, 0, 0);
    for (int l = 1; l < mesh.loop.num; l++)
        if (region[static_cast<size_t>(l)] == 0) writeFace(&out, mesh, l);
    put(&out, "\n");
    for (int m = 1; m <= n && out.ok; m++) {
        if (flags[static_cast<size_t>(m)] == 0) continue;
        writeGroupHead(&out, m, colour[static_cast<size_t>(m)]);
        writeSetFaces(&out, mesh, set, m);
        put(&out, "\n");
    }
    srfitFrePolygonSet(&set);
    return finishObj(&out, writeDomainColourFile);
}

int poly2WriteDomainObjFile(const MeshData& mesh, int n, const int* map, const char* objname) {
    TraceFrame frame(kTraceShapeView, "poly2WriteDomainObjFile");
    n = std::max(n, 0);
    const int status = writeDomainView(mesh, n, groupsOf(mesh, n, map), objname);
    if (status != 0) traceError(kTraceShapeView, status);
    return status;
}

// Calls visit(i, l) for every member loop l (inside the loop table) of every fragment i in
// 1..nfrag that the polygon set holds.
template <class Visit>
static void forFragmentLoops(const MeshData& mesh, int nfrag, const PolygonSet& frags,
                             Visit&& visit) {
    const int ngroup = static_cast<int>(std::min(frags.start.size(), frags.count.size())) - 1;
    const int nlist = static_cast<int>(frags.list.size());
    for (int i = 1; i <= std::min(nfrag, ngroup); i++) {
        const int first = frags.start[static_cast<size_t>(i)];
        const int count = frags.count[static_cast<size_t>(i)];
        if (first < 0 || count <= 0) continue;
        for (int k = first; k < first + count && k < nlist; k++) {
            const int l = frags.list[static_cast<size_t>(k)];
            if (l >= 0 && l < mesh.loop.num) visit(i, l);
        }
    }
}

int poly2WriteDomainObjFile(const MeshData& mesh, int nfrag, const PolygonSet& frags, int n,
                            const int* fragregion, const char* objname) {
    TraceFrame frame(kTraceShapeView, "poly2WriteDomainObjFile");
    n = std::max(n, 0);
    std::vector<int> region(static_cast<size_t>(mesh.loop.num), 0);
    forFragmentLoops(mesh, nfrag, frags, [&](int i, int l) {
        const int r = fragregion[i];
        if (r > 0 && r <= n) region[static_cast<size_t>(l)] = r;
    });
    const int status = writeDomainView(mesh, n, region, objname);
    if (status != 0) traceError(kTraceShapeView, status);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Shape and class-map views.

// Writes, for each listed group in order, its head and the face lines of the loops 1.. whose
// code is that group, skipping groups without loops except group 0. code: one per loop slot.
static void writeCodeGroups(TextOut* out, const MeshData& mesh, const std::vector<int>& code,
                            const int* order, int norder) {
    for (int i = 0; i < norder && out->ok; i++) {
        const int g = order[i];
        int count = 0;
        for (int l = 1; l < mesh.loop.num; l++)
            if (code[static_cast<size_t>(l)] == g && drawable(mesh, l)) count++;
        if (count == 0 && g != 0) continue;
        writeGroupHead(out, g, g);
        for (int l = 1; l < mesh.loop.num; l++)
            if (code[static_cast<size_t>(l)] == g) writeFace(out, mesh, l);
    }
}

// The group of a region shape code in the shape view; -1 for codes in no group.
static int shapeGroup(int shape) {
    switch (shape) {
        case kRegionNone:
            return 0;
        case kRegionPlane:
        case kRegionSphere:
        case kRegionCylinder:
        case kRegionCone:
        case kRegionPlane2:
        case kRegionRotation:
        case kRegionSemiRotation:
            return shape;
        case kRegionStream:
            return 6;
        case kRegionFillet:
            return 7;
        case kRegionSimple:
            return 9;
        case kRegionSweep:
            return 10;
        case kRegionBase:
        case kRegionGeneral:
            return 33;
        default:
            return -1;
    }
}

int poly2WriteShapeObjFile(const MeshData& mesh, int nfrag, const PolygonSet& frags,
                           const FragmentClass* fclass, const char* objname) {
    TraceFrame frame(kTraceShapeView, "poly2WriteShapeObjFile");
    std::vector<int> code(static_cast<size_t>(mesh.loop.num), 0);
    forFragmentLoops(mesh, nfrag, frags, [&](int i, int l) {
        code[static_cast<size_t>(l)] = shapeGroup(fclass[i].shape);
    });
    TextOut out;
    if (!openText(objname, &out)) {
        traceError(kTraceShapeView, kStatusObjFile);
        return kStatusObjFile;
    }
    static constexpr int kOrder[] = {1, 2, 3, 4, 17, 19, 11, 6, 7, 9, 10, 33, 0};
    writeObjHead(&out, mesh, "shape.mtl");
    writeCodeGroups(&out, mesh, code, kOrder, static_cast<int>(std::size(kOrder)));
    if (!closeText(&out)) {
        traceError(kTraceShapeView, kStatusObjFile);
        return kStatusObjFile;
    }
    poly2WriteShapeColorFile();
    return 0;
}

// The group of a chart class in the class-map view: the class minus 100 for the known classes,
// 0 for any other code.
static int classGroup(int cls) {
    switch (cls) {
        case kChartPlane:
        case kChartSphere:
        case kChartCylinder:
        case kChartCone:
        case kChartTorus:
        case kChartStream:
        case kChartFillet:
        case kChartSimple:
        case kChartSweep:
        case kChartRotation:
        case kChartSemiRotation:
            return cls - 100;
        default:
            return 0;
    }
}

int poly2WriteClassMapObjFile(const MeshData& mesh, int nchart, const int* chartmap,
                              const int* classmap) {
    TraceFrame frame(kTraceShapeView, "poly2WriteClassMapObjFile");
    std::vector<int> code(static_cast<size_t>(mesh.loop.num), 0);
    int count[20] = {};
    for (int l = 1; l < mesh.loop.num; l++) {
        const int chart = chartmap[l];
        const int g = chart >= 0 && chart <= nchart ? classGroup(classmap[chart]) : 0;
        code[static_cast<size_t>(l)] = g;
        count[g]++;
    }
    traceInt("numplane=", count[1]);
    traceInt("numsphere=", count[2]);
    traceInt("numcylinder=", count[3]);
    traceInt("numcone=", count[4]);
    traceInt("numtorus=", count[5]);
    traceInt("numstream=", count[6]);
    traceInt("numfillet=", count[7]);
    traceInt("numrotation=", count[17]);
    traceInt("numsimple=", count[9]);
    traceInt("numsweep=", count[10]);
    traceInt("numsemirot=", count[19]);

    TextOut out;
    if (!openText("classmap.obj", &out)) {
        traceError(kTraceShapeView, kStatusObjFile);
        return kStatusObjFile;
    }
    static constexpr int kOrder[] = {1, 2, 3, 4, 17, 19, 7, 6, 9, 10, 0};
    writeObjHead(&out, mesh, "shape.mtl");
    writeCodeGroups(&out, mesh, code, kOrder, static_cast<int>(std::size(kOrder)));
    if (!closeText(&out)) {
        traceError(kTraceShapeView, kStatusObjFile);
        return kStatusObjFile;
    }
    poly2WriteShapeColorFile();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Pattern view.

static int writePatternView(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                            const FragPattern* pattern) {
    n = std::max(n, 0);
    int count[256] = {};
    for (int i = 1; i <= n; i++) count[pattern[i].shape]++;
    TextOut out;
    if (!openText("pattern.obj", &out)) return kStatusObjFile;
    const std::vector<int> group = groupsOf(mesh, n, map);
    PolygonSet set;
    const int status = srfitGenPolygonSet(mesh.loop.num, n, group.data(), &set);
    if (status != 0) {
        closeText(&out);
        return status;
    }
    writeObjHead(&out, mesh, "pattern.mtl");
    std::vector<unsigned char> written(static_cast<size_t>(n) + 1, 0);
    static constexpr int kOrder[] = {1, 2, 3, 5, 6, 7, 9, 10};
    for (int code : kOrder) {
        if (count[code] == 0) continue;
        writeGroupHead(&out, code, code);
        for (int i = 1; i <= n && out.ok; i++) {
            if (flags[i] == 0 || pattern[i].shape != code) continue;
            writeSetFaces(&out, mesh, set, i);
            put(&out, "\n");
            written[static_cast<size_t>(i)] = 1;
        }
    }
    writeGroupHead(&out, 0, 0);
    for (int i = 1; i <= n && out.ok; i++) {
        if (flags[i] == 0 || written[static_cast<size_t>(i)] != 0) continue;
        writeSetFaces(&out, mesh, set, i);
        put(&out, "\n");
    }
    srfitFrePolygonSet(&set);
    return finishObj(&out, writePatternColourFile);
}

int poly2WriteFragPatternObjFile(const MeshData& mesh, int n, const unsigned char* flags,
                                 const int* map, const FragPattern* pattern) {
    TraceFrame frame(kTraceShapeView, "poly2WriteFragPatternObjFile");
    const int status = writePatternView(mesh, n, flags, map, pattern);
    if (status != 0) traceError(kTraceShapeView, status);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Brep-map view.

// Steps of the rotation about a node's vertex at most.
static constexpr int kNodeRotationLimit = 256;

// The number of items of a model table that have entries.
template <class T>
static int tableItems(const BrepTable<T>& table) {
    return std::max(0, std::min(table.num, static_cast<int>(table.entries.size()) - 1));
}

// The loops about vertex v in rotation order from its edge into *loops. Returns false when the
// rotation meets an edge that does not touch v or does not close within the step limit.
static bool loopsAboutVertex(const MeshData& mesh, int v, std::vector<int>* loops) {
    loops->clear();
    if (!meshVrtxIn(mesh, v)) return false;
    const int first = mesh.vrtx.list[static_cast<size_t>(v)].edge;
    int e = first;
    for (int step = 0; step < kNodeRotationLimit; step++) {
        if (!meshEdgeIn(mesh, e)) return false;
        const MeshEdge& g = mesh.edge.list[static_cast<size_t>(e)];
        if (g.start == v) {
            loops->push_back(g.loopB);
            e = g.nextB;
        } else if (g.end == v) {
            loops->push_back(g.loopA);
            e = g.nextA;
        } else {
            return false;
        }
        if (e == first) return true;
    }
    return false;
}

// Writes the face of loop l unless it is written already, and marks it.
static void writeUnwritten(TextOut* out, const MeshData& mesh, int l,
                           std::vector<unsigned char>* written) {
    if (l < 0 || l >= mesh.loop.num || (*written)[static_cast<size_t>(l)] != 0) return;
    writeFace(out, mesh, l);
    (*written)[static_cast<size_t>(l)] = 1;
}

// Group 2: the polygons along each line, left side first.
static void writeLineLoops(TextOut* out, const MeshData& mesh, const BrepModel& model,
                           std::vector<unsigned char>* written) {
    const int nnode = tableItems(model.nodes);
    const int nline = tableItems(model.lines);
    for (int i = 1; i <= nline && out->ok; i++) {
        const BrepLine& line = model.lines.entries[static_cast<size_t>(i)];
        int at = line.snode >= 1 && line.snode <= nnode
                     ? model.nodes.entries[static_cast<size_t>(line.snode)].vrtx
                     : -1;
        const int nedge = std::min(line.nedge, static_cast<int>(line.edge.size()));
        for (int k = 0; k < nedge; k++) {
            const int e = line.edge[static_cast<size_t>(k)];
            if (!meshEdgeIn(mesh, e)) {
                at = -1;
                continue;
            }
            const MeshEdge& g = mesh.edge.list[static_cast<size_t>(e)];
            // Loop A runs the edge from its start to its end: it is the left side when the line
            // enters the edge at its start. A chain that does not continue keeps this order.
            int left = g.loopA, right = g.loopB;
            if (at == g.end) {
                std::swap(left, right);
                at = g.start;
            } else {
                at = at == g.start ? g.end : -1;
            }
            writeUnwritten(out, mesh, left, written);
            writeUnwritten(out, mesh, right, written);
        }
    }
}

static int writeBrepView(const MeshData& mesh, const BrepModel& model) {
    TextOut out;
    if (!openText("brepmap.obj", &out)) return kStatusObjFile;
    writeObjHead(&out, mesh, "brep.mtl");
    // Loop 0 and free loop slots count as written.
    std::vector<unsigned char> written(static_cast<size_t>(mesh.loop.num), 0);
    for (int l = 0; l < mesh.loop.num; l++)
        if (!drawable(mesh, l)) written[static_cast<size_t>(l)] = 1;

    writeGroupHead(&out, 3, 3);
    std::vector<int> loops;
    const int nnode = tableItems(model.nodes);
    for (int i = 1; i <= nnode && out.ok; i++) {
        const int v = model.nodes.entries[static_cast<size_t>(i)].vrtx;
        if (!loopsAboutVertex(mesh, v, &loops)) continue;
        for (int l : loops) writeUnwritten(&out, mesh, l, &written);
    }
    put(&out, "\n");

    writeGroupHead(&out, 2, 2);
    writeLineLoops(&out, mesh, model, &written);
    put(&out, "\n");

    writeGroupHead(&out, 1, 1);
    for (int l = 1; l < mesh.loop.num; l++) writeUnwritten(&out, mesh, l, &written);
    put(&out, "\n");
    return finishObj(&out, writeBrepColourFile);
}

int poly2WriteBrepMapObjFile(const MeshData& mesh, const BrepModel& model) {
    TraceFrame frame(kTraceBrepView, "poly2WriteBrepMapObjFile");
    const int status = writeBrepView(mesh, model);
    if (status != 0) traceError(kTraceBrepView, status);
    return status;
}
