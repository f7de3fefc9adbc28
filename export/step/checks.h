#pragma once
// What the STEP writers require of the curves and surfaces they write, and the text of a real
// number in the form ISO 10303-21 accepts.

#include <string>

#include "bspline/records.h"

// Whether a curve can be written: degree, control-point and segment counts at least 1, arrays
// as long as the counts say, multiplicities summing to ncp + m + 1, finite control points and
// breakpoints, and, when it has weights (nwgt != 0), one finite positive weight per control
// point.
bool stepCurveWritable(const Bcv& c);

// The same for a surface in each direction, the weights (when nwgtu * nwgtv != 0) laid out like
// the net (nwgtu = ncpu, nwgtv = ncpv).
bool stepSurfaceWritable(const Bsf& s);

// Whether a writable curve or surface is rational: it has weights and they are not all equal.
bool stepCurveRational(const Bcv& c);
bool stepSurfaceRational(const Bsf& s);

// A finite value as an ISO 10303-21 REAL: printf's "%.*G" with the given significant digits,
// with a decimal point always present in the mantissa ("1." for 1, "1.E-06" for 1e-6, "0.01"
// for 0.01).
std::string stepRealText(double value, int digits);
