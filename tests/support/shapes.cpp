#include "tests/support/shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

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

namespace {

// The outline of the filleted block: point i of the rounded rectangle inset by s, going
// counter-clockwise from the low end of the +x side.
struct BlockOutline {
    double a, b, rc;
    int arc, longSide, shortSide;
    int count() const { return 4 * arc + 2 * longSide + 2 * shortSide; }

    P at(int i, double s, double z) const {
        i %= count();
        double cx = a - rc, cy = b - rc, r = rc - s;
        // Sides and arcs in order: +x side, NE arc, +y side, NW arc, -x side, SW arc, -y side,
        // SE arc.
        const int lengths[8] = {shortSide, arc, longSide, arc, shortSide, arc, longSide, arc};
        int part = 0;
        while (i >= lengths[part]) i -= lengths[part++];
        double f = static_cast<double>(i) / lengths[part];
        switch (part) {
            case 0:
                return P{a - s, -cy + 2 * cy * f, z};
            case 2:
                return P{cx - 2 * cx * f, b - s, z};
            case 4:
                return P{-(a - s), cy - 2 * cy * f, z};
            case 6:
                return P{-cx + 2 * cx * f, -(b - s), z};
            default: {
                int quarter = part / 2;  // 0 NE, 1 NW, 2 SW, 3 SE
                double ang = std::numbers::pi / 2 * (quarter + f);
                double ox = quarter == 0 || quarter == 3 ? cx : -cx;
                double oy = quarter < 2 ? cy : -cy;
                if (i == 0) {  // exact start points of the arcs
                    const double ux[4] = {1, 0, -1, 0}, uy[4] = {0, 1, 0, -1};
                    return P{ox + r * ux[quarter], oy + r * uy[quarter], z};
                }
                return P{ox + r * std::cos(ang), oy + r * std::sin(ang), z};
            }
        }
    }
};

}  // namespace

Soup makeFilletedBlockWithHole(double a, double b, double h, double rc, double rf, double rh,
                               int n) {
    n = std::max(n, 2);
    BlockOutline outline{a, b, rc, n, std::max(1, 3 * n / 2), std::max(1, 3 * n / 4)};
    int fil = std::max(1, n / 2);
    // Profile rows from the bottom rim to the top rim: inset s and height z.
    std::vector<std::array<double, 2>> rows;
    int wallRows = std::max(1, static_cast<int>(std::lround((h - 2 * rf) / (2 * rf))));
    for (int k = 0; k <= fil; k++) {
        double ang = std::numbers::pi / 2 * k / fil;  // from the bottom face to the wall
        rows.push_back(
            k == 0     ? std::array<double, 2>{rf, 0.0}
            : k == fil ? std::array<double, 2>{0.0, rf}
                       : std::array<double, 2>{rf - rf * std::sin(ang), rf - rf * std::cos(ang)});
    }
    for (int k = 1; k < wallRows; k++) rows.push_back({0.0, gridValue(rf, h - rf, k, wallRows)});
    for (int k = 0; k <= fil; k++) {
        double ang = std::numbers::pi / 2 * k / fil;  // from the wall to the top face
        rows.push_back(k == 0     ? std::array<double, 2>{0.0, h - rf}
                       : k == fil ? std::array<double, 2>{rf, h}
                                  : std::array<double, 2>{rf - rf * std::cos(ang),
                                                          h - rf + rf * std::sin(ang)});
    }
    int nr = static_cast<int>(rows.size());
    int m = outline.count();
    auto wall = [&](int i, int j) { return outline.at(i, rows[j][0], rows[j][1]); };
    // Hole points at the polar angles of the top-face outline points.
    int holeRows = std::max(1, static_cast<int>(std::lround(h / (2 * rf))));
    auto hole = [&](int i, int j) {
        P o = outline.at(i, rf, 0.0);
        double ang = std::atan2(o[1], o[0]);
        return P{rh * std::cos(ang), rh * std::sin(ang), gridValue(0.0, h, j, holeRows)};
    };
    Soup s;
    for (int j = 0; j + 1 < nr; j++)
        for (int i = 0; i < m; i++)
            addQuad(&s, wall(i, j), wall(i + 1, j), wall(i + 1, j + 1), wall(i, j + 1));
    for (int j = 0; j < holeRows; j++)
        for (int i = 0; i < m; i++)
            addQuad(&s, hole(i, j), hole(i, j + 1), hole(i + 1, j + 1), hole(i + 1, j));
    for (int i = 0; i < m; i++) {
        addQuad(&s, wall(i, nr - 1), wall(i + 1, nr - 1), hole(i + 1, holeRows), hole(i, holeRows));
        addQuad(&s, wall(i, 0), hole(i, 0), hole(i + 1, 0), wall(i + 1, 0));
    }
    return s;
}

