#pragma once
// Surface fairing and quality. A surface is sampled on a regular grid of points and normals over
// its domain and a margin of two grid steps on every side (the fairing grid), the grid relaxes to
// a fairer shape while the nodes near the constraint points of the surface's boundary lines stay
// put, and the surface is refitted to the faired grid when that lowers the grid's fairness energy
// by at least 5 %. The quality of a set of surfaces is the sum of their grids' fairness energies.
//
// Fairing grid of a surface with nsgmu x nsgmv segments over [umin, umax] x [vmin, vmax]:
// ku = max(nsgmu, 4), kv = max(nsgmv, 4); steps du = (umax - umin) / (8 ku), dv likewise;
// nu = 8 ku + 5 columns and nv = 8 kv + 5 rows, node (row i, column j) at entry i nu + j and
// parameters (umin - 2 du + j du, vmin - 2 dv + i dv). Fairness energy of a grid: the u- and
// v-bending fields of its points and normals (mathGridSecondDiff, mathGridFairMat) summed by
// mathGridFairEnergy.
//
// Tables are numbered by surface from 1 (entry 0 unused): flags (int, non-zero = flagged), the
// FragmentClass entries (only a surface whose zone byte is 0 is faired or measured), the region
// frames (RegionProp) and the surfaces (Bsf, model coordinates).

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "segment/classes.h"
#include "segment/regionprop.h"
#include "surftools/consurf.h"

// Whether a fairing that takes the energy from e0 to e1 is worth a refit: e1 at most 0.95 e0.
inline bool srfitFairEnergyLowered(double e0, double e1) {
    return !(e1 > 0.95 * e0);
}

// The summed fairness energy (*sum) of the fairing grids of the surfaces 1..n that are flagged and
// whose zone byte is 0, each taken in its region's frame; logs "isurf=" for each. A surface
// whose copy, grid or evaluation fails adds nothing. Returns 0. Trace number 26218.
int srfitCalcSurfQuality(int n, const int* flags, const FragmentClass* fclass, const Bsf* surfaces,
                         const RegionProp* prop, double* sum);

// Fairs the surfaces 1..n that are flagged and whose zone byte is 0 (logs "isurf="): the
// constraint points are the targets (vrtxXyz) of the points of the lines of the surface, in its
// frame, with their local x, y as parameters; the surface is passed over when a grid step is
// below ref[0] (or not positive), when a constraint point lies a full grid step or more outside
// its domain (trunc((x - umin) / du) outside 0..8 ku, likewise v), or when an evaluation fails.
// Nodes within 0.3246 sigma of a constraint point in the parameter plane (exp(-d^2 / sigma^2) >
// 0.9, sigma = 0.1 x the grid's v extent) are fixed; the node nearest to each vertex of the
// surface's polygons (surfmap: one surface number per loop of the mesh; logs "npoly=") is
// marked as region. The grid is faired (srfitFairGridPoint with tol and ref); its energies before
// (e0) and after (e1) are added to energy[0] and energy[1] (both zeroed on entry); when
// srfitFairEnergyLowered(e0, e1) the surface is refitted to the faired grid
// (srfitCalcGridPointSurface) and replaced by the result mapped back to model coordinates; a
// refit that fails or makes nothing leaves it. Returns 0; 1 when the lines of a surface hold more
// points than the ConSurf has in use or name vertices beyond those in use (the routine ends;
// surfaces faired so far stay). Trace number 26218.
int srfitGenFairSurface(const MeshData& mesh, int n, const int* flags, const RegionProp* prop,
                        const int* surfmap, const FragmentClass* fclass, const double tol[2],
                        const double ref[2], const ConSurf& con, Bsf* surfaces, double energy[2]);

// Fairs the grid of nu x nv points pnt with normals nrm (srfitFairGridIter): the fixed marks are
// held to the second tolerance tol[1], the region marks to the first tol[0], and the grid is
// pulled towards the m constraint points pos (local frame) at parameters uv with the correction
// tolerance ref[0]; urange x vrange are the grid's parameter ranges. out receives the faired
// points; the energy of the faired grid is recomputed (not passed on). Returns 0 or the first
// non-zero status (1 when nu or nv is below 3). Trace number 26299.
int srfitFairGridPoint(int nu, int nv, const double* pnt, const double* nrm,
                       const unsigned char* fixed, const unsigned char* region, int m,
                       const double* uv, const double* pos, const double urange[2],
                       const double vrange[2], const double tol[2], const double ref[2],
                       double* out);

// Refits the surface ref to the inner nodes of a grid of nu x nv points (the two outer rows and
// columns on every side dropped): node (row i, column j), 2 <= i <= nv - 3, 2 <= j <= nu - 3, at
// parameters (umin + j (umax - umin) / (nu - 1), vmin + i (vmax - vmin) / (nv - 1)), weight 1.
// The fit keeps the degrees and breakpoints of ref, with the continuity mu - 1 for one segment,
// else mu - (ncpu - mu - 1) / (nsgmu - 1) (likewise v), and starts from a deep copy of ref
// (cagdLsqMixBsfWdir, three fairness cells per segment, smoothing weight 0.01 each way). *made
// and *out come from the fit (both cleared first). Returns 0; 1 when the grid has no inner node
// or ref has no segment; the status of the copy or of the fit. Trace number 26295.
int srfitCalcGridPointSurface(int nu, int nv, const double urange[2], const double vrange[2],
                              const double* pnt, const Bsf& ref, int* made, Bsf* out);
