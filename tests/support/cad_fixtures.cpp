/*
 * Builds small CAD models for tests in two steps. First comes a CadModelPlan of 1-based nodes,
 * lines carrying Bezier curves, and faces whose loops are ordered line uses; cadAddPlanarFace and
 * cadAddBox grow such a plan, and cadFindOrAddLine turns an edge shared by faces into one line
 * with a sign for each use. Then cadBuildFixture turns the plan into trimmed surfaces, model data
 * and shell data, with optional (u, v) boundary curves drawn as straight cubics between corner
 * parameters. The fixture arrays are indexed from 1, and library calls are checked with EXPECT_EQ,
 * so a failure is reported but building goes on.
 */
#include "tests/support/cad_fixtures.h"
#include "numerics/index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

// A Bezier curve of degree m over [t0, t1] with the given points and, when given, weights.
Bcv bezierCurve(int m, double t0, double t1, const std::vector<double>& cp,
                const std::vector<double>& wgt = {}) {
    // m+1 copies of t0 followed by m+1 copies of t1 make a single Bezier span; for m = 3 that is 8
    // knots.
    std::vector<double> knot;
    for (int k = 0; k <= m; k++) knot.push_back(t0);
    for (int k = 0; k <= m; k++) knot.push_back(t1);
    Bcv c;
    // cp holds 3 numbers for each of the m+1 points. Weights are set after the call, which
    // received none.
    EXPECT_EQ(cagdSetBcv(m, 2 * m + 2, knot.data(), m + 1, cp.data(), &c), 0);
    if (!wgt.empty()) {
        c.nwgt = m + 1;
        c.wgt = wgt;
    }
    return c;
}

// A Bezier surface with the given degrees, net (u fastest) and, when given, weights.
Bsf bezierSurface(int mu, int mv, const std::vector<double>& cp,
                  const std::vector<double>& wgt = {}) {
    // Each knot vector starts as degree+1 zeros and resize pads it with ones. So mu = 1 gives {0,
    // 0, 1, 1}, and the domain is [0,1] in both directions.
    std::vector<double> ku(at(mu + 1), 0.0), kv(at(mv + 1), 0.0);
    ku.resize(at(2 * mu + 2), 1.0);
    kv.resize(at(2 * mv + 2), 1.0);
    Bsf s;
    // Empty weights pass zero counts and a null pointer, which gives a non-rational surface.
    EXPECT_EQ(cagdSetBsf(mu, mv, 2 * mu + 2, ku.data(), 2 * mv + 2, kv.data(), mu + 1, mv + 1,
                         cp.data(), wgt.empty() ? 0 : mu + 1, wgt.empty() ? 0 : mv + 1,
                         wgt.empty() ? nullptr : wgt.data(), &s),
              0);
    return s;
}

// The curve turned round over the same parameter range.
Bcv turned(const Bcv& c) {
    Bcv r = c;
    const std::size_t n = at(c.ncp);
    for (std::size_t k = 0; k < n; k++) {
        // Control points and weights are copied in reverse order.
        for (std::size_t d = 0; d < 3; d++) r.cp[3 * k + d] = c.cp[3 * (n - 1 - k) + d];
        if (c.nwgt != 0) r.wgt[k] = c.wgt[n - 1 - k];
    }
    const double a = c.brk.front(), b = c.brk.back();
    // Knots are mirrored with t → a + b − t, which keeps the range [a, b]. Breakpoints {0, 0.5, 2}
    // become {0, 1.5, 2}, and the multiplicities are reversed to match.
    for (std::size_t k = 0; k < c.knot.size(); k++)
        r.knot[k] = a + b - c.knot[c.knot.size() - 1 - k];
    for (std::size_t k = 0; k < c.brk.size(); k++) {
        r.brk[k] = a + b - c.brk[c.brk.size() - 1 - k];
        r.mlt[k] = c.mlt[c.mlt.size() - 1 - k];
    }
    // The ends are set exactly because a + b − b can differ from a by rounding.
    r.brk.front() = a;
    r.brk.back() = b;
    return r;
}

// The (u, v) of point p on the bilinear plane through o spanned by du and dv.
void planeUv(const double o[3], const double du[3], const double dv[3], const double p[3],
             double* u, double* v) {
    // Solves the 2×2 normal equations of p − o ≈ u du + v dv by Cramer's rule. With du = (1,0,0),
    // dv = (0,1,0) and p − o = (0.25, 0.75, 0), it gives u = 0.25 and v = 0.75.
    double a = 0, b = 0, c = 0, r = 0, s = 0;
    for (int k = 0; k < 3; k++) {
        const double q = p[k] - o[k];
        a += du[k] * du[k];
        b += du[k] * dv[k];
        c += dv[k] * dv[k];
        r += q * du[k];
        s += q * dv[k];
    }
    const double det = a * c - b * b;
    *u = (r * c - s * b) / det;
    *v = (a * s - b * r) / det;
}

