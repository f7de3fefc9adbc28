/*
 * Classifies fragments for the level-2 pipeline and ends in the initial groups. srfit2GenInitGroup
 * first rates each chart into a class map (srfitFillClassMap with classifyChart2). It then fills a
 * zeroed FragPattern per fragment in a fixed order: shapes from charts covering enough of a
 * fragment, shapes rated on fragments still in the no-class zone, planes whose polygon normals
 * agree with the fragment normal, and base for the remaining sizable fragments. Each step writes
 * only fragments that earlier steps left open (zone 0, the no-class zone or shape 0), so the order
 * decides which shape wins. The rating helpers switch to the three-output fillet test at fillet
 * level 3 or above.
 */
#include "classify/pipeline2.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "classify/domaineval.h"
#include "classify/initgroup.h"
#include "runtime/trace.h"
#include "segment/objview.h"

static constexpr int kTraceGenInitGroup = 26158;
static constexpr int kTraceClassMap = 26148;
static constexpr int kTraceCurveShapes1 = 26129;
static constexpr int kTraceCurveShapes2 = 26552;
static constexpr int kTraceFlatShapes = 26158;
static constexpr int kTraceBaseShapes = 26559;
// Fewest polygons a no-class fragment needs before srfitRateLooseFragments rates it.
static constexpr int kRatedMinimum = 32;
// Largest angle in degrees between a polygon normal and its fragment normal for the polygon to
// count as flat.
static constexpr double kFlatAngle = 1.5;

// Member count of group f: 0 for an index outside the set or for a negative count.
int srfitSetCount(const PolygonSet& set, int f) {
    const std::size_t i = static_cast<std::size_t>(f);
    if (f < 0 || i >= set.count.size()) return 0;
    return std::max(set.count[i], 0);
}

// Returns a pointer into set.list and the number of members readable from it. An invalid index,
// start or count gives count 0 with list.data(). The count is clipped to the list: start 8 and
// count 5 in a 10-entry list give 2 members.
const int* srfitSetMembers(const PolygonSet& set, int f, int* count) {
    *count = 0;
    const std::size_t i = static_cast<std::size_t>(f);
    if (f < 0 || i >= set.count.size() || i >= set.start.size()) return set.list.data();
    const int first = set.start[i], num = set.count[i];
    if (first < 0 || num <= 0 || static_cast<std::size_t>(first) >= set.list.size()) {
        return set.list.data();
    }
    *count = std::min(num, static_cast<int>(set.list.size()) - first);
    return set.list.data() + first;
}

// Averages the second curvature component over listed polygons with a positive index that lie
// inside both tables and are marked valid. Returns 0.0 when none qualify, so such a list falls
// below any positive flatness bound.
double srfitMeanCurvature(const GeomProp& geom, int n, const int* list) {
    double sum = 0.0;
    int m = 0;
    for (int i = 0; i < n; i++) {
        const std::size_t p = static_cast<std::size_t>(list[i]);
        if (list[i] <= 0 || p >= geom.valid.size() || p >= geom.kappa.size() ||
            geom.valid[p] == 0) {
            continue;
        }
        sum += static_cast<double>(geom.kappa[p][1]);
        m++;
    }
    return m > 0 ? sum / m : 0.0;
}

// Maps a chart class to a pattern zone and shape, with the stream class taking the caller's zone.
// Any other class returns false and leaves zone and shape unwritten.
bool srfitClassPattern(int chartclass, int streamZone, int* zone, int* shape) {
    switch (chartclass) {
        case kChartNone:
            *zone = kPatternZoneNoClass, *shape = kPatternNone;
            return true;
        case kChartSphere:
            *zone = kPatternZoneSurface, *shape = kPatternSphere;
            return true;
        case kChartCylinder:
            *zone = kPatternZoneSurface, *shape = kPatternCylinder;
            return true;
        case kChartStream:
            *zone = streamZone, *shape = kPatternStream;
            return true;
        case kChartFillet:
            *zone = kPatternZoneFillet, *shape = kPatternFillet;
            return true;
        case kChartSimple:
            *zone = kPatternZoneSurface, *shape = kPatternSimple;
            return true;
        case kChartSweep:
            *zone = kPatternZoneSurface, *shape = kPatternSweep;
            return true;
        default:
            return false;
    }
}

void srfitSetPattern(FragPattern* p, int zone, int shape) {
    p->zone = static_cast<uint8_t>(zone);
    p->shape = static_cast<uint8_t>(shape);
}