Soup makeBoxWithHole(double a, double b, double h, double rh, int n, int rings, int rows) {
    n = std::max(n, 1);
    rings = std::max(rings, 1);
    rows = std::max(rows, 1);
    const int m = 4 * n;
    // Outline and hole points in the plane, counter-clockwise from (a, -b); computed once so that
    // every face that meets another shares bit-identical corners.
    std::vector<std::array<double, 2>> outer(static_cast<size_t>(m)), inner(outer.size());
    for (int k = 0; k < m; k++) {
        const int side = k / n, i = k % n;
        std::array<double, 2> o{};
        if (side == 0) o = {a, gridValue(-b, b, i, n)};
        if (side == 1) o = {gridValue(a, -a, i, n), b};
        if (side == 2) o = {-a, gridValue(b, -b, i, n)};
        if (side == 3) o = {gridValue(-a, a, i, n), -b};
        const double ang = std::atan2(o[1], o[0]);
        outer[static_cast<size_t>(k)] = o;
        inner[static_cast<size_t>(k)] = {rh * std::cos(ang), rh * std::sin(ang)};
    }
    // Ring j of the top or bottom face: 0 on the hole, `rings` on the outline.
    auto flat = [&](int k, int j, double z) {
        const auto& o = outer[static_cast<size_t>(k % m)];
        const auto& q = inner[static_cast<size_t>(k % m)];
        return P{gridValue(q[0], o[0], j, rings), gridValue(q[1], o[1], j, rings), z};
    };
    auto side = [&](int k, int r) {
        const auto& o = outer[static_cast<size_t>(k % m)];
        return P{o[0], o[1], gridValue(0.0, h, r, rows)};
    };
    auto wall = [&](int k, int r) {
        const auto& q = inner[static_cast<size_t>(k % m)];
        return P{q[0], q[1], gridValue(0.0, h, r, rows)};
    };
    Soup s;
    for (int j = 0; j < rings; j++)
        for (int k = 0; k < m; k++)
            addQuad(&s, flat(k, j, 0.0), flat(k + 1, j, 0.0), flat(k + 1, j + 1, 0.0),
                    flat(k, j + 1, 0.0));
    for (int j = 0; j < rings; j++)
        for (int k = 0; k < m; k++)
            addQuad(&s, flat(k, j, h), flat(k, j + 1, h), flat(k + 1, j + 1, h), flat(k + 1, j, h));
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < m; k++)
            addQuad(&s, side(k, r), side(k + 1, r), side(k + 1, r + 1), side(k, r + 1));
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < m; k++)
            addQuad(&s, wall(k, r), wall(k, r + 1), wall(k + 1, r + 1), wall(k + 1, r));
    return s;
}

namespace {

// The surface swept by turning a profile of (distance from the z axis, z) points about the z
// axis in `around` steps. A profile point at distance 0 is a pole: its bands become fans. A
// closed profile repeats its first point at its end.
Soup revolveProfile(const std::vector<std::array<double, 2>>& profile, int around) {
    auto at = [&](int j, int i) {
        const auto& q = profile[static_cast<size_t>(j)];
        if (q[0] == 0.0) return P{0.0, 0.0, q[1]};
        const double ang = 2.0 * std::numbers::pi * (i % around) / around;
        return P{q[0] * std::cos(ang), q[0] * std::sin(ang), q[1]};
    };
    Soup s;
    const int nj = static_cast<int>(profile.size());
    for (int j = 0; j + 1 < nj; j++)
        for (int i = 0; i < around; i++) {
            if (profile[static_cast<size_t>(j)][0] == 0.0)
                addTriangle(&s, at(j, i), at(j + 1, i + 1), at(j + 1, i));
            else if (profile[static_cast<size_t>(j + 1)][0] == 0.0)
                addTriangle(&s, at(j, i), at(j, i + 1), at(j + 1, i));
            else
                addQuad(&s, at(j, i), at(j, i + 1), at(j + 1, i + 1), at(j + 1, i));
        }
    return s;
}

}  // namespace

Soup makeCapsule(double r, double h, int around, int caprings, int along) {
    std::vector<std::array<double, 2>> profile;
    for (int j = 0; j <= caprings; j++) {  // south cap, from the pole to the rim at z = 0
        const double psi = std::numbers::pi / 2 * j / caprings;
        profile.push_back(j == 0 ? std::array<double, 2>{0.0, -r}
                          : j == caprings
                              ? std::array<double, 2>{r, 0.0}
                              : std::array<double, 2>{r * std::sin(psi), -r * std::cos(psi)});
    }
    for (int j = 1; j <= along; j++) profile.push_back({r, gridValue(0.0, h, j, along)});
    for (int j = 1; j <= caprings; j++) {  // north cap, from the rim at z = h to the pole
        const double psi = std::numbers::pi / 2 * j / caprings;
        profile.push_back(j == caprings
                              ? std::array<double, 2>{0.0, h + r}
                              : std::array<double, 2>{r * std::cos(psi), h + r * std::sin(psi)});
    }
    return revolveProfile(profile, around);
}

Soup makeTorus(double R, double r, int around, int tube) {
    std::vector<std::array<double, 2>> profile;
    for (int j = 0; j < tube; j++) {
        const double phi = 2.0 * std::numbers::pi * j / tube;
        profile.push_back({R + r * std::cos(phi), r * std::sin(phi)});
    }
    profile.push_back(profile.front());
    return revolveProfile(profile, around);
}

void appendSoup(Soup* a, const Soup& b) {
    a->corners.insert(a->corners.end(), b.corners.begin(), b.corners.end());
}
