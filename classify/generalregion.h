#pragma once
// General-region generation: a set of small regions grows into larger ones by alternating proxy
// fits with pair merges, in up to three stages (two under quadric proxies, the last under flex
// proxies), tracking the area-weighted root-mean-square normal angle R of the whole mesh against
// the proxies (see classify/flexmerge.h: e(p) = a(p) θ(p)², E = Σ e(p) over polygons
// 1..numpoly-1, A = Σ a(p) over the same polygons, R = sqrt(E / A), 0 when A is not above 1e-100).
//
// | stage | iterations | proxy fit                          | merge (tolerances) | | 1     |
// numsmooth1 | quadric, again before iteration ≥ 1 | srfitMergeRegionPolySurf (basedistol, | | | |
// | baseangtol, 2 baseangtol)             | | 2     | numsmooth2 | quadric, once | as stage 1 | | 3
// | numsmooth3 | flex patch with quadric, once      | srfitMergeRegionFlexSurf (mindistol,  | | |
// |                                    | minangtol, maxdistol, 2 minangtol)    | Stages 1 and 2 end
// after an iteration that raises R above the stage's starting R0 (its merges stand); stage 3 runs
// all its iterations. The second driver runs after every merge a k-means pass of the stage (flat
// proxies with numkloop1, quadric with numkloop2, flex with numkloop3 iterations).
//
// Inputs: the per-edge marks (one int per mesh edge, EdgeMarkBit; passed on to the merges and
// k-means passes), n region numbers, the region flags (one byte per region 0..n) and the region
// map (one region number 0..n per polygon), both rewritten in place. The proxies and per-polygon
// errors are scratch, released on every path (flex surfaces with cagdFreBsf).
//
// Sideways calls: the fits, merges and k-means passes come from segment/ (proxy, proxymerge,
// kmeans).

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"

// Alternates fits and merges as above. Logs at the start "segpara.mergelevel=",
// "segpara.mergeproxy=", "segpara.numsmooth1=" .. "segpara.numsmooth3=", "segpara.numkloop1=" ..
// "segpara.numkloop3=", "segpara.mindistol=", "segpara.minangtol=", "segpara.basedistol=",
// "segpara.baseangtol="; per stage "errorsum<s>-0=" (E after the first fit), "meanang=" and
// "upperang=" (R0 both); per iteration "*ismooth=" (from 0), "errorsum<s>=" (E), "meanang=" (R)
// and "region_enum=" (flagged regions 1..n). Trace number 26525. Returns 0 (with all three counts
// 0 nothing but the parameter lines happens); 1 for n < 0 or a null array; otherwise the first
// non-zero status of a fit or merge, unchanged (map and flags as the last successful pass left
// them).
int srfit2GenGeneralRegion1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                            const SegParam& seg, int n, unsigned char* flags, int* map);

// As srfit2GenGeneralRegion1 with the stage's k-means pass after every merge
// (srfitKmeansRegionFlatSurf, srfitKmeansRegionPolySurf, srfitKmeansRegionFlexSurf). Trace number
// 26525. Returns as srfit2GenGeneralRegion1, or the status of a k-means pass.
int srfit2GenGeneralRegion2(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                            const SegParam& seg, int n, unsigned char* flags, int* map);
