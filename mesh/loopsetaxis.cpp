/*
 * Fits a local frame, a centre and three principal axes, to a set of mesh vertices. There are
 * three entry points: one takes polygon loops and gathers their distinct vertices with
 * polyGetLoopSetVrtx, one takes corners already gathered, and one takes a vertex set. All three
 * pass their list to axisOfVrtx, which copies the positions into a flat array and calls
 * pntsCalcAxis3D. Each entry point opens its own trace frame and reports a non-zero status through
 * traceError.
 */
#include "mesh/loopsetaxis.h"

#include <cstddef>
#include <vector>

#include "mesh/walk.h"
#include "numerics/axes.h"
#include "runtime/trace.h"

static constexpr int kTraceCalcLocalAxis = 27139;

// The principal-axes fit of the nvrtx listed vertices into centre and axis (untouched on a
// non-zero status, which is that of pntsCalcAxis3D).
static int axisOfVrtx(const MeshData& mesh, int nvrtx, const int* vlist, double centre[3],
                      LocalAxis* axis) {
    // The size is computed in size_t, so 3 * nvrtx cannot overflow int.
    std::vector<double> points(3 * static_cast<std::size_t>(nvrtx));
    for (int i = 0; i < nvrtx; i++) meshVrtxPoint(mesh, vlist[i], &points[3 * i]);

    double c[3];
    double frame[3][3];
    const int status = pntsCalcAxis3D(nvrtx, points.data(), c, frame);
    // Outputs are written only after a successful fit, so a failure leaves centre and axis as they
    // were.
    if (status != 0) return status;
    for (int k = 0; k < 3; k++) {
        centre[k] = c[k];
        axis->axis0[k] = frame[0][k];
        axis->axis1[k] = frame[1][k];
        axis->axis2[k] = frame[2][k];
    }
    return 0;
}

int srfit2CalcLocalAxis(const MeshData& mesh, int n, const int* loops, double centre[3],
                        LocalAxis* axis) {
    TraceFrame trace(kTraceCalcLocalAxis, "srfit2CalcLocalAxis");
    // Gives room for three vertices per polygon, for example n = 4 gives 12. A zero or negative n
    // gives no room.
    const int capacity = n > 0 ? 3 * n : 0;
    // The extra entry keeps the buffer non-empty even when capacity is 0.
    std::vector<int> vlist(static_cast<std::size_t>(capacity) + 1);
    int nvrtx = 0;
    int status = polyGetLoopSetVrtx(mesh, n > 0 ? n : 0, loops, capacity, &nvrtx, vlist.data());
    if (status == 0) status = axisOfVrtx(mesh, nvrtx, vlist.data(), centre, axis);
    if (status != 0) traceError(kTraceCalcLocalAxis, status);
    return status;
}

int srfit2CalcLocalAxisOfCorners(const MeshData& mesh, int nv, const int* vrtx, double centre[3],
                                 LocalAxis* axis) {
    TraceFrame trace(kTraceCalcLocalAxis, "srfit2CalcLocalAxis");
    // Unlike srfit2CalcVrtxSetLocalAxis, an empty list is not rejected here; the fit itself
    // decides the status.
    const int status = axisOfVrtx(mesh, nv > 0 ? nv : 0, vrtx, centre, axis);
    if (status != 0) traceError(kTraceCalcLocalAxis, status);
    return status;
}

int srfit2CalcVrtxSetLocalAxis(const MeshData& mesh, int nv, const int* vrtx, double centre[3],
                               LocalAxis* axis) {
    TraceFrame trace(kTraceCalcLocalAxis, "srfit2CalcVrtxSetLocalAxis");
    // An empty or negative count gives status 1 without calling the fit.
    const int status = nv > 0 ? axisOfVrtx(mesh, nv, vrtx, centre, axis) : 1;
    if (status != 0) traceError(kTraceCalcLocalAxis, status);
    return status;
}
