#include "surface/autodeform.h"

#include "runtime/trace.h"

static constexpr int kTrace = 26225;

int superAutoDeformSurface(const MeshData&, const SysParam&, const GenParam&, int, int*,
                           const RegionProp*, const int*, const FragmentClass*, SurfFitCtrl*,
                           const SurfFitErr*, LocalPntSet*, Bsf*, const double*, BrepModel*,
                           ConSurf*) {
    TraceFrame frame(kTrace, "superAutoDeformSurface");
    return 0;
}

int superAutoDeformSurface2(const MeshData&, const SysParam&, const GenParam&, int, int*,
                            const RegionProp*, const int*, const FragmentClass*, SurfFitCtrl*,
                            const SurfFitErr*, LocalPntSet*, Bsf*, uint8_t*, Bcv*, CurveFitCtrl*,
                            const double*, BrepModel*, ConSurf*) {
    TraceFrame frame(kTrace, "superAutoDeformSurface2");
    return 0;
}
