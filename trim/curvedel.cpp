/*
 * Three fitters remove a crossing by deleting curves of a run instead of refitting them, writing
 * their answer into the caller's FitBuffer. srfit3FitDeletedCurve works on copies of all loop
 * curves. It orders the run's curves by chord length (runChords and the sort), stretches a
 * neighbour of each candidate with stretchCurve, and checks the remaining curves with walkChain.
 * The other two build a straight line from P0 to P1 with cagdCreLineBcv2 and project it onto the
 * surface. Each validates the run with srfit3IsFitRun, clears the buffer before writing, and frees
 * its working copies before returning.
 */
#include "trim/curvedel.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/linecurve.h"
#include "bspline/queries.h"
#include "bspline/uvloop.h"
#include "numerics/index.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kFitTrace = 26337;

// Samples per segment when a stretched or new curve is projected onto the surface.
static constexpr int kProjSamples = 16;
// The length (model units) within which a curve counts as starting at P0 or ending at P1, and
// the widest gap the remaining curves of the run may leave.
static constexpr double kNearLen = 1.0;

static double chordLength(const Bcv& c) {
    // Only the end points count: a curve that closes on itself has chord 0 and therefore sorts
    // first.
    return mathDistPntPnt(firstPoint(c), lastPoint(c));
}

static void copyPoint(const double* p, double q[3]) {
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
}

// Moves c's ends onto p0 and p1, projects it onto s and pins its ends again. c changes only when
// every step succeeds. Returns the first kernel status.
static int stretchCurve(const Bsf& s, const double p0[3], const double p1[3], Bcv* c) {
    Bcv w;
    // All steps run on a copy, so a failure at any step leaves *c exactly as it was.
    int st = cagdCopyBcv(*c, &w);
    if (st == 0) st = cagd2SimilarBcv2(p0, p1, &w);
    if (st == 0) st = cagdOnSrfProjBcv(s, kProjSamples, &w);
    // Pinning is repeated after projection so that the ends lie on p0 and p1 after the projection
    // as well.
    if (st == 0) st = cagd2SimilarBcv2(p0, p1, &w);
    if (st == 0) {
        cagdFreBcv(c);
        *c = std::move(w);
    } else {
        cagdFreBcv(&w);
    }
    return st;
}

// Logs the chord lengths and loop indices of the run's curves (run order) into len and idx.
static void runChords(int ncurve, const Bcv* curves, const CrossPair& pair,
                      std::vector<double>* len, std::vector<int>* idx) {
    // The values are in run order, starting at mcurve and wrapping, and idx holds loop positions
    // rather than run offsets.
    for (int i = 0; i < pair.numlin; i++) {
        const int c = (pair.mcurve + i) % ncurve;
        len->push_back(chordLength(curves[c]));
        idx->push_back(c);
    }
    traceRealArray("length=", len->data(), pair.numlin);
    traceIntArray("index=", idx->data(), pair.numlin);
}

static void freeAll(std::vector<Bcv>* work) {
    for (Bcv& c : *work) cagdFreBcv(&c);
}

// The chain of the run's remaining curves from p0 to p1: 0 when every gap is at most 1, 2 when
// two remaining curves gap more, 3 when the last one misses p1.
static int walkChain(int ncurve, const std::vector<Bcv>& work, const std::vector<char>& deleted,
                     const CrossPair& pair, const double p0[3], const double p1[3]) {
    double cur[3];
    copyPoint(p0, cur);
    for (int i = 0; i < pair.numlin; i++) {
        const int c = (pair.mcurve + i) % ncurve;
        // Deleted curves are skipped, and cur carries the end of the last remaining curve. For
        // example, a 1.5 gap before any curve returns 2 at that curve.
        if (deleted[at(c)] != 0) continue;
        const double len = mathDistPntPnt(cur, firstPoint(work[at(c)]));
        traceReal("len=", len);
        if (len > kNearLen) return 2;
        copyPoint(lastPoint(work[at(c)]), cur);
    }
    const double len = mathDistPntPnt(cur, p1);
    traceReal("len_last=", len);
    return len > kNearLen ? 3 : 0;
}

