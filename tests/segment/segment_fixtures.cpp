/*
 * Provides mesh fixtures for the segmentation tests. It builds triangle soups (a bent plate,
 * folded and zigzag strips) and hands them to buildNamed, derives per-loop normals and box-face
 * labels from them, and can merge triangles into larger polygons. The merges work directly on the
 * edge table: each edge records a loop on side A and side B, with a successor on each side's ring.
 * Merging across an edge relabels one ring, splices both rings and moves the last loop into the
 * freed slot. The trace helpers open a log and read integer fields back from it.
 */
#include "tests/segment/segment_fixtures.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "mesh/polyprop.h"
#include "runtime/trace.h"
#include "tests/support/shapes.h"

namespace {

using P = std::array<double, 3>;

// Nine doubles per facet; the corner order a, b, c sets its winding and so its normal.
void addFacet(std::vector<double>* f, const P& a, const P& b, const P& c) {
    f->insert(f->end(), a.begin(), a.end());
    f->insert(f->end(), b.begin(), b.end());
    f->insert(f->end(), c.begin(), c.end());
}

// Turns p about the line through q with unit direction d by angle a (right-hand rule).
P turnAbout(const P& p, const P& q, const P& d, double a) {
    // Rodrigues' rotation: v cos a + (d x v) sin a + d (d . v)(1 - cos a). This only holds if d
    // has unit length.
    const P v{p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const double c = std::cos(a), s = std::sin(a);
    const double dv = d[0] * v[0] + d[1] * v[1] + d[2] * v[2];
    const P x{d[1] * v[2] - d[2] * v[1], d[2] * v[0] - d[0] * v[2], d[0] * v[1] - d[1] * v[0]};
    P r;
    for (int k = 0; k < 3; k++) r[k] = q[k] + v[k] * c + x[k] * s + d[k] * dv * (1 - c);
    return r;
}

}  // namespace

NamedMesh bentPlate(int nx, int ny, double angleDeg) {
    const double a = angleDeg * std::numbers::pi / 180.0;
    // Points with x <= 0 stay in z = 0; others rotate about the y axis. For example, x = 2 at 60
    // degrees goes to (1, y, 1.732).
    auto at = [&](int i, int j) {
        const double x = i;
        if (x <= 0) return P{x, double(j), 0.0};
        return P{x * std::cos(a), double(j), x * std::sin(a)};
    };
    std::vector<double> f;
    // Half 0 runs i = -nx .. -1, whose squares span x in [-nx, 0]. It is emitted first, so the
    // flat facets take the lowest loop numbers.
    for (int half = 0; half < 2; half++)
        for (int j = 0; j < ny; j++)
            for (int i = half == 0 ? -nx : 0; i < (half == 0 ? 0 : nx); i++) {
                addFacet(&f, at(i, j), at(i + 1, j), at(i + 1, j + 1));
                addFacet(&f, at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
    return buildNamed(f);
}

NamedMesh foldedStrip(int n, int k, bool diagonal, double angleDeg) {
    const double a = angleDeg * std::numbers::pi / 180.0;
    const double r = 1.0 / std::sqrt(2.0);
    // The diagonal line runs through (k + 1, 0, 0) with direction (-r, r, 0), along x + y = k + 1,
    // and r keeps that direction at unit length.
    auto at = [&](double x, double y) {
        const P p{x, y, 0.0};
        if (!diagonal) return x > k ? turnAbout(p, P{double(k), 0, 0}, P{0, 1, 0}, a) : p;
        return x + y > k + 1 ? turnAbout(p, P{double(k + 1), 0, 0}, P{-r, r, 0}, a) : p;
    };
    std::vector<double> f;
    for (int i = 0; i < n; i++) {
        const double x0 = i, x1 = i + 1;
        addFacet(&f, at(x0, 0), at(x1, 0), at(x0, 1));
        addFacet(&f, at(x1, 0), at(x1, 1), at(x0, 1));
    }
    return buildNamed(f);
}

NamedMesh zigzagStrip(int n, const std::vector<std::pair<int, double>>& bends) {
    std::vector<P> line(static_cast<size_t>(n) + 1);
    double heading = 0.0;
    line[0] = P{0, 0, 0};
    for (int i = 1; i <= n; i++) {
        // A bend listed at b changes the heading from segment b..b+1 onward. Several bends at one
        // position add up.
        for (const auto& b : bends)
            if (b.first == i - 1) heading += b.second * std::numbers::pi / 180.0;
        line[i] = P{line[i - 1][0] + std::cos(heading), 0, line[i - 1][2] + std::sin(heading)};
    }
    auto at = [&](int i, double y) { return P{line[i][0], y, line[i][2]}; };
    std::vector<double> f;
    for (int i = 0; i < n; i++) {
        addFacet(&f, at(i, 0), at(i + 1, 0), at(i, 1));
        addFacet(&f, at(i + 1, 0), at(i + 1, 1), at(i, 1));
    }
    return buildNamed(f);
}

// Only the normals are kept; the area and centre buffers are filled and then dropped.
std::vector<std::array<float, 3>> loopNormals(const MeshData& mesh) {
    const size_t n = static_cast<size_t>(mesh.loop.num);
    std::vector<float> area(n);
    std::vector<std::array<float, 3>> centre(n), normal(n);
    poly2CalcLoopNormArea(mesh, area.data(), centre.data(), normal.data());
    return normal;
}

std::vector<int> boxFaceMap(const MeshData& mesh) {
    const std::vector<std::array<float, 3>> nrm = loopNormals(mesh);
    std::vector<int> map(static_cast<size_t>(mesh.loop.num), 0);
    // The axis component beyond +-0.5 picks the face: 2k + 1 for negative and 2k + 2 for positive.
    // For example, (0,0,1) gives face 6.
    for (int l = 1; l < mesh.loop.num; l++)
        for (int k = 0; k < 3; k++) {
            if (nrm[l][k] < -0.5f) map[l] = 2 * k + 1;
            if (nrm[l][k] > 0.5f) map[l] = 2 * k + 2;
        }
    return map;
}

// The successor field of edge x on the side of loop l.
static int* nextOn(MeshData* m, int x, int l) {
    MeshEdge& g = m->edge.list[x];
    // The successor on side A is chosen when l is loop A, and side B otherwise.
    return g.loopA == l ? &g.nextA : &g.nextB;
}

// The edge before e in the ring of loop l.
static int before(MeshData* m, int e, int l) {
    int x = m->loop.list[l].edge;
    // The walk is bounded by 4 * edge.num and aborts if e never turns up in l's ring.
    for (int i = 0; i < 4 * m->edge.num; i++) {
        if (*nextOn(m, x, l) == e) return x;
        x = *nextOn(m, x, l);
    }
    std::abort();
}

// Moves loop `from` into the slot `to` (every edge naming it is renamed).
static void moveLoop(MeshData* m, int from, int to) {
    if (from == to) return;
    // The old slot is left as it is; the caller clears it.
    m->loop.list[to] = m->loop.list[from];
    for (int e = 0; e < m->edge.num; e++) {
        MeshEdge& g = m->edge.list[e];
        if (g.loopA == from) g.loopA = to;
        if (g.loopB == from) g.loopB = to;
    }
}

int mergeAcrossEdge(MeshData* m, int e) {
    // The edge is copied first because its record is blanked below.
    const MeshEdge g = m->edge.list[e];
    const int a = g.loopA, b = g.loopB;
    const int pa = before(m, e, a), pb = before(m, e, b);
    // B's ring is relabelled to a, starting after e and ending on reaching e again. After this,
    // nextOn finds pb's successor on side a.
    for (int x = g.nextB; x != e;) {
        const int nx = *nextOn(m, x, b);
        MeshEdge& h = m->edge.list[x];
        if (h.loopA == b)
            h.loopA = a;
        else
            h.loopB = a;
        x = nx;
    }
    *nextOn(m, pa, a) = g.nextB;
    *nextOn(m, pb, a) = g.nextA;
    m->loop.list[a].edge = g.nextA;
    // Both end vertices are moved off the dead edge onto edges that survive.
    m->vrtx.list[g.end].edge = g.nextA;
    m->vrtx.list[g.start].edge = g.nextB;
    MeshEdge& dead = m->edge.list[e];
    dead.flag = 0;
    dead.loopA = dead.loopB = -1;
    const int last = m->loop.num - 1;
    // The last loop fills b's slot. If that last loop was a, it now lives at b, which is why b is
    // returned in that case.
    moveLoop(m, last, b);
    m->loop.list[last] = MeshLoop{0, -1};
    m->loop.num--;
    return a == last ? b : a;
}

NamedMesh fanWithBigPolygon(int k, int merged, int* big) {
    NamedMesh f = fan(k);
    // Loop i + 1 is triangle i (centre, rim i, rim i + 1); merge triangle 1, 2, ... into loop 1
    // across their shared spokes.
    int into = 1;
    for (int i = 1; i < merged; i++) {
        // Each round finds the live spoke from the centre to the rim vertex at angle 2 pi i / k by
        // its coordinates, and aborts if that spoke does not border the growing polygon.
        const int c = vertexAt(f.mesh, {0, 0, 0});
        const double a = 2.0 * std::numbers::pi * i / k;
        int spoke = -1;
        for (int e = 0; e < f.mesh.edge.num; e++) {
            const MeshEdge& g = f.mesh.edge.list[e];
            if (g.flag == 0 || (g.start != c && g.end != c)) continue;
            const int o = g.start == c ? g.end : g.start;
            const MeshVrtx& v = f.mesh.vrtx.list[o];
            if (std::fabs(v.x - std::cos(a)) < 1e-12 && std::fabs(v.y - std::sin(a)) < 1e-12)
                spoke = e;
        }
        const MeshEdge& s = f.mesh.edge.list[spoke];
        if (s.loopA != into && s.loopB != into) std::abort();
        if (s.loopB == into) {
            // Merge the other side into `into`: swap the roles by flipping the edge record.
            MeshEdge& h = f.mesh.edge.list[spoke];
            std::swap(h.start, h.end);
            std::swap(h.loopA, h.loopB);
            std::swap(h.nextA, h.nextB);
        }
        // The merged polygon's number can change as loops move, so it is tracked after every
        // merge.
        into = mergeAcrossEdge(&f.mesh, spoke);
    }
    *big = into;
    return f;
}

NamedMesh quadStrip(int n) {
    NamedMesh s = openStrip(n);
    for (int i = 0; i < n; i++) {
        // The diagonal from (i + 1, 0) to (i, 1) is the edge shared by each square's two
        // triangles.
        const int e = edgeJoining(s.mesh, vertexAt(s.mesh, {double(i + 1), 0, 0}),
                                  vertexAt(s.mesh, {double(i), 1, 0}));
        mergeAcrossEdge(&s.mesh, e);
    }
    return s;
}

std::vector<int> markedEdges(const MeshData& m, const unsigned char* marks) {
    std::vector<int> out;
    for (int e = 0; e < m.edge.num; e++)
        if (marks[e]) out.push_back(e);
    return out;
}

void openTraceLog(const std::string& path, std::initializer_list<int> ids) {
    traceReset();
    traceOpen("", path.c_str());
    for (int id : ids) traceOn(id);
}

int tracedInt(const std::string& log, const std::string& name, const std::string& label) {
    // Matches lines holding "*name*" and then "<label>" after the key. label.size() + 2 skips the
    // angle brackets, so "<badloop=>2" gives 2. When no newline follows, eol is npos and the
    // search ends.
    const std::string key = "*" + name + "*";
    size_t pos = 0;
    while ((pos = log.find(key, pos)) != std::string::npos) {
        const size_t eol = log.find('\n', pos);
        const std::string line = log.substr(pos, eol - pos);
        const size_t at = line.find("<" + label + ">");
        if (at != std::string::npos) return std::atoi(line.c_str() + at + label.size() + 2);
        pos = eol;
    }
    return -1;
}
