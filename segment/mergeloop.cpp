#include "segment/mergeloop.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "mesh/walk.h"
#include "numerics/sort.h"
#include "runtime/trace.h"

static constexpr int kTraceMergeLoop = 26667;
static constexpr double kPi = 3.14159265358979323846;
// Marks a distance or angle that the error routine did not give.
static constexpr double kNoValue = -1.0;

namespace {

enum class ProxyKind { Quadric, Flex };

// The inputs and in-place outputs of one merge loop.
struct MergeJob {
    const MeshData& mesh;
    const PolygonProp& prop;
    int npair;
    const RegionPair* pairs;
    unsigned char* active;
    const double* relation;
    double basetol, baseang, distlimit, maxangtol;
    int nreg;
    const RegionProp* rprop;
    const PolygonSet& set;
    unsigned char* flags;
    PolyProxy* proxies;
    FlexProxy* surfaces;  // null for the quadric loop
    int* map;
    double* weights;
    ProxyKind kind;
};

// Sums of the errors of a run of polygons of the union.
struct ErrorSums {
    double weighted = 0.0;  // sum of angle^2 * area over polygons with an angle
    double area = 0.0;      // sum of their areas
    double dist = 0.0;      // sum of |distance| over polygons with a distance
    int ndist = 0;          // number of polygons with a distance
    double dmax = 0.0;      // largest |distance|

    // Area-weighted RMS angle, degrees (0 without area).
    double rms() const { return area > 1e-100 ? std::sqrt(weighted / area) : 0.0; }
    // Mean |distance| (0 without distances).
    double mean() const { return ndist > 0 ? dist / ndist : 0.0; }
};

}  // namespace

// The error sums of list positions from..to-1.
static ErrorSums sumErrors(const PolygonProp& prop, const std::vector<int>& list,
                           const std::vector<double>& dist, const std::vector<double>& angle,
                           size_t from, size_t to) {
    ErrorSums s;
    for (size_t j = from; j < to; j++) {
        const double area = prop.area[static_cast<size_t>(list[j])];
        if (angle[j] != kNoValue) {
            s.weighted += angle[j] * angle[j] * area;
            s.area += area;
        }
        if (dist[j] != kNoValue) {
            const double d = std::fabs(dist[j]);
            s.dist += d;
            s.ndist++;
            s.dmax = std::max(s.dmax, d);
        }
    }
    return s;
}

// The error weight of a polygon with angle a (degrees) and area w; 0 without an angle.
static double errorWeight(double a, double w) {
    return a != kNoValue ? a * a * w : 0.0;
}

// The errors of the polygons of groups against their group's current proxy, kept between the
// pairs of one loop so that a pair measures only the polygons of its smaller group. Each polygon
// is measured on its own (a triangle's values depend only on it and the proxy), so values kept
// from an earlier measurement against the same proxy are the values a new one would give.
struct KnownErrors {
    std::vector<unsigned char> region;  // per region: 1 when its polygons' values are kept
    std::vector<double> dist, angle;    // per loop: the kept values (kNoValue where none)
};

// Keeps the values of list positions from..to-1 as those of their polygons.
static void keepErrors(const std::vector<int>& list, const std::vector<double>& dist,
                       const std::vector<double>& angle, size_t from, size_t to,
                       KnownErrors* known) {
    for (size_t j = from; j < to; j++) {
        known->dist[static_cast<size_t>(list[j])] = dist[j];
        known->angle[static_cast<size_t>(list[j])] = angle[j];
    }
}

// Measures list positions from..end against region L's proxy (of the loop's kind).
static int measureRange(const MergeJob& job, int L, const std::vector<int>& list, size_t from,
                        std::vector<double>* dist, std::vector<double>* angle) {
    const int n = static_cast<int>(list.size() - from);
    if (job.kind == ProxyKind::Quadric) {
        const PolyProxy& p = job.proxies[L];
        return srfitCalcErrorPolySetSrf(job.mesh, job.prop, n, list.data() + from, p.centre, p.axis,
                                        p.surf, dist->data() + from, angle->data() + from);
    }
    return srfitCalcErrorFlexSurf(job.mesh, job.prop, n, list.data() + from, job.surfaces[L],
                                  dist->data() + from, angle->data() + from);
}

