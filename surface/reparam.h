#pragma once
// Re-parameterisation of the simple surfaces: every region whose projector is more than the plain
// region frame (kind above 1) gives its vertices new parameters through the projector, refits its
// simple surface in the frame with those parameters (the vertices with weight 1, guide points on
// the current surface with weight 1e-5), and keeps the refit only when it is close enough to the
// mesh and its control net is at most half as long again.
//
// srfit3OptmzSimpleSurface: guide points on a uniform grid of the new parameter box, fairing
// weights 20; kept when the new mean and largest distance do not exceed the stored meanerr and
// maxerr. srfit3OptmzSimpleSurface4: guide points from srfit3ParameterizationGrid, fairing
// weights 1, breakpoints rebuilt from the knots; kept when the new largest distance does not
// exceed 0.5 maxerr (logs "**parameter=" "fillet" for kind 4, "flex_surface" for kind 5).
// Both then ask the form values of the refit to stay within 1.5 times the stored uform and vform.
//
// Per region (flag, simple-surface flag and projector kind above 1; logs "iregion=",
// "paraform="): at least 24 distinct vertices, the degrees and segment counts of the current
// surface (continuity one below the degree); logs "meanlen=", "maxlen=" (the refit's) and
// "meanlenz=", "maxlenz=" (stored). A kept refit is mapped to model coordinates and copied
// before the old surface is released; then change[i] = 1, "change=" 1, and stat[i] gets npoint,
// meanerr, maxerr, uform, vform of the new surface. Every failure leaves the region as it was.
// Tables numbered by region from 1, n + 1 entries. Trace number 26233. Return 0.
#include <cstdint>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "numerics/polyset.h"
#include "segment/regionprop.h"
#include "surface/simplesurf.h"
#include "surftools/projector.h"

int srfit3OptmzSimpleSurface(const MeshData& mesh, int n, const uint8_t* flags,
                             const RegionProp* prop, const Projector* proj, const PolygonSet& set,
                             const uint8_t* sflags, uint8_t* change, Bsf* srf,
                             SimpleSurfProp* stat);
int srfit3OptmzSimpleSurface4(const MeshData& mesh, int n, const uint8_t* flags,
                              const RegionProp* prop, const Projector* proj, const PolygonSet& set,
                              const uint8_t* sflags, uint8_t* change, Bsf* srf,
                              SimpleSurfProp* stat);

// The distance test of a refit: variant 1 (srfit3OptmzSimpleSurface) passes when mean <= meanerr
// and max <= maxerr; variant 4 when max <= 0.5 maxerr.
bool srfit3ChkReparamDist(int variant, double mean, double max, double meanerr, double maxerr);

// The form test of a refit: uf <= 1.5 uform and vf <= 1.5 vform.
bool srfit3ChkReparamForm(double uf, double vf, double uform, double vform);
