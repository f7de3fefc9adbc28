#include "surftools/target.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceTarget = 26228;

// Status of a ConSurf that is not consistent.
static constexpr int kBadRecord = 9;

// Ring walks take at most this many point entries.
static constexpr int kRingLimit = 32;

// Model point p in the frame of f.
static void toLocal(const RegionProp& f, const double* p, double q[3]) {
    const double d[3] = {p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
    q[0] = d[0] * f.axisX[0] + d[1] * f.axisX[1] + d[2] * f.axisX[2];
    q[1] = d[0] * f.axisY[0] + d[1] * f.axisY[1] + d[2] * f.axisY[2];
    q[2] = d[0] * f.axisZ[0] + d[1] * f.axisZ[1] + d[2] * f.axisZ[2];
}

// Local point q of the frame f lifted to model coordinates.
static void toModel(const RegionProp& f, const double q[3], double* p) {
    for (int k = 0; k < 3; k++) {
        p[k] = f.origin[k] + q[0] * f.axisX[k] + q[1] * f.axisY[k] + q[2] * f.axisZ[k];
    }
}

// Whether the counts of con fit its capacities and arrays, every line's points lie among the
// points in use and every point's vertex among the vertices in use.
static bool consistent(const ConSurf& con) {
    if (con.nlineUsed < 0 || con.nvrtxUsed < 0 || con.npntUsed < 0) return false;
    const std::size_t nl = at(con.nlineUsed), nv = at(con.nvrtxUsed), np = at(con.npntUsed);
    if (con.lineStart.size() < nl || con.lineCount.size() < nl || con.lineSurf.size() < nl) {
        return false;
    }
    if (con.vrtxFlag.size() < nv || con.vrtxXyz.size() < 3 * nv || con.vrtxFirst.size() < nv) {
        return false;
    }
    if (con.pntXyz.size() < 3 * np || con.pntUv.size() < 2 * np || con.pntNext.size() < np ||
        con.pntVrtx.size() < np || con.pntSurf.size() < np || con.pntFlag.size() < np) {
        return false;
    }
    for (std::size_t k = 0; k < nl; k++) {
        const long long b = con.lineStart[k], c = con.lineCount[k];
        if (c < 0) return false;
        if (c > 0 && (b < 0 || b + c > con.npntUsed)) return false;
    }
    for (std::size_t p = 0; p < np; p++) {
        if (con.pntVrtx[p] < 0 || con.pntVrtx[p] >= con.nvrtxUsed) return false;
    }
    return true;
}

// The surface of line k when that surface is flagged; 0 otherwise.
static int lineSurface(const ConSurf& con, const int* flags, int k) {
    const int s = con.lineSurf[at(k)];
    return s >= 1 && flags[s] != 0 ? s : 0;
}

// Projects the model target onto surface s (in its frame); writes the model foot point and,
// when uvOut is not null, the foot's parameters.
static int projectTarget(const RegionProp& frame, int shape, const Bsf& s, const double* target,
                         double foot[3], double* uvOut) {
    double q[3], uv[2], f[3];
    toLocal(frame, target, q);
    if (shape != 0) {
        const int status = cagdProjPntBsfInit(s, q, uv, f);
        if (status != 0) return status;
    } else {
        uv[0] = q[0];
        uv[1] = q[1];
    }
    const int status = cagdProjPntBsf(s, q, uv, f);
    if (status != 0) return status;
    toModel(frame, f, foot);
    if (uvOut != nullptr) {
        uvOut[0] = uv[0];
        uvOut[1] = uv[1];
    }
    return 0;
}

// Evaluates surface s (in its frame) at uv and lifts the point to model coordinates.
static int evalModel(const RegionProp& frame, const Bsf& s, const double uv[2], double* p) {
    double q[3];
    const int status = cagdEvalBsf(s, uv, q);
    if (status != 0) return status;
    toModel(frame, q, p);
    return 0;
}

// The ring mean of vertex v; false when the vertex has no points.
static bool ringMean(const ConSurf& con, int v, double mean[3]) {
    const int first = con.vrtxFirst[at(v)];
    if (first < 0 || first >= con.npntUsed) return false;
    mean[0] = mean[1] = mean[2] = 0.0;
    int taken = 0;
    int p = first;
    do {
        for (int k = 0; k < 3; k++) mean[k] += con.pntXyz[3 * at(p) + at(k)];
        taken++;
        p = con.pntNext[at(p)];
    } while (p != first && p >= 0 && p < con.npntUsed && taken < kRingLimit);
    for (int k = 0; k < 3; k++) mean[k] /= taken;
    return true;
}

// Every vertex with points whose ring mean lies within t of its target (or every one, when
// always is set) takes the ring mean as target and flag 1.
static void moveTargets(ConSurf* con, double t, bool always) {
    for (int v = 0; v < con->nvrtxUsed; v++) {
        double mean[3];
        if (!ringMean(*con, v, mean)) continue;
        double* target = &con->vrtxXyz[3 * at(v)];
        if (!always && !(mathDistPntPnt(mean, target) <= t)) continue;
        for (int k = 0; k < 3; k++) target[k] = mean[k];
        con->vrtxFlag[at(v)] = 1;
    }
}

// Projects the targets of the lines of the flagged surfaces; with storeUv the parameters of
// every foot go into pntUv as well. A line commonly starts at the vertex where the line before
// it ended, on the same surface: that projection is the same call (same surface, frame, shape
// and target, none of which this pass changes) and gives the same foot and parameters, so the
// last projection's results are kept and copied. A projection that asked the log for lines is
// not kept, so that a repeat writes what it wrote.
static int calcLocal(const int* flags, const RegionProp* prop, const FragmentClass* fclass,
                     const Bsf* surfaces, bool storeUv, ConSurf* con) {
    int lastSurf = 0;
    int lastVrtx = -1;
    double lastFoot[3] = {0.0, 0.0, 0.0};
    double lastUv[2] = {0.0, 0.0};
    for (int k = 0; k < con->nlineUsed; k++) {
        const int s = lineSurface(*con, flags, k);
        if (s == 0) continue;
        const int b = con->lineStart[at(k)], c = con->lineCount[at(k)];
        for (int p = b; p < b + c; p++) {
            const int v = con->pntVrtx[at(p)];
            double* foot = &con->pntXyz[3 * at(p)];
            if (s != lastSurf || v != lastVrtx) {
                const double* target = &con->vrtxXyz[3 * at(v)];
                const int64_t lines = traceLineRequests();
                const int status =
                    projectTarget(prop[s], fclass[s].shape, surfaces[s], target, lastFoot, lastUv);
                if (status != 0) return status;
                const bool quiet = traceLineRequests() == lines;
                lastSurf = quiet ? s : 0;
                lastVrtx = quiet ? v : -1;
            }
            for (int d = 0; d < 3; d++) foot[d] = lastFoot[d];
            if (storeUv) {
                for (int d = 0; d < 2; d++) con->pntUv[2 * at(p) + at(d)] = lastUv[d];
            }
        }
    }
    return 0;
}

int srfitCalcLocalPnt(const int* flags, const RegionProp* prop, const FragmentClass* fclass,
                      const Bsf* surfaces, ConSurf* con) {
    TraceFrame trace(kTraceTarget, "srfitCalcLocalPnt");
    const int status =
        consistent(*con) ? calcLocal(flags, prop, fclass, surfaces, false, con) : kBadRecord;
    if (status != 0) traceError(kTraceTarget, status);
    return status;
}

// Smooths the parameters of the inner points of line k (surface s) by a three-point mean and
// re-evaluates the whole line; a line whose first evaluation fails is left as it is.
static void smoothLine(const RegionProp& frame, const Bsf& s, int b, int c, ConSurf* con) {
    if (c <= 0) return;
    std::vector<double> uv(con->pntUv.begin() + 2 * b, con->pntUv.begin() + 2 * (b + c));
    std::vector<double> pnt(3 * at(c));
    if (evalModel(frame, s, &uv[0], &pnt[0]) != 0) return;
    for (int j = 1; j + 1 < c; j++) {
        double* out = &con->pntUv[2 * at(b + j)];
        for (int d = 0; d < 2; d++) {
            out[d] =
                (uv[2 * at(j - 1) + at(d)] + uv[2 * at(j) + at(d)] + uv[2 * at(j + 1) + at(d)]) /
                3.0;
        }
        if (evalModel(frame, s, out, &pnt[3 * at(j)]) != 0) return;
    }
    if (evalModel(frame, s, &uv[2 * at(c - 1)], &pnt[3 * at(c - 1)]) != 0) return;
    for (std::size_t i = 0; i < pnt.size(); i++) con->pntXyz[3 * at(b) + i] = pnt[i];
}

int srfitInitTargetPnt(const int* flags, const RegionProp* prop, const FragmentClass* fclass,
                       const Bsf* surfaces, double t, ConSurf* con) {
    TraceFrame trace(kTraceTarget, "srfitInitTargetPnt");
    if (!consistent(*con)) {
        traceError(kTraceTarget, kBadRecord);
        return kBadRecord;
    }
    // Each round stores the parameters of the feet it has just projected and smooths those, so
    // that the targets settle where the surfaces meet. Smoothing the parameters the line held
    // before instead would overwrite every foot just projected with a point at those held
    // parameters: the projections would be lost, the targets would follow sixteen smoothings of
    // the first parameters whatever the surfaces, and even targets lying on their surface would
    // be pulled away from it.
    for (int round = 0; round < 16; round++) {
        const int status = calcLocal(flags, prop, fclass, surfaces, true, con);
        if (status != 0) {
            traceError(kTraceTarget, status);
            return status;
        }
        for (int k = 0; k < con->nlineUsed; k++) {
            const int s = lineSurface(*con, flags, k);
            if (s != 0)
                smoothLine(prop[s], surfaces[s], con->lineStart[at(k)], con->lineCount[at(k)], con);
        }
        moveTargets(con, 0.0, true);
    }
    for (int round = 0; round < 2; round++) {
        const int status = calcLocal(flags, prop, fclass, surfaces, false, con);
        if (status != 0) {
            traceError(kTraceTarget, status);
            return status;
        }
        moveTargets(con, t, false);
    }
    return 0;
}

// Spreads the c parameter pairs uv (in and out) evenly along their polyline. Returns 0, or 2 when
// fewer than c points could be placed (uv unchanged).
static int spreadParameters(int c, double* uv) {
    std::vector<double> piece(at(c - 1));
    double total = 0.0;
    for (int q = 0; q + 1 < c; q++) {
        const double du = uv[2 * q + 2] - uv[2 * q], dv = uv[2 * q + 3] - uv[2 * q + 1];
        const double d2 = du * du + dv * dv;
        piece[at(q)] = d2 > 1e-100 ? std::sqrt(d2) : 0.0;
        total += piece[at(q)];
    }
    // All parameters (nearly) equal: there is nothing to spread.
    if (total <= 1e-10) return 0;
    const double slack = 1e-10 * total;
    std::vector<double> out(uv, uv + 2 * c);
    int placed = 1;  // point 0 keeps its parameters
    int next = 1;    // the next inner point to place
    double start = 0.0;
    for (int q = 0; q + 1 < c && next <= c - 2; q++) {
        const double len = piece[at(q)];
        if (len >= slack) {
            // Points whose place lies before this piece could not be placed on theirs.
            while (next <= c - 2 && next * total / (c - 1) < start - slack) next++;
            int onPiece = 0;
            while (next <= c - 2 && onPiece < 30 && next * total / (c - 1) <= start + len + slack) {
                double f = (next * total / (c - 1) - start) / len;
                f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
                out[2 * at(next)] = uv[2 * q] + f * (uv[2 * q + 2] - uv[2 * q]);
                out[2 * at(next) + 1] = uv[2 * q + 1] + f * (uv[2 * q + 3] - uv[2 * q + 1]);
                next++;
                placed++;
                onPiece++;
            }
        }
        start += len;
    }
    placed++;  // the last point keeps its parameters
    if (placed < c) return 2;
    for (int i = 0; i < 2 * c; i++) uv[i] = out[at(i)];
    return 0;
}

int srfitUniformLocalPnt(const int* flags, const RegionProp* prop, const Bsf* surfaces,
                         ConSurf* con) {
    TraceFrame trace(kTraceTarget, "srfitUniformLocalPnt");
    int status = consistent(*con) ? 0 : kBadRecord;
    for (int k = 0; status == 0 && k < con->nlineUsed; k++) {
        const int s = lineSurface(*con, flags, k);
        if (s == 0) continue;
        const int b = con->lineStart[at(k)], c = con->lineCount[at(k)];
        if (c < 2) {
            status = 1;
            break;
        }
        double* uv = &con->pntUv[2 * at(b)];
        if (c >= 3) status = spreadParameters(c, uv);
        for (int j = 0; status == 0 && j < c; j++) {
            status = evalModel(prop[s], surfaces[s], &uv[2 * j], &con->pntXyz[3 * at(b + j)]);
        }
    }
    if (status != 0) traceError(kTraceTarget, status);
    return status;
}

static int optLocal(const int* flags, const RegionProp* prop, const FragmentClass* fclass,
                    const Bsf* surfaces, ConSurf* con) {
    std::vector<double> foot;
    for (int k = 0; k < con->nlineUsed; k++) {
        const int s = lineSurface(*con, flags, k);
        const int b = con->lineStart[at(k)], c = con->lineCount[at(k)];
        if (s == 0 || c <= 0) continue;
        double gap = 0.0;
        for (int p = b; p < b + c; p++) {
            gap +=
                mathDistPntPnt(&con->vrtxXyz[3 * at(con->pntVrtx[at(p)])], &con->pntXyz[3 * at(p)]);
        }
        const double etol = 2.0 * gap / c;
        traceReal("etol=", etol);
        foot.assign(3 * at(c), 0.0);
        std::vector<double> move(at(c));
        double total = 0.0;
        for (int j = 0; j < c; j++) {
            const int p = b + j;
            const double* target = &con->vrtxXyz[3 * at(con->pntVrtx[at(p)])];
            const int status = projectTarget(prop[s], fclass[s].shape, surfaces[s], target,
                                             &foot[3 * at(j)], nullptr);
            if (status != 0) return status;
            move[at(j)] = mathDistPntPnt(&foot[3 * at(j)], &con->pntXyz[3 * at(p)]);
            total += move[at(j)];
        }
        const double sums[2] = {gap, total};
        traceRealArray("error_dist=", sums, 2);
        const bool all = total < 2.0 * gap;
        for (int j = 0; j < c; j++) {
            if (!all && !(move[at(j)] <= etol)) continue;
            for (int d = 0; d < 3; d++)
                con->pntXyz[3 * at(b + j) + at(d)] = foot[3 * at(j) + at(d)];
        }
    }
    return 0;
}

int srfitOptLocalPnt(const int* flags, const RegionProp* prop, const FragmentClass* fclass,
                     const Bsf* surfaces, ConSurf* con) {
    TraceFrame trace(kTraceTarget, "srfitOptLocalPnt");
    const int status = consistent(*con) ? optLocal(flags, prop, fclass, surfaces, con) : kBadRecord;
    if (status != 0) traceError(kTraceTarget, status);
    return status;
}

int srfitOptTargetPnt(const int* flags, const RegionProp* prop, const FragmentClass* fclass,
                      const Bsf* surfaces, double t, ConSurf* con) {
    TraceFrame trace(kTraceTarget, "srfitOptTargetPnt");
    for (int round = 0; round < 2; round++) {
        const int status = srfitOptLocalPnt(flags, prop, fclass, surfaces, con);
        if (status != 0) {
            traceError(kTraceTarget, status);
            return status;
        }
        moveTargets(con, t, false);
    }
    return 0;
}
