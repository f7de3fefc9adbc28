#pragma once
// k-means refinement of a region map under proxies. Border edges cut the mesh into blocks; inside
// each block the regions present there compete for the block's polygons in Lloyd iterations:
// every iteration picks one seed polygon per label, regrows all labels at once from their seeds
// by a best-first flood over the block, refits every label's proxy to its new polygons and
// measures each polygon against it. Three proxy kinds exist: flat (a plane), quadric (a height
// field over the label's frame) and flex (a B-spline surface built from the quadric).
//
// The error of a polygon against its label's proxy is its area (from the polygon properties)
// times the square of its angle error in degrees; the total of a labelling is the sum over the
// block. Polygons that are not triangles get no new error and keep the one they had.
//
// Growth keys of a candidate polygon J with unit normal nJ for a label L (nJ turned to the side
// of the reference normal n before |n - nJ|² is taken):
//   flat:    n = the mean normal of L's polygons of the previous labelling; key = |n - nJ|²;
//   quadric: (x, y) = local coordinates of J's centroid in L's frame, n = the height field's
//            normal there in model coordinates; key = ((x/zone0)² + (y/zone1)²) · |n - nJ|²;
//   flex:    (u, v) = the parameters of the foot point of J's centroid on L's surface, n = the
//            surface normal there; key = ((u/zone0)² + (v/zone1)²) · |n - nJ|².
// zone0 and zone1 are the label's zone widths (srfitMultiRegionGrowGenProxyZone1), floored at
// 1e-10 so that a label whose centroids all lie on a frame axis still gives finite keys.
//
// Labels: one int per loop of the mesh (only the listed loops are read and written), flags one
// byte per label (entry 0 unused), errors one double per loop. borderFlags holds one int per edge
// of the mesh; growth never crosses an edge whose flag is non-zero. Normals and centroids come one
// per list entry, in list order.

#include <array>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "segment/proxy.h"

// Lloyd iterations of the k listed loops under flat proxies. Logs "numseg=" (flagged labels),
// fits the flat proxy of every flagged label first, then per iteration "chknum=" (loops left
// unreached), "nsum=" and "NewErrorMetric=" (the total). flags, labelOf and err take the state of
// an iteration only when its total is strictly below the best so far, so at the end they hold the
// best iteration (nothing is written when niter <= 0). Trace 26889. Returns 0; the status of a
// failing flat fit; 1, 2 or 3 when a polygon of the block cannot be walked (room for 16 edges);
// 3 when loops of the block stay unreached. On failure the arrays keep what earlier iterations
// wrote.
int srfitMultiRegionGrowFlatSrfProxyOpt(const MeshData& mesh, const PolygonProp& prop,
                                        const int* borderFlags, int k, const int* list,
                                        const std::array<float, 3>* normal, int niter, int nlabel,
                                        unsigned char* flags, int* labelOf, double* err);

// As srfitMultiRegionGrowFlatSrfProxyOpt under the quadric proxies of the labels (proxies holds
// nlabel + 1 records, entry 0 unused), which serve the first iteration's keys as given; each
// iteration refits them (srfitCalcPolySetSrf2); a label whose fit or measurement fails keeps its
// proxy and errors. proxies is written together with the labels. Trace 26820. Returns 0 (also
// for niter <= 0, writing nothing); 1, 2 or 3 for a polygon that cannot be walked; 3 when loops
// stay unreached.
int srfitMultiRegionGrowPolySrfProxyOpt(const MeshData& mesh, const PolygonProp& prop,
                                        const int* borderFlags, int k, const int* list,
                                        const std::array<float, 3>* centroid,
                                        const std::array<float, 3>* normal, int niter, int nlabel,
                                        unsigned char* flags, PolyProxy* proxies, int* labelOf,
                                        double* err);

// Lloyd iterations under flex proxies, in place: logs "init_ErrorMetric=" (the block's summed
// err); each iteration regrows the labels into labelOf ("chknum=", "nsum="); every iteration but
// the last then refits each label's quadric and biquadratic flex proxy (srfitCalcPolySetSrf2,
// srfitCalcSecondFlexSurf) and, when its measurement succeeds, replaces the label's proxy,
// releases its surface for a copy of the new one and rewrites its errors ("NewErrorMetric="). A
// candidate without a foot point or surface normal on a label's surface is not reached from it.
// So the final labels come with the proxies, surfaces and errors of the refit before (for
// niter = 1, those given); niter <= 0 changes nothing. Trace 26820. Returns 0; 1, 2 or 3 for a
// polygon that cannot be walked; 3 when loops stay unreached (labelOf then holds the partial
// regrowth).
int srfitMultiRegionGrowFlexSrfProxy(const MeshData& mesh, const PolygonProp& prop,
                                     const int* borderFlags, int k, const int* list,
                                     const std::array<float, 3>* centroid,
                                     const std::array<float, 3>* normal, int niter, int nlabel,
                                     unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                                     int* labelOf, double* err);

// k-means refinement of the region map regionOf (one region 0..nregion per loop) block by block
// under flat proxies. Builds the blocks of borderFlags (srfitGenBlock2 with room for nregion
// blocks; "numblock="), clears regionFlags, then per block ("numsect=": the regions present): a
// block without regions stays as it is; a block of one region gives it every polygon of the
// block, those of region 0 included; a block of several regions runs
// srfitMultiRegionGrowFlatSrfProxyOpt with niter iterations ("init_ErrorMetric=",
// "last_ErrorMetric=") and takes the block's new labels and errors when the new total is strictly
// below the old one. Finally every region that owns a polygon is flagged, on every path after
// the flags were cleared. Trace 26659. Returns 0; 2 for a region number outside 0..nregion
// (nothing changed); the status of srfitGenBlock2 (1 for more blocks than nregion) or of the
// grouping (nothing changed); the status of a failing corner centre or growth, which stops the
// refinement at that block (earlier blocks keep their outcome, that block and later ones their
// labelling).
int srfitKmeansRegionFlatSurf(const MeshData& mesh, const PolygonProp& prop, const int* borderFlags,
                              int niter, int nregion, unsigned char* regionFlags, int* regionOf,
                              double* err);

// As srfitKmeansRegionFlatSurf with srfitMultiRegionGrowPolySrfProxyOpt on copies of the regions'
// quadric proxies (nregion + 1 records); a block taken over also writes its regions' proxies
// back, so a region met again in a later block starts from them. Trace 26652. Returns as
// srfitKmeansRegionFlatSurf.
int srfitKmeansRegionPolySurf(const MeshData& mesh, const PolygonProp& prop, const int* borderFlags,
                              int niter, int nregion, unsigned char* regionFlags,
                              PolyProxy* proxies, int* regionOf, double* err);

// As srfitKmeansRegionFlatSurf with srfitMultiRegionGrowFlexSrfProxy on copies of the regions'
// quadric proxies and flex surfaces (nregion + 1 records each), which updates err in place. Its
// outcome is taken over whenever it returns 0: labels, flags, proxies, and surfaces (each
// region's old surface released for a copy of the new). Trace 26652. Returns as
// srfitKmeansRegionFlatSurf.
int srfitKmeansRegionFlexSurf(const MeshData& mesh, const PolygonProp& prop, const int* borderFlags,
                              int niter, int nregion, unsigned char* regionFlags,
                              PolyProxy* proxies, FlexProxy* surfaces, int* regionOf, double* err);
