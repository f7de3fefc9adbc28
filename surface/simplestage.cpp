/*
 * Drives the simple-surface stage for regions 1..n. After checking the table sizes it zeroes stat
 * and basepnt, groups the mesh loops by region into a polygon set and computes the region frames.
 * It then runs the simple level (polynomial surfaces, base points, fitter) and the gen level
 * (projectors and re-parameterisation). Each step runs only when the one before returned 0, and
 * the first non-zero status is traced and returned. Both levels read table->frames; the simple
 * level fills table->flags, polysrf and simplesrf, and gen levels 2 to 5 read those simple
 * surfaces, so the levels must run in this order.
 */
#include "surface/simplestage.h"

#include <cstddef>

#include "numerics/polyset.h"
#include "runtime/trace.h"
#include "segment/fragprop.h"
#include "surface/basepoint.h"
#include "surface/polysurf.h"
#include "surface/reparam.h"
#include "surface/simplefit.h"

using Size = std::size_t;

static constexpr int kTrace = 26112;

int srfit3FreProjector(int n, const uint8_t* flags, Projector* proj) {
    for (int i = 1; i <= n; i++) {
        if (flags[i] != 0) srfit3FreProjector(&proj[i]);
    }
    for (int i = 0; i <= n; i++) srfit3FreProjector(&proj[i]);
    return 0;
}

// The simple surfaces by genpara.simplelevel: the polynomial surfaces, the base points and the
// simple-surface fitter of that level.
static int runSimpleLevel(const MeshData& mesh, const PolygonProp& poly, int n,
                          const uint8_t* flags, const PolygonSet& set, const SimpleFitCtrl* ctrl,
                          const GenParam& gen, SimpleSurface* table, SimpleSurfProp* stat,
                          uint8_t* basepnt) {
    // These are raw pointers into the table; the caller has already checked that every array holds
    // at least n + 1 entries.
    const RegionProp* prop = table->frames.data();
    PolyProxy* polysrf = table->polysrf.data();
    uint8_t* sflags = table->flags.data();
    Bsf* srf = table->simplesrf.data();
    const int level = gen.simplelevel;
    if (level == 0) {
        int status = srfit3GenPolySurface1(mesh, n, flags, prop, set, polysrf, stat);
        if (status == 0) {
            status = srfit3GenSimpleSurface1(mesh, n, flags, prop, polysrf, set, ctrl, gen.maxtol2,
                                             sflags, srf, stat);
        }
        if (status == 0) {
            // Fitter 1 uses every vertex of a region, so level 0 marks every vertex as a base
            // point, but only after both steps succeed.
            for (int v = 0; v < mesh.vrtx.num; v++) basepnt[v] = 1;
        }
        return status;
    }
    // Other levels fit nothing and leave basepnt all zero.
    if (level != 1 && level != 2) return 0;
    // Holds the B-spline forms of the polynomial surfaces, numbered by region. Only the base-point
    // step reads them, and they are released below whether or not the steps succeed.
    std::vector<Bsf> polybsf(static_cast<Size>(n) + 1);
    int status = srfit3GenPolySurface2(mesh, n, flags, prop, set, polysrf, polybsf.data(), stat);
    if (status == 0) {
        status =
            srfit3GenBasePoint(mesh, poly, n, flags, polybsf.data(), set, gen.extraang, basepnt);
    }
    if (status == 0) {
        status = level == 1 ? srfit3GenSimpleSurface2(mesh, n, flags, prop, polysrf, set, ctrl,
                                                      basepnt, gen.maxtol2, sflags, srf, stat)
                            : srfit3GenSimpleSurface3(mesh, n, flags, prop, polysrf, set, ctrl,
                                                      basepnt, gen.maxtol2, sflags, srf, stat);
    }
    for (Bsf& b : polybsf) cagdFreBsf(&b);
    return status;
}