// Counts the listed polygons per map value 1..nmax and records each value in touched once, at its
// first hit. tally is only added to, so it must hold nmax + 1 zeros on entry, and the caller
// resets the touched entries afterwards. A negative nloop turns off the upper index check.
void srfitTallyMap(int n, const int* list, int nloop, const int* map, int nmax,
                   std::vector<int>* tally, std::vector<int>* touched) {
    touched->clear();
    for (int i = 0; i < n; i++) {
        if (list[i] < 0 || (nloop >= 0 && list[i] >= nloop)) continue;
        const int c = map[list[i]];
        if (c < 1 || c > nmax) continue;
        if ((*tally)[static_cast<std::size_t>(c)]++ == 0) touched->push_back(c);
    }
}

// Tries sphere and then cylinder (when primflg), then fillet (when fltflg); the first rate below
// extratol1 decides. A fillet must also open under 180 degrees and, from level 3, have a radius
// below maxradius. An evaluator's non-zero status is returned with cls still kChartNone.
int srfitRateCurved(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                    const RegionParam& param, int filletLevel, bool traceRadius, int n,
                    const int* list, int* cls) {
    *cls = kChartNone;
    double rate = 0.0;
    int status = 0;
    if (param.primflg != 0) {
        status = srfit2EvalSphereDomain(mesh, pprop, geom, n, list, &rate);
        if (status != 0) return status;
        traceReal("sphrate=", rate);
        if (rate < param.extratol1) {
            *cls = kChartSphere;
            return 0;
        }
        status = srfit2EvalCylinderDomain(mesh, pprop, geom, n, list, &rate);
        if (status != 0) return status;
        traceReal("cylrate=", rate);
        if (rate < param.extratol1) {
            *cls = kChartCylinder;
            return 0;
        }
    }
    if (param.fltflg != 0) {
        double radius = 0.0, openang = 0.0;
        status = filletLevel >= 3
                     ? srfit2EvalFilletDomain3(mesh, pprop, geom, n, list, &rate, &radius, &openang)
                     : srfit2EvalFilletDomain2(mesh, pprop, geom, n, list, &rate, &openang);
        if (status != 0) return status;
        traceReal("fltrate=", rate);
        if (traceRadius) traceReal("radius=", radius);
        traceReal("openang=", openang);
        const bool narrow = filletLevel < 3 || radius < param.maxradius;
        if (rate < param.extratol1 && narrow && openang < 180.0) *cls = kChartFillet;
    }
    return 0;
}

// The simple test runs only when asked. Unless simple already accepted, the sweep test always
// runs, and both compare against extratol2.
int srfitRateSmooth(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                    const RegionParam& param, bool simple, const char* sweepLabel, int n,
                    const int* list, int* cls) {
    *cls = kChartNone;
    double rate = 0.0;
    int status = 0;
    if (simple) {
        status = srfit2EvalSimpleDomain(mesh, pprop, geom, n, list, &rate);
        if (status != 0) return status;
        traceReal("simplerate=", rate);
        if (rate < param.extratol2) {
            *cls = kChartSimple;
            return 0;
        }
    }
    status = srfit2EvalSweepDomain(mesh, pprop, geom, n, list, &rate);
    if (status != 0) return status;
    traceReal(sweepLabel, rate);
    if (rate < param.extratol2) *cls = kChartSweep;
    return 0;
}

// Clears classmap[0..nchart], then classifies each chart with at least shapeval polygons whose
// mean curvature magnitude reaches lo. Other charts, and chart 0, keep class 0.
int srfitFillClassMap(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                      const RegionParam& param, double lo, SrfitChartClassifier classify,
                      int nchart, const PolygonSet& charts, int* classmap) {
    if (nchart < 0) return 0;
    std::fill(classmap, classmap + nchart + 1, 0);
    for (int c = 1; c <= nchart; c++) {
        traceInt("ichart=", c);
        int n = 0;
        const int* list = srfitSetMembers(charts, c, &n);
        if (n < param.shapeval) continue;
        const double d = srfitMeanCurvature(geom, n, list);
        if (std::fabs(d) < lo) continue;
        classmap[c] = classify(mesh, pprop, geom, param, d, n, list);
    }
    return 0;
}

// The class of one strongly or moderately curved chart at level 2 (0 when no test accepts it).
static int classifyChart2(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, double d, int n, const int* list) {
    // hi is 10 flatval. With flatval 0.02, lo is 0.01 and hi 0.2: a chart with mean 0.3 takes the
    // curved tests, and one with 0.05 goes straight to simple and sweep.
    const double lo = 0.5 * param.flatval, hi = 20.0 * lo;
    const bool curved = std::fabs(d) >= hi;
    int cls = kChartNone;
    if (curved) {
        // An evaluator failure gives the chart class 0 instead of passing a status up.
        if (srfitRateCurved(mesh, pprop, geom, param, 2, false, n, list, &cls) != 0) return 0;
        if (cls != kChartNone) return cls;
    }
    // A strongly curved chart no curved class accepts skips the simple test.
    if (srfitRateSmooth(mesh, pprop, geom, param, !curved, "sweeprate=", n, list, &cls) != 0) {
        return 0;
    }
    return cls;
}

