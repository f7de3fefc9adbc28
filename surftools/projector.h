#pragma once
// The projector of a region: a kind of projection, a frame, a characteristic length and, for
// some kinds, a curve. The parameterisation of a region maps the region's mesh vertices through
// its projector to parameters of the region's simple surface. The projector stage gives every
// flagged region of the simple-surface stage its projector, in one of five variants: variant 1
// measures the mesh alone and recognises spheres and cylinders by geometric tests; variants 2 to
// 5 measure the region's simple surface and take the form from the region type that
// classification gave the region.
//
// The stage reads the sharp edges (mesh/sharpedge.h), the region frames of segmentation
// (segment/regionprop.h) and the region types of classification (segment/classes.h).
//
// Tables are numbered by region from 1 (entry 0 stays empty): the region flags (one byte per
// region, non-zero = flagged), the RegionProp table, the polygon set (group i = the polygons of
// region i), the simple surfaces and the projectors, n + 1 entries each.

#include <memory>
#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "segment/classes.h"
#include "segment/regionprop.h"

// The projection of one region. Kinds (paraform): 1 the region frame; 2 cylinder (origin a
// point on the axis, axis0 the axis, size the radius); 3 sphere (size the radius); 4 fillet
// (variant 2: origin, frame and size of the sweep with its curve; variants 4 and 5: the region
// frame, with the guide line when one is kept); 5 another curved region with a guide line
// (variant 5); 12 another curved region; 0 not made.
struct Projector {
    int paraform = 0;       // kind of projection
    double origin[3] = {};  // reference point of the projection
    double axis0[3] = {};   // unit axes of the projection frame
    double axis1[3] = {};
    double axis2[3] = {};
    double size = 0.0;              // characteristic length; 0 for the kinds without one
    std::unique_ptr<Bcv> sweepcrv;  // sweep curve of a fillet region (variant 2), else null
    std::unique_ptr<Bcv> uguide;    // guide line in the parameter plane of the simple surface
                                    // (points (u, v, 0); variants 4 and 5), else null
    std::unique_ptr<Bcv> extracrv;  // null after every variant; released with the other two
};

// Releases the three curves of the projector and zeroes the record. Returns 0.
int srfit3FreProjector(Projector* proj);

// Whether variant 5 keeps a guide line whose mean turn from the u direction is aveang degrees:
// 10 <= aveang <= 40.
bool srfit3KeepGuideLine(double aveang);

// Variant 1. Marks the sharp edges at 30 degrees (srfitTraceSharpEdges) and takes the mean edge
// length (polyCalcEdgeLength); then for every flagged region i = 1..n in ascending order (logs
// "iregion="): paraform 1 with the origin and axes of prop[i]; with at least 32 polygons, the
// vertex normals from the polygon normals of poly (srfitCalcVrtxNorm); when the mean of
// acos(Z · n) over the vertices is at least 30 degrees, curvature centres p - n / lambda from the
// curvature tensor within 2.5 mean edge lengths (lambda its eigenvalue of largest magnitude; a
// vertex whose tensor fails, whose determinant is below 1e-30 in magnitude or whose lambda is
// below 1e-10 in magnitude has none); then, in the frame "srfit3CalcCurveProjector" (trace
// number 26781), the sphere test (accepted: paraform 3), else the cylinder test (accepted:
// paraform 2; failed: paraform 1), else paraform 12. Vertices without a normal or a centre take
// part in no mean and no test; a region without any centre keeps paraform 1. Returns 0; 1 when
// the normals of poly do not cover the mesh's loops (nothing written); the status of
// srfitTraceSharpEdges, polyCalcEdgeLength or polyGetLoopSetVrtx, which ends the stage at once
// (the region being processed keeps paraform 1). Trace number 26233.
int srfit3CalcProjector(const MeshData& mesh, const PolygonProp& poly, int n,
                        const unsigned char* flags, const RegionProp* prop, const PolygonSet& set,
                        Projector* proj);

// Variants 2 to 5. The same start and region loop as variant 1 up to the vertex listing; then
// each vertex is projected onto surf[i] (cagdProjPntBsfInit, cagdProjPntBsf) and takes the unit
// surface normal there; when the mean of acos|Z · n| over the vertices is at least 15 degrees,
// each vertex takes the curvature centre p + n / k (k the principal curvature of larger
// magnitude of surf[i]; none where a step fails or |k| < 1e-10), smoothed in five passes over the
// vertex rings (each centre, in list order, becomes the mean of itself and the centres of its
// ring neighbours in the region; a ring that breaks or passes 256 edges leaves it). The form
// follows the type of the RegionInfo entry that fclass[i] names (none, or one outside info: the
// region keeps paraform 1): sphere (2): paraform 3 with the prop frame and the radius of the
// sphere projection; cylinder or cone (3, 4): the cylinder projection, paraform 2 (failed:
// paraform 1); fillet (20) and every other type by variant:
//   variant 2: fillet: the sweep projection, paraform 4 with its frame, size and sweepcrv;
//              other: paraform 12;
//   variant 3: paraform 12;
//   variant 4: fillet: the conformal line of surf[i] with m = min(max(mu nsgmu, 16), 128) + 1,
//              paraform 4 with the prop frame and the line in uguide; other: paraform 12;
//   variant 5: fillet paraform 4, other paraform 5, with the prop frame; the conformal line is
//              kept in uguide only when srfit3KeepGuideLine holds for its aveang (logs
//              "\t\t\taveang=", "\t\t\tmaxang=", then "uguide_fillet=" or "uguide_flex=").
// Vertices without a normal or a centre take part in no mean, smoothing or fit; a region without
// any centre keeps paraform 1. Returns 0; the status of srfitTraceSharpEdges, polyCalcEdgeLength,
// polyGetLoopSetVrtx, srfit2CalcProjSweepSurf2, srfit3GenConformalLine, srfit3CheckConformalLine
// or of a curve copy, which ends the stage at once (the region being processed keeps paraform 1).
// Trace number 26233.
int srfit3CalcProjector2(const MeshData& mesh, int n, const unsigned char* flags,
                         const RegionProp* prop, const PolygonSet& set,
                         const std::vector<RegionInfo>& info,
                         const std::vector<FragmentClass>& fclass, const Bsf* surf,
                         Projector* proj);
int srfit3CalcProjector3(const MeshData& mesh, int n, const unsigned char* flags,
                         const RegionProp* prop, const PolygonSet& set,
                         const std::vector<RegionInfo>& info,
                         const std::vector<FragmentClass>& fclass, const Bsf* surf,
                         Projector* proj);
int srfit3CalcProjector4(const MeshData& mesh, int n, const unsigned char* flags,
                         const RegionProp* prop, const PolygonSet& set,
                         const std::vector<RegionInfo>& info,
                         const std::vector<FragmentClass>& fclass, const Bsf* surf,
                         Projector* proj);
int srfit3CalcProjector5(const MeshData& mesh, int n, const unsigned char* flags,
                         const RegionProp* prop, const PolygonSet& set,
                         const std::vector<RegionInfo>& info,
                         const std::vector<FragmentClass>& fclass, const Bsf* surf,
                         Projector* proj);