// The projectors and the re-parameterisation of genpara.genlevel (1 to 5; other levels add
// nothing).
static int runGenLevel(const MeshData& mesh, const PolygonProp& poly, int n, const uint8_t* flags,
                       const PolygonSet& set, const std::vector<RegionInfo>& info,
                       const std::vector<FragmentClass>& fclass, const GenParam& gen,
                       SimpleSurface* table, SimpleSurfProp* stat) {
    const int level = gen.genlevel;
    // Returns before any scratch is allocated.
    if (level < 1 || level > 5) return 0;
    const RegionProp* prop = table->frames.data();
    std::vector<Projector> proj(static_cast<Size>(n) + 1);
    // Change marks of the re-parameterisation; they are discarded with the rest of the scratch
    // here.
    std::vector<uint8_t> change(static_cast<Size>(n) + 1, 0);
    const Bsf* srf = table->simplesrf.data();
    int status = 0;
    switch (level) {
        case 1:
            status = srfit3CalcProjector(mesh, poly, n, flags, prop, set, proj.data());
            break;
        case 2:
            status =
                srfit3CalcProjector2(mesh, n, flags, prop, set, info, fclass, srf, proj.data());
            break;
        case 3:
            status =
                srfit3CalcProjector3(mesh, n, flags, prop, set, info, fclass, srf, proj.data());
            break;
        case 4:
            status =
                srfit3CalcProjector4(mesh, n, flags, prop, set, info, fclass, srf, proj.data());
            break;
        default:
            status =
                srfit3CalcProjector5(mesh, n, flags, prop, set, info, fclass, srf, proj.data());
            break;
    }
    if (status == 0) {
        // Levels 1 to 3 use the first optimiser and levels 4 and 5 use the fourth; both rewrite
        // table->flags, simplesrf and stat in place.
        status = level <= 3 ? srfit3OptmzSimpleSurface(mesh, n, flags, prop, proj.data(), set,
                                                       table->flags.data(), change.data(),
                                                       table->simplesrf.data(), stat)
                            : srfit3OptmzSimpleSurface4(mesh, n, flags, prop, proj.data(), set,
                                                        table->flags.data(), change.data(),
                                                        table->simplesrf.data(), stat);
    }
    // Called whatever status the two steps returned.
    srfit3FreProjector(n, flags, proj.data());
    return status;
}

int srfit3GenSimpleSurface(const MeshData& mesh, const PolygonProp& poly, int n,
                           const uint8_t* flags, const int* regionmap,
                           const std::vector<RegionInfo>& info,
                           const std::vector<FragmentClass>& fclass, const SimpleFitCtrl* ctrl,
                           const GenParam& gen, SimpleSurface* table,
                           std::vector<SimpleSurfProp>* stat, uint8_t* basepnt) {
    TraceFrame frame(kTrace, "srfit3GenSimpleSurface");
    traceInt("simplelevel=", gen.simplelevel);
    traceInt("genlevel=", gen.genlevel);
    traceReal("extraang=", gen.extraang);
    traceReal("maxtol=", gen.maxtol2);
    if (n == 0) return 0;  // a run without regions: nothing to fit
    // Mapping a negative n to 0 keeps the conversion to size_t from wrapping; the negative n
    // itself is rejected just below.
    const Size need = static_cast<Size>(n < 0 ? 0 : n) + 1;
    if (n < 0 || table->flags.size() < need || table->polysrf.size() < need ||
        table->simplesrf.size() < need || table->frames.size() < need || stat->size() < need) {
        traceError(kTrace, 1);
        return 1;
    }
    // Gives fresh records for entries 0..n, so a region the steps skip keeps a zero status.
    for (Size i = 0; i < need; i++) (*stat)[i] = SimpleSurfProp{};
    for (int v = 0; v < mesh.vrtx.num; v++) basepnt[v] = 0;

    PolygonSet set;
    srfitInitPolygonSet(&set);
    // Groups the mesh loops by their region number in regionmap.
    int status = srfitGenPolygonSet(mesh.loop.num, n, regionmap, &set);
    if (status == 0) {
        status = srfitCalcRegionProp(mesh, poly, n, flags, regionmap, info, fclass,
                                     table->frames.data());
    }
    if (status == 0) {
        status = runSimpleLevel(mesh, poly, n, flags, set, ctrl, gen, table, stat->data(), basepnt);
    }
    if (status == 0) {
        status = runGenLevel(mesh, poly, n, flags, set, info, fclass, gen, table, stat->data());
    }
    // Released on every path once initialised, including after a failed group or frame step.
    srfitFrePolygonSet(&set);
    if (status != 0) traceError(kTrace, status);
    return status;
}
