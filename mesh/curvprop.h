#pragma once
// Curvature properties of the polygon loops of a mesh: whether a loop has a curvature, its
// curvedness, its two principal values, their ratio and a principal direction. Each comes from
// the vertex curvatures of the loop's corners (mesh/curvtensor.h), averaged over the corners that
// have one. The drivers also fill the polygon properties of the mesh and then smooth the
// curvatures by the smoother that sys.csmooth chooses (mesh/curvsmooth.h).
//
// Edge marks are one byte per edge of the mesh (nonzero = marked, a sharp edge); a null mark
// array marks nothing. Curvatures are in inverse model units.

#include <array>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"

// Per-loop curvature properties, one entry per loop of the mesh, indexed by loop number. Entry 0
// (the exterior loop) and every loop without a curvature stay zero.
struct GeomProp {
    std::vector<unsigned char> valid;  // 1 when at least one corner of the loop has a curvature
    std::vector<float> curvedness;     // mean over those corners of √(k1² + k2²)
    std::vector<std::array<float, 2>> kappa;  // mean over those corners of (k1, k2): k1 the
                                              // principal value of smaller magnitude, k2 larger
    std::vector<float> ratio;  // min(1, |Σ k1| / |Σ k2|) over those corners (1 when Σ k2 is 0)
    std::vector<std::array<float, 3>> direction;  // unit vector along the sum of the corners'
                                                  // principal directions (those of k2)
};

// Sizes the five arrays of *gp for n loops, all zero. Returns 0; 1 when n is negative or the
// arrays cannot be had (the arrays are then empty).
int poly2AlcGeomProp(int n, GeomProp* gp);

// Curvature of every loop by the ball method with radius 2.5 times the mean edge length
// (poly2CalcCurvatureVrtxProp, mode 2), averaged per loop: for every loop 1 and up in use whose
// walk closes within 16 edges, over its corners with a vertex curvature (l of them): valid 1,
// curvedness S / l (S the sum of √(k1² + k2²)), kappa the mean (k1, k2), ratio min(1, |K1| / |K2|)
// from the sums K1, K2 (1 when K2 is 0), direction the normalised sum of the corners' directions
// as they come (zero when that sum is below 1e-100 in squared length). Loops without such a
// corner keep what *gp holds. The arrays are enlarged to the loop count when smaller. Trace 29125.
// Returns 0.
int poly2CalcCurvatureProp(const MeshData& mesh, const unsigned char* emarks, GeomProp* gp);

// As poly2CalcCurvatureProp with the tensor method pp.cmethod (1 one-ring, 2 ball; any other
// gives no loop a curvature) and the ball radius pp.exrate times the mean edge length. Trace
// 29125: logs "proppara.smoothflg=", "proppara.smethod=", "proppara.numloop=", "proppara.relax=",
// "proppara.cmethod=", "proppara.exrate=". Returns 0.
int poly2CalcCurvatureProp2(const MeshData& mesh, const unsigned char* emarks, const PropParam& pp,
                            GeomProp* gp);

// The standard curvature step of the working mesh: srfit2CalcPolygonProp (with sys.nsmooth and a
// copy of smooth) into *prop, poly2CalcCurvatureProp into *gp, then by sys.csmooth: 1
// poly2SmoothCurvatureProp with seg.flatval, 2 poly2SmoothCurvatureProp2, 3
// poly2SmoothCurvatureProp3 with sub.clevel rings and threshold sub.underrate, any other value no
// smoothing. *gp must be zero where loops get no curvature (poly2AlcGeomProp). Trace 29104: logs
// "nsmooth=", "csmooth=", "flatval=", "clevel=", "underrate=". Returns 0, or the first non-zero
// status of the steps (prop may then be filled and gp partly filled).
int superCalcGeometricProp(const MeshData& mesh, const unsigned char* emarks, const SysParam& sys,
                           const SegParam& seg, const SmoothParam& smooth, const SubParam& sub,
                           PolygonProp* prop, GeomProp* gp);

// The curvature step with the "proppara." settings. pp.smoothflg 2: on a copy of the mesh whose
// vertices are moved by poly2SmoothPolygon (pp.smethod, pp.numloop, pp.relax), with "smoothed.obj"
// written in the run's output folder when pp.objout is nonzero, the steps of superCalcGeometricProp
// run with poly2CalcCurvatureProp2 in place of poly2CalcCurvatureProp; prop and gp then describe
// the smoothed copy and the mesh given is not changed. Any other smoothflg: the same steps on the
// mesh itself, so the polygon and curvature properties are always filled. Trace 29104: logs
// "proppara.smoothflg=" and the five lines of superCalcGeometricProp. Returns 0, or the first
// non-zero status of the steps (the status of mesh3CopyMeshData, poly2SmoothPolygon,
// poly2WriteSmoothObjFile, srfit2CalcPolygonProp or the smoother).
int superCalcGeometricProp2(const MeshData& mesh, const unsigned char* emarks, const SysParam& sys,
                            const SegParam& seg, const SmoothParam& smooth, const SubParam& sub,
                            const PropParam& pp, PolygonProp* prop, GeomProp* gp);
