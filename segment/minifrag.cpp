/*
 * Merges small fragments of a per-loop fragment map into neighbouring fragments.
 * srfitDelMiniFragment builds each fragment's ascending loop list once and keeps it in step with
 * every merge. For each small live fragment it lists the neighbours through listNeighbours, scores
 * candidates with checkPair and rewrites the map. checkPair fits one quadric height surface to two
 * fragments and reports a quantile of the normal deviations of each. srfitRefRotChart and
 * srfitChkMiniFragment run the same steps from the map alone, gathering loop lists on every call.
 */
#include "segment/minifrag.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "mesh/loopgeom.h"
#include "mesh/regionmap.h"
#include "numerics/axes.h"
#include "numerics/polysrf.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "segment/polyextent.h"

static constexpr int kTraceMini = 26012;

namespace {

// Edge tallies per neighbouring fragment number, kept across calls: only the touched entries are
// cleared, so listing the neighbours of a small fragment costs its own size, not the number of
// fragments.
struct Tally {
    std::vector<int> shared, flagged, touched;
    // Both vectors have m + 1 zeroed slots, so any fragment number 1..m indexes them directly;
    // flagged copies the zeroed shared.
    explicit Tally(int m) : shared(static_cast<size_t>(m) + 1, 0), flagged(shared) {}
};

}  // namespace

// The neighbours of the fragment whose loops 1..n-1 are listed (ascending), its number i.
static void listNeighbours(const MeshData& mesh, const unsigned char* eflags, int m,
                           const unsigned char* fflags, const int* map, int i, int nloop,
                           const int* loops, Tally* tally, int* count, int* nbr, int* shared,
                           int* flagged) {
    PolygonWalk w;
    for (int j = 0; j < nloop; j++) {
        const int l = loops[j];
        if (mesh.loop.list[l].flag == 0 || srfitWalkPolygon(mesh, l, &w) != 0) continue;
        for (int k = 0; k < w.count; k++) {
            const int q = w.nbr[k];
            // Neighbour loops outside the table, the fragment itself and numbers outside 1..m
            // (including 0) are not counted as neighbours.
            if (q < 0 || q >= mesh.loop.num) continue;
            const int b = map[q];
            if (b == i || b < 1 || b > m) continue;
            // The first edge seen for b records it, so touched holds each number once.
            if (tally->shared[b] == 0) tally->touched.push_back(b);
            tally->shared[b]++;
            if (eflags[w.edge[k]] != 0) tally->flagged[b]++;
        }
    }
    // Sorting makes nbr ascending, so nbr[0] is the lowest-numbered neighbour that
    // srfitDelMiniFragment falls back on.
    std::sort(tally->touched.begin(), tally->touched.end());
    int n = 0;
    for (int b : tally->touched) {
        if (fflags[b] != 0) {
            nbr[n] = b;
            shared[n] = tally->shared[b];
            flagged[n] = tally->flagged[b];
            n++;
        }
        // Every touched entry is reset, including dead fragments left out of the list, so the
        // tally is all zero again for the next call.
        tally->shared[b] = tally->flagged[b] = 0;
    }
    tally->touched.clear();
    *count = n;
}

int srfitRefRotChart(const MeshData& mesh, const unsigned char* eflags, int m,
                     const unsigned char* fflags, const int* map, int i, int* count, int* nbr,
                     int* shared, int* flagged) {
    TraceFrame trace(kTraceMini, "srfitRefRotChart");
    *count = 0;
    std::vector<int> loops;
    for (int l = 1; l < mesh.loop.num; l++)
        if (map[l] == i) loops.push_back(l);
    Tally tally(std::max(0, m));
    listNeighbours(mesh, eflags, m, fflags, map, i, static_cast<int>(loops.size()), loops.data(),
                   &tally, count, nbr, shared, flagged);
    return 0;
}

