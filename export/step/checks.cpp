/*
 * Checks B-spline curve and surface records before STEP output and formats reals for it. Both
 * writability tests run knotDataFits for each direction and finiteValues over control points.
 * Weights are checked only when the record declares them. The rational tests pick the rational
 * form, and stepRealText gives a printf %G result a decimal point.
 */
#include "export/step/checks.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

// Whether the first n values are present and finite.
static bool finiteValues(const std::vector<double>& v, std::size_t n) {
    // A short array fails before any element is read, so the loop never indexes past its end.
    if (v.size() < n) return false;
    for (std::size_t i = 0; i < n; i++) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

// Whether one direction's knot data fits ncp control points of degree m over nsgm segments:
// nsgm + 1 finite breakpoints and multiplicities, each multiplicity at least 1, summing to
// ncp + m + 1.
static bool knotDataFits(int m, int ncp, int nsgm, const std::vector<double>& brk,
                         const std::vector<int>& mlt) {
    if (m < 1 || ncp < 1 || nsgm < 1) return false;
    const std::size_t nbrk = static_cast<std::size_t>(nsgm) + 1;
    if (!finiteValues(brk, nbrk) || mlt.size() < nbrk) return false;
    // Summed in long long so large multiplicities cannot overflow int. Example: a cubic (m 3) with
    // 4 points over one segment needs multiplicities summing to 8, such as 4 and 4.
    long long sum = 0;
    for (std::size_t i = 0; i < nbrk; i++) {
        if (mlt[i] < 1) return false;
        sum += mlt[i];
    }
    return sum == static_cast<long long>(ncp) + m + 1;
}

// Whether n weights are present, finite and positive.
static bool weightsFit(const std::vector<double>& w, std::size_t n) {
    if (!finiteValues(w, n)) return false;
    for (std::size_t i = 0; i < n; i++) {
        // finiteValues has already rejected NaN and infinities, so this rejects only zero and
        // negative weights.
        if (!(w[i] > 0.0)) return false;
    }
    return true;
}

// Whether the first n weights are not all equal.
static bool unequalWeights(const std::vector<double>& w, std::size_t n) {
    // With n of 0 or 1 the loop does not run, so such a record is never rational.
    for (std::size_t i = 1; i < n; i++) {
        if (w[i] != w[0]) return true;
    }
    return false;
}

bool stepCurveWritable(const Bcv& c) {
    if (!knotDataFits(c.m, c.ncp, c.nsgm, c.brk, c.mlt)) return false;
    const std::size_t ncp = static_cast<std::size_t>(c.ncp);
    if (!finiteValues(c.cp, 3 * ncp)) return false;
    if (c.nwgt == 0) return true;
    return c.nwgt == c.ncp && weightsFit(c.wgt, ncp);
}

bool stepSurfaceWritable(const Bsf& s) {
    if (!knotDataFits(s.mu, s.ncpu, s.nsgmu, s.brku, s.mltu)) return false;
    if (!knotDataFits(s.mv, s.ncpv, s.nsgmv, s.brkv, s.mltv)) return false;
    const std::size_t n = static_cast<std::size_t>(s.ncpu) * static_cast<std::size_t>(s.ncpv);
    if (!finiteValues(s.cp, 3 * n)) return false;
    if (s.nwgtu == 0 || s.nwgtv == 0) return true;
    return s.nwgtu == s.ncpu && s.nwgtv == s.ncpv && weightsFit(s.wgt, n);
}

bool stepCurveRational(const Bcv& c) {
    // Equal weights cancel in the rational B-spline formula, so such a curve is written in the
    // plain form.
    return c.nwgt != 0 && unequalWeights(c.wgt, static_cast<std::size_t>(c.ncp));
}

bool stepSurfaceRational(const Bsf& s) {
    if (s.nwgtu == 0 || s.nwgtv == 0) return false;
    return unequalWeights(s.wgt,
                          static_cast<std::size_t>(s.ncpu) * static_cast<std::size_t>(s.ncpv));
}

std::string stepRealText(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*G", digits, value);
    std::string s = text;
    const std::size_t e = s.find('E');
    const std::string mantissa = s.substr(0, e);
    // Example with digits 15: 1e-6 prints "1E-06", whose mantissa "1" lacks a point, giving
    // "1.E-06"; "0.01" returns unchanged.
    if (mantissa.find('.') != std::string::npos) return s;
    if (e == std::string::npos) return s + ".";
    return mantissa + "." + s.substr(e);
}
