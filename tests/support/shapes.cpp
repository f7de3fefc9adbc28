#include "tests/support/shapes.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

using P = std::array<double, 3>;

void addTriangle(Soup* s, const P& a, const P& b, const P& c) {
    for (const P* p : {&a, &b, &c}) s->corners.insert(s->corners.end(), p->begin(), p->end());
}

// Quad a b c d counter-clockwise from outside, split along a-c.
void addQuad(Soup* s, const P& a, const P& b, const P& c, const P& d) {
    addTriangle(s, a, b, c);
    addTriangle(s, a, c, d);
}

// Coordinate i of n steps from lo to hi; the last step gives hi exactly, so faces that meet
// share bit-identical corners.
double gridValue(double lo, double hi, int i, int n) {
    return i == n ? hi : lo + (hi - lo) * (static_cast<double>(i) / n);
}

// One box face: axis `fixed` at value `at`; the face runs over axes a and b (a x b points
// out of the box), each split into n steps.
void addBoxFace(Soup* s, const P& lo, const P& hi, int fixed, double at, int a, int b, int n) {
    auto corner = [&](int i, int j) {
        P p{};
        p[fixed] = at;
        p[a] = gridValue(lo[a], hi[a], i, n);
        p[b] = gridValue(lo[b], hi[b], j, n);
        return p;
    };
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            addQuad(s, corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1));
}

}  // namespace

Soup makeBox(double x0, double y0, double z0, double x1, double y1, double z1, int n) {
    Soup s;
    P lo{x0, y0, z0}, hi{x1, y1, z1};
    addBoxFace(&s, lo, hi, 2, z0, 1, 0, n);  // bottom, normal -z
    addBoxFace(&s, lo, hi, 2, z1, 0, 1, n);  // top, +z
    addBoxFace(&s, lo, hi, 1, y0, 0, 2, n);  // front, -y
    addBoxFace(&s, lo, hi, 1, y1, 2, 0, n);  // back, +y
    addBoxFace(&s, lo, hi, 0, x0, 2, 1, n);  // left, -x
    addBoxFace(&s, lo, hi, 0, x1, 1, 2, n);  // right, +x
    return s;
}

Soup makeCylinder(double r, double h, int around, int along) {
    Soup s;
    auto rim = [&](int i, int j) {
        double a = 2.0 * std::numbers::pi * (i % around) / around;
        return P{r * std::cos(a), r * std::sin(a), h * j / along};
    };
    for (int j = 0; j < along; j++)
        for (int i = 0; i < around; i++)
            addQuad(&s, rim(i, j), rim(i + 1, j), rim(i + 1, j + 1), rim(i, j + 1));
    for (int i = 0; i < around; i++) {
        addTriangle(&s, P{0, 0, 0}, rim(i + 1, 0), rim(i, 0));
        addTriangle(&s, P{0, 0, h}, rim(i, along), rim(i + 1, along));
    }
    return s;
}

Soup makeSphere(double r, int rings, int around) {
    Soup s;
    auto at = [&](int ring, int i) {
        if (ring == 0) return P{0, 0, r};
        if (ring == rings) return P{0, 0, -r};
        double polar = std::numbers::pi * ring / rings,
               a = 2.0 * std::numbers::pi * (i % around) / around;
        return P{r * std::sin(polar) * std::cos(a), r * std::sin(polar) * std::sin(a),
                 r * std::cos(polar)};
    };
    for (int i = 0; i < around; i++) {
        addTriangle(&s, at(0, 0), at(1, i), at(1, i + 1));
        addTriangle(&s, at(rings, 0), at(rings - 1, i + 1), at(rings - 1, i));
    }
    for (int ring = 1; ring < rings - 1; ring++)
        for (int i = 0; i < around; i++)
            addQuad(&s, at(ring, i), at(ring + 1, i), at(ring + 1, i + 1), at(ring, i + 1));
    return s;
}

void appendSoup(Soup* a, const Soup& b) {
    a->corners.insert(a->corners.end(), b.corners.begin(), b.corners.end());
}