// Measures the listed polygons (L's nL polygons first) against region L's proxy. L's own values
// are taken from known when kept there; otherwise they are measured with the rest and, when the
// measurement succeeds, kept. The status is that of measuring the whole list: L's kept polygons
// were measured without a fault before, so a fault can only come from the others.
static int measureAgainst(const MergeJob& job, int L, const std::vector<int>& list, size_t nL,
                          KnownErrors* known, std::vector<double>* dist,
                          std::vector<double>* angle) {
    dist->assign(list.size(), kNoValue);
    angle->assign(list.size(), kNoValue);
    if (known->region[static_cast<size_t>(L)] != 0) {
        for (size_t j = 0; j < nL; j++) {
            (*dist)[j] = known->dist[static_cast<size_t>(list[j])];
            (*angle)[j] = known->angle[static_cast<size_t>(list[j])];
        }
        return measureRange(job, L, list, nL, dist, angle);
    }
    const int status = measureRange(job, L, list, 0, dist, angle);
    if (status == 0) {
        keepErrors(list, *dist, *angle, 0, nL, known);
        known->region[static_cast<size_t>(L)] = 1;
    }
    return status;
}

// Whether the errors of the union (L's polygons first, nL of them) pass the loop's tests.
static bool passesTests(const MergeJob& job, const std::vector<int>& list, size_t nL,
                        const std::vector<double>& dist, const std::vector<double>& angle) {
    const ErrorSums u = sumErrors(job.prop, list, dist, angle, 0, list.size());
    if (job.kind == ProxyKind::Quadric) {
        const ErrorSums l = sumErrors(job.prop, list, dist, angle, 0, nL);
        const ErrorSums s = sumErrors(job.prop, list, dist, angle, nL, list.size());
        if (s.rms() > l.rms() + job.baseang) return false;
        if (s.mean() > l.mean() + job.basetol) return false;
        if (u.rms() > job.baseang) return false;
        if (u.mean() > job.basetol) return false;
        return true;
    }
    if (u.rms() > job.baseang) return false;
    if (u.mean() > job.basetol) return false;
    if (u.dmax > job.distlimit) return false;
    return true;
}

// Refits L's proxy to the union and keeps the new one when its error sum is strictly lower than
// the union's current error weights; the weights and the kept values of the union's polygons
// then follow the new proxy.
// Returns whether the proxy was replaced. vset: the union's vertex set, null when unknown (the
// fits then gather it from the list).
static bool refitProxy(const MergeJob& job, int L, const std::vector<int>& list,
                       const std::vector<int>* vset, KnownErrors* known) {
    const int n = static_cast<int>(list.size());
    double oldsum = 0.0;
    for (int l : list) oldsum += job.weights[l];
    PolyProxy np = job.proxies[L];
    double resid = 0.0;
    const int nv = vset != nullptr ? static_cast<int>(vset->size()) : 0;
    const int fit = vset != nullptr ? srfitCalcVrtxSetSrf2(job.mesh, nv, vset->data(), np.centre,
                                                           &np.axis, &np.surf, &resid)
                                    : srfitCalcPolySetSrf2(job.mesh, n, list.data(), np.centre,
                                                           &np.axis, &np.surf, &resid);
    if (fit != 0) return false;
    std::vector<double> dist(list.size(), kNoValue), angle(list.size(), kNoValue);
    Bsf surface;
    if (job.kind == ProxyKind::Quadric) {
        if (srfitCalcErrorPolySetSrf(job.mesh, job.prop, n, list.data(), np.centre, np.axis,
                                     np.surf, dist.data(), angle.data()) != 0)
            return false;
    } else {
        int made = 0;
        const int status =
            vset != nullptr ? srfitCalcVrtxSetSecondFlexSurf(job.mesh, nv, vset->data(), np.centre,
                                                             np.axis, np.surf, &made, &surface)
                            : srfitCalcSecondFlexSurf(job.mesh, n, list.data(), np.centre, np.axis,
                                                      np.surf, &made, &surface);
        if (status != 0 || made == 0 ||
            srfitCalcErrorFlexSurf(job.mesh, job.prop, n, list.data(), surface, dist.data(),
                                   angle.data()) != 0) {
            cagdFreBsf(&surface);
            return false;
        }
    }
    double newsum = 0.0;
    for (size_t j = 0; j < list.size(); j++)
        newsum += errorWeight(angle[j], job.prop.area[static_cast<size_t>(list[j])]);
    const bool replaced = oldsum > newsum;
    if (replaced) {
        job.proxies[L] = np;
        if (job.kind == ProxyKind::Flex) std::swap(job.surfaces[L], surface);
        for (size_t j = 0; j < list.size(); j++)
            job.weights[list[j]] =
                errorWeight(angle[j], job.prop.area[static_cast<size_t>(list[j])]);
        keepErrors(list, dist, angle, 0, list.size(), known);
    }
    cagdFreBsf(&surface);  // the surface not kept (or the replaced one)
    return replaced;
}

