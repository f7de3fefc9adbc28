#pragma once
// Small vector routines used in inner loops: normalising with a zero guard, norms, dot products
// and point distances. Vectors are plain arrays of doubles; sums of squares and dot products are
// accumulated from 0 in index order. No routine allocates or writes the trace log.

// Normalises the 2-vector v in place. Returns 0; 1 when x² + y² < 1e-100, v is then (0, 0).
int mathVecNormalize2(double v[2]);

// Normalises the 3-vector v in place. Returns 0; 1 when x² + y² + z² < 1e-100, v is then zero.
int mathVecNormalize3(double v[3]);

// Normalises the n-vector v in place. Returns 0; 1 when its sum of squares < 1e-100, all n values
// are then set to 0 (n <= 0 returns 1 and changes nothing).
int mathVecNormalize(int n, double* v);

// The Euclidean norm of the n-vector v: the root of its sum of squares when that sum exceeds
// 1e-100, else 0.
double mathVecNorm(int n, const double* v);

// The dot product of the n-vectors a and b; 0 for n <= 0.
double mathVecDot(int n, const double* a, const double* b);

// The distance of the points p and q when its square exceeds 1e-100, else 0.
double mathDistPntPnt(const double p[3], const double q[3]);

// a . b of two 3D vectors, summed in index order.
inline double mathVecDot3(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// c = a x b of two 3D vectors (c must not alias a or b).
inline void mathVecCross3(const double a[3], const double b[3], double c[3]) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}