LoopCurve loopCurve(const Bcv& c) {
    LoopCurve lc;
    lc.para[0] = c.brk.front();
    lc.para[1] = c.brk.back();
    lc.bcv = c;
    return lc;
}

}  // namespace

Bcv cadLineCurve(const double a[3], const double b[3]) {
    // Four evenly spaced points make the cubic linear in its parameter, and the range [0, len]
    // makes the parameter equal to the distance from a.
    const double len = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                 (b[2] - a[2]) * (b[2] - a[2]));
    std::vector<double> cp;
    for (int k = 0; k <= 3; k++) {
        for (int d = 0; d < 3; d++) cp.push_back(a[d] + (b[d] - a[d]) * k / 3.0);
    }
    return bezierCurve(3, 0.0, len, cp);
}

int cadFindOrAddLine(CadModelPlan* plan, int a, int b, int* sign) {
    for (std::size_t l = 0; l < plan->lines.size(); l++) {
        const CadLine& line = plan->lines[l];
        // A line already joining the two nodes is reused, with sign 1 when it runs a to b and −1
        // when it runs b to a. The result is the 1-based line number.
        if (line.snode == a && line.enode == b) {
            *sign = 1;
            return static_cast<int>(l) + 1;
        }
        if (line.snode == b && line.enode == a) {
            *sign = -1;
            return static_cast<int>(l) + 1;
        }
    }
    // Otherwise a new line running a to b is appended; a and b are 1-based node numbers.
    CadLine line;
    line.snode = a;
    line.enode = b;
    line.curve = cadLineCurve(plan->nodes[at(a - 1)].data(), plan->nodes[at(b - 1)].data());
    plan->lines.push_back(line);
    *sign = 1;
    return static_cast<int>(plan->lines.size());
}

void cadAddPlanarFace(CadModelPlan* plan, const std::vector<int>& outer,
                      const std::vector<std::vector<int>>& inners, int shell) {
    // The plane is spanned from outer[0] towards outer[1] and outer[3], so outer needs at least
    // four nodes.
    const double* p0 = plan->nodes[at(outer[0] - 1)].data();
    const double* p1 = plan->nodes[at(outer[1] - 1)].data();
    const double* p3 = plan->nodes[at(outer[3] - 1)].data();
    double du[3], dv[3];
    std::vector<double> net;
    for (int k = 0; k < 3; k++) {
        du[k] = p1[k] - p0[k];
        dv[k] = p3[k] - p0[k];
    }
    // The bilinear net, u fastest: p0, p0+du, p0+dv, p0+du+dv.
    for (int j = 0; j < 2; j++) {
        for (int i = 0; i < 2; i++) {
            for (int k = 0; k < 3; k++) net.push_back(p0[k] + i * du[k] + j * dv[k]);
        }
    }
    CadFace face;
    face.surface = bezierSurface(1, 1, net);
    face.shell = shell;
    std::vector<std::vector<int>> loops = {outer};
    loops.insert(loops.end(), inners.begin(), inners.end());
    for (const std::vector<int>& nodes : loops) {
        std::vector<CadUse> uses;
        // Each use runs from node k to the next one, wrapping to the first, and takes the (u, v)
        // of its start node. For the unit square, node 3 gets (1, 1).
        for (std::size_t k = 0; k < nodes.size(); k++) {
            CadUse use;
            const int a = nodes[k];
            const int b = nodes[(k + 1) % nodes.size()];
            use.line = cadFindOrAddLine(plan, a, b, &use.sign);
            planeUv(p0, du, dv, plan->nodes[at(a - 1)].data(), &use.u, &use.v);
            uses.push_back(use);
        }
        face.loops.push_back(uses);
    }
    plan->faces.push_back(face);
}