int srfit2DefClassMap2(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, int nchart, const PolygonSet& charts,
                       int* classmap) {
    TraceFrame frame(kTraceClassMap, "srfit2DefClassMap2");
    // This lower bound equals classifyChart2's lo, so every chart it sees has a mean magnitude of
    // at least 0.5 flatval.
    return srfitFillClassMap(mesh, pprop, geom, param, 0.5 * param.flatval, classifyChart2, nchart,
                             charts, classmap);
}

int srfit2InitCurveShapes1(const RegionParam& param, int nfrag, const PolygonSet& frags, int nchart,
                           const int* chartmap, const int* classmap, FragPattern* pattern) {
    TraceFrame frame(kTraceCurveShapes1, "srfit2InitCurveShapes1");
    if (nchart < 1) return 0;
    std::vector<int> tally(static_cast<std::size_t>(nchart) + 1, 0);
    std::vector<int> touched;
    for (int f = 1; f <= nfrag; f++) {
        if (pattern[f].zone != 0) continue;
        int n = 0;
        const int* list = srfitSetMembers(frags, f, &n);
        if (n < param.shapeval) continue;
        // With nloop -1, the chart map is indexed by the listed polygons without an upper bound
        // check.
        srfitTallyMap(n, list, -1, chartmap, nchart, &tally, &touched);
        std::sort(touched.begin(), touched.end());
        // A chart must hold at least one of the fragment's polygons to decide its class.
        const int t = std::max(static_cast<int>(n * param.extrarate), 1);
        // touched is sorted, so the highest-numbered chart that reaches t is written last and
        // wins. Example: 40 polygons with extrarate 0.3 give t 12; charts 2 (15 polygons) and 5
        // (20) both qualify, and chart 5 is kept. A chart of class none also writes its no-class
        // zone and chart number.
        for (int c : touched) {
            int zone = 0, shape = 0;
            if (tally[static_cast<std::size_t>(c)] >= t &&
                srfitClassPattern(classmap[c], kPatternZoneSurface, &zone, &shape)) {
                srfitSetPattern(&pattern[f], zone, shape);
                pattern[f].chart = c;
            }
        }
        // Zeroing only the touched entries keeps tally all zero for the next fragment.
        for (int c : touched) tally[static_cast<std::size_t>(c)] = 0;
    }
    return 0;
}

int srfitRateLooseFragments(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            const RegionParam& param, double lo, double hi, int filletLevel,
                            int nfrag, const PolygonSet& frags, FragPattern* pattern) {
    const bool level4 = filletLevel >= 3;
    for (int f = 1; f <= nfrag; f++) {
        // Only fragments still in the no-class zone are rated here, and their chart number is left
        // as it was.
        if (pattern[f].zone != kPatternZoneNoClass) continue;
        int n = 0;
        const int* list = srfitSetMembers(frags, f, &n);
        if (n < kRatedMinimum) continue;
        const double ad = std::fabs(srfitMeanCurvature(geom, n, list));
        if (ad < lo) continue;
        int cls = kChartNone;
        // At or above hi the curved tests run; an evaluator failure leaves the fragment unchanged.
        if (ad >= hi) {
            if (srfitRateCurved(mesh, pprop, geom, param, filletLevel, level4, n, list, &cls) !=
                0) {
                continue;
            }
            // At level 2 a strongly curved fragment no curved class accepts stays unclassified.
            if (cls == kChartNone && !level4) continue;
        }
        // Fragments between lo and hi, and at level 3 or above strongly curved ones no curved
        // class took, get the simple test and then the sweep test.
        if (cls == kChartNone &&
            srfitRateSmooth(mesh, pprop, geom, param, true, "generalrate=", n, list, &cls) != 0) {
            continue;
        }
        int zone = 0, shape = 0;
        if (cls != kChartNone && srfitClassPattern(cls, kPatternZoneSurface, &zone, &shape)) {
            srfitSetPattern(&pattern[f], zone, shape);
        }
    }
    return 0;
}

int srfit2InitCurveShapes2(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                           const RegionParam& param, int nfrag, const PolygonSet& frags,
                           FragPattern* pattern) {
    TraceFrame frame(kTraceCurveShapes2, "srfit2InitCurveShapes2");
    // Both bounds are five times the chart bounds: with flatval 0.02, lo is 0.05 and hi 1.0.
    const double lo = 2.5 * param.flatval, hi = 20.0 * lo;
    return srfitRateLooseFragments(mesh, pprop, geom, param, lo, hi, 2, nfrag, frags, pattern);
}