// The deviation at sorted position min(count - 1, max(0, floor(count * rate))).
static double quantile(std::vector<double>* dev, double rate) {
    const int count = static_cast<int>(dev->size());
    if (count == 0) return 0.0;
    std::sort(dev->begin(), dev->end());
    // For example, 20 deviations at rate 0.9 give w = 18, the 19th smallest; 5 deviations give w =
    // 4, the largest.
    const int w = static_cast<int>(count * rate);
    return (*dev)[static_cast<size_t>(std::min(count - 1, std::max(0, w)))];
}

// srfitChkMiniFragment on the loop lists of the two fragments.
static int checkPair(const MeshData& mesh, const std::array<float, 3>* normals,
                     const std::vector<int>& la, const std::vector<int>& lb, double rate,
                     double errors[2]) {
    std::vector<int> both(la);
    both.insert(both.end(), lb.begin(), lb.end());
    std::vector<int> vrtx;
    std::vector<double> xyz;
    int status =
        srfitGetLoopSetPoints(mesh, static_cast<int>(both.size()), both.data(), &vrtx, &xyz);
    if (status != 0) return status;
    const int nv = static_cast<int>(vrtx.size());
    double centre[3], ax[3][3];
    status = pntsCalcAxis3D(nv, xyz.data(), centre, ax);
    if (status != 0) return status;
    // Each corner is written in the principal frame, with the third axis as the height that the
    // quadric gives as a function of the first two.
    std::vector<double> local(3 * static_cast<size_t>(nv), 0.0);
    for (int i = 0; i < nv; i++) {
        const double* p = xyz.data() + 3 * i;
        const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        for (int a = 0; a < 3; a++) local[3 * i + a] = mathVecDot3(d, ax[a]);
    }
    double c[6];
    status = pntsGenPolySrf2(nv, local.data(), c);
    if (status != 0) return status;
    const std::vector<int>* sets[2] = {&la, &lb};
    for (int s = 0; s < 2; s++) {
        std::vector<double> dev;
        dev.reserve(sets[s]->size());
        for (int l : *sets[s]) {
            int corners = 0;
            double mid[3];
            status = polyCalcLoopCenter(mesh, l, &corners, mid);
            if (status != 0) return status;
            const double d[3] = {mid[0] - centre[0], mid[1] - centre[1], mid[2] - centre[2]};
            const double x = mathVecDot3(d, ax[0]);
            const double y = mathVecDot3(d, ax[1]);
            // The normal of z(x, y) is (-dz/dx, -dz/dy, 1), with dz/dx = 2 c0 x + c1 y + c3 and
            // dz/dy = c1 x + 2 c2 y + c4. The centre's height is not needed.
            double n[3] = {-(2.0 * c[0] * x + c[1] * y + c[3]), -(2.0 * c[2] * y + c[1] * x + c[4]),
                           1.0};
            status = mathVecNormalize3(n);
            if (status != 0) return status;
            double sn[3];
            // Rotates the frame normal back to world coordinates as n0 ax0 + n1 ax1 + n2 ax2.
            for (int a = 0; a < 3; a++) sn[a] = n[0] * ax[0][a] + n[1] * ax[1][a] + n[2] * ax[2][a];
            double m[3] = {normals[l][0], normals[l][1], normals[l][2]};
            // The stored normal is turned to the surface's side, so an opposite orientation does
            // not count as deviation; the distance then lies in 0..sqrt(2).
            if (mathVecDot3(m, sn) < 0.0)
                for (double& v : m) v = -v;
            const double e[3] = {m[0] - sn[0], m[1] - sn[1], m[2] - sn[2]};
            dev.push_back(mathVecNorm(3, e));
        }
        errors[s] = quantile(&dev, rate);
    }
    return 0;
}

