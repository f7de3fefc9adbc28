/*
 * Checks n against props, resets props and the base-point marks, builds per-region fit control in
 * a local vector, and returns the status of srfit3GenSimpleSurface run with that control.
 */
#include "app/simpletables.h"

#include <new>

#include "runtime/trace.h"
#include "surface/simplestage.h"

static constexpr int kTrace = 29105;

int superMainGenSimpleSurface(const MeshData& mesh, const PolygonProp& poly, const GenParam& gen,
                              int n, const uint8_t* rflags, const int* regionmap,
                              const std::vector<RegionInfo>& info,
                              const std::vector<FragmentClass>& fclass, SimpleSurface* table,
                              std::vector<SimpleSurfProp>* props, uint8_t* basepnt) {
    TraceFrame frame(kTrace, "superMainGenSimpleSurface");
    // Checked before any write, so a rejected call changes nothing.
    if (n < 0 || props->size() < static_cast<size_t>(n) + 1) {
        traceError(kTrace, 1);
        return 1;
    }
    for (int i = 0; i <= n; i++) (*props)[static_cast<size_t>(i)] = SimpleSurfProp{};
    for (int v = 0; v < mesh.vrtx.num; v++) basepnt[v] = 0;

    std::vector<SimpleFitCtrl> ctrl;
    // Only this allocation is guarded; a bad_alloc raised inside the builder reaches the caller.
    try {
        srfit3SetSimpleFitCtrl(n, rflags, &ctrl);
    } catch (const std::bad_alloc&) {
        traceError(kTrace, 2);
        return 2;
    }
    const int status = srfit3GenSimpleSurface(mesh, poly, n, rflags, regionmap, info, fclass,
                                              ctrl.data(), gen, table, props, basepnt);
    ctrl.clear();
    ctrl.shrink_to_fit();
    if (status != 0) traceError(kTrace, status);
    return status;
}