int srfit2InitFlatShapes(const PolygonProp& pprop, const RegionParam& param, int nfrag,
                         const PolygonSet& frags, const FragProp* prop, FragPattern* pattern) {
    TraceFrame frame(kTraceFlatShapes, "srfit2InitFlatShapes");
    // Factor from radians to degrees, since acos(0) is pi/2.
    const double degree = 180.0 / (2.0 * std::acos(0.0));
    for (int f = 1; f <= nfrag; f++) {
        if (pattern[f].zone != 0) continue;
        int n = 0;
        const int* list = srfitSetMembers(frags, f, &n);
        if (n < param.shapeval || n <= 0) continue;
        int count = 0;
        for (int i = 0; i < n; i++) {
            const std::size_t p = static_cast<std::size_t>(list[i]);
            if (list[i] < 0 || p >= pprop.normal.size()) continue;
            double dot = 0.0;
            for (int c = 0; c < 3; c++) {
                dot += static_cast<double>(pprop.normal[p][c]) * prop[f].normal[c];
            }
            // The absolute dot product accepts a polygon facing either way. A value at or above 1
            // from rounding is read as 0 degrees, which keeps acos in range.
            dot = std::fabs(dot);
            const double angle = dot >= 1.0 ? 0.0 : std::acos(dot) * degree;
            if (angle < kFlatAngle) count++;
        }
        // The share is taken over all n, including polygons skipped above. Example: 45 of 50 gives
        // 0.9, a plane when extrarate is 0.8 or less. Chart 0 ties the plane to no chart.
        if (static_cast<double>(count) / n >= param.extrarate) {
            srfitSetPattern(&pattern[f], kPatternZoneSurface, kPatternPlane);
            pattern[f].chart = 0;
        }
    }
    return 0;
}

int srfit2InitBaseShapes(const RegionParam& param, int nfrag, const PolygonSet& frags,
                         FragPattern* pattern) {
    TraceFrame frame(kTraceBaseShapes, "srfit2InitBaseShapes");
    for (int f = 1; f <= nfrag; f++) {
        // This tests shape, not zone: any fragment without a shape and with at least shapeval
        // polygons becomes base, and its zone becomes the surface zone.
        if (pattern[f].shape != 0) continue;
        if (srfitSetCount(frags, f) < param.shapeval) continue;
        srfitSetPattern(&pattern[f], kPatternZoneSurface, kPatternBase);
    }
    return 0;
}

int srfit2GenInitGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, int nfrag, const unsigned char* fragflag,
                       const int* fragmap, int adjrow, const unsigned char* adjbits,
                       const PolygonSet& frags, const FragProp* prop, int nchart,
                       const int* chartmap, const PolygonSet& charts, InitGroup* group) {
    TraceFrame frame(kTraceGenInitGroup, "srfit2GenInitGroup");
    if (nfrag < 0 || nchart < 0) {
        traceError(kTraceGenInitGroup, 1);
        return 1;
    }
    std::vector<int> classmap(static_cast<std::size_t>(nchart) + 1, 0);
    int status = srfit2DefClassMap2(mesh, pprop, geom, param, nchart, charts, classmap.data());
    // The class map file is written only when the classification succeeded and extraout is set.
    if (status == 0 && param.extraout != 0) {
        status = poly2WriteClassMapObjFile(mesh, nchart, chartmap, classmap.data());
    }
    if (status != 0) {
        traceError(kTraceGenInitGroup, status);
        return status;
    }
    // Every fragment starts with a zero pattern, so zone 0 and shape 0 mark it as open. The
    // statuses of the shape steps below are not checked.
    std::vector<FragPattern> pattern(static_cast<std::size_t>(nfrag) + 1, FragPattern{});
    srfit2InitCurveShapes1(param, nfrag, frags, nchart, chartmap, classmap.data(), pattern.data());
    srfit2InitCurveShapes2(mesh, pprop, geom, param, nfrag, frags, pattern.data());
    if (param.plnflg != 0) srfit2InitFlatShapes(pprop, param, nfrag, frags, prop, pattern.data());
    // The pattern file is written before the base step, so it shows only chart, rated and plane
    // shapes.
    if (param.extraout != 0) {
        status = poly2WriteFragPatternObjFile(mesh, nfrag, fragflag, fragmap, pattern.data());
        if (status != 0) {
            traceError(kTraceGenInitGroup, status);
            return status;
        }
    }
    srfit2InitBaseShapes(param, nfrag, frags, pattern.data());
    status = srfit2DefInitGroup(mesh, pprop, geom, param, nfrag, frags, prop, adjrow, adjbits,
                                pattern.data(), chartmap, group);
    if (status != 0) traceError(kTraceGenInitGroup, status);
    return status;
}