int srfitChkMiniFragment(const MeshData& mesh, const std::array<float, 3>* normals, const int* map,
                         int a, int b, double rate, double errors[2]) {
    std::vector<int> la, lb;
    for (int l = 0; l < mesh.loop.num; l++) {
        if (map[l] == a) la.push_back(l);
        if (map[l] == b) lb.push_back(l);
    }
    // Results go to a local buffer first, so errors keeps its old values when a step fails.
    double out[2];
    const int status = checkPair(mesh, normals, la, lb, rate, out);
    if (status != 0) return status;
    errors[0] = out[0];
    errors[1] = out[1];
    return 0;
}

// The loops 0..n-1 of fragment i for the pair check: its loops 1..n-1, after loop 0 when the map
// gives loop 0 the same number.
static std::vector<int> checkList(const std::vector<int>& own, const int* map, int i) {
    std::vector<int> out;
    out.reserve(own.size() + 1);
    // Loop 0 is not held in the own lists; adding it here gives the same loop set as
    // srfitChkMiniFragment, which scans from loop 0.
    if (map[0] == i) out.push_back(0);
    out.insert(out.end(), own.begin(), own.end());
    return out;
}

int srfitDelMiniFragment(const MeshData& mesh, const PolygonProp& /*prop*/,
                         const unsigned char* eflags, const std::array<float, 3>* normals,
                         int minisize, double rate, int m, unsigned char* fflags, int* map) {
    TraceFrame trace(kTraceMini, "srfitDelMiniFragment");
    if (m < 1) return 0;
    // The loops 1..n-1 of every fragment, ascending, kept up to date as fragments merge.
    std::vector<std::vector<int>> own(static_cast<size_t>(m) + 1);
    for (int l = 1; l < mesh.loop.num; l++)
        if (map[l] >= 1 && map[l] <= m) own[map[l]].push_back(l);
    Tally tally(m);
    std::vector<int> nbr(static_cast<size_t>(m) + 1), shared(nbr), flagged(nbr);
    for (int i = 1; i <= m; i++) {
        // Size counts the loops 1..n-1 held now, so a fragment that has already absorbed others
        // can exceed minisize.
        if (fflags[i] == 0 || static_cast<int>(own[i].size()) > minisize) continue;
        int count = 0;
        listNeighbours(mesh, eflags, m, fflags, map, i, static_cast<int>(own[i].size()),
                       own[i].data(), &tally, &count, nbr.data(), shared.data(), flagged.data());
        if (count == 0) continue;
        // The lowest-numbered neighbour stays the target when no candidate passes the checks
        // below.
        int target = nbr[0];
        if (count > 1) {
            const std::vector<int> li = checkList(own[i], map, i);
            double best = 1e100;
            for (int j = 0; j < count; j++) {
                const int k = nbr[j];
                // A neighbour is skipped when more than half of the shared edges are flagged: for
                // example, 3 flagged of 4 gives 6 > 4 and is skipped, while 2 of 4 gives 4 > 4,
                // false, and is kept.
                if (fflags[k] == 0 || 2 * flagged[j] > shared[j]) continue;
                double errors[2];
                if (checkPair(mesh, normals, li, checkList(own[k], map, k), rate, errors) != 0)
                    continue;
                // Only the small fragment's own deviation decides. The strict comparison keeps the
                // earlier, lower-numbered neighbour on ties.
                if (errors[0] < best) {
                    best = errors[0];
                    target = k;
                }
            }
        }
        // Loop 0 is not in own, so map[0] never changes here.
        for (int l : own[i]) map[l] = target;
        std::vector<int> merged;
        merged.reserve(own[target].size() + own[i].size());
        // Both lists are ascending, so the merged list stays ascending for later neighbour walks
        // and pair checks.
        std::merge(own[target].begin(), own[target].end(), own[i].begin(), own[i].end(),
                   std::back_inserter(merged));
        own[target].swap(merged);
        own[i].clear();
        own[i].shrink_to_fit();
        // With its flag cleared, i is skipped by the outer loop and left out of every later
        // neighbour list.
        fflags[i] = 0;
    }
    return 0;
}
