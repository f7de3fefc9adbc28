#pragma once
// Domain evaluators: how well a domain (a list of mesh polygons: a chart, a fragment or a group of
// fragments) conforms to one shape class. Each member returns a rate that its caller compares
// with a tolerance; a small rate means the domain is of the class. The evaluators only measure.
//
// Common arguments: the mesh, its polygon properties (centroid and unit normal per polygon) and
// its curvature properties, then the polygon count n and the list of n polygon numbers. A member
// reads only the records it needs; every output is set to 0 first.
//
// k(p) is the signed larger-magnitude principal curvature of polygon p (GeomProp kappa[p][1]).
// The centre-based members (sphere, cylinder, fillet, sweep, simple) take the polygons whose
// GeomProp valid byte is set and whose |k| is at least 1e-10 (a smaller one would put the centre
// at infinity), and that the property arrays cover; the others are ignored. Over these m
// polygons, in list order: the curvature centre c(p) = centroid(p) - normal(p) / k(p), and the
// mean radius R = the mean of 1 / |k(p)|. With m = 0 every member returns 0 with all outputs 0.
// The stream member takes the polygons whose valid byte is set.
//
// A polygon's ring is the polygons across its edges (polyGetLoopVrtx with room for 16 edges;
// the exterior 0 is skipped): status 1 when the polygon lies on neither side of its first edge
// (or is not in the loop table), 2 when the walk breaks, 3 when the ring has more than 16 edges.
// Angles are in degrees.
//
// Tolerances the classification steps compare the rates with: sphere and cylinder
// segpara.extratol1; stream segpara.streamang; fillet rate below segpara.extratol1 and openang
// below 180 (level 4 also radius below segpara.maxradius); sweep and simple segpara.extratol2.

#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"

// The rate given to a domain that cannot be rated: never below any tolerance.
constexpr double kDomainRateNone = 1e100;

// Sphere (trace number 26744): o = the mean of the centres; rate = sqrt(mean |c(p) - o|^2) / R.
// Returns 0.
int srfit2EvalSphereDomain(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                           int n, const int* list, double* rate);

// Cylinder (trace number 26745): the axis is the centroid and first principal axis of the
// centres (pntsCalcAxis3D); rate = sqrt(mean of the squared distances of the centres from that
// line) / R. Returns 0, or the status of pntsCalcAxis3D (rate 0).
int srfit2EvalCylinderDomain(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                             int n, const int* list, double* rate);

// Stream (trace number 26745), the mean crossing angle of the principal directions: for every
// polygon p of the list with a valid curvature, every ring neighbour q that is in the list and
// has a valid curvature adds acos(|dir(p) . dir(q)|) (0 when the absolute dot product is 1 or
// more), dir the GeomProp direction; each adjacent pair is met from both sides. rate = the mean
// of the added angles, 0 when none. Returns 0; 1, 2 or 3 for a broken ring (rate 0).
int srfit2EvalStreamDomain(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                           int n, const int* list, double* rate);

// Fillet, level 2 (trace number 26749). The centres are smoothed in five passes (each centre
// becomes the mean of itself and the centres of its ring neighbours that are centre-valid list
// members, from the previous pass); rate = sqrt(mean |c(p) - s(p)|^2) / R, s the smoothed
// centres. A spine curve is fitted through the smoothed centres in list order (cagd2LsqFairBcv2:
// unit weights, 2 segments, fairing weight 1.0); when that fit fails (fewer than 5 centres),
// openang stays 0. Otherwise the spine's parameter range is cut into m / 256 + 1 equal slices
// (both ends of a slice inclusive); a slice of 15 polygons or fewer, or whose smoothed centres
// give no axis, is skipped. In a slice: g = the mean centroid, o and a1 the centroid and first
// principal axis of the smoothed centres, e = normalise(g - o), b = normalise(e x a1); each
// polygon's d = normalise(centroid - s), d' = normalise((d.e) e + (d.b) b), theta = acos(e.d'),
// negated when d'.b < 0; the slice's spread is max theta - min theta. openang = the largest
// spread, 0 when no slice qualifies. Returns 0; 1, 2 or 3 for a broken ring (all outputs 0).
int srfit2EvalFilletDomain2(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            int n, const int* list, double* rate, double* openang);

// Fillet, level 4 (trace number 26749): as srfit2EvalFilletDomain2, with radius = R.
int srfit2EvalFilletDomain3(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            int n, const int* list, double* rate, double* radius, double* openang);

// Sweep (trace number 26745), the local planarity of the centres. The neighbourhood of each
// centre-valid polygon p is p and two expansion steps, each appending the polygons of
// polyGetLoopRingSweep (not 0, not yet listed) of every polygon added by the step before (a
// query with a non-zero status adds nothing); a neighbourhood that would exceed 256 polygons
// makes p contribute nothing. With at least 3 centres of centre-valid list members in the
// neighbourhood and their least-squares plane made (pntsCalcAxis3D2), delta(p) = their mean
// absolute distance from that plane and p adds delta(p)^2. rate = sqrt(sum / m) / R, every
// centre-valid polygon counting in m. Returns 0.
int srfit2EvalSweepDomain(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          int n, const int* list, double* rate);

// Simple (trace number 26745), agreement of the mesh curvature with a fitted height surface.
// Frame: the centroid o and principal axes of the polygons' centroids (pntsCalcAxis3D); local
// coordinates (x, y, z) of the centroids. With m >= 8: a degree-5 one-span height surface over
// the extent of x and y (cagdLsqBsfWdir, unit weights, continuity 4, fairness weight 1.0 in
// both directions) moved to model coordinates (cagdTranGlBsf). Per polygon, at its fitted
// parameters: N = the negated unit normal (cagdCalcNormBsf; the zero vector when none is found),
// rho = the signed radius of curvature along v (cagdCalcCurvRadius of S_v, S_vv with N as the
// reference: negative when the centre of the v curve lies along N), so that cs = S - rho N is
// that centre; ratio = |c(p) - cs| / |rho| (so a domain and its mirror image rate alike).
// Ratios of at most 2 are summed and counted (a rho of magnitude below 1e-100 gives no ratio);
// rate = sum / count. With no counted ratio, or with
// 1 to 7 polygons (after a linear height fit, pntsGenPolySrf1, whose failure returns its status)
// the rate is kDomainRateNone. Logs "rate=". Returns 0, or the status of pntsCalcAxis3D,
// pntsGenPolySrf1, cagdLsqBsfWdir or cagdTranGlBsf (rate 0).
int srfit2EvalSimpleDomain(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                           int n, const int* list, double* rate);
