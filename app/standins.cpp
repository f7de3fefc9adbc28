// STAND-INS, to be replaced when the region-surface stage lands (see standins.h).
#include "app/standins.h"

// No parameter is named, so nothing is read; curveflags, curves and ctrl come back exactly as the
// caller passed them, and status 0 lets the caller carry on with no curve built.
int srfit3GenSimpleCurve2(const MeshData&, const BrepModel&, double, const double*,
                          std::vector<unsigned char>*, std::vector<Bcv>*,
                          std::vector<LineFitCtrl>*) {
    return 0;
}

// No argument is read and no output is written: ctrl, topo, made and surf keep their incoming
// contents, and 1 is the only status returned.
int superAutoSurface(const MeshData&, const PolygonProp&, const std::vector<int>&, int,
                     const std::vector<unsigned char>&, const std::vector<int>&,
                     const std::vector<RegionInfo>&, const std::vector<FragmentClass>&,
                     const std::vector<unsigned char>&, const std::vector<RegionProp>&,
                     const std::vector<Bsf>&, std::vector<SurfFitCtrl>*,
                     const std::vector<unsigned char>&, const std::vector<unsigned char>&,
                     const std::vector<Bcv>&, const std::vector<LineFitCtrl>&,
                     const std::vector<unsigned char>&, const std::vector<double>&, const SysParam&,
                     const GenParam&, const double*, BrepModel*, std::vector<int>*,
                     std::vector<Bsf>*) {
    return 1;
}

// Same parameters as superAutoSurface with prevmap added after regflags; it likewise leaves every
// output untouched and returns 1 on every call.
int superAutoNewSurface(const MeshData&, const PolygonProp&, const std::vector<int>&, int,
                        const std::vector<unsigned char>&, const std::vector<int>&,
                        const std::vector<int>&, const std::vector<RegionInfo>&,
                        const std::vector<FragmentClass>&, const std::vector<unsigned char>&,
                        const std::vector<RegionProp>&, const std::vector<Bsf>&,
                        std::vector<SurfFitCtrl>*, const std::vector<unsigned char>&,
                        const std::vector<unsigned char>&, const std::vector<Bcv>&,
                        const std::vector<LineFitCtrl>&, const std::vector<unsigned char>&,
                        const std::vector<double>&, const SysParam&, const GenParam&, const double*,
                        BrepModel*, std::vector<int>*, std::vector<Bsf>*) {
    return 1;
}
