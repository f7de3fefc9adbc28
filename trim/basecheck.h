#pragma once
// Measures of a trimmed surface's base surface against the data of its region, for the base-
// surface check-and-repair passes and the base-surface builders: the fit data of a region (its
// marked mesh vertices, the base points, and samples of its trim loops), the base rate (how far
// the control net reaches beyond the base points), the distances of both point sets from a
// surface, and the size check that extends a base surface whose domain is too small or too large
// for the loop samples. None of them changes the surface it judges.
//
// Points are x y z triples in model units. Surface i of the TrimSurface array belongs to region i,
// whose polygons are group i of the polygon set. The domain of a Bsf is [us, ue] x [vs, ve] with
// us = brku[0], ue = brku[nsgmu], vs = brkv[0], ve = brkv[nsgmv]; DU = ue - us, DV = ve - vs.
// A distance is the square root of the squared length, 0 when that is not above 1e-100.

#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "numerics/polyset.h"

// Fit data of region isurf (trace number 26225): the distinct vertices of the group's polygons
// (polyGetLoopSetVrtx, room for three per polygon) whose mark is non-zero, ascending, into bpnt
// (*nump of them), and the loop samples of surface isurf (srfit3ReformInitCurveData: outer loop,
// then inner loops, 8 nsgm + 1 per curve) into lpnt, at most the mesh's vertex count of them
// (*nbp). bpnt and lpnt hold room for one point per mesh vertex; marks one byte per vertex.
// Returns 0; 1 when isurf lies outside the polygon set or the surface array; the status of
// polyGetLoopSetVrtx.
int srfit3ReformInitFormData(const MeshData& mesh, const PolygonSet& polys,
                             const std::vector<TrimSurface>& tbsf, const unsigned char* marks,
                             int isurf, int* nump, double* bpnt, int* nbp, double* lpnt);

// Base rate (trace number 26225): R / r, r the largest distance of the n points from their
// centroid and R the largest distance of a control point from it; 0 when n is 0, the surface has
// no control points in a direction, or r is below 1e-10. Returns 0.
int superCheckBaseSurface(const Bsf& s, int n, const double* pnt, double* rate);

// Fit errors (trace number 26225): for each point set separately, every max(1, n div 256)-th
// point from the first is projected (cagdProjPntBsfInit, cagdProjPntBsf); a point that does not
// project is left out. err1, err2 receive the mean and the largest distance of the first and the
// second set, {0, 0} for a set that is empty or none of whose points projects. Returns 0.
int superCheckTrimSurface(const Bsf& s, int count1, const double* pnt1, int count2,
                          const double* pnt2, double err1[2], double err2[2]);

// The feet of a point set on one surface, kept as they are found. A point's foot (the start
// cagdProjPntBsfInit, then cagdProjPntBsf) depends only on the surface and the point, so the
// measures and the size check that project the same points onto the same surface can share one
// projection per point. The owner clears the feet whenever the surface or the points change.
struct PointFeet {
    std::vector<unsigned char> state;  // per point: 0 not yet projected, 1 projected, 2 failed
    std::vector<double> uv;            // per projected point: u, v of its foot
    std::vector<double> dist;          // per projected point: its distance from the foot
};

// Makes f hold no foot of n points.
void srfit3ClearPointFeet(int n, PointFeet* f);

// superCheckTrimSurface with the feet of either set taken from, and added to, feet1 and feet2
// (null: projected afresh). The feet must belong to s and the sets as given. Same frame, same
// results.
int superCheckTrimSurfaceFeet(const Bsf& s, int count1, const double* pnt1, PointFeet* feet1,
                              int count2, const double* pnt2, PointFeet* feet2, double err1[2],
                              double err2[2]);

// The mean distance of the n points from s over those that project (*found false when none
// does), with the feet taken from, and added to, feet (null: projected afresh).
double srfit3MeanPointDistance(const Bsf& s, int n, const double* pnt, PointFeet* feet,
                               bool* found);

// Size check (trace number 26225). The loop samples that project give the box umin..umax,
// vmin..vmax ("uminmax=", "vminmax="); the zone is that box widened by rate times its extents
// ("uzone=", "vzone="), the box of the domain is the domain narrowed by rate DU / 2 and rate DV / 2
// at each end ("ubox=", "vbox="). When the samples leave the box or the box leaves the zone (strict
// tests) it logs "overrate=" and extends a copy of the surface (cagd2ExpandBoundBsf). *changed = 1
// when *result holds the extended surface; otherwise *result is zeroed or a copy. The caller
// releases *result in every case. Returns 0; the status of cagdCopyBsf or of a projection of the
// extension.
int srfit3ReformSizeBaseSurface(const Bsf& s, int nbp, const double* lpnt, double rate,
                                int* changed, Bsf* result);

// srfit3ReformSizeBaseSurface with the loop samples' feet taken from, and added to, feet (null:
// projected afresh; otherwise they must belong to s and lpnt). The extension of the copy reuses
// the feet of the samples that projected, as the copy holds the same surface. Same frames, same
// results.
int srfit3ReformSizeBaseSurfaceFeet(const Bsf& s, int nbp, const double* lpnt, PointFeet* feet,
                                    double rate, int* changed, Bsf* result);

// The extension step (trace number 27111): projects the n points onto *s and extends *s to
// [min(us, umin - rate DU), max(ue, umax + rate DU)] x [min(vs, vmin - rate DV), max(ve,
// vmax + rate DV)] (cagdExpandBsf); *changed = 1 when that succeeded. Returns 0 (also when the
// extension fails, *changed 0); the status of the first projection that fails (*changed 0,
// *s unchanged).
int cagd2ExpandBoundBsf(int n, const double* pnt, double rate, int* changed, Bsf* s);
