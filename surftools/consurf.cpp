/*
 * Allocates and releases the constraint-point record ConSurf and measures, for each surface, the
 * distances between its constraint points and their mesh vertices. Allocation and release both go
 * through one helper that resets the record to its default, so capacities, counts in use and
 * arrays change together. The gap reader checks each index it follows against the counts in use
 * before reading through it.
 */
#include "surftools/consurf.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>

#include "runtime/trace.h"

static constexpr int kTraceAlcConSurf = 190027;
static constexpr int kTraceFreConSurf = 190027;
static constexpr int kTraceEvalGapSurf = 26308;

static constexpr int kBadCapacity = 1;
static constexpr int kNoMemory = 2;
static constexpr int kBadEntry = 1;

// Empties the record: every array released, capacities and counts 0.
static void releaseConSurf(ConSurf* con) {
    *con = ConSurf{};
}

int srfitAlcConSurf(int nline, int nvrtx, int npnt, ConSurf* con) {
    TraceFrame trace(kTraceAlcConSurf, "srfitAlcConSurf");
    // The old contents go before any check, so even a rejected call leaves an empty record.
    releaseConSurf(con);
    // Negative sizes are refused before the casts to size_t, where they would turn into huge
    // sizes.
    if (nline < 0 || nvrtx < 0 || npnt < 0) {
        traceError(kTraceAlcConSurf, kBadCapacity);
        return kBadCapacity;
    }
    const std::size_t nl = static_cast<std::size_t>(nline);
    const std::size_t nv = static_cast<std::size_t>(nvrtx);
    const std::size_t np = static_cast<std::size_t>(npnt);
    // assign sizes and fills each vector. Either allocation exception maps to status 2, and any
    // arrays already made are released.
    try {
        con->lineStart.assign(nl, 0);
        con->lineCount.assign(nl, 0);
        con->lineSurf.assign(nl, 0);
        con->vrtxFlag.assign(nv, 0);
        con->vrtxXyz.assign(3 * nv, 0.0);
        con->vrtxFirst.assign(nv, -1);
        con->vrtxAux.assign(nv, 0);
        con->pntFlag.assign(np, 0);
        con->pntXyz.assign(3 * np, 0.0);
        con->pntUv.assign(2 * np, 0.0);
        con->pntNext.assign(np, -1);
        con->pntVrtx.assign(np, 0);
        con->pntSurf.assign(np, 0);
    } catch (const std::bad_alloc&) {
        releaseConSurf(con);
        traceError(kTraceAlcConSurf, kNoMemory);
        return kNoMemory;
    } catch (const std::length_error&) {
        releaseConSurf(con);
        traceError(kTraceAlcConSurf, kNoMemory);
        return kNoMemory;
    }
    // Capacities are set only once every array exists; the counts in use stay 0 from the release.
    con->nline = nline;
    con->nvrtx = nvrtx;
    con->npnt = npnt;
    return 0;
}

int srfitFreConSurf(ConSurf* con) {
    TraceFrame trace(kTraceFreConSurf, "srfitFreConSurf");
    releaseConSurf(con);
    return 0;
}

// Whether the line k in use and the vertex entries of its points lie within the entries in use
// (and so within the arrays).
static bool lineEntriesValid(const ConSurf& con, int k) {
    // Arithmetic in long long keeps start + count and 3 * npnt from overflowing int.
    const long long start = con.lineStart[k];
    const long long count = con.lineCount[k];
    const long long npnt = con.npntUsed;
    if (npnt < 0 || npnt > static_cast<long long>(con.pntVrtx.size()) ||
        3 * npnt > static_cast<long long>(con.pntXyz.size())) {
        return false;
    }
    // Example: start 10 and count 5 need npntUsed of at least 15.
    if (start < 0 || start + count > npnt) return false;
    const long long nvrtx = con.nvrtxUsed;
    if (nvrtx < 0 || 3 * nvrtx > static_cast<long long>(con.vrtxXyz.size())) return false;
    // Each vertex index is checked against nvrtxUsed, which was itself checked against vrtxXyz, so
    // all three coordinates of the vertex lie inside that array.
    for (long long p = start; p < start + count; p++) {
        const int v = con.pntVrtx[static_cast<std::size_t>(p)];
        if (v < 0 || v >= nvrtx) return false;
    }
    return true;
}

int srfitEvalGapSurf(int s, const ConSurf& con, double t, int* n, int* over, double stat[3]) {
    TraceFrame trace(kTraceEvalGapSurf, "srfitEvalGapSurf");
    *n = 0;
    *over = 0;
    stat[0] = 1e100;
    stat[1] = 0.0;
    stat[2] = 0.0;
    // If the line arrays differ in length, the shorter of lineStart and lineCount bounds
    // nlineUsed, and lineSurf is checked separately.
    const std::size_t nline =
        con.lineStart.size() < con.lineCount.size() ? con.lineStart.size() : con.lineCount.size();
    if (con.nlineUsed < 0 || static_cast<std::size_t>(con.nlineUsed) > nline ||
        static_cast<std::size_t>(con.nlineUsed) > con.lineSurf.size()) {
        traceError(kTraceEvalGapSurf, kBadEntry);
        return kBadEntry;
    }
    double dmin = 1e100;
    double dmax = 0.0;
    double sum = 0.0;
    int count = 0;
    int nover = 0;
    for (int k = 0; k < con.nlineUsed; k++) {
        // Lines of other surfaces and empty lines are skipped before validation, so a bad entry on
        // another surface does not fail this one.
        if (con.lineSurf[k] != s || con.lineCount[k] <= 0) continue;
        // The outputs are written only after the loop, so a failure here leaves the initial values
        // in place.
        if (!lineEntriesValid(con, k)) {
            traceError(kTraceEvalGapSurf, kBadEntry);
            return kBadEntry;
        }
        const int start = con.lineStart[k];
        for (int p = start; p < start + con.lineCount[k]; p++) {
            const double* a = &con.vrtxXyz[3 * static_cast<std::size_t>(con.pntVrtx[p])];
            const double* b = &con.pntXyz[3 * static_cast<std::size_t>(p)];
            const double dx = a[0] - b[0];
            const double dy = a[1] - b[1];
            const double dz = a[2] - b[2];
            const double d2 = dx * dx + dy * dy + dz * dz;
            // Example: vertex (0, 0, 0) and point (3, 4, 0) give d = 5, which counts as over only
            // when t < 5.
            const double d = d2 > 1e-100 ? std::sqrt(d2) : 0.0;
            if (d > t) nover++;
            sum += d;
            if (d < dmin) dmin = d;
            if (d > dmax) dmax = d;
        }
        count += con.lineCount[k];
    }
    *n = count;
    *over = nover;
    stat[0] = dmin;
    stat[1] = dmax;
    // The mean is taken over every point of the surface, including those at distance 0.
    stat[2] = count > 0 ? sum / count : 0.0;
    return 0;
}