void cadAddBox(CadModelPlan* plan, double x0, double y0, double z0, double x1, double y1, double z1,
               int shell) {
    // Node numbers continue after the existing nodes, so a second box gets nodes 9 to 16.
    const int base = static_cast<int>(plan->nodes.size());
    const double xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {z0, z1};
    // Node 1 + i + 2j + 4k at (xs[i], ys[j], zs[k]).
    for (int k = 0; k < 2; k++) {
        for (int j = 0; j < 2; j++) {
            for (int i = 0; i < 2; i++) plan->nodes.push_back({xs[i], ys[j], zs[k]});
        }
    }
    auto n = [base](int i, int j, int k) { return base + 1 + i + 2 * j + 4 * k; };
    const std::vector<std::vector<int>> faces = {
        {n(0, 0, 0), n(0, 1, 0), n(1, 1, 0), n(1, 0, 0)},  // z = z0, normal -z
        {n(0, 0, 1), n(1, 0, 1), n(1, 1, 1), n(0, 1, 1)},  // z = z1, normal +z
        {n(0, 0, 0), n(1, 0, 0), n(1, 0, 1), n(0, 0, 1)},  // y = y0, normal -y
        {n(0, 1, 0), n(0, 1, 1), n(1, 1, 1), n(1, 1, 0)},  // y = y1, normal +y
        {n(0, 0, 0), n(0, 0, 1), n(0, 1, 1), n(0, 1, 0)},  // x = x0, normal -x
        {n(1, 0, 0), n(1, 1, 0), n(1, 1, 1), n(1, 0, 1)},  // x = x1, normal +x
    };
    // Faces that share an edge run it in opposite directions. So the 12 edges become 12 lines,
    // each used once with sign 1 and once with −1.
    for (const std::vector<int>& f : faces) cadAddPlanarFace(plan, f, {}, shell);
}

