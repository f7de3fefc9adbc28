/*
 * Builds small meshes as flat arrays of nine doubles per triangle, hands them to buildNamed, and
 * gives each facet a region by a rule on its centroid, so the triangle order of each builder is
 * also the loop order of its map. Every shape builder ends in finish, which also sets the region
 * flags; addTri and addQuad fix the corner order that decides which way each facet faces. The
 * second part wraps the three closed-loop routines: sized fills every output array with -7, the
 * wrapper passes the region's polygons or the whole map, and the LoopResult it returns is read
 * line by line through firstEdge and walkEdges.
 */
#include "tests/topology/region_maps.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/support/shapes.h"

// Scans from loop 1, so the exterior slot 0 is never listed and the list comes out ascending; a
// region with no loops gives an empty list.
std::vector<int> RegionMapFixture::polygons(int r) const {
    std::vector<int> list;
    for (int l = 1; l < static_cast<int>(map.size()); l++)
        if (map[static_cast<size_t>(l)] == r) list.push_back(l);
    return list;
}

// map.size() counts slot 0 as well, so the loop count passed is the mesh's loop count, not the
// number of facets.
PolygonSet RegionMapFixture::polygonSet() const {
    PolygonSet set;
    srfitInitPolygonSet(&set);
    srfitGenPolygonSet(static_cast<int>(map.size()), nregion, map.data(), &set);
    return set;
}

// Appends a, b, c in the given order; that order alone sets the facet's facing.
static void addTri(std::vector<double>* f, const Point3& a, const Point3& b, const Point3& c) {
    for (const Point3* p : {&a, &b, &c}) f->insert(f->end(), p->begin(), p->end());
}

// Two triangles of the quad p0 p1 p2 p3, counter-clockwise seen from its front.
static void addQuad(std::vector<double>* f, const Point3& p0, const Point3& p1, const Point3& p2,
                    const Point3& p3) {
    // Both triangles share the diagonal p0-p2 and keep the quad's winding, so both face the same
    // way.
    addTri(f, p0, p1, p2);
    addTri(f, p0, p2, p3);
}

// Builds the mesh and gives facet f the region region(f).
static RegionMapFixture finish(std::vector<double> facets, int nregion,
                               const std::function<int(const double*)>& region) {
    RegionMapFixture fx;
    fx.nregion = nregion;
    // Integer division drops a trailing partial facet, if any.
    const int nf = static_cast<int>(facets.size() / 9);
    std::vector<int> facetRegion(static_cast<size_t>(nf));
    // The regions are read here, before buildNamed takes the facet array by move and it can no
    // longer be read.
    for (int f = 0; f < nf; f++)
        facetRegion[static_cast<size_t>(f)] = region(&facets[9 * static_cast<size_t>(f)]);
    fx.nm = buildNamed(std::move(facets));
    // At least one slot, so map[0] exists even when the build gives no loops.
    fx.map.assign(static_cast<size_t>(std::max(fx.nm.mesh.loop.num, 1)), 0);
    // Regions are copied only when the build succeeded with exactly one loop per facet plus the
    // exterior; otherwise every loop stays in region 0.
    if (fx.nm.status == 0 && fx.nm.mesh.loop.num == nf + 1)
        for (int f = 0; f < nf; f++)
            fx.map[static_cast<size_t>(f) + 1] = facetRegion[static_cast<size_t>(f)];
    // Flags are 1 for regions 1..nregion and 0 for the exterior slot.
    fx.flags.assign(static_cast<size_t>(nregion) + 1, 1);
    fx.flags[0] = 0;
    return fx;
}

// The centroid of a facet's corners.
static Point3 centroid(const double* c) {
    // x, y and z of the three corners sit at offsets 0, 3 and 6, then 1, 4, 7 and 2, 5, 8.
    return {(c[0] + c[3] + c[6]) / 3, (c[1] + c[4] + c[7]) / 3, (c[2] + c[5] + c[8]) / 3};
}