int srfit3FitDeletedCurve(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                          FitBuffer* buf) {
    TraceFrame frame(kFitTrace, "srfit3FitDeletedCurve");
    if (!srfit3IsFitRun(ncurve, curves, pair, buf)) {
        if (buf != nullptr) srfit3ClearFitBuffer(ncurve, buf);
        traceError(kFitTrace, kFitBadRun);
        return kFitBadRun;
    }
    srfit3ClearFitBuffer(ncurve, buf);
    const int numlin = pair->numlin;
    traceInt("numlin=", numlin);
    std::vector<Bcv> work(at(ncurve));
    // Copying the whole loop lets the neighbour be deformed without touching the caller's curves;
    // the copy status is not checked.
    for (int i = 0; i < ncurve; i++) cagdCopyBcv(curves[i], &work[at(i)]);

    std::vector<double> len;
    std::vector<int> idx;
    runChords(ncurve, curves, *pair, &len, &idx);
    // Sorts the chords ascending and carries idx along, so idx[0] becomes the position of the
    // shortest chord.
    mathHeapSortRealIndex(numlin, len.data(), idx.data());

    double p0[3], p1[3];
    copyPoint(firstPoint(curves[pair->mcurve]), p0);
    copyPoint(lastPoint(curves[pair->kcurve]), p1);
    traceReal("maxlen=", mathDistPntPnt(p0, p1));

    // Only numlin - 1 candidates are tried, so the curve with the longest chord is never deleted.
    // For example, chords 5, 0.2 and 3 make the second curve the first candidate and the third
    // curve the next.
    for (int cand = 0; cand + 1 < numlin; cand++) {
        const int c = idx[at(cand)];
        const Bcv& cc = curves[c];
        traceInt("delete_curve=", c);
        const double slen = mathDistPntPnt(firstPoint(cc), p0);
        const double elen = mathDistPntPnt(lastPoint(cc), p1);
        traceReal("slen=", slen);
        traceReal("elen=", elen);
        int st = 0;
        // The front test runs first, so a curve within 1 of both P0 and P1 is treated as front.
        if (slen < kNearLen) {
            const int nb = (c + 1) % ncurve;
            Bcv& w = work[at(nb)];
            traceText("position=", "front");
            traceInt("deform_curve=", nb);
            traceReal("delta=", w.ncp > 0 ? mathDistPntPnt(p0, firstPoint(w)) : 0.0);
            double end[3] = {0.0, 0.0, 0.0};
            if (w.ncp > 0) copyPoint(lastPoint(w), end);
            // The neighbour keeps its far end and only its near end moves to p0. An empty
            // neighbour gives status 1, and the next candidate is tried.
            st = w.ncp > 0 ? stretchCurve(surf, p0, end, &w) : 1;
        } else if (elen < kNearLen) {
            const int nb = c == 0 ? ncurve - 1 : c - 1;
            Bcv& w = work[at(nb)];
            traceText("position=", "back");
            traceInt("deform_curve=", nb);
            traceReal("delta=", w.ncp > 0 ? mathDistPntPnt(p1, lastPoint(w)) : 0.0);
            double start[3] = {0.0, 0.0, 0.0};
            if (w.ncp > 0) copyPoint(firstPoint(w), start);
            st = w.ncp > 0 ? stretchCurve(surf, start, p1, &w) : 1;
        } else {
            // A curve inside the run: its next curve stays as it is, and the chain walk decides.
            const int nb = (c + 1) % ncurve;
            traceText("position=", "middle");
            traceInt("deform_curve=", nb);
            traceReal("delta=", 0.0);
        }
        // A failed deformation leaves the work copy unchanged, because stretchCurve commits only
        // on success, so the next candidate starts from the same state.
        if (st != 0) continue;

        // Marks only this candidate; walkChain checks the other run curves in their possibly
        // deformed work form.
        std::vector<char> deleted(at(ncurve), 0);
        deleted[at(c)] = 1;
        const int chain = walkChain(ncurve, work, deleted, *pair, p0, p1);
        // A broken chain ends the fitter at once; no later candidate is tried.
        if (chain != 0) {
            freeAll(&work);
            traceError(kFitTrace, chain);
            return chain;
        }
        // A middle deletion writes nothing, so the call returns 0 with no entries and reformPairs
        // goes on to its fallback.
        if (c == pair->mcurve || c == pair->kcurve) {
            for (int i = 0; i < numlin; i++) {
                const int lc = (pair->mcurve + i) % ncurve;
                buf->index[at(i)] = lc;
                if (lc == c) continue;
                if (cagdCopyBcv(work[at(lc)], &buf->curve[at(i)]) == 0) buf->keep[at(i)] = 1;
            }
            buf->numbuf = numlin;
        }
        // The first candidate whose deformation succeeds decides the outcome, whether or not
        // entries were written.
        break;
    }
    freeAll(&work);
    return 0;
}

