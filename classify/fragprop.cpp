/*
 * Computes per-fragment curve properties from a polygon set: for each group it sums member areas,
 * averages absolute curvedness, takes the normal of a least-squares plane and normalises the
 * summed principal directions. groupRange and validCurvature bound every array read, and both
 * helpers skip members outside the mesh's loops. All entries are zeroed first, so a skipped
 * fragment or a failed fit leaves zeros and valid unset.
 */
#include "classify/fragprop.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "classify/loopfit.h"
#include "numerics/primitive.h"
#include "runtime/trace.h"

static constexpr int kTraceFragCurve = 26129;

// The members of group g of the set, or an empty range when the set does not hold the group.
static bool groupRange(const PolygonSet& set, int g, int* start, int* count) {
    const std::size_t i = static_cast<std::size_t>(g);
    // A negative g wraps to a huge index after the cast, so these same bounds also refuse it.
    if (i >= set.start.size() || i >= set.count.size()) return false;
    *start = set.start[i];
    *count = set.count[i];
    // The range must fit inside list: start 5 with count 3 needs list.size() of at least 8.
    return *count > 0 && *start >= 0 &&
           static_cast<std::size_t>(*start) + static_cast<std::size_t>(*count) <= set.list.size();
}

static bool validCurvature(const GeomProp& geom, int p) {
    const std::size_t i = static_cast<std::size_t>(p);
    return i < geom.valid.size() && geom.valid[i] != 0;
}

// Area and mean absolute curvedness of the members.
static void areaAndCurvedness(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                              const int* members, int n, FragProp* fp) {
    double area = 0.0, curv = 0.0;
    int ncurv = 0;
    for (int k = 0; k < n; k++) {
        const int p = members[k];
        if (!meshLoopIn(mesh, p)) continue;
        const std::size_t i = static_cast<std::size_t>(p);
        if (i < pprop.area.size()) area += static_cast<double>(pprop.area[i]);
        if (validCurvature(geom, p) && i < geom.curvedness.size()) {
            curv += std::fabs(static_cast<double>(geom.curvedness[i]));
            ncurv++;
        }
    }
    fp->area = area;
    // The mean divides by the members with valid curvature only, so area and curv may cover
    // different members.
    fp->curv = ncurv > 0 ? curv / ncurv : 0.0;
}

// The normalised sum of the valid members' principal directions; zero when the sum vanishes.
static void meanDirection(const MeshData& mesh, const GeomProp& geom, const int* members, int n,
                          double dir[3]) {
    double s[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < n; k++) {
        const int p = members[k];
        if (!meshLoopIn(mesh, p) || !validCurvature(geom, p)) continue;
        const std::size_t i = static_cast<std::size_t>(p);
        if (i >= geom.direction.size()) continue;
        for (int c = 0; c < 3; c++) s[c] += static_cast<double>(geom.direction[i][c]);
    }
    const double len2 = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
    // A cancelling sum leaves dir as it was; the caller depends on prop having been zeroed
    // beforehand.
    if (len2 < 1e-100) return;
    const double len = std::sqrt(len2);
    for (int c = 0; c < 3; c++) dir[c] = s[c] / len;
}

int srfit2CalcFragCurveProp(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            int nfrag, const PolygonSet& frags, FragProp* prop) {
    TraceFrame frame(kTraceFragCurve, "srfit2CalcFragCurveProp");
    // A negative count returns success without touching prop.
    if (nfrag < 0) return 0;
    for (int i = 0; i <= nfrag; i++) prop[i] = FragProp{};
    for (int i = 1; i <= nfrag; i++) {
        int start = 0, n = 0;
        if (!groupRange(frags, i, &start, &n)) continue;
        const int* members = frags.list.data() + start;
        FragProp& fp = prop[i];
        areaAndCurvedness(mesh, pprop, geom, members, n, &fp);
        int made = 0;
        PrimitiveDef plane{};
        double metrics[2] = {0.0, 0.0};
        const int status = polyDefPlane2(mesh, pprop, n, members, &made, &plane, metrics);
        // The area and curv already stored stay even when the plane is not made; only valid,
        // normal and dir remain zero.
        if (status != 0 || made == 0) continue;
        for (int c = 0; c < 3; c++) fp.normal[c] = plane.axis2[c];
        meanDirection(mesh, geom, members, n, fp.dir);
        fp.valid = 1;
    }
    return 0;
}