RegionMapFixture cube4() {
    // Each facet lies in one face plane, so its centroid matches exactly one test; facets on y = 4
    // fall through to region 6.
    return finish(makeBox(0, 0, 0, 4, 4, 4, 4).corners, 6, [](const double* c) {
        const Point3 m = centroid(c);
        auto on = [](double v, double w) { return std::fabs(v - w) < 1e-9; };
        if (on(m[2], 0)) return 1;
        if (on(m[2], 4)) return 2;
        if (on(m[0], 0)) return 3;
        if (on(m[0], 4)) return 4;
        if (on(m[1], 0)) return 5;
        return 6;
    });
}

// Unit squares over [0,nx] x [0,ny] in z = 0, two triangles each, facing +z.
static std::vector<double> gridPlate(int nx, int ny) {
    // Rows of y, x fastest, two triangles per square, so gridPlate(20, 20) gives 800 facets.
    std::vector<double> f;
    for (int y = 0; y < ny; y++)
        for (int x = 0; x < nx; x++)
            addQuad(&f, {double(x), double(y), 0}, {x + 1.0, double(y), 0}, {x + 1.0, y + 1.0, 0},
                    {double(x), y + 1.0, 0});
    return f;
}

RegionMapFixture islandPlate(int size, int lo, int hi) {
    return finish(gridPlate(size, size), 2, [lo, hi](const double* c) {
        const Point3 m = centroid(c);
        // Triangle centroids sit at thirds, e.g. (x + 2/3, y + 1/3), never on an integer line, so
        // with integer bounds the strict tests take whole squares.
        return (m[0] > lo && m[0] < hi && m[1] > lo && m[1] < hi) ? 2 : 1;
    });
}

RegionMapFixture island20() {
    return islandPlate(20, 8, 12);
}

RegionMapFixture cornerPlate() {
    return cornerPlate(10, 10);
}

RegionMapFixture cornerPlate(int w, int h) {
    // The plate is always 20 x 20, whatever w and h are.
    return finish(gridPlate(20, 20), 2, [w, h](const double* c) {
        const Point3 m = centroid(c);
        return (m[0] < w && m[1] < h) ? 2 : 1;
    });
}

RegionMapFixture island5() {
    return finish(gridPlate(10, 10), 2, [](const double* c) {
        const Point3 m = centroid(c);
        if (m[0] > 4 && m[0] < 5 && m[1] > 4 && m[1] < 5) return 2;
        // In the square [5,6] x [4,5], the upper left triangle has its centroid at (5 + 1/3, 4 +
        // 2/3), so 2/3 > 1/3 holds; the lower right one at (5 + 2/3, 4 + 1/3) fails.
        if (m[0] > 5 && m[0] < 6 && m[1] > 4 && m[1] < 5 && m[1] - 4 > m[0] - 5) return 2;
        return 1;
    });
}

RegionMapFixture openBox4() {
    const std::vector<double> box = makeBox(0, 0, 0, 4, 4, 4, 4).corners;
    std::vector<double> f;
    // Copies nine doubles at a time and leaves out the facets whose centroid lies at z = 4; the
    // test i + 9 <= size stops before a partial facet.
    for (size_t i = 0; i + 9 <= box.size(); i += 9)
        if (std::fabs(centroid(&box[i])[2] - 4) > 1e-9) f.insert(f.end(), &box[i], &box[i] + 9);
    return finish(std::move(f), 5, [](const double* c) {
        const Point3 m = centroid(c);
        auto on = [](double v, double w) { return std::fabs(v - w) < 1e-9; };
        if (on(m[2], 0)) return 1;
        if (on(m[0], 0)) return 2;
        if (on(m[0], 4)) return 3;
        if (on(m[1], 0)) return 4;
        return 5;
    });
}

