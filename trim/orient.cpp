#include "trim/orient.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "bspline/tbsf.h"
#include "numerics/geometry.h"

// Samples per curve of the orientation polygon: loops of one or two curves need more than a start
// and a middle point per curve to enclose an area at all.
static int samplesPerCurve(int ncurve) {
    return ncurve <= 2 ? 8 : 2;
}

// Whether the surface's arrays hold what its counts say.
static bool completeSurface(const Bsf& s) {
    const long long npoint = static_cast<long long>(s.ncpu) * s.ncpv;
    const long long nweight = static_cast<long long>(s.nwgtu) * s.nwgtv;
    return s.ncpu > 0 && s.ncpv > 0 && s.nknotu > 0 && s.nknotv > 0 &&
           static_cast<long long>(s.cp.size()) >= 3 * npoint &&
           static_cast<long long>(s.knotu.size()) >= s.nknotu &&
           static_cast<long long>(s.knotv.size()) >= s.nknotv &&
           static_cast<long long>(s.wgt.size()) >= (nweight > 0 ? nweight : 0) &&
           static_cast<long long>(s.brku.size()) >= s.nsgmu + 1 && s.nsgmu >= 0 &&
           static_cast<long long>(s.brkv.size()) >= s.nsgmv + 1 && s.nsgmv >= 0;
}

// The signed area of the (u, v) images of the outer loop's samples on base.
static double outerLoopArea(const Bsf& base, const TrimLoops& loops) {
    if (loops.nouter <= 0) return 0.0;
    const Blop& outer = loops.outer;
    const int ncurve = std::min(outer.n3d, static_cast<int>(outer.tbcv.size()));
    const int per = samplesPerCurve(ncurve);
    std::vector<double> uv;
    for (int i = 0; i < ncurve; i++) {
        const LoopCurve& lc = outer.tbcv[static_cast<std::size_t>(i)];
        const double t0 = lc.para[0];
        const double t1 = lc.para[1];
        for (int k = 0; k < per; k++) {
            const double t = t0 + (t1 - t0) * k / per;
            double p[3];
            double q[2] = {0.0, 0.0};
            if (cagdEvalBcv(lc.bcv, t, p) != 0) continue;
            if (cagdProjPntBsf2(base, p, q) != 0) continue;
            uv.push_back(q[0]);
            uv.push_back(q[1]);
        }
    }
    const int n = static_cast<int>(uv.size() / 2);
    if (n < 3) return 0.0;
    double mean[2];
    double area = 0.0;
    mathCalcArea2D(n, uv.data(), mean, &area);
    return area;
}

// Assembles the trimmed surface from the surface s as it is.
static int assemble(const Bsf& s, const TrimLoops& loops, TrimSurface* out) {
    const double upara[2] = {s.brku[0], s.brku[static_cast<std::size_t>(s.nsgmu)]};
    const double vpara[2] = {s.brkv[0], s.brkv[static_cast<std::size_t>(s.nsgmv)]};
    return cagdCreTbsf(s.mu, s.mv, s.nknotu, s.knotu.data(), s.nknotv, s.knotv.data(), s.ncpu,
                       s.ncpv, s.cp.data(), s.nwgtu, s.nwgtv, s.wgt.data(), upara, vpara,
                       loops.nouter, loops.ninner, loops.outer, loops.inner.data(), out);
}

int srfitGenOrientTrimSurf(const Bsf& base, const TrimLoops& loops, TrimSurface* out) {
    if (!completeSurface(base)) return 9;
    if (loops.nouter < 0 || loops.nouter > 1 || loops.ninner < 0 ||
        static_cast<std::size_t>(loops.ninner) > loops.inner.size())
        return 10;
    if (outerLoopArea(base, loops) > 0.0) return assemble(base, loops, out);

    Bsf transposed;
    const int status = cagdTransposeBsf(base, &transposed);
    if (status != 0) return status;
    const int result = assemble(transposed, loops, out);
    cagdFreBsf(&transposed);
    return result;
}
