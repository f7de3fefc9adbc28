#pragma once
// Shared by the binding tests: the trimmed surfaces the trimmed-surface stage makes on a region
// topology, and a cubic Bezier curve from its four control points.

#include <array>
#include <vector>

#include "bspline/records.h"
#include "topology/brep.h"

namespace bindtest {

// A run's trimmed surfaces: count, flags and records numbered from 1.
struct Trimmed {
    int numsurf = 0;
    std::vector<unsigned char> flags;
    std::vector<TrimSurface> tbsf;
};

// The trimmed surfaces of a region topology as the stage's variant 4 makes them (loops with their
// attribute arrays).
Trimmed trimmed(const BrepModel& model);

// The model-space curve count of the flagged surfaces' loops.
int curveTotal(const Trimmed& t);

// The cubic Bezier curve on [0, 1] with the four control points.
Bcv cubic(const std::vector<std::array<double, 3>>& pts);

}  // namespace bindtest