RegionMapFixture boxWithHole() {
    constexpr double kX = 100, kY = 60, kZ = 20, kCx = 50, kCy = 30, kR = 10;
    constexpr int kAround = 64;
    // pi as twice acos(0).
    const double pi = 2.0 * std::acos(0.0);
    // The rim and, per rim point, where its ray from the centre meets the rectangle.
    std::vector<Point3> rim, ray;
    for (int i = 0; i < kAround; i++) {
        const double a = 2.0 * pi * i / kAround;
        const double c = std::cos(a), s = std::sin(a);
        rim.push_back({kCx + kR * c, kCy + kR * s, 0});
        // t is the nearest side along the ray; sides the ray runs parallel to are skipped by the
        // 1e-12 tests. For a = 0, c = 1 and s = 0, so t = (100 - 50) / 1 = 50 and q = (100, 30).
        double t = 1e100;
        if (c > 1e-12) t = std::min(t, (kX - kCx) / c);
        if (c < -1e-12) t = std::min(t, -kCx / c);
        if (s > 1e-12) t = std::min(t, (kY - kCy) / s);
        if (s < -1e-12) t = std::min(t, -kCy / s);
        Point3 q{kCx + t * c, kCy + t * s, 0};
        // Put the point exactly on the side it meets.
        if (std::fabs(q[0] - kX) < 1e-9) q[0] = kX;
        if (std::fabs(q[0]) < 1e-9) q[0] = 0;
        if (std::fabs(q[1] - kY) < 1e-9) q[1] = kY;
        if (std::fabs(q[1]) < 1e-9) q[1] = 0;
        ray.push_back(q);
    }
    // The outer points in counter-clockwise order: the ray points and the corners between them.
    auto angleOf = [&](const Point3& p) {
        const double a = std::atan2(p[1] - kCy, p[0] - kCx);
        // Maps atan2's (-pi, pi] onto [0, 2pi), the range the sector numbers are taken from.
        return a < 0 ? a + 2 * pi : a;
    };
    const Point3 corners[4] = {{kX, kY, 0}, {0, kY, 0}, {0, 0, 0}, {kX, 0, 0}};
    std::vector<std::vector<Point3>> between(kAround);  // outer points after ray i before i + 1
    for (const Point3& k : corners) {
        // Sector i runs from ray i to ray i + 1. For (100, 60) the angle is atan2(30, 50), about
        // 0.540, over a sector width of about 0.0982 gives i = 5.
        const int i = static_cast<int>(angleOf(k) / (2 * pi / kAround));
        between[static_cast<size_t>(i)].push_back(k);
    }
    std::vector<Point3> outer;
    // Each ray point is followed by the corners of its sector, giving the counter-clockwise
    // outline.
    for (int i = 0; i < kAround; i++) {
        outer.push_back(ray[static_cast<size_t>(i)]);
        for (const Point3& k : between[static_cast<size_t>(i)]) outer.push_back(k);
    }
    // p is taken by value, so only the copy gets the new height.
    auto at = [](Point3 p, double z) {
        p[2] = z;
        return p;
    };
    std::vector<double> f;
    // The pierced faces: fans from rim point i over the outer points up to ray i + 1.
    for (int i = 0; i < kAround; i++) {
        const size_t u = static_cast<size_t>(i), w = static_cast<size_t>((i + 1) % kAround);
        std::vector<Point3> fan{ray[u]};
        for (const Point3& k : between[u]) fan.push_back(k);
        fan.push_back(ray[w]);
        for (size_t j = 0; j + 1 < fan.size(); j++) {
            addTri(&f, at(rim[u], kZ), at(fan[j], kZ), at(fan[j + 1], kZ));
            addTri(&f, at(rim[u], 0), at(fan[j + 1], 0), at(fan[j], 0));
        }
        addTri(&f, at(rim[u], kZ), at(ray[w], kZ), at(rim[w], kZ));
        addTri(&f, at(rim[u], 0), at(rim[w], 0), at(ray[w], 0));
    }
    // A wall quad over the segment a -> b faces to the right of the segment's direction.
    auto wall = [&](const Point3& a, const Point3& b) {
        addQuad(&f, at(a, 0), at(b, 0), at(b, kZ), at(a, kZ));
    };
    // The outline runs counter-clockwise, so its walls face outward; the modulo closes the last
    // segment back to the first.
    for (size_t j = 0; j < outer.size(); j++) wall(outer[j], outer[(j + 1) % outer.size()]);
    // The rim is walked backwards, from point i + 1 to i, so the hole wall faces in toward the
    // centre.
    for (size_t i = 0; i < rim.size(); i++) wall(rim[(i + 1) % rim.size()], rim[i]);
    return finish(std::move(f), 7, [&](const double* c) {
        const Point3 m = centroid(c);
        auto on = [](double v, double w) { return std::fabs(v - w) < 1e-9; };
        if (on(m[2], 0)) return 5;
        if (on(m[2], kZ)) return 6;
        if (on(m[0], 0)) return 1;
        if (on(m[0], kX)) return 2;
        if (on(m[1], 0)) return 3;
        if (on(m[1], kY)) return 4;
        // Only the hole wall's facets match none of the plane tests.
        return 7;
    });
}

