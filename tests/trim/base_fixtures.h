#pragma once
// Small fixtures for the base-surface measures, builders and the trim-curve refit: planes of any
// degree and segment count, straight or bent trim loops, known shapes sampled with bounded noise,
// and the values of a real-array line of the trace log.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bspline/knots.h"
#include "bspline/linecurve.h"
#include "bspline/records.h"

namespace basetest {

// The plane (u, v) -> (size u, size v, 0) over [0,1]^2 with degree m and nsu x nsv uniform
// segments; control points at the Greville abscissae, so the map is exactly linear.
inline Bsf planeBsf(int m, int nsu, int nsv, double size = 1.0) {
    auto knots = [m](int ns) {
        std::vector<double> k;
        for (int i = 0; i <= m; i++) k.push_back(0.0);
        for (int i = 1; i < ns; i++) k.push_back(static_cast<double>(i) / ns);
        for (int i = 0; i <= m; i++) k.push_back(1.0);
        return k;
    };
    const std::vector<double> ku = knots(nsu), kv = knots(nsv);
    const int ncpu = nsu + m, ncpv = nsv + m;
    auto greville = [m](const std::vector<double>& k, int i) {
        double s = 0.0;
        for (int j = 1; j <= m; j++) s += k[static_cast<size_t>(i + j)];
        return s / m;
    };
    std::vector<double> cp;
    for (int j = 0; j < ncpv; j++)
        for (int i = 0; i < ncpu; i++) {
            cp.push_back(size * greville(ku, i));
            cp.push_back(size * greville(kv, j));
            cp.push_back(0.0);
        }
    Bsf s;
    cagdAlcBsf(ncpu, ncpv, 0, 0, nsu, nsv, static_cast<int>(ku.size()), static_cast<int>(kv.size()),
               &s);
    cagdSetBsf(m, m, static_cast<int>(ku.size()), ku.data(), static_cast<int>(kv.size()), kv.data(),
               ncpu, ncpv, cp.data(), 0, 0, nullptr, &s);
    return s;
}

// A trimmed surface over base whose outer loop is made of the given curves (closed).
inline TrimSurface trimOf(const Bsf& base, std::vector<Bcv> curves) {
    TrimSurface t;
    cagdCopyBsf(base, &t.bsf);
    t.upara[0] = t.vpara[0] = 0.0;
    t.upara[1] = t.vpara[1] = 1.0;
    t.nouter = 1;
    cagdGenCloseBlop(static_cast<int>(curves.size()), curves.data(), &t.outer);
    return t;
}

// The four straight cubic sides of the square [a, b]^2 at height z, nsgm segments each.
inline std::vector<Bcv> squareCurves(double a, double b, double z, int nsgm) {
    const double c[4][3] = {{a, a, z}, {b, a, z}, {b, b, z}, {a, b, z}};
    std::vector<Bcv> out(4);
    for (int i = 0; i < 4; i++)
        cagdCreLineBcv2(c[i], c[(i + 1) % 4], nsgm, &out[static_cast<size_t>(i)]);
    return out;
}

// Deterministic noise in [-amp, amp].
class Noise {
  public:
    explicit Noise(unsigned seed) : state_(seed) {}
    double next(double amp) {
        state_ = state_ * 1103515245u + 12345u;
        const double r = static_cast<double>((state_ >> 8) & 0xFFFF) / 65535.0;
        return amp * (2.0 * r - 1.0);
    }

  private:
    unsigned state_;
};

// The values of the real-array line `label` (the first one in the log), up to n of them.
inline std::vector<double> arrayValues(const std::string& log, const char* label, int n) {
    std::vector<double> out;
    const std::string key = std::string("<") + label + ">";
    size_t at = log.find(key);
    if (at == std::string::npos) return out;
    at = log.find('\n', at);
    while (at != std::string::npos && static_cast<int>(out.size()) < n) {
        const size_t end = log.find('\n', at + 1);
        const std::string line =
            log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        const size_t paren = line.find(')');
        if (line.empty() || line[0] != '\t' || paren == std::string::npos) break;
        const char* p = line.c_str() + paren + 1;
        char* q = nullptr;
        for (double v = std::strtod(p, &q); q != p && static_cast<int>(out.size()) < n;
             v = std::strtod(p, &q)) {
            out.push_back(v);
            p = q;
        }
        at = end;
    }
    return out;
}

}  // namespace basetest