// The vertex sets of groups (distinct vertex numbers, ascending), kept between the pairs of one
// loop: a group's set is gathered once from its polygons (room for three corners each, as the
// fits gather) and a merged group's set is the ordered merge of its two parts' sets, the very set
// that gathering the union gives. When a part's gathering fails (polygons of more than three
// corners) the union's set is left unknown and the fits gather it themselves.
struct GroupVertices {
    std::vector<std::vector<int>> vrtx;  // per group
    std::vector<unsigned char> state;    // per group: 0 unknown, 1 in vrtx, 2 gathering failed
};

// Makes group g's vertex set known from its polygons list[from..to-1] unless it is.
static void gatherGroup(const MeshData& mesh, int g, const std::vector<int>& list, size_t from,
                        size_t to, GroupVertices* groups) {
    const size_t k = static_cast<size_t>(g);
    if (groups->state[k] != 0) return;
    const int m = static_cast<int>(to - from);
    std::vector<int>& v = groups->vrtx[k];
    v.assign(3 * static_cast<size_t>(m) + 1, 0);
    int nv = 0;
    const int status = polyGetLoopSetVrtx(mesh, m, list.data() + from, 3 * m, &nv, v.data());
    v.resize(status == 0 ? static_cast<size_t>(nv) : 0);
    groups->state[k] = status == 0 ? 1 : 2;
}

// The vertex set of the union of L (list[0..nL-1]) and S (the rest), which becomes L's; null when
// it cannot be made from the parts' sets.
static const std::vector<int>* joinGroups(const MeshData& mesh, int L, int S,
                                          const std::vector<int>& list, size_t nL,
                                          GroupVertices* groups) {
    const size_t l = static_cast<size_t>(L), s = static_cast<size_t>(S);
    gatherGroup(mesh, L, list, 0, nL, groups);
    gatherGroup(mesh, S, list, nL, list.size(), groups);
    const bool known = groups->state[l] == 1 && groups->state[s] == 1;
    if (known) {
        std::vector<int> joined;
        joined.reserve(groups->vrtx[l].size() + groups->vrtx[s].size());
        std::set_union(groups->vrtx[l].begin(), groups->vrtx[l].end(), groups->vrtx[s].begin(),
                       groups->vrtx[s].end(), std::back_inserter(joined));
        groups->vrtx[l] = std::move(joined);
    } else {
        groups->vrtx[l].clear();
    }
    groups->state[l] = known ? 1 : 0;
    groups->vrtx[s].clear();
    groups->vrtx[s].shrink_to_fit();
    groups->state[s] = 0;
    return known ? &groups->vrtx[l] : nullptr;
}

