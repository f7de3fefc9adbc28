#pragma once
// Small plane and space geometry shared by the trimming, topology, projection and fitting stages:
// closest points and proper crossings of 2D segments, the distance of a point from a line, the
// meeting point of a line and a plane, the mean point and signed area of a 2D polygon, the
// centroid, unit normal and area of a 3D polygon, and the narrowest range covering a set of
// angles. A 2D segment is four doubles (x0, y0, x1, y1); 2D points are consecutive pairs and 3D
// points consecutive triples. Angles are in degrees. Only mathXp2PlnLn opens a trace frame.

// Closest points of the segments s1 and s2 by sampling the fractions 0, 1/16, ..., 1 of their
// lengths (17 x 17 pairs, s1's fraction in the outer loop); the first pair of smallest distance
// wins. A segment whose squared length is at most 1e-100 contributes its start point only.
// Outputs the fractions t1, t2, their distance and the points p1 on s1 and p2 on s2. Returns 0.
int mathNearLnLn2D(const double s1[4], const double s2[4], double* t1, double* t2, double* dist,
                   double p1[2], double p2[2]);

// 1 when the segments s1 and s2 cross properly (the ends of each lie strictly on opposite sides
// of the other's line), else 0: touching, an end on the other segment and collinear segments give
// 0.
int mathChkXrossLn2D(const double s1[4], const double s2[4]);

// The distance of p from the line through q along the unit direction d (not normalised here);
// 0 when the squared distance is at most 1e-100.
double mathDistPntLn(const double p[3], const double q[3], const double d[3]);

// The point out where the line through q along d meets the plane through p with normal nrm.
// Returns 0; 1 when |nrm · d| < 1e-10 (the line is parallel to the plane), out is then q.
// Trace number 190049.
int mathXp2PlnLn(const double p[3], const double nrm[3], const double q[3], const double d[3],
                 double out[3]);

// The mean point and the signed area of the closed 2D polygon of n points (positive when
// counter-clockwise). Returns 0; with n <= 0 the mean and the area are 0.
int mathCalcArea2D(int n, const double* pts, double mean[2], double* area);

// The centroid, the unit normal (right-hand rule over the point order) and the area of the closed
// 3D polygon of n points. Returns 0; 1 when the polygon has no area (normal (0, 0, 0), area 0)
// or n <= 0 (centre 0 as well).
int pntsCalcPolygonNorm(int n, const double* pts, double centre[3], double normal[3], double* area);

// The narrowest range covering the n angles ang (degrees, expected in 0 to 360), found over the
// twelve shifts 0, 30, ..., 330: every angle is shifted and wrapped down by 360 when above 360;
// a shift wins when its span (largest minus smallest shifted angle) beats the best so far by
// more than 1e-10. Outputs offset = minus the winning shift and amin, amax = its smallest and
// largest shifted angle: the range is amin + offset to amax + offset. Returns 0; with n <= 0
// all three outputs are 0.
int pntsCalcAngleRange(int n, const double* ang, double* offset, double* amin, double* amax);

// The angle in degrees, in [0, 360), of the offset (x, y) from the x direction towards y; 0 when
// the offset is shorter than 1e-100.
double mathPlaneAngle(double x, double y);
