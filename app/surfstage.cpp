/*
 * Both surface drivers share one body. Each packs its arguments into SurfInputs and calls
 * runSurfaceDriver. That function checks the table sizes, copies the topology's nodes into the
 * node table, fits a simple curve for every boundary line, builds per-region fitting controls from
 * the simple surfaces, runs the automatic surface stage, and deep-copies each made surface into
 * its region's topology face. Whether prevmap is null selects the kept-region or the new-region
 * path through that one body.
 */
#include "app/surfstage.h"

#include "surface/autosurf.h"
#include "surface/fitrecords.h"
#include "surface/simplecurve.h"

#include <cstddef>
#include <memory>

#include "bspline/records.h"
#include "numerics/index.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "trim/simplecross.h"

namespace {

// Trace number under which each driver opens its frame and reports errors.
constexpr int kSurfTrace = 30105;

// The caller's arguments of one driver; prevmap is null for the kept-region driver.
struct SurfInputs {
    const MeshData& mesh;
    const PolygonProp& prop;
    const std::vector<unsigned char>& edgeflags;
    const SysParam& sys;
    const GenParam& gen;
    int nregion;
    const std::vector<unsigned char>& regflags;
    // Null selects superAutoSurface and skips the crossing check and progress step; set, it
    // selects superAutoNewSurface.
    const std::vector<int>* prevmap;
    const std::vector<int>& regionmap;
    const std::vector<RegionInfo>& info;
    const std::vector<FragmentClass>& fclass;
    SimpleSurface& simple;
    const std::vector<SimpleSurfProp>& props;
    const std::vector<unsigned char>& basepnt;
};

// Whether region j has both its region flag and its simple surface.
bool withSimple(const std::vector<unsigned char>& regflags, const SimpleSurface& simple, int j) {
    // The size checks run first, so a region beyond either table counts as having no simple
    // surface instead of being read out of range.
    return at(j) < regflags.size() && at(j) < simple.flags.size() && regflags[at(j)] != 0 &&
           simple.flags[at(j)] != 0;
}

// The segment count of one direction from the simple surface's spans.
int segmentCount(const GenParam& gen, int spans, double extent, double patchlen, int k,
                 int pntnum) {
    // Example: patchlevel 3, 4 spans, k 1, extent 10, patchlen 2.5 gives (4 + 1 + 4) x 2 = 18.
    // Patchlevel 1, 4 spans, k 2, 40000 points gives 4 + 2 + 2 = 8.
    const int p = gen.patchlevel;
    if (p < 0) return 0;
    if (p == 0) return spans;
    int n = spans + k;
    if (p == 1) {
        n += pntnum / 16384;
    } else {
        // A length at or below 1e-100 adds no segments, which keeps the division away from zero.
        if (patchlen > 1e-100) n += static_cast<int>(extent / patchlen);
        if (p > 2) n *= p - 1;
    }
    return n;
}

// Edge marks: bit 0x1 when a low-nibble feature bit is set, 0x10 when a high-nibble bit is.
std::vector<int> edgeMarks(const MeshData& mesh, const std::vector<unsigned char>& edgeflags) {
    // A negative edge count yields no marks. Edges past the end of edgeflags keep mark 0.
    std::vector<int> marks(at(mesh.edge.num < 0 ? 0 : mesh.edge.num), 0);
    for (std::size_t e = 0; e < marks.size() && e < edgeflags.size(); e++) {
        // Example: flag byte 0x21 sets both bits, giving mark 0x11.
        if ((edgeflags[e] & 0x0F) != 0) marks[e] |= 0x1;
        if ((edgeflags[e] & 0xF0) != 0) marks[e] |= 0x10;
    }
    return marks;
}

// Indexes both flag tables up to nregion, so it relies on tablesFit having passed. numqsrf counts
// simple surfaces even in unflagged regions, so equal counts can still hide a lost region.
void logRegionCounts(int nregion, const std::vector<unsigned char>& regflags,
                     const SimpleSurface& simple) {
    int numreg = 0, numqsrf = 0;
    for (int j = 1; j <= nregion; j++) {
        if (regflags[at(j)] != 0) numreg++;
        if (simple.flags[at(j)] != 0) numqsrf++;
    }
    traceInt("numreg=", numreg);
    traceInt("numqsrf=", numqsrf);
    if (numreg == numqsrf) return;
    for (int j = 1; j <= nregion; j++)
        if (regflags[at(j)] != 0 && simple.flags[at(j)] == 0) traceInt("lost=", j);
}

// The tables must number every region, node and line the driver walks.
bool tablesFit(const SurfInputs& in, const SimpleNode& nodes, const SimpleCurve& curves,
               const BrepModel& topo) {
    // Each table needs count + 1 entries because entry 0 is unused. A negative count is treated as
    // 0. The node point table needs three doubles per node.
    const std::size_t nreg = at(in.nregion < 0 ? 0 : in.nregion) + 1;
    const std::size_t nnode = at(topo.nodes.num < 0 ? 0 : topo.nodes.num) + 1;
    const std::size_t nline = at(topo.lines.num < 0 ? 0 : topo.lines.num) + 1;
    return in.regflags.size() >= nreg && in.simple.flags.size() >= nreg &&
           in.simple.simplesrf.size() >= nreg && in.simple.frames.size() >= nreg &&
           in.props.size() >= nreg && nodes.flags.size() >= nnode &&
           nodes.pnts.size() >= 3 * nnode && curves.flags.size() >= nline &&
           curves.curves.size() >= nline && topo.nodes.entries.size() >= nnode;
}

int runSurfaceDriver(const SurfInputs& in, const char* name, SimpleNode* nodes, SimpleCurve* curves,
                     BrepModel* topo) {
    TraceFrame frame(kSurfTrace, name);
    // On failure nothing has been written into nodes, curves or topo.
    if (!tablesFit(in, *nodes, *curves, *topo)) {
        traceError(kSurfTrace, 2);
        return 2;
    }
    const int n = in.nregion < 0 ? 0 : in.nregion;
    // superGenSurfFitCtrl resizes and clears this again. This sizing only gives it a starting
    // shape.
    std::vector<SurfFitCtrl> ctrl(at(n) + 1, SurfFitCtrl{});
    const std::vector<int> marks = edgeMarks(in.mesh, in.edgeflags);
    std::vector<int> made(at(n) + 1, 0);
    std::vector<Bsf> surf(at(n) + 1);
    logRegionCounts(n, in.regflags, in.simple);

    // Node i's x, y, z go to pnts[3i], pnts[3i + 1] and pnts[3i + 2]. Entry 0 stays untouched.
    for (int i = 1; i <= topo->nodes.num; i++) {
        const BrepNode& nd = topo->nodes.entries[at(i)];
        nodes->flags[at(i)] = 1;
        nodes->pnts[3 * at(i)] = nd.x;
        nodes->pnts[3 * at(i) + 1] = nd.y;
        nodes->pnts[3 * at(i) + 2] = nd.z;
    }
    const int nline = topo->lines.num < 0 ? 0 : topo->lines.num;
    std::vector<CurveFitCtrl> linectrl(at(nline) + 1, CurveFitCtrl{});
    // Every line is fitted as a cubic with continuity 2, two segments and fairness 1.0. Entry 0
    // keeps the default control.
    for (int j = 1; j <= nline; j++) {
        linectrl[at(j)].degree = 3;
        linectrl[at(j)].cont = 2;
        linectrl[at(j)].nsgm = 2;
        linectrl[at(j)].fair = 1.0;
    }
    // One tolerance pair, mintol then minang, is shared by the curve fit, the crossing check and
    // both surface stages.
    const double tol[2] = {in.gen.mintol, in.gen.minang};
    int status = srfit3GenSimpleCurve2(in.mesh, *topo, in.gen.boundtol, tol, curves->flags.data(),
                                       curves->curves.data(), linectrl.data());
    // Only the new-region path reaches here. Step 80 is written only when the curve fit and any
    // crossing check have returned 0.
    if (status == 0 && in.prevmap != nullptr) {
        if (in.sys.doctorflg != 0)
            status = srfit3CheckXrossSimpleCurve(*topo, n, in.regflags, *curves, in.simple, tol,
                                                 nullptr);
        if (status == 0) progressWriteStep(80, name, 1);
    }
    if (status == 0) {
        superGenSurfFitCtrl(in.gen, n, in.regflags, in.simple, in.props, &ctrl);
        if (in.prevmap == nullptr)
            status = superAutoSurface(
                in.mesh, in.prop, marks.data(), n, in.regflags.data(), in.regionmap.data(), in.info,
                in.fclass.data(), in.simple.flags.data(), in.simple.frames.data(),
                in.simple.simplesrf.data(), ctrl.data(), in.basepnt.data(), curves->flags.data(),
                curves->curves.data(), linectrl.data(), nodes->flags.data(), nodes->pnts.data(),
                in.sys, in.gen, tol, topo, made.data(), surf.data());
        else
            status = superAutoNewSurface(
                in.mesh, in.prop, marks.data(), n, in.regflags.data(), in.prevmap->data(),
                in.regionmap.data(), in.info, in.fclass.data(), in.simple.flags.data(),
                in.simple.frames.data(), in.simple.simplesrf.data(), ctrl.data(), in.basepnt.data(),
                curves->flags.data(), curves->curves.data(), linectrl.data(), nodes->flags.data(),
                nodes->pnts.data(), in.sys, in.gen, tol, topo, made.data(), surf.data());
    }
    if (status == 0) {
        // Region j's surface goes to face j. The loop stops at the smallest of n, made and the
        // face table, so regions past the face table receive nothing.
        for (int j = 1; j <= n && at(j) < made.size() && at(j) < topo->faces.entries.size(); j++) {
            if (made[at(j)] == 0) continue;
            BrepFace& face = topo->faces.entries[at(j)];
            auto copy = std::make_unique<Bsf>();
            // The face receives its own copy because surf[j] is freed below.
            cagdCopyBsf(surf[at(j)], copy.get());
            face.bsf = std::move(copy);
            face.flag = 1;
        }
    }
    // This runs whatever the status, so surfaces the stage made before failing are released as
    // well.
    for (std::size_t j = 1; j < made.size() && j < surf.size(); j++)
        if (made[j] != 0) cagdFreBsf(&surf[j]);
    if (status != 0) traceError(kSurfTrace, status);
    return status;
}

}  // namespace

