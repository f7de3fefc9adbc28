#pragma once
// Geometric property records of regions and fragments: the region frame with its area, extents
// and centre curvature (RegionProp), the fragment frame with its extents, mean width, shape
// measures and centre curvature (FragShapeProp), and the per-fragment normal and seed polygon
// (FragmentProxy, segment/seedflood.h). Arrays are numbered by region or fragment from 1; entry 0
// stays empty. Maps hold one number per loop of the mesh, flags one byte per number (nonzero =
// flagged).
//
// Sideways: the region records read the shape codes and primitives of region classification
// (segment/classes.h) to take a plane region's frame from its fitted plane.

#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/localaxis.h"
#include "segment/classes.h"
#include "segment/regionprop.h"
#include "segment/seedflood.h"

// The frame and shape measures of one fragment.
struct FragShapeProp {
    double center[3];      // origin of the frame: the mean of the fragment's distinct vertices
    LocalAxis axis;        // axis0 principal in-plane direction, axis2 the mean normal
    double area;           // sum of the fragment's polygon areas
    double range0[2];      // minimum and maximum of the vertices along axis0, from center
    double range1[2];      // minimum and maximum along axis1
    double width;          // mean width across axis0 (slice statistics)
    double boxRatio;       // smallest over largest of the four |range| values
    double sliceCentring;  // mean centring of the slices along axis0 (1 for a single slice)
    double sliceEvenness;  // mean evenness of the slice widths (1 for a single slice)
    double k1k2;           // k1² + k2²
    double k1;             // curvature of smaller magnitude at the fragment's centre vertex
    double k2;             // curvature of larger magnitude at the fragment's centre vertex
    double ratio;          // |k1 / k2|; 1 when |k2| is below 1e-4
};

// Fills prop (n + 1 entries allocated by the caller, all zeroed first) for the flagged regions 1..n
// of map. A region whose FragmentClass entry i has shape 1 or 11 takes the frame of the
// PrimitiveDef of the RegionInfo entry that FragmentClass entry i names (origin = its point, axes =
// its three vectors) and nothing else; when that entry is missing, out of range or holds no
// primitive the region is treated like any other. Any other region gets origin, axes and ranges
// from srfitCalcRegionExtent; then the curvature at its centre vertex (srfitFindCenterVrtx, radius
// the larger of the vertex's distance and twice the mean edge length, normal axisZ) gives k1, k2
// and the directions d1, d2; when the bounding box of the region in (d1, d2, axisZ) has a strictly
// smaller area than the extent box, d1, d2 and that box replace axisX, axisY and the ranges; then
// area is stored. info and fclass are the arrays numbered from 1, passed whole so that every
// index is checked against their size. A failing centre vertex, curvature or box leaves the region
// with what was stored so far (area 0). Trace 26201. Returns 0, or the status of a failing extent
// step.
int srfitCalcRegionProp(const MeshData& mesh, const PolygonProp& poly, int n,
                        const unsigned char* flags, const int* map,
                        const std::vector<RegionInfo>& info,
                        const std::vector<FragmentClass>& fclass, RegionProp* prop);

// Fills the entries of the flagged fragments 1..n of map in prop (n + 1 entries, allocated and
// zeroed by the caller): center, axis, area, ranges, width and shape measures from
// srfitCalcFragmentExtent; k1, k2, ratio and k1k2 from the curvature at the fragment's centre
// vertex (radius the larger of its distance and twice the mean edge length, normal axis2) when
// that and the fragment's bounding box in (d1, d2, axis2) succeed; otherwise these four keep
// their contents. Logs "ifrag=" per flagged fragment. Trace 26509. Returns 0, or the status of a
// failing extent step.
int srfitCalcFragmentProp(const MeshData& mesh, const PolygonProp& poly, int n,
                          const unsigned char* flags, const int* map, FragShapeProp* prop);

// For every flagged fragment 1..n that owns a loop of map: normal = axis2 of srfitCalcLocalAxis1
// and seed = srfitFindSeed from the stored normals of poly and that normal, stored in proxy (n + 1
// entries, allocated and zeroed by the caller) when both succeed; a fragment for which either
// fails keeps its entry. Trace 26591. Returns 0.
int srfitCalcFragmentProxy(const MeshData& mesh, const PolygonProp& poly, int n,
                           const unsigned char* flags, const int* map, FragmentProxy* proxy);