CadFixture cadBuildFixture(const CadModelPlan& plan, bool uv) {
    CadFixture fx;
    const int numsurf = static_cast<int>(plan.faces.size());
    fx.numsurf = numsurf;
    // Per-surface arrays have numsurf + 1 slots, with slot 0 unused and flagged 0.
    fx.surfflags.assign(at(numsurf + 1), 1);
    fx.surfflags[0] = 0;
    fx.tbsf.assign(at(numsurf + 1), TrimSurface{});
    int numloop = 0;

    // Trimmed surfaces: loops of the line curves in loop direction.
    for (int i = 1; i <= numsurf; i++) {
        const CadFace& face = plan.faces[at(i - 1)];
        TrimSurface& t = fx.tbsf[at(i)];
        t.bsf = face.surface;
        t.upara[0] = face.surface.brku.front();
        t.upara[1] = face.surface.brku.back();
        t.vpara[0] = face.surface.brkv.front();
        t.vpara[1] = face.surface.brkv.back();
        t.nouter = 1;
        // Loop 0 is the outer loop; the rest are inner loops in plan order.
        t.ninner = static_cast<int>(face.loops.size()) - 1;
        t.inner.assign(at(t.ninner), Blop{});
        for (std::size_t l = 0; l < face.loops.size(); l++) {
            const std::vector<CadUse>& uses = face.loops[l];
            Blop& b = l == 0 ? t.outer : t.inner[l - 1];
            b.close = 1;
            b.n3d = static_cast<int>(uses.size());
            // numloop counts the loops over all faces for the allocation below.
            numloop += 1;
            for (std::size_t k = 0; k < uses.size(); k++) {
                const CadLine& line = plan.lines[at(uses[k].line - 1)];
                // A use with a negative sign takes the reversed curve, so each curve of the loop
                // starts where the previous one ends.
                const Bcv c = uses[k].sign >= 1 ? line.curve : turned(line.curve);
                b.tbcv.push_back(loopCurve(c));
                if (uv) {
                    const CadUse& next = uses[(k + 1) % uses.size()];
                    // A straight cubic in the (u, v) plane from this use's start to the next use's
                    // start, with evenly spaced points, on the same parameter range as c.
                    const std::vector<double> cp = {uses[k].u,
                                                    uses[k].v,
                                                    0.0,
                                                    (2 * uses[k].u + next.u) / 3,
                                                    (2 * uses[k].v + next.v) / 3,
                                                    0.0,
                                                    (uses[k].u + 2 * next.u) / 3,
                                                    (uses[k].v + 2 * next.v) / 3,
                                                    0.0,
                                                    next.u,
                                                    next.v,
                                                    0.0};
                    b.uv.push_back(loopCurve(bezierCurve(3, c.brk.front(), c.brk.back(), cp)));
                }
            }
            b.nuv = uv ? b.n3d : 0;
        }
    }

    ModelData& m = fx.model;
    EXPECT_EQ(
        srfit3AlcModelData(numloop, static_cast<int>(plan.lines.size()),
                           static_cast<int>(plan.nodes.size()), numsurf, fx.surfflags, fx.tbsf, &m),
        0);
    // Nodes and lines are stored at their 1-based numbers, with three coordinates per node in
    // nodepoint.
    for (int v = 1; v <= m.numnode; v++) {
        m.nodeflag[at(v)] = 1;
        for (int k = 0; k < 3; k++) m.nodepoint[3 * at(v) + at(k)] = plan.nodes[at(v - 1)][at(k)];
    }
    for (int l = 1; l <= m.numline; l++) {
        const CadLine& line = plan.lines[at(l - 1)];
        m.lineflag[at(l)] = 1;
        m.linenode[2 * at(l)] = line.snode;
        m.linenode[2 * at(l) + 1] = line.enode;
        m.linecurve[at(l)] = line.curve;
    }
    // The surface on the other side of each line: the other face using it.
    auto partner = [&plan](int line, int self) {
        // Returns the first other face whose loops use the line, or 0 when none does, as on the
        // open edges of a lone square.
        for (std::size_t f = 0; f < plan.faces.size(); f++) {
            if (static_cast<int>(f) + 1 == self) continue;
            for (const std::vector<CadUse>& loop : plan.faces[f].loops) {
                for (const CadUse& use : loop) {
                    if (use.line == line) return static_cast<int>(f) + 1;
                }
            }
        }
        return 0;
    };
    // bound numbers every use from 1 across all faces and loops. It walks them in the same order
    // as the loop above, so b.uv[k] belongs to this use.
    int bound = 0;
    for (int i = 1; i <= numsurf; i++) {
        const CadFace& face = plan.faces[at(i - 1)];
        TrimSurface& t = fx.tbsf[at(i)];
        m.surfflag[at(i)] = 1;
        m.surface[at(i)] = face.surface;
        FaceBlop& fb = m.faceblop[at(i)];
        fb.ninner = t.ninner;
        fb.inner.assign(at(t.ninner), BlopList{});
        for (std::size_t l = 0; l < face.loops.size(); l++) {
            Blop& b = l == 0 ? t.outer : t.inner[l - 1];
            std::vector<int> sign, line, snode, bnd, ksurf;
            for (std::size_t k = 0; k < face.loops[l].size(); k++) {
                const CadUse& use = face.loops[l][k];
                const CadLine& cl = plan.lines[at(use.line - 1)];
                bound += 1;
                sign.push_back(use.sign);
                line.push_back(use.line);
                // The start node in loop direction: the line's start when the line is used
                // forwards, its end when reversed.
                snode.push_back(use.sign >= 1 ? cl.snode : cl.enode);
                bnd.push_back(bound);
                ksurf.push_back(partner(use.line, i));
                int& count = m.lineuse[at(use.line)];
                // lineuse counts a line's uses up to two, and linebound keeps the bound numbers of
                // the first two. Each cube line gets one bound from each of its two faces.
                if (count < 2) m.linebound[2 * at(use.line) + at(count)] = bound;
                if (count < 2) count += 1;
                m.boundsurf[at(bound)] = i;
                m.boundline[at(bound)] = use.line;
                if (uv) {
                    m.boundflag[at(bound)] = 1;
                    m.boundcurve[at(bound)] = b.uv[k].bcv;
                }
            }
            b.sense = sign;
            b.line = line;
            b.node = snode;
            b.bound = bnd;
            b.partner = ksurf;
            // The same lists go to the trimmed loop and to either the face's outer entry or inner
            // list l − 1.
            if (l == 0) {
                fb.count = static_cast<int>(sign.size());
                fb.sign = sign;
                fb.line = line;
                fb.snode = snode;
                fb.bound = bnd;
                fb.ksurf = ksurf;
            } else {
                BlopList& list = fb.inner[l - 1];
                list.count = static_cast<int>(sign.size());
                list.sign = sign;
                list.line = line;
                list.snode = snode;
                list.bound = bnd;
                list.ksurf = ksurf;
            }
        }
    }

    // There is one shell per entry of shellpattern, and each surface gets the shell number stored
    // on its face.
    const int numshell = static_cast<int>(plan.shellpattern.size());
    EXPECT_EQ(srfit3AlcShellData(numshell, numsurf, &fx.shell), 0);
    fx.shell.topolevel = 1;
    fx.shell.geomlevel = 1;
    fx.shell.numshell = numshell;
    for (int s = 1; s <= numshell; s++) {
        fx.shell.pattern[at(s)] = plan.shellpattern[at(s - 1)];
        fx.shell.bindclass[at(s)] = 2;
    }
    for (int i = 1; i <= numsurf; i++) fx.shell.surfshell[at(i)] = plan.faces[at(i - 1)].shell;
    return fx;
}