// Appends the polygons of the input regions to list.
static void appendPolygons(const PolygonSet& set, const std::vector<int>& regions,
                           std::vector<int>* list) {
    for (int i : regions) {
        if (static_cast<size_t>(i) >= set.count.size()) continue;
        const int c = set.count[static_cast<size_t>(i)];
        const int s = set.start[static_cast<size_t>(i)];
        for (int k = 0; k < c; k++) list->push_back(set.list[static_cast<size_t>(s + k)]);
    }
}

static int runMergeLoop(const MergeJob& job) {
    const int nreg = std::max(0, job.nreg);
    const size_t nr = static_cast<size_t>(nreg) + 1;
    // rep: the surviving number of each input region's group; members: the input regions of
    // each group, ascending, kept under the group's number.
    std::vector<int> rep(nr, 0);
    std::vector<double> area(nr, 0.0);
    std::vector<std::vector<int>> members(nr);
    for (int i = 1; i <= nreg; i++) {
        if (job.flags[i] == 0) continue;
        rep[static_cast<size_t>(i)] = i;
        area[static_cast<size_t>(i)] = job.rprop[i].area;
        members[static_cast<size_t>(i)].push_back(i);
    }
    const double cosmax = std::cos(job.maxangtol * kPi / 180.0);
    const int npair = std::max(0, job.npair);
    std::vector<double> c(static_cast<size_t>(npair));
    std::vector<int> index(static_cast<size_t>(npair));
    std::vector<int> list;
    std::vector<double> dist, angle;
    GroupVertices groups;
    groups.vrtx.resize(nr);
    groups.state.assign(nr, 0);
    KnownErrors known;
    known.region.assign(nr, 0);
    known.dist.assign(static_cast<size_t>(std::max(job.mesh.loop.num, 1)), kNoValue);
    known.angle.assign(known.dist.size(), kNoValue);
    int nchosen = 0;
    bool scanEnded = false;
    int status = 0;
    for (int iter = 0; iter < npair; iter++) {
        for (int j = 0; j < npair; j++) {
            c[static_cast<size_t>(j)] =
                job.active[j] != 0 ? std::cos(job.relation[j] * kPi / 180.0) : 0.0;
            index[static_cast<size_t>(j)] = j;
        }
        mathHeapSortRealIndex(npair, c.data(), index.data());
        int chosen = -1, ra = 0, rb = 0;
        double cchosen = 0.0;
        for (int pos = npair - 1; pos >= 0; pos--) {
            const int j = index[static_cast<size_t>(pos)];
            if (job.active[j] == 0) continue;
            if (c[static_cast<size_t>(pos)] < cosmax) break;
            const int a = job.pairs[j].a, b = job.pairs[j].b;
            if (a < 1 || a > nreg || b < 1 || b > nreg) continue;
            ra = rep[static_cast<size_t>(a)];
            rb = rep[static_cast<size_t>(b)];
            if (ra >= 1 && rb >= 1 && ra != rb && job.flags[ra] != 0 && job.flags[rb] != 0) {
                chosen = j;
                cchosen = c[static_cast<size_t>(pos)];
                break;
            }
        }
        if (chosen < 0) {
            scanEnded = true;
            break;
        }
        nchosen++;
        job.active[chosen] = 0;
        const int L = area[static_cast<size_t>(ra)] <= area[static_cast<size_t>(rb)] ? rb : ra;
        const int S = L == rb ? ra : rb;
        if (job.kind == ProxyKind::Flex) traceInt("**merging=", 1);

        const std::vector<int>& mL = members[static_cast<size_t>(L)];
        const std::vector<int>& mS = members[static_cast<size_t>(S)];
        list.clear();
        appendPolygons(job.set, mL, &list);
        const size_t nL = list.size();
        appendPolygons(job.set, mS, &list);
        const size_t nS = list.size() - nL;

        int touch = 0;
        const int tstatus = srfitMergeCheckPairing(job.mesh, static_cast<int>(nL),
                                                   static_cast<int>(nS), list.data(), &touch);
        traceInt("numtouch=", touch);
        if (tstatus != 0) continue;
        if (touch == 0) {
            traceInt("not_touch_region=", L);
            traceInt("not_touch_region=", S);
            continue;
        }
        if (measureAgainst(job, L, list, nL, &known, &dist, &angle) != 0) continue;
        if (!passesTests(job, list, nL, dist, angle)) continue;

        // Merge: the union becomes group L.
        for (int i : mL) {
            rep[static_cast<size_t>(i)] = L;
            job.flags[i] = 0;
        }
        for (int i : mS) {
            rep[static_cast<size_t>(i)] = L;
            job.flags[i] = 0;
        }
        job.flags[L] = 1;
        for (size_t j = 0; j < list.size(); j++) {
            const int l = list[j];
            job.map[l] = L;
            job.weights[l] = errorWeight(angle[j], job.prop.area[static_cast<size_t>(l)]);
        }
        // The union was measured against L's proxy: its values are L's until a refit replaces it.
        keepErrors(list, dist, angle, nL, list.size(), &known);
        known.region[static_cast<size_t>(S)] = 0;
        std::vector<int> joined;
        joined.reserve(mL.size() + mS.size());
        std::merge(mL.begin(), mL.end(), mS.begin(), mS.end(), std::back_inserter(joined));
        members[static_cast<size_t>(L)] = std::move(joined);
        members[static_cast<size_t>(S)].clear();
        area[static_cast<size_t>(L)] += area[static_cast<size_t>(S)];
        area[static_cast<size_t>(S)] = 0.0;

        int snum = 0;
        bool consistent = true;
        for (int i = 1; i <= nreg; i++) {
            if (job.flags[i] == 0) continue;
            snum++;
            if (rep[static_cast<size_t>(i)] == S) consistent = false;
        }
        if (!consistent) {
            status = 1;
            break;
        }
        traceInt("snum=", snum);
        traceReal("relation=", cchosen >= 1.0 ? 0.0 : std::acos(cchosen) * 180.0 / kPi);
        double errorsum = 0.0;
        for (int l = 1; l < job.mesh.loop.num; l++) errorsum += job.weights[l];
        traceReal("errorsum=", errorsum);

        refitProxy(job, L, list, joinGroups(job.mesh, L, S, list, nL, &groups), &known);
    }
    traceInt("**maxloop=", npair);
    traceInt("**loop=", nchosen);
    if (job.kind == ProxyKind::Quadric) traceInt("**merging=", scanEnded || status != 0 ? 0 : 1);
    if (status != 0) traceError(kTraceMergeLoop, status);
    return status;
}

