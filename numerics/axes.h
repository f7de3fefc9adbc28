#pragma once
// Principal axes of point sets: the centroid and the ordered, right-handed principal frame of 3D
// and 2D points, and a frame from the scatter of unit normals. Points are consecutive triples
// (x, y, z) or pairs (u, v). Axis 0 is the direction of largest spread; in 3D axis 2 is the
// direction of least spread (the normal of a near-planar set) and axis 0 × axis 1 = axis 2; in
// 2D axis 1 is axis 0 turned counter-clockwise. The scatter matrix is the sum of d·dᵀ over the
// used points, d = point - centroid, not divided by their number.
//
// pntsCalcAxis3D and pntsCalcAxis2D sample large sets: with n > 64 they use every k-th point from
// the first, k = n / 64 + 1 (at most 64 points); the routines ending in 2 use every point.
// With n <= 0 the four routines return 1, the centroid 0 and the frame the coordinate axes.

// Centroid and principal frame (frame[0], frame[1], frame[2]: axes 0, 1, 2) of a sample of the n
// points. Returns 0; 1 when n <= 0.
int pntsCalcAxis3D(int n, const double* points, double centroid[3], double frame[3][3]);

// As pntsCalcAxis3D over all n points.
int pntsCalcAxis3D2(int n, const double* points, double centroid[3], double frame[3][3]);

// Centroid and principal frame (frame[0]: axis 0, frame[1]: axis 1) of a sample of the n 2D
// points. Returns 0; 1 when n <= 0.
int pntsCalcAxis2D(int n, const double* points, double centroid[2], double frame[2][2]);

// As pntsCalcAxis2D over all n points.
int pntsCalcAxis2D2(int n, const double* points, double centroid[2], double frame[2][2]);

// A right-handed frame from the scatter Σ nᵢ·nᵢᵀ of n unit normals (no centroid, no sampling):
// axis 0 is the normal direction of largest spread, turned towards the mean normal; axis 2 is the
// direction the normals avoid (the axis of a cylinder whose normals they are). Returns 0.
// Trace number 20231.
int pntsGenTrans(int n, const double* normals, double frame[3][3]);