CadFixture cadUnitSquare(bool inner, bool uv) {
    CadModelPlan plan;
    plan.nodes = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<std::vector<int>> inners;
    if (inner) {
        // The inner loop {5, 8, 7, 6} turns the opposite way to the outer loop.
        plan.nodes.push_back({0.25, 0.25, 0});
        plan.nodes.push_back({0.75, 0.25, 0});
        plan.nodes.push_back({0.75, 0.75, 0});
        plan.nodes.push_back({0.25, 0.75, 0});
        inners.push_back({5, 8, 7, 6});
    }
    // The outer lines in loop order from (0,0,0), so the base net is the unit square's.
    cadAddPlanarFace(&plan, {1, 2, 3, 4}, inners, 1);
    plan.shellpattern = {-1};
    return cadBuildFixture(plan, uv);
}

CadFixture cadQuarterCylinder(bool rational, bool uv) {
    CadModelPlan plan;
    plan.nodes = {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    const double w = std::sqrt(0.5);
    // Arc control points at height z, with weights for the rational form.
    auto arc = [&](double z) {
        // With middle weight √0.5 the quadratic is an exact quarter circle. The cubic instead uses
        // the well-known k ≈ 0.5523 approximation.
        if (rational) return std::vector<double>{1, 0, z, 1, 1, z, 0, 1, z};
        const double k = 4.0 * (std::sqrt(2.0) - 1.0) / 3.0;
        return std::vector<double>{1, 0, z, 1, k, z, k, 1, z, 0, 1, z};
    };
    const int mu = rational ? 2 : 3;
    const std::vector<double> wgt = rational ? std::vector<double>{1, w, 1} : std::vector<double>{};
    // Bottom runs 1 to 2 along the arc at z = 0 and top runs 4 to 3 at z = 1. The straight sides
    // run 2 to 3 and 4 to 1, each of length 1, so on [0, 1].
    CadLine bottom, right, top, left;
    bottom.snode = 1;
    bottom.enode = 2;
    bottom.curve = bezierCurve(mu, 0.0, 1.0, arc(0.0), wgt);
    right.snode = 2;
    right.enode = 3;
    right.curve = cadLineCurve(plan.nodes[1].data(), plan.nodes[2].data());
    top.snode = 4;
    top.enode = 3;
    top.curve = bezierCurve(mu, 0.0, 1.0, arc(1.0), wgt);
    left.snode = 4;
    left.enode = 1;
    left.curve = cadLineCurve(plan.nodes[3].data(), plan.nodes[0].data());
    plan.lines = {bottom, right, top, left};

    // The net: rows along the arc at z = v for v in the knot layout of the v degree.
    CadFace face;
    std::vector<double> net;
    std::vector<double> surfw;
    const int mv = rational ? 1 : 3;
    // Rows are placed at z = j / mv: two rows for the rational form and four evenly spaced rows
    // for the cubic. Each row repeats the arc weights.
    for (int j = 0; j <= mv; j++) {
        const std::vector<double> row = arc(static_cast<double>(j) / mv);
        net.insert(net.end(), row.begin(), row.end());
        surfw.insert(surfw.end(), wgt.begin(), wgt.end());
    }
    face.surface = bezierSurface(mu, mv, net, surfw);
    // Each use gives its line, sign and start (u, v), with u along the arc and v up z. The loop
    // visits nodes 1, 2, 3, 4, taking the top line backwards.
    face.loops = {{{1, 1, 0, 0}, {2, 1, 1, 0}, {3, -1, 1, 1}, {4, 1, 0, 1}}};
    plan.faces = {face};
    plan.shellpattern = {-1};
    return cadBuildFixture(plan, uv);
}

CadFixture cadTwoSquares(bool uv) {
    CadModelPlan plan;
    plan.nodes = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    cadAddPlanarFace(&plan, {1, 2, 3, 4}, {}, 1);
    cadAddPlanarFace(&plan, {3, 2, 5, 6}, {}, 1);
    plan.shellpattern = {-1};
    return cadBuildFixture(plan, uv);
}

CadFixture cadCube(bool uv) {
    CadModelPlan plan;
    cadAddBox(&plan, 0, 0, 0, 1, 1, 1, 1);
    plan.shellpattern = {1};
    return cadBuildFixture(plan, uv);
}

CadFixture cadTwoCubes(bool uv) {
    CadModelPlan plan;
    cadAddBox(&plan, 0, 0, 0, 1, 1, 1, 1);
    // The second box shares no nodes with the first and belongs to shell 2.
    cadAddBox(&plan, 2, 0, 0, 3, 1, 1, 2);
    plan.shellpattern = {1, 1};
    return cadBuildFixture(plan, uv);
}
