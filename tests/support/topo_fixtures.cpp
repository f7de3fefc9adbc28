/*
 * Builds small BrepModels for tests out of CadModelPlans. planOf copies a CAD fixture's nodes,
 * lines and trimmed-surface loops into a plan, and topoAddFace extends a plan from loops of node
 * numbers. topoModelFromPlan turns any plan into a model numbered from 1, filling in flags,
 * curves, surfaces, loops, and each line's left and right face. The named fixtures chain a CAD
 * fixture builder through planOf and topoModelFromPlan.
 */
#include "tests/support/topo_fixtures.h"
#include "numerics/index.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

namespace {

// The plan of a CAD fixture: nodes, lines and faces as the bound model and the trimmed surfaces
// hold them.
CadModelPlan planOf(const CadFixture& fx) {
    // Nodes, lines and surfaces are numbered from 1 in these loops, while the plan vectors fill
    // from position 0 in that same order.
    CadModelPlan plan;
    const ModelData& m = fx.model;
    for (int v = 1; v <= m.numnode; v++) {
        plan.nodes.push_back(
            {m.nodepoint[3 * at(v)], m.nodepoint[3 * at(v) + 1], m.nodepoint[3 * at(v) + 2]});
    }
    for (int l = 1; l <= m.numline; l++) {
        CadLine line;
        line.snode = m.linenode[2 * at(l)];
        line.enode = m.linenode[2 * at(l) + 1];
        line.curve = m.linecurve[at(l)];
        plan.lines.push_back(line);
    }
    for (int i = 1; i <= fx.numsurf; i++) {
        const TrimSurface& t = fx.tbsf[at(i)];
        CadFace face;
        face.surface = t.bsf;
        // k = -1 picks the outer loop, so each face lists its outer loop first and then its ninner
        // inner loops, each as its n3d line uses with their sense.
        for (int k = -1; k < t.ninner; k++) {
            const Blop& b = k < 0 ? t.outer : t.inner[at(k)];
            std::vector<CadUse> uses;
            for (int c = 0; c < b.n3d; c++) {
                CadUse use;
                use.line = b.line[at(c)];
                use.sign = b.sense[at(c)];
                uses.push_back(use);
            }
            face.loops.push_back(uses);
        }
        plan.faces.push_back(face);
    }
    return plan;
}

}  // namespace

// Builds a 2 x 2 control net with u varying fastest: o, o+du, o+dv, o+du+dv. EXPECT_EQ records a
// test failure without aborting the caller.
Bsf topoPlane(const double o[3], const double du[3], const double dv[3]) {
    std::vector<double> net;
    for (int j = 0; j < 2; j++) {
        for (int i = 0; i < 2; i++) {
            for (int k = 0; k < 3; k++) net.push_back(o[k] + i * du[k] + j * dv[k]);
        }
    }
    const double knot[4] = {0, 0, 1, 1};
    Bsf s;
    EXPECT_EQ(cagdSetBsf(1, 1, 4, knot, 4, knot, 2, 2, net.data(), 0, 0, nullptr, &s), 0);
    return s;
}

void topoAddFace(CadModelPlan* plan, const Bsf& surface,
                 const std::vector<std::vector<int>>& loops) {
    CadFace face;
    face.surface = surface;
    for (const std::vector<int>& nodes : loops) {
        std::vector<CadUse> uses;
        for (std::size_t k = 0; k < nodes.size(); k++) {
            CadUse use;
            use.line = cadFindOrAddLine(plan, nodes[k], nodes[(k + 1) % nodes.size()], &use.sign);
            uses.push_back(use);
        }
        face.loops.push_back(uses);
    }
    plan->faces.push_back(face);
}

BrepModel topoModelFromPlan(const CadModelPlan& plan) {
    const int nface = static_cast<int>(plan.faces.size());
    const int nline = static_cast<int>(plan.lines.size());
    const int nnode = static_cast<int>(plan.nodes.size());
    int nloop = 0;
    for (const CadFace& f : plan.faces) nloop += static_cast<int>(f.loops.size());
    BrepModel model;
    // Each table gets one more slot than its count because the loops below fill entries numbered 1
    // to count. num is then set to the real counts.
    EXPECT_EQ(topoAlcBrepModel(nface + 1, nloop + 1, nline + 1, nnode + 1, &model), 0);
    model.faces.num = nface;
    model.loops.num = nloop;
    model.lines.num = nline;
    model.nodes.num = nnode;
    for (int v = 1; v <= nnode; v++) {
        BrepNode& n = model.nodes.entries[at(v)];
        n.flag = 1;
        // Plan nodes start at position 0, so model node v reads plan node v - 1.
        n.x = plan.nodes[at(v - 1)][0];
        n.y = plan.nodes[at(v - 1)][1];
        n.z = plan.nodes[at(v - 1)][2];
    }
    for (int l = 1; l <= nline; l++) {
        const CadLine& src = plan.lines[at(l - 1)];
        BrepLine& line = model.lines.entries[at(l)];
        line.flag = 1;
        line.snode = src.snode;
        line.enode = src.enode;
        // Each line owns its own copy of the plan's curve, and each face below does the same with
        // its surface.
        line.bcv = std::make_unique<Bcv>(src.curve);
    }
    // Loop ids run on across faces. With faces of 1 and 2 loops, face 1 takes loop 1 and face 2
    // takes loops 2 and 3.
    int loopId = 0;
    for (int f = 1; f <= nface; f++) {
        const CadFace& src = plan.faces[at(f - 1)];
        BrepFace& face = model.faces.entries[at(f)];
        face.flag = 1;
        face.bsf = std::make_unique<Bsf>(src.surface);
        face.nloop = static_cast<int>(src.loops.size());
        for (const std::vector<CadUse>& uses : src.loops) {
            loopId += 1;
            face.loop.push_back(loopId);
            BrepLoop& loop = model.loops.entries[at(loopId)];
            loop.face = f;
            loop.nline = static_cast<int>(uses.size());
            for (const CadUse& use : uses) {
                // Any sign >= 1 counts as running along the line (+1) and any other value as
                // running against it (-1). A use along the line makes f its left face and a use
                // against it makes f its right face, so a line used in both directions gets both.
                // numblin counts every line use over all loops.
                loop.sense.push_back(static_cast<int8_t>(use.sign >= 1 ? 1 : -1));
                loop.line.push_back(use.line);
                BrepLine& line = model.lines.entries[at(use.line)];
                (use.sign >= 1 ? line.lface : line.rface) = f;
                model.numblin += 1;
            }
        }
    }
    return model;
}

BrepModel topoUnitSquare(bool hole) {
    return topoModelFromPlan(planOf(cadUnitSquare(hole, false)));
}

BrepModel topoTwoSquares() {
    return topoModelFromPlan(planOf(cadTwoSquares(false)));
}

BrepModel topoCube() {
    return topoModelFromPlan(planOf(cadCube(false)));
}

BrepModel topoQuarterCylinder(bool rational) {
    return topoModelFromPlan(planOf(cadQuarterCylinder(rational, false)));
}
