#pragma once
// General and fillet region merges under flex proxies: every flagged region of a region map gets
// a biquadratic flex proxy (with its quadric), and merge passes under flex proxies then join
// adjacent regions whose union that proxy still carries, best pair first. The region map holds
// one region number 0..n per polygon (loop); flags one byte per region 0..n (1 = in use); the
// per-edge marks are one int per mesh edge (EdgeMarkBit): any set bit on an edge between two
// regions keeps them apart. Angles are in degrees, distances in model units.
//
// The figure of merit logged is the area-weighted root-mean-square normal angle of the whole mesh
// against the proxies: with a(p) the polygon area and θ(p) its angle to its region's proxy,
// e(p) = a(p) θ(p)², E the sum of e(p) over polygons 1..numpoly-1, A the sum of their areas and
// R = sqrt(E / A) (0 when A is not above 1e-100).
//
// Sideways calls: the proxy fits and the merge pass come from segment/ (proxy, proxymerge); one
// merge pass is srfit2MergeRegionFlexSurf of segment/proxymerge.h, the same pass as
// srfitMergeRegionFlexSurf under the classification name.

#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "segment/proxymerge.h"

// Merge of the general regions: fits the flex proxies of the flagged regions
// (srfitGenSecondFlexSurf), sets e(p), logs "errorsum3-0=" (E), "meanang=" and "upperang=" (R
// both), then runs two merge passes (srfit2MergeRegionFlexSurf with basetol, baseang, maxdist,
// maxangtol); before each "*ismooth=" (0, then 1), after each "errorsum3=", "meanang=" and
// "region_enum=" (the flagged regions). The proxies are not refitted between the passes. flags and
// map are rewritten in place; the proxies and errors are scratch, released on every path.
// Trace number 26525. Returns 0; 1 for n < 0 or a null array; otherwise the first non-zero status
// of the fit or of a pass, unchanged (the passes made before stay).
int srfit2MergeGeneralRegion1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                              double basetol, double baseang, double maxdist, double maxangtol,
                              int n, unsigned char* flags, int* map);

// Merge of the rebuilt fillet regions: as srfit2MergeGeneralRegion1 with one merge pass and no
// "*ismooth=" line; the closing lines are written only when the pass succeeds. Trace number
// 26525. Returns as srfit2MergeGeneralRegion1.
int srfit2MergeFilletRegion(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                            double basetol, double baseang, double maxdist, double maxangtol, int n,
                            unsigned char* flags, int* map);

// --- The figure of merit, shared with the general-region generation (classify/generalregion) ---
// A: the summed area of polygons 1..numpoly-1.
double srfitMeritArea(const MeshData& mesh, const PolygonProp& prop);
// Sets weights[p] = e(p) = a(p) angle[p]² for polygons 1..numpoly-1 (both arrays one entry per
// loop) and returns E.
double srfitMeritErrors(const MeshData& mesh, const PolygonProp& prop,
                        const std::vector<double>& angle, std::vector<double>* weights);
// E: the sum of weights over polygons 1..numpoly-1.
double srfitMeritSum(const MeshData& mesh, const std::vector<double>& weights);
// R = sqrt(e / a); 0 when a is not above 1e-100.
double srfitMeritAngle(double e, double a);
// The number of flagged regions 1..n.
int srfitFlaggedRegions(int n, const unsigned char* flags);
