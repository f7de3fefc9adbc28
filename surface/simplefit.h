#pragma once
// Simple-surface fitters: every flagged region gets one B-spline surface, in model coordinates,
// that approximates its mesh points. By the number of points npoint: below 8 the plane of the
// frame's first two axes over the points' box widened by half its size on each side; 8 to 23 the
// cubic copy of the region's polynomial over the exact box; 24 and more a weighted least-squares
// fit in the frame (the points with weight 1, a guide grid on the polynomial with weight 1e-5)
// that, when it misses a point by more than the tolerance, marks the region fixed and tries
// harder fits, keeping one only when it is better.
//
// The variants: srfit3GenSimpleSurface1 takes every vertex of a region and makes one harder fit
// with every weight 1, kept when its mean and largest residual are both smaller; variants 2 and
// 3 take only the base points (basepnt, one byte per mesh vertex) and refit up to 0, 1 or 2 times
// (below 64, from 64, from 256 points) with one more segment each way per pass, kept when the
// largest residual is smaller; variant 3 halves the fairing weights at every pass and logs the
// per-region residuals ("avebperr=", "maxbperr=", "sorted_maxbperr=").
//
// Tables are numbered by region from 1 (entry 0 stays empty), n + 1 entries each. The surfaces
// of the table are overwritten from scratch: entries 0..n and the simple-surface flags are
// zeroed first. A region's flag is set only once its surface is in the table. For least-squares
// surfaces stat gets meanerr and maxerr (residuals of the points at their frame parameters),
// uform and vform; for the plane and the polynomial copy these stay 0 and the points are measured
// by projection ("meanlen=", "maxlen="). stat[i].fix is set to 1 when the largest distance is
// above tol ("***fix_surface"). A region whose vertex listing, fit, mapping or form values fail
// is skipped without a status. A first least-squares fit whose control net reaches beyond the
// frame box of the region's points by more than the size of the part (the largest side of the
// mesh's bounding box) is refused, and the region gets the cubic copy of its polynomial that
// regions of 8 to 23 points get; a harder fit refused so is not kept. Folded points (a region
// that wraps around an axis, seen from its frame) make the fit ill-posed, and its net can lie
// tens of millimetres off a 20 mm part.
//
// Trace number 26233. Each returns 0, or the status of the first failed copy of a surface into
// the table (that region then has flag 0 and an empty entry; later regions go on).

#include <cstdint>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "numerics/polyset.h"
#include "segment/proxy.h"
#include "segment/regionprop.h"
#include "surface/simplesurf.h"

int srfit3GenSimpleSurface1(const MeshData& mesh, int n, const uint8_t* flags,
                            const RegionProp* prop, const PolyProxy* poly, const PolygonSet& set,
                            const SimpleFitCtrl* ctrl, double tol, uint8_t* sflags, Bsf* srf,
                            SimpleSurfProp* stat);
int srfit3GenSimpleSurface2(const MeshData& mesh, int n, const uint8_t* flags,
                            const RegionProp* prop, const PolyProxy* poly, const PolygonSet& set,
                            const SimpleFitCtrl* ctrl, const uint8_t* basepnt, double tol,
                            uint8_t* sflags, Bsf* srf, SimpleSurfProp* stat);
int srfit3GenSimpleSurface3(const MeshData& mesh, int n, const uint8_t* flags,
                            const RegionProp* prop, const PolyProxy* poly, const PolygonSet& set,
                            const SimpleFitCtrl* ctrl, const uint8_t* basepnt, double tol,
                            uint8_t* sflags, Bsf* srf, SimpleSurfProp* stat);

// The number of harder-fit passes of variants 2 and 3 for npoint points: 0 below 64, 1 from 64
// to 255, 2 from 256.
int srfit3HardFitPasses(int npoint);
