#pragma once
// The per-surface records of the region-surface stage that the fitters write and the deformation
// reads, and the per-line fitting control of the simple curves of the boundary lines. Tables are
// numbered from 1: n items take n + 1 entries, entry 0 stays empty.

#include <vector>

// Mean and largest distance of a surface's fit to its sample points (model units). Zero for a
// surface that no fitter measured.
struct SurfFitErr {
    double meanerr = 0.0;
    double maxerr = 0.0;
};

// Sensor points of a fitted surface: points of the surface in its region frame with their
// parameters, which the deformation takes as projection starts. Empty (count 0) for the fitters
// that leave no sensors.
struct LocalPntSet {
    int count = 0;            // number of sensor points
    std::vector<double> xyz;  // 3 * count coordinates in the region frame
    std::vector<double> uv;   // 2 * count surface parameters (u, v) of the same points
};

// The fitting control of one boundary line's simple curve, in an array of line count + 1 entries
// cleared to zero. The surface driver sets degree, cont, nsgm and fair; the curve stage reads
// them and writes npoint, nsgm and plen.
struct CurveFitCtrl {
    int npoint = 0;     // vertex count of the line's chain (pntnum)
    int degree = 0;     // curve degree, 3
    int cont = 0;       // continuity order at the inner breakpoints, 2
    int nsgm = 0;       // segment count: the starting count, then the count used (nseg)
    double fair = 0.0;  // fairing weight of the least-squares fit, 1.0 (weight)
    double plen = 0.0;  // length of the simple curve's control polygon (the curve's error total)
};
