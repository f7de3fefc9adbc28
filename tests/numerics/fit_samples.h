#pragma once
// Points with unit normals sampled from known planes, cylinders and spheres, for the fit tests.
// Noise is seeded, so every run sees the same points.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace fitsamples {

inline double dot3(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void cross3(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline double norm3(const double* a) {
    return std::sqrt(dot3(a, a));
}

// A right-handed orthonormal frame e[0], e[1], e[2] from two angles (radians): e[2] points along
// the spherical direction (tilt from z, turn about z).
struct Frame {
    double e[3][3];
    Frame(double tilt, double turn) {
        const double z[3] = {std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn),
                             std::cos(tilt)};
        const double x[3] = {std::cos(tilt) * std::cos(turn), std::cos(tilt) * std::sin(turn),
                             -std::sin(tilt)};
        for (int k = 0; k < 3; k++) {
            e[0][k] = x[k];
            e[2][k] = z[k];
        }
        cross3(e[2], e[0], e[1]);
    }
};

// Point set with one unit normal per point.
struct Samples {
    std::vector<double> points;
    std::vector<double> normals;
    int count() const { return static_cast<int>(points.size() / 3); }
    void add(const double p[3], const double nrm[3]) {
        for (int k = 0; k < 3; k++) points.push_back(p[k]);
        for (int k = 0; k < 3; k++) normals.push_back(nrm[k]);
    }
};

// Adds seeded Gaussian noise of deviation sigma to every point coordinate and sigmaN to every
// normal (renormalised afterwards).
inline void addNoise(Samples* s, double sigma, double sigmaN, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (double& v : s->points) v += sigma * noise(gen);
    for (size_t i = 0; i < s->normals.size(); i += 3) {
        double* nrm = &s->normals[i];
        for (int k = 0; k < 3; k++) nrm[k] += sigmaN * noise(gen);
        const double len = norm3(nrm);
        for (int k = 0; k < 3; k++) nrm[k] /= len;
    }
}

// Points on the cylinder of the given radius about the axis through base along f.e[2]: rings at
// the heights h, angles a (degrees, measured in the plane of f.e[0], f.e[1] from f.e[0]). Normals
// point outwards.
inline Samples cylinderPoints(const double base[3], const Frame& f, double radius,
                              const std::vector<double>& heights,
                              const std::vector<double>& angles) {
    Samples s;
    const double pi = std::acos(-1.0);
    for (double h : heights) {
        for (double a : angles) {
            const double c = std::cos(a * pi / 180.0);
            const double sn = std::sin(a * pi / 180.0);
            double nrm[3];
            double p[3];
            for (int k = 0; k < 3; k++) {
                nrm[k] = c * f.e[0][k] + sn * f.e[1][k];
                p[k] = base[k] + h * f.e[2][k] + radius * nrm[k];
            }
            s.add(p, nrm);
        }
    }
    return s;
}

// Points on the sphere (centre, radius) at the polar angles pol and longitudes lon (degrees)
// measured in the frame f (pole f.e[2], longitude from f.e[0] towards f.e[1]). Normals point
// outwards.
inline Samples spherePoints(const double centre[3], const Frame& f, double radius,
                            const std::vector<double>& pol, const std::vector<double>& lon) {
    Samples s;
    const double pi = std::acos(-1.0);
    for (double t : pol) {
        for (double l : lon) {
            const double st = std::sin(t * pi / 180.0);
            const double d[3] = {st * std::cos(l * pi / 180.0), st * std::sin(l * pi / 180.0),
                                 std::cos(t * pi / 180.0)};
            double nrm[3];
            double p[3];
            for (int k = 0; k < 3; k++) {
                nrm[k] = d[0] * f.e[0][k] + d[1] * f.e[1][k] + d[2] * f.e[2][k];
                p[k] = centre[k] + radius * nrm[k];
            }
            s.add(p, nrm);
        }
    }
    return s;
}

// Evenly spaced values from a to b, count of them (both ends included).
inline std::vector<double> range(double a, double b, int count) {
    std::vector<double> v;
    for (int i = 0; i < count; i++) v.push_back(a + (b - a) * i / (count - 1));
    return v;
}

}  // namespace fitsamples