RegionMapFixture borderStrip() {
    // 202 columns by 2 rows: columns x < 1 and x > 201 are the end regions, leaving 200 columns
    // for each row region.
    return finish(gridPlate(202, 2), 4, [](const double* c) {
        const Point3 m = centroid(c);
        if (m[0] < 1) return 3;
        if (m[0] > 201) return 4;
        return m[1] < 1 ? 1 : 2;
    });
}

// The unit segments of the square [lo,hi]^2 in counter-clockwise order (seen from +z).
static std::vector<std::pair<Point3, Point3>> squareRim(double lo, double hi) {
    std::vector<Point3> corners;
    // Unit steps along each side, so squareRim(0, 6) gives 24 segments and squareRim(2, 4) gives
    // 8.
    for (double x = lo; x < hi; x++) corners.push_back({x, lo, 0});
    for (double y = lo; y < hi; y++) corners.push_back({hi, y, 0});
    for (double x = hi; x > lo; x--) corners.push_back({x, hi, 0});
    for (double y = hi; y > lo; y--) corners.push_back({lo, y, 0});
    std::vector<std::pair<Point3, Point3>> rim;
    for (size_t i = 0; i < corners.size(); i++)
        rim.push_back({corners[i], corners[(i + 1) % corners.size()]});
    return rim;
}

RegionMapFixture plateWithHole() {
    std::vector<double> f;
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) {
            // The four squares of the hole get no facets.
            if (x >= 2 && x < 4 && y >= 2 && y < 4) continue;
            const double x0 = x, x1 = x + 1, y0 = y, y1 = y + 1;
            addQuad(&f, {x0, y0, 1}, {x1, y0, 1}, {x1, y1, 1}, {x0, y1, 1});
            // The bottom quad lists its corners the other way round, so it faces -z.
            addQuad(&f, {x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0});
        }
    // A wall quad over the segment a -> b faces to the right of the segment's direction.
    auto wall = [&](const Point3& a, const Point3& b) {
        addQuad(&f, {a[0], a[1], 0}, {b[0], b[1], 0}, {b[0], b[1], 1}, {a[0], a[1], 1});
    };
    // The outer rim runs counter-clockwise, so by the wall rule its walls face outward.
    for (const auto& s : squareRim(0, 6)) wall(s.first, s.second);
    // The hole's rim run clockwise: its wall faces into the hole.
    for (const auto& s : squareRim(2, 4)) wall(s.second, s.first);
    return finish(std::move(f), 4, [](const double* c) {
        const Point3 m = centroid(c);
        // Wall facets have centroid z of 1/3 or 2/3, so they pass both plane tests. A hole wall,
        // e.g. on x = 2 from y = 2 to 3, has its centroid inside (1.5, 4.5)^2; outer walls lie at
        // 0 or 6.
        if (std::fabs(m[2] - 1) < 1e-9) return 1;
        if (std::fabs(m[2]) < 1e-9) return 2;
        const bool hole = m[0] > 1.5 && m[0] < 4.5 && m[1] > 1.5 && m[1] < 4.5;
        return hole ? 4 : 3;
    });
}

RegionMapFixture selfTouching() {
    std::vector<double> f;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            addQuad(&f, {double(x), double(y), 0}, {x + 1.0, double(y), 0}, {x + 1.0, y + 1.0, 0},
                    {double(x), y + 1.0, 0});
    return finish(std::move(f), 3, [](const double* c) {
        const Point3 m = centroid(c);
        // Centroids are never exactly 2, so each facet falls in one quadrant; equal sides put
        // lower left and upper right in region 1.
        const bool right = m[0] > 2, upper = m[1] > 2;
        if (right == upper) return 1;
        return right ? 2 : 3;
    });
}

