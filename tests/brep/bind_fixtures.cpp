/*
 * Builds fixtures for the binding tests: it runs the trimmed-surface generator on a model into
 * count, flag and record arrays numbered from 1, counts the model-space curves of flagged
 * surfaces' loops, and makes a one-segment cubic curve from control points.
 */
#include "tests/brep/bind_fixtures.h"

#include <gtest/gtest.h>

#include "trim/trimgen.h"

namespace bindtest {

Trimmed trimmed(const BrepModel& model) {
    static const double tol[2] = {0.001, 0.5};
    Trimmed t;
    // One slot more than the face count, since records start at index 1 and index 0 stays unused.
    const size_t n = static_cast<size_t>(model.faces.num) + 1;
    std::vector<int> codes(n, 0);
    t.flags.assign(n, 0);
    t.tbsf.assign(n, TrimSurface{});
    EXPECT_EQ(
        superGenTrimSurface4(model, 0.001, tol, 0.001, 3, &t.numsurf, &codes, &t.flags, &t.tbsf),
        0);
    return t;
}

int curveTotal(const Trimmed& t) {
    int n = 0;
    for (int i = 1; i <= t.numsurf; i++) {
        if (!t.flags[static_cast<size_t>(i)]) continue;
        const TrimSurface& s = t.tbsf[static_cast<size_t>(i)];
        // The outer loop counts only when nouter is set; inner loops always count.
        if (s.nouter) n += s.outer.n3d;
        for (const Blop& b : s.inner) n += b.n3d;
    }
    return n;
}

Bcv cubic(const std::vector<std::array<double, 3>>& pts) {
    Bcv c;
    // Eight clamped knots with order 4 leave 8 - 4 = 4 control points, so pts must hold exactly
    // four.
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    std::vector<double> cp;
    for (const auto& p : pts) cp.insert(cp.end(), p.begin(), p.end());
    EXPECT_EQ(cagdAlcBcv(4, 0, 1, 8, &c), 0);
    EXPECT_EQ(cagdSetBcv(3, 8, knots, 4, cp.data(), &c), 0);
    return c;
}

}  // namespace bindtest