int srfit3FitDeletedAllCurve(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                             FitBuffer* buf) {
    TraceFrame frame(kFitTrace, "srfit3FitDeletedAllCurve");
    if (!srfit3IsFitRun(ncurve, curves, pair, buf)) {
        if (buf != nullptr) srfit3ClearFitBuffer(ncurve, buf);
        traceError(kFitTrace, kFitBadRun);
        return kFitBadRun;
    }
    srfit3ClearFitBuffer(ncurve, buf);
    const int numlin = pair->numlin;
    traceInt("numlin=", numlin);
    const double* p0 = firstPoint(curves[pair->mcurve]);
    const double* p1 = lastPoint(curves[pair->kcurve]);
    traceReal("maxlen=", mathDistPntPnt(p0, p1));
    int mseg = 0;
    // For example, a run of three curves with 2, 1 and 4 segments gives a 7-segment line. A run
    // whose segment counts add up to 0 gets 1 segment.
    for (int i = 0; i < numlin; i++) mseg += curves[(pair->mcurve + i) % ncurve].nsgm;
    if (mseg == 0) mseg = 1;
    traceInt("mseg=", mseg);

    Bcv chord;
    int st = cagdCreLineBcv2(p0, p1, mseg, &chord);
    if (st == 0) st = cagdOnSrfProjBcv(surf, kProjSamples, &chord);
    if (st == 0) st = cagd2SimilarBcv2(p0, p1, &chord);
    // On failure the buffer stays cleared and the status is returned, so reformPairs skips the
    // pair rather than trying a fallback.
    if (st != 0) {
        cagdFreBcv(&chord);
        traceError(kFitTrace, st);
        return st;
    }
    // Every run position gets an entry, but only entry 0, at mcurve, receives the line curve. The
    // other entries keep their cleared keep value.
    for (int i = 0; i < numlin; i++) buf->index[at(i)] = (pair->mcurve + i) % ncurve;
    buf->keep[0] = 1;
    buf->curve[0] = std::move(chord);
    buf->numbuf = numlin;
    return 0;
}

int srfit3FitDeletedCurveMin(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                             FitBuffer* buf) {
    TraceFrame frame(kFitTrace, "srfit3FitDeletedCurveMin");
    if (!srfit3IsFitRun(ncurve, curves, pair, buf)) {
        if (buf != nullptr) srfit3ClearFitBuffer(ncurve, buf);
        traceError(kFitTrace, kFitBadRun);
        return kFitBadRun;
    }
    srfit3ClearFitBuffer(ncurve, buf);
    const int numlin = pair->numlin;
    traceInt("numlin=", numlin);
    std::vector<double> len;
    std::vector<int> idx;
    runChords(ncurve, curves, *pair, &len, &idx);
    const double* p0 = firstPoint(curves[pair->mcurve]);
    const double* p1 = lastPoint(curves[pair->kcurve]);
    traceReal("maxlen=", mathDistPntPnt(p0, p1));
    // Entries follow run order, not chord order, because idx is never sorted here; runChords
    // serves the trace and supplies the positions.
    for (int i = 0; i + 1 < numlin; i++) {
        buf->keep[at(i)] = 0;
        buf->index[at(i)] = idx[at(i)];
        traceInt("delete_curve=", idx[at(i)]);
    }
    Bcv chord;
    // The line has one segment however many segments the run had, and its ends are not pinned
    // after projection.
    int st = cagdCreLineBcv2(p0, p1, 1, &chord);
    if (st == 0) st = cagdOnSrfProjBcv(surf, kProjSamples, &chord);
    if (st != 0) {
        cagdFreBcv(&chord);
        // The index and keep values written above are ignored because numbuf stays 0.
        return 0;
    }
    const std::size_t last = at(numlin - 1);
    buf->keep[last] = 1;
    // The last entry is set to kcurve directly rather than taken from idx.
    buf->index[last] = pair->kcurve;
    buf->curve[last] = std::move(chord);
    buf->numbuf = numlin;
    return 0;
}