void superGenSurfFitCtrl(const GenParam& gen, int nregion,
                         const std::vector<unsigned char>& regflags, const SimpleSurface& simple,
                         const std::vector<SimpleSurfProp>& props, std::vector<SurfFitCtrl>* ctrl) {
    const int n = nregion < 0 ? 0 : nregion;
    // Assigning clears any earlier contents, so skipped regions end with all-zero controls.
    ctrl->assign(at(n) + 1, SurfFitCtrl{});
    for (int j = 1; j <= n; j++) {
        // A region is skipped when it lacks a region flag or simple surface, or when the surface
        // or property table is too short for it.
        if (!withSimple(regflags, simple, j) || at(j) >= simple.simplesrf.size() ||
            at(j) >= props.size())
            continue;
        const Bsf& s = simple.simplesrf[at(j)];
        const SimpleSurfProp& r = props[at(j)];
        SurfFitCtrl& c = (*ctrl)[at(j)];
        c.pntnum = r.npoint;
        c.umin = r.box[0];
        c.umax = r.box[1];
        c.vmin = r.box[2];
        c.vmax = r.box[3];
        c.wmin = r.box[4];
        c.wmax = r.box[5];
        c.degu = s.mu;
        c.degv = s.mv;
        c.contu = c.degu - 1;
        c.contv = c.degv - 1;
        // Example with mintol 0.1: meanerr 0.05 gives k 0, meanerr 0.5 gives k 1, meanerr 2.0
        // gives k 2.
        const int k = gen.mintol > r.meanerr ? 0 : (r.meanerr < 10.0 * gen.mintol ? 1 : 2);
        c.nsegu = segmentCount(gen, s.nsgmu, r.box[1] - r.box[0], gen.upatchlen, k, r.npoint);
        c.nsegv = segmentCount(gen, s.nsgmv, r.box[3] - r.box[2], gen.vpatchlen, k, r.npoint);
        c.weight = 1.0;
        c.fairu = 0.1;
        c.fairv = 0.1;
        c.fixflg = r.fix;
        c.meanlen = r.meanerr;
        c.maxlen = r.maxerr;
        c.meanform = r.uform;
        c.maxform = r.vform;
    }
}

