/*
 * Each routine sums squares or products from 0 in index order; a sum of squares below kZeroSquare
 * counts as zero, so the normalisers zero the vector and return 1, and the norm and point distance
 * return 0.
 */
#include "numerics/vector.h"

#include <cmath>

// Squared lengths below this count as zero.
static constexpr double kZeroSquare = 1e-100;

int mathVecNormalize2(double v[2]) {
    double s = 0.0;
    s += v[0] * v[0];
    s += v[1] * v[1];
    // A zero vector thus gives (0, 0) and 1 instead of dividing 0 by 0.
    if (s < kZeroSquare) {
        v[0] = v[1] = 0.0;
        return 1;
    }
    const double len = std::sqrt(s);
    v[0] = v[0] / len;
    v[1] = v[1] / len;
    return 0;
}

int mathVecNormalize3(double v[3]) {
    double s = 0.0;
    s += v[0] * v[0];
    s += v[1] * v[1];
    s += v[2] * v[2];
    if (s < kZeroSquare) {
        v[0] = v[1] = v[2] = 0.0;
        return 1;
    }
    const double len = std::sqrt(s);
    v[0] = v[0] / len;
    v[1] = v[1] / len;
    v[2] = v[2] / len;
    return 0;
}

int mathVecNormalize(int n, double* v) {
    double s = 0.0;
    for (int i = 0; i < n; i++) s += v[i] * v[i];
    // For n <= 0 the loop is skipped, s stays 0 and 1 is returned with nothing written.
    if (s < kZeroSquare) {
        for (int i = 0; i < n; i++) v[i] = 0.0;
        return 1;
    }
    const double len = std::sqrt(s);
    for (int i = 0; i < n; i++) v[i] = v[i] / len;
    return 0;
}

double mathVecNorm(int n, const double* v) {
    double s = 0.0;
    for (int i = 0; i < n; i++) s += v[i] * v[i];
    // A sum of exactly 1e-100 gives 0 here, while the normalisers still divide by its root.
    return s > kZeroSquare ? std::sqrt(s) : 0.0;
}

double mathVecDot(int n, const double* a, const double* b) {
    double s = 0.0;
    for (int i = 0; i < n; i++) s += a[i] * b[i];
    return s;
}

double mathDistPntPnt(const double p[3], const double q[3]) {
    double s = 0.0;
    for (int i = 0; i < 3; i++) {
        const double d = p[i] - q[i];
        s += d * d;
    }
    return s > kZeroSquare ? std::sqrt(s) : 0.0;
}
