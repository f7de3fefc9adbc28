#pragma once
// Polyline tools for the curve stages: a fixed moving-average kernel with its iterated forms,
// chord-length parameters, and split points at sharp turns. A polyline is an array of n points,
// x y z consecutive, first to last.

// One pass of the moving-average kernel of the given order (3, 5 or 7) from in[n] into out[n]
// (a different array). The end points stay; every inner point becomes a weighted mean of a
// window of points whose weights sum to the order, windows near the ends leaning on the point
// itself (order 5 at the second point: (in0 + 3 in1 + in2) / 5). With n <= 3 out is a copy.
// Returns 0; 1 for another order; 2 for n < 2 (out untouched).
int pntsSmoothPolyline(int order, int n, const double* in, double* out);

// Smooths points[n] into out[n] by the kernel of order 3 (n <= 8), 5 (n <= 20) or 7, repeated
// (at most 10 n times) until the largest move of a point in one pass is below tolerance; out
// keeps the last iterate before that pass. With n < 3 out is a copy. Returns 0 (the kernel's
// status). Trace number 31332.
int pntsFairPolyline2(int n, const double* points, double tolerance, double* out);

// Smooths points[n] into out[n] by 20 passes of the kernel of order 3 (n <= 8), 5 (n <= 20) or
// 7; with n <= 2 out is a copy. Returns 0. Trace number 31332.
int pntsFairPolyline3(int n, const double* points, double* out);

// Cumulative chord lengths t[n] of points[n]: t[0] = 0, t[n - 1] = the polyline's length, never
// decreasing; segments of squared length at most 1e-100 count 0; all zeros when the length is
// below 1e-100 or n < 2. Returns 0.
int pntsCalcChordParam(int n, const double* points, double* t);

// Split points of points[n] at its sharpest turns: at most maxsplit rounds, each taking the free
// vertex of largest turn value 1 + d1·d2 (d1, d2 the unit vectors to the vertices an arm of
// w = n / (maxsplit + 1), limited to 1..5, before and after it; 0 straight, 1 a right angle, 2
// folding back) while that value is at least threshold; the first and the last w vertices and
// the neighbourhood of a taken vertex are not free. index (room for maxsplit + 2) receives count
// indices, ascending, always 0 and n - 1 among them. Returns 0; 1 when n < 1 or maxsplit < 0
// (count 0).
int pntsSplitPolyline(int n, const double* points, int maxsplit, double threshold, int* count,
                      int* index);