RegionMapFixture selfTouchingThree() {
    std::vector<double> f;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            addQuad(&f, {double(x), double(y), 0}, {x + 1.0, double(y), 0}, {x + 1.0, y + 1.0, 0},
                    {double(x), y + 1.0, 0});
    return finish(std::move(f), 4, [](const double* c) {
        const Point3 m = centroid(c);
        // The facet (2,2) (3,2) (3,3) has its centroid at (8/3, 7/3).
        if (std::fabs(m[0] - 8.0 / 3) < 1e-9 && std::fabs(m[1] - 7.0 / 3) < 1e-9) return 4;
        const bool right = m[0] > 2, upper = m[1] > 2;
        if (right == upper) return 1;
        return right ? 2 : 3;
    });
}

#include "topology/closeloop.h"

int LoopResult::firstEdge(int i) const {
    int k = 0;
    for (int j = 0; j < i; j++) k += ecount[static_cast<size_t>(j)];
    return k;
}

// Every slot starts at -7, so entries the routine leaves unwritten can be told apart; loopcount
// gets at least one slot and edges one slot per mesh edge.
static LoopResult sized(const MeshData& mesh, int maxloop, int maxline) {
    LoopResult r;
    r.loopcount.assign(static_cast<size_t>(std::max(maxloop, 1)), -7);
    r.nbr.assign(static_cast<size_t>(maxline), -7);
    r.snode.assign(static_cast<size_t>(maxline), -7);
    r.ecount.assign(static_cast<size_t>(maxline), -7);
    r.edges.assign(static_cast<size_t>(mesh.edge.num), -7);
    return r;
}

// The maxloop and maxline given to the routine match the sizes sized allocated.
LoopResult closeLoop(const RegionMapFixture& fx, int r, int maxloop, int maxline) {
    LoopResult res = sized(fx.mesh(), maxloop, maxline);
    const std::vector<int> polys = fx.polygons(r);
    res.status =
        topo3GetCloseLoop(fx.mesh(), r, static_cast<int>(polys.size()), polys.data(), fx.map.data(),
                          maxloop, &res.nloop, res.loopcount.data(), maxline, &res.nline,
                          res.nbr.data(), res.snode.data(), res.ecount.data(), res.edges.data());
    return res;
}

LoopResult closeLoopOnNode(const RegionMapFixture& fx, int r,
                           const std::vector<unsigned char>& marks, int maxloop) {
    // The line capacity is fixed at kTopoLineLimit and is not passed to the routine.
    LoopResult res = sized(fx.mesh(), maxloop, kTopoLineLimit);
    const std::vector<int> polys = fx.polygons(r);
    res.status = topo3GetCloseLoopOnNode(fx.mesh(), r, static_cast<int>(polys.size()), polys.data(),
                                         fx.map.data(), marks.data(), maxloop, &res.nloop,
                                         res.loopcount.data(), &res.nline, res.nbr.data(),
                                         res.snode.data(), res.ecount.data(), res.edges.data());
    return res;
}

LoopResult closeLoopAllEdges(const RegionMapFixture& fx, int r,
                             const std::vector<unsigned char>& marks, int maxloop) {
    LoopResult res = sized(fx.mesh(), maxloop, kTopoLineLimit);
    // Passes the whole map and the region number instead of a polygon list.
    res.status = topoGetCloseLoop(fx.mesh(), fx.map.data(), r, marks.data(), maxloop, &res.nloop,
                                  res.loopcount.data(), &res.nline, res.nbr.data(),
                                  res.snode.data(), res.ecount.data(), res.edges.data());
    return res;
}

// Each edge must have the current vertex at one end and moves it to the other; n = 0 returns v
// unchanged, and an index out of range or an edge that misses the vertex gives -1.
int walkEdges(const MeshData& mesh, int v, const int* edges, int n) {
    for (int i = 0; i < n; i++) {
        if (edges[i] < 0 || edges[i] >= mesh.edge.num) return -1;
        const MeshEdge& g = mesh.edge.list[static_cast<size_t>(edges[i])];
        if (v == g.start) {
            v = g.end;
        } else if (v == g.end) {
            v = g.start;
        } else {
            return -1;
        }
    }
    return v;
}