int srfitMergeRegionPolySurf1(const MeshData& mesh, const PolygonProp& prop, int npair,
                              const RegionPair* pairs, unsigned char* active,
                              const double* relation, double basetol, double baseang,
                              double maxangtol, int nreg, const RegionProp* rprop,
                              const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                              int* map, double* weights) {
    TraceFrame trace(kTraceMergeLoop, "srfitMergeRegionPolySurf1");
    const MergeJob job{mesh,
                       prop,
                       npair,
                       pairs,
                       active,
                       relation,
                       basetol,
                       baseang,
                       0.0,
                       maxangtol,
                       nreg,
                       rprop,
                       set,
                       flags,
                       proxies,
                       nullptr,
                       map,
                       weights,
                       ProxyKind::Quadric};
    return runMergeLoop(job);
}

int srfitMergeRegionFlexSurf2(const MeshData& mesh, const PolygonProp& prop, int npair,
                              const RegionPair* pairs, unsigned char* active,
                              const double* relation, double basetol, double baseang,
                              double distlimit, double maxangtol, int nreg, const RegionProp* rprop,
                              const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                              FlexProxy* surfaces, int* map, double* weights) {
    TraceFrame trace(kTraceMergeLoop, "srfitMergeRegionFlexSurf2");
    const MergeJob job{mesh,    prop,      npair,     pairs,   active,         relation, basetol,
                       baseang, distlimit, maxangtol, nreg,    rprop,          set,      flags,
                       proxies, surfaces,  map,       weights, ProxyKind::Flex};
    return runMergeLoop(job);
}
