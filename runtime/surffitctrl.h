#pragma once
// The fitting control of one region's surface, in an array numbered by region (entry 0 unused),
// cleared to zero and owned by the surface driver for the duration of its call. The driver fills
// it from the region's simple surface; the surface tools read the fixed flag and the two
// smoothing weights, and the base-surface fitter overwrites the smoothing weights.

#include <cstdint>

struct SurfFitCtrl {
    int pntnum;         // number of points of the region's simple surface
    double umin, umax;  // extents of the simple surface, in the order of its property record
    double vmin, vmax;
    double wmin, wmax;
    int degu, degv;    // degrees of the simple surface in u and v
    int contu, contv;  // continuity at inner knots: degu - 1, degv - 1
    int nsegu, nsegv;  // segment counts
    double weight;     // stiffness weight: 1.0, later blended with genpara.hardness
    double fairu;      // smoothing weight in u (0.1 when the record is built)
    double fairv;      // smoothing weight in v (0.1 when the record is built)
    uint8_t fixflg;    // 1: the surface is fixed and the deformation leaves it alone
    double meanlen, maxlen;
    double meanform, maxform;  // form values; replaced by those of the fitted surface
};
