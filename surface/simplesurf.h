#pragma once
// The simple-surface tables. Before the final surface of a region is fitted, every region gets a
// simple surface: its frame, a polynomial height surface over that frame and a small B-spline
// surface over it, with the extents of its points and the quality of the fit. Once the mesh-level
// B-rep model exists, the positions of its nodes and a simple curve per boundary line join them.
// The surface generator owns these tables for the duration of its call; the refinement, surface,
// trimming and binding stages read and update them in place.
//
// Every table is numbered from 1: n items take max(n, 1) + 1 entries, entry 0 stays empty. A flag
// byte of 1 marks an item that holds data; the release touches only flagged items' curves and
// surfaces.

#include <cstdint>
#include <vector>

#include "bspline/records.h"
#include "segment/proxy.h"
#include "segment/regionprop.h"

// The simple surfaces of the regions, one record per run.
struct SimpleSurface {
    int count = 0;                   // region count n at allocation (0: no arrays)
    std::vector<uint8_t> flags;      // 1 for a region whose simple surface exists
    std::vector<PolyProxy> polysrf;  // frame, height surface and closing flag per region
    std::vector<Bsf> simplesrf;      // the region's simple B-spline surface
    std::vector<RegionProp> frames;  // the region's frame and parameter extents
};

// Extents and fit quality of one region's simple surface, in an array of region count + 1.
// Zeroed by the simple-surface stage; the polynomial step writes npoint and box, the fitters the
// fix flag and the error and form values of least-squares surfaces, the re-parameterisation all
// but box and fix of a replaced surface, the reform box[0..3] of a reformed region.
struct SimpleSurfProp {
    int npoint;      // number of mesh points of the region (pntnum)
    double box[6];   // min and max of the points along the frame's first axis (umin, umax), the
                     // second (vmin, vmax) and the third, the normal (wmin, wmax)
    uint8_t fix;     // 1 when the simple surface misses a point by more than the tolerance
                     // ("***fix_surface"; fixflg)
    double meanerr;  // mean absolute deviation of the points from the surface (meanlen)
    double maxerr;   // largest absolute deviation (maxlen)
    double uform;    // mean control-polygon length of the net along u (meanform)
    double vform;    // mean control-polygon length along v (maxform)
};

// The nodes of the mesh-level B-rep model with their positions.
struct SimpleNode {
    int count = 0;               // node count n of the B-rep model
    std::vector<uint8_t> flags;  // 1 for a node whose point is set
    std::vector<double> pnts;    // x, y, z per node entry: 3 values per flag entry
};

// One simple curve per boundary line of the mesh-level B-rep model.
struct SimpleCurve {
    int count = 0;               // line count n of the B-rep model
    std::vector<uint8_t> flags;  // 1 for a line whose curve is fitted; its Bcv owns its arrays
    std::vector<Bcv> curves;     // the curve of each line
};

// The fitting control of one region's simple surface (degrees, continuity, spans, a weight and
// the two smoothing weights of the least-squares fitter). Zero for regions not in use.
struct SimpleFitCtrl {
    int degu, degv;     // 3, 3
    int contu, contv;   // 2, 2: C2 across interior breakpoints
    int nsegu, nsegv;   // 2, 2
    double weight;      // 1.0; no fitter reads it
    double wgtu, wgtv;  // 20.0, 20.0
};

// Sizes the simple-surface table for n regions (n = 0 is a run without regions): count n and the
// four per-region arrays with max(n, 1) + 1 zeroed entries, numbered from 1 (entry 0 unused).
// Trace number 29861. Returns 0; 1 for a negative n (table unchanged); 2 when memory runs out
// (table emptied).
int srfit3AlcSimpleSurface(int n, SimpleSurface* table);

// Sizes the node table for n nodes (n >= 0): max(n, 1) + 1 zeroed flags and points. Trace number
// 29861. Returns 0; 1 for a negative n (table unchanged); 2 when memory runs out (table emptied).
int srfit3AlcSimpleNode(int n, SimpleNode* table);

// Sizes the curve table for n lines (n >= 0): max(n, 1) + 1 zeroed flags and empty curves. Trace
// number 29861. Returns 0; 1 for a negative n (table unchanged); 2 when memory runs out (table
// emptied).
int srfit3AlcSimpleCurve(int n, SimpleCurve* table);

// Fills the control records of the regions 1..n whose flag is non-zero with the fixed simple-
// surface settings; every other entry (entry 0 included) is zero. ctrl receives n + 1 entries.
void srfit3SetSimpleFitCtrl(int n, const uint8_t* rflags, std::vector<SimpleFitCtrl>* ctrl);

// Releases the tables: the curve of every flagged line and the surface of every flagged region
// through the kernel's release, then every array; counts become 0. props (may be null) is
// cleared too. Returns 0.
int srfit3FreSimpleTables(SimpleNode* nodes, SimpleCurve* curves, SimpleSurface* table,
                          std::vector<SimpleSurfProp>* props);
