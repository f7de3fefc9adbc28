#pragma once
// The free-form fitters over the extended region (sys.genflg 2 and 3): each selected region's
// surface is fitted from scratch to the points of the region grown into its neighbouring polygons
// (srfitGetExtendRegion, extension rate 0.04), in the region's frame, with the region's simple
// surface as a weak guide. The fairing weight of the fit is written into both smoothing weights
// of the region's SurfFitCtrl (fairu, fairv), the first fit's mean and largest point distance
// into its SurfFitErr.
//
// Tables are numbered by region from 1 (n + 1 entries, entry 0 unused): region flags regflg
// (non-zero: to receive a surface), RegionProp frames (frame, area, and the curvatures k1, k2 for
// the breakpoints), simple surfaces (model coordinates; one with a zero degree guides nothing),
// the simple-surface flags sflags, made (int, 1 once surf[i] holds a surface), SurfFitCtrl,
// SurfFitErr and surf. The region map gives one region per polygon loop; emarks one flag word per
// mesh edge (growth never crosses a non-zero word); vmarks one byte per mesh vertex, handed to the
// uniform sampling (srfitGenUniformPoint) when prop.simplflg is set.
//
// The points of a region: npoint0 extended-region points ("+init_pntnum="), replaced by uniform
// sample points when prop.simplflg is set; fewer than 16 become the flat mini grid of fewer than
// 256 points over the parameter box (pntsMiniGridPnt); more than 4096 are thinned to 4096, point
// j being the former point floor(j npoint / 4096) ("+calc_pntnum=" the count fitted). A fit's
// error rate is the share of points farther than genpara.allowance from the surface at their
// frame parameters.
//
// Sideways: the sample points and the smoothing weight come from surftools/ (extended region,
// uniform points, base-surface weight); the frames are segmentation's (segment/regionprop.h).

#include <cstdint>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "runtime/surffitctrl.h"
#include "segment/regionprop.h"
#include "surface/fitrecords.h"

// Status of the two fitters when a working buffer cannot be allocated.
constexpr int kExtFitAlloc = 2;

// Degree, continuity and breakpoint-count bounds of srfit2GenFlexSurf for a region of npoint0
// first points whose parameter box has the lengths ulen x vlen, with the patch length plen.
struct FlexSurfBounds {
    int degree;      // 2 up to 44 points, else 3
    int cont;        // degree - 1
    int minu, maxu;  // bounds of the u breakpoint count (segments minu - 1 .. maxu - 1)
    int minv, maxv;  // the same in v
    int su, sv;      // Su and Sv: at most su - 1 (sv - 1) segments after any doubling
};

// The bounds of the table: up to 44 points degree 2 with one segment each way; 45 to 79 degree 3
// with one segment; 80 and more degree 3 with min(S, 2) - 1 to S - 1 segments, where
// M = floor(sqrt(0.2 npoint0)), M' = 3 below 4 else min(M - 1, 13), Su = min(floor(ulen / plen)
// + 2, M') and Sv likewise (a patch length at most 1e-10 counts as no limit from the lengths).
FlexSurfBounds srfitFlexSurfBounds(int npoint0, double ulen, double vlen, double plen);

// Whether a fit with the error rate `rate` over a region of npoint0 first points is refined with
// the segment counts nsu x nsv doubled: rate > 0.1, npoint0 >= 256, 2 nsu <= su - 1 and
// 2 nsv <= sv - 1. (The third fit tests the same with the doubled counts; npoint0 is then that
// of the region, which passed already.)
bool srfitFlexSurfRefines(double rate, int npoint0, int nsu, int nsv, int su, int sv);

// The fitter of sys.genflg 2. Sets *count = 0, then gives every region i = 1..n with regflg[i]
// set and made[i] = 0 (so primitive patches made before stay) a surface ("iregion="): the points
// above; the fairing weight (srfitBaseSmoothWeight of the region's area over the box, lambda
// gen.lambda) into ctrl[i]; breakpoints by cagdBrkptUniform (curvatures k1, k2, gen.dfactor, the
// bounds of srfitFlexSurfBounds with plen = gen.patchrate x prop.aveedge); the first fit
// (cagdCreBaseBsf, guide weight 0.0002, the simple surface as guide; "errate(1)=", "+cpnum1=")
// is stored in surf[i], its mean and largest distance in err[i], then made[i] = 1. When
// srfitFlexSurfRefines holds, the midpoints of all spans are inserted as knots (cagdAddKnotBsf)
// and the surface refitted on the doubled breakpoints (cagdCreFlexBsf; "errate(2)=",
// "+cpnum2="); when that rate again refines, every inner breakpoint is inserted once more and the
// surface refitted with continuity lowered by one ("errate(3)=", "+cpnum3="). A refit replaces
// surf[i] only when its error rate is strictly below the best so far; err[i] keeps the first
// fit's values. A region whose simple surface has no degree refits with its own current surface
// as the guide. A region whose points, sampling, grid, breakpoints or first fit fail is passed
// over without a surface. Sets *count = n at the end. Trace number 26227. Returns 0; the status
// of a failing knot insertion or refit, at once (*count stays 0, surfaces made so far stay);
// kExtFitAlloc when a buffer cannot be allocated.
int srfit2GenFlexSurf(const MeshData& mesh, const uint8_t* vmarks, const PolygonProp& prop,
                      const int* emarks, int n, const uint8_t* regflg, const RegionProp* rprop,
                      const int* map, const Bsf* simple, const GenParam& gen, int* count, int* made,
                      SurfFitCtrl* ctrl, SurfFitErr* err, Bsf* surf);

// The fitter of sys.genflg 3. Sets *count = 0, then fits every region i = 1..n with regflg[i]
// set, a simple surface (sflags[i] = 1) and made[i] = 0 ("iregion="): the points and fairing
// weight as above; breakpoints by cagdBrkptUniform with degree 3 and 1 or 2 segments each way;
// the fit (cagdCreBaseBsf, degree 3, continuity 2, guide weight 0.0002, the simple surface as
// guide; "errate(1)=", "+cpnum1=") is stored in surf[i], its errors in err[i], then made[i] = 1;
// then surf[i] is replaced by its re-approximation with twice the segment counts (cagdRefitBsf2,
// degree 3, weights 1.0, through the frame) when that succeeds, and the region's point count and
// mean distance enter the summary; when it fails the first fit stays. Logs "meanerror=" (the sum
// of the summarised mean distances over the sum of their point counts, 0 without any) and sets
// *count = n. Trace number 26227. Returns 0; kExtFitAlloc when a buffer cannot be allocated.
int srfit2GenPureSurf3(const MeshData& mesh, const uint8_t* vmarks, const PolygonProp& prop,
                       const int* emarks, int n, const uint8_t* regflg, const RegionProp* rprop,
                       const int* map, const uint8_t* sflags, const Bsf* simple,
                       const GenParam& gen, int* count, int* made, SurfFitCtrl* ctrl,
                       SurfFitErr* err, Bsf* surf);