// The kept-region driver passes a null prevmap. Its name labels the trace frame.
int superMainGenSurface(const MeshData& mesh, const PolygonProp& prop,
                        const std::vector<unsigned char>& edgeflags, const SysParam& sys,
                        const GenParam& gen, int nregion,
                        const std::vector<unsigned char>& regflags,
                        const std::vector<int>& regionmap, const std::vector<RegionInfo>& info,
                        const std::vector<FragmentClass>& fclass, SimpleNode* nodes,
                        SimpleCurve* curves, SimpleSurface* simple,
                        const std::vector<SimpleSurfProp>& props,
                        const std::vector<unsigned char>& basepnt, BrepModel* topo) {
    const SurfInputs in{mesh,    prop,      edgeflags, sys,    gen,     nregion, regflags,
                        nullptr, regionmap, info,      fclass, *simple, props,   basepnt};
    return runSurfaceDriver(in, "superMainGenSurface", nodes, curves, topo);
}

// The new-region driver passes prevmap, which enables the crossing check, progress step 80 and
// superAutoNewSurface.
int superMainGenNewSurface(const MeshData& mesh, const PolygonProp& prop,
                           const std::vector<unsigned char>& edgeflags, const SysParam& sys,
                           const GenParam& gen, int nregion,
                           const std::vector<unsigned char>& regflags,
                           const std::vector<int>& prevmap, const std::vector<int>& regionmap,
                           const std::vector<RegionInfo>& info,
                           const std::vector<FragmentClass>& fclass, SimpleNode* nodes,
                           SimpleCurve* curves, SimpleSurface* simple,
                           const std::vector<SimpleSurfProp>& props,
                           const std::vector<unsigned char>& basepnt, BrepModel* topo) {
    const SurfInputs in{mesh,     prop,      edgeflags, sys,    gen,     nregion, regflags,
                        &prevmap, regionmap, info,      fclass, *simple, props,   basepnt};
    return runSurfaceDriver(in, "superMainGenNewSurface", nodes, curves, topo);
}
