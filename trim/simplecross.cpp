/*
 * Tests, for each flagged region, whether the simple curves of its topology loops would cross
 * themselves, and marks such regions without changing anything. srfit3CheckXrossSimpleCurve runs
 * srfit3ExtraInitXrossSimpleCurve, which walks each face's loops through loopCrossings. There
 * assembleLoop fills a Slots holder with each line's curve, copied or reversed. The loop is closed
 * within tol[0] and handed to the polygon test in the plane of the region's frame. The crossing
 * table is allocated once per call and reused by every loop, and each loop's curves are released
 * when loopCrossings returns.
 */
#include "trim/simplecross.h"

#include <cstddef>

#include "bspline/knots.h"
#include "numerics/index.h"
#include "runtime/trace.h"
#include "trim/crossing.h"
#include "trim/loopfair.h"

static constexpr int kSimpleTrace = 26294;

namespace {

// The curves of one loop; released when the loop is done.
struct Slots {
    std::vector<Bcv> curves;
    // The curves come from cagdCopyBcv or cagdFlipBcv, so the destructor frees them on every exit
    // of loopCrossings, including a failure halfway through assembly.
    ~Slots() {
        for (Bcv& c : curves) cagdFreBcv(&c);
    }
};

}  // namespace

// The simple curve of a line, or null when it is absent.
static const Bcv* simpleCurveOf(const SimpleCurve& curves, int line) {
    // Line numbers start at 1. A line past the curve table, or one whose curve has degree 0 (m ==
    // 0), counts as missing, which makes assembleLoop give the whole loop up.
    if (line < 1 || at(line) >= curves.curves.size()) return nullptr;
    const Bcv& c = curves.curves[at(line)];
    return c.m == 0 ? nullptr : &c;
}

// Fills the slots with the loop's curves, each turned round where the loop runs against its
// line. Returns false when a line has no curve or a copy fails.
static bool assembleLoop(const BrepLoop& loop, const SimpleCurve& curves, Slots* slots) {
    // One slot per line, in loop order; the slots of a failed assembly are still released by the
    // Slots destructor.
    slots->curves.resize(at(loop.nline));
    for (int j = 0; j < loop.nline; j++) {
        const Bcv* c = simpleCurveOf(curves, loop.line[at(j)]);
        if (c == nullptr) return false;
        // A positive sense keeps the curve's direction; sense 0 or below reverses it, so the
        // curves run end to start around the loop.
        const int st = loop.sense[at(j)] > 0 ? cagdCopyBcv(*c, &slots->curves[at(j)])
                                             : cagdFlipBcv(*c, &slots->curves[at(j)]);
        if (st != 0) return false;
    }
    return true;
}

// The polygon-test crossings of loop number lp (0 when it is not examined or fails).
static int loopCrossings(const BrepModel& topo, int lp, const SimpleCurve& curves,
                         const RegionProp& f, const double tol[2], CrossPair* table) {
    // Loop numbers start at 1 and must lie inside both the declared count and the entries. A
    // rejected or failing loop contributes 0 crossings, so it never marks its region.
    if (lp < 1 || lp > topo.loops.num || at(lp) >= topo.loops.entries.size()) return 0;
    const BrepLoop& loop = topo.loops.entries[at(lp)];
    if (loop.nline < 3) return 0;
    if (loop.line.size() < at(loop.nline) || loop.sense.size() < at(loop.nline)) return 0;
    Slots slots;
    if (!assembleLoop(loop, curves, &slots)) return 0;
    const int n = loop.nline;
    int open = 0;
    // open becomes non-zero when a joint is wider than tol[0]; only then are the ends pulled
    // together before the crossing test.
    if (srfit3CheckCloseBlop1(n, slots.curves.data(), tol, &open) != 0) return 0;
    if (open != 0 && srfit3SetCloseBlop(n, slots.curves.data()) != 0) return 0;
    int x = 0;
    // The test works in the plane of the region's origin and first two axes, writes crossing pairs
    // into the shared table and returns their count in x.
    if (srfit3CheckSelfInterCurve0(n, slots.curves.data(), f.origin, f.axisX, f.axisY, &x, table) !=
        0)
        return 0;
    return x;
}

int srfit3ExtraInitXrossSimpleCurve(const BrepModel& topo, int nreg,
                                    const std::vector<unsigned char>& rflags,
                                    const SimpleCurve& curves, const SimpleSurface& simple,
                                    const double tol[2], std::vector<char>* marks) {
    TraceFrame frame(kSimpleTrace, "srfit3ExtraInitXrossSimpleCurve");
    // Entry 0 is unused so region isurf maps to index isurf; with nreg 0 or below a single zero
    // entry is kept. Clearing before the tol check makes a null tol return all zeros.
    marks->assign(at(nreg > 0 ? nreg + 1 : 1), 0);
    if (tol == nullptr) return 0;
    std::vector<CrossPair> table(at(kCrossTableSize));
    for (int isurf = 1; isurf <= nreg; isurf++) {
        if (at(isurf) >= rflags.size() || rflags[at(isurf)] == 0) continue;
        if (isurf > topo.faces.num || at(isurf) >= topo.faces.entries.size()) continue;
        if (at(isurf) >= simple.frames.size()) continue;
        const RegionProp& f = simple.frames[at(isurf)];
        const BrepFace& face = topo.faces.entries[at(isurf)];
        int sum = 0;
        for (int l = 0; l < face.nloop && at(l) < face.loop.size(); l++) {
            const int lp = face.loop[at(l)];
            // Loops that fail or report no crossing are neither summed nor logged.
            const int x = loopCrossings(topo, lp, curves, f, tol, table.data());
            if (x <= 0) continue;
            sum += x;
            const BrepLoop& loop = topo.loops.entries[at(lp)];
            // The faces on either side of the loop's last line are logged; a line number outside
            // the line table logs 0 for both.
            const int last = loop.line[at(loop.nline - 1)];
            const bool known = last >= 1 && at(last) < topo.lines.entries.size();
            traceInt("isurf=", isurf);
            traceInt("\t\tiblop=", l);
            traceInt("\t\t\t\tleft=", known ? topo.lines.entries[at(last)].lface : 0);
            traceInt("\t\t\t\tright=", known ? topo.lines.entries[at(last)].rface : 0);
        }
        if (sum > 0) (*marks)[at(isurf)] = 1;
    }
    return 0;
}

int srfit3CheckXrossSimpleCurve(const BrepModel& topo, int nreg,
                                const std::vector<unsigned char>& rflags, const SimpleCurve& curves,
                                const SimpleSurface& simple, const double tol[2], int* xnum) {
    TraceFrame frame(kSimpleTrace, "srfit3CheckXrossSimpleCurve");
    // Cleared first so the caller sees 0 whenever the marking step fails.
    if (xnum != nullptr) *xnum = 0;
    std::vector<char> marks;
    const int st = srfit3ExtraInitXrossSimpleCurve(topo, nreg, rflags, curves, simple, tol, &marks);
    if (st != 0) {
        traceError(kSimpleTrace, st);
        return st;
    }
    int count = 0;
    // Index 0 is skipped because regions are numbered from 1 and marks holds nreg + 1 entries.
    for (int isurf = 1; isurf < static_cast<int>(marks.size()); isurf++) {
        if (marks[at(isurf)] == 0) continue;
        traceInt("xross_simple_surf=", isurf);
        count += 1;
    }
    traceInt("*xnum=", count);
    if (xnum != nullptr) *xnum = count;
    return 0;
}
