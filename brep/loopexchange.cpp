#include "brep/loopexchange.h"

#include <cstddef>
#include <utility>

#include "brep/modelcheck.h"
#include "bspline/knots.h"
#include "bspline/linecurve.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "trim/orient.h"

namespace {

const int kTraceExchange = 26560;
const int kTraceClose = 26290;
const int kTraceUv = 26566;

// The number of usable entries of a list: its count, cut to its sign and line arrays.
template <typename List>
int listLength(const List& l) {
    std::size_t n = l.count > 0 ? at(l.count) : 0;
    if (l.sign.size() < n) n = l.sign.size();
    if (l.line.size() < n) n = l.line.size();
    return static_cast<int>(n);
}

// The line curves of a list in loop order, each followed in the direction of its entry's sign;
// entries whose line has no curve or whose copy fails are left out.
template <typename List>
std::vector<Bcv> listCurves(const ModelData& model, const List& list) {
    std::vector<Bcv> out;
    const int n = listLength(list);
    for (int j = 0; j < n; j++) {
        const int l = list.line[at(j)];
        if (l < 1 || l > model.numline || at(l) >= model.linecurve.size()) continue;
        const Bcv& c = model.linecurve[at(l)];
        if (c.m == 0) continue;
        Bcv copy;
        const int st = list.sign[at(j)] < 1 ? cagdFlipBcv(c, &copy) : cagdCopyBcv(c, &copy);
        if (st == 0) out.push_back(std::move(copy));
    }
    return out;
}

// Closes and builds one loop from its list. Returns false when the loop cannot be closed or
// built or holds no curve.
template <typename List>
bool buildLoop(const ModelData& model, const List& list, const double tol[2], Blop* loop) {
    std::vector<Bcv> curves = listCurves(model, list);
    const int n = static_cast<int>(curves.size());
    if (n == 0) return false;
    int open = 0;
    double gap = 0.0;
    srfit3CheckCloseBlop2(n, curves.data(), tol, &open, &gap);
    if (open != 0) {
        traceInt("openflg=", open);
        traceReal("maxlen=", gap);
        if (srfit3SetCloseBlop2(n, curves.data(), tol) != 0) return false;
    }
    if (cagdGenCloseBlop(n, curves.data(), loop) != 0) {
        cagdFreBlop(loop);
        return false;
    }
    return true;
}

// Rebuilds the trimmed record of surface i from its lists. Returns false when the surface
// keeps its old record.
bool exchangeSurface(ModelData& model, int i, const double tol[2], TrimSurface* t) {
    const FaceBlop& fb = model.faceblop[at(i)];
    TrimLoops loops;
    if (!buildLoop(model, fb, tol, &loops.outer)) return false;
    loops.nouter = 1;
    bool dropped = false;
    for (int m = 0; m < fb.ninner && at(m) < fb.inner.size(); m++) {
        Blop in;
        if (buildLoop(model, fb.inner[at(m)], tol, &in)) {
            loops.inner.push_back(std::move(in));
        } else {
            traceInt("drop_inner=", m);
            dropped = true;
        }
    }
    loops.ninner = static_cast<int>(loops.inner.size());
    if (at(i) >= model.surface.size()) return false;
    Bsf base;
    if (cagdCopyBsf(model.surface[at(i)], &base) != 0) return false;
    TrimSurface fresh;
    if (srfitGenOrientTrimSurf(base, loops, &fresh) != 0) {
        cagdFreBsf(&base);
        cagdFreTbsf(&fresh);
        fresh = TrimSurface{};
        return false;
    }
    cagdFreBsf(&base);
    // The model's base becomes the one the new loops and their parameter-space curves refer to
    // (transposed when the orientation transposed it).
    Bsf newbase;
    if (cagdCopyBsf(fresh.bsf, &newbase) != 0) {
        cagdFreTbsf(&fresh);
        return false;
    }
    cagdFreBsf(&model.surface[at(i)]);
    model.surface[at(i)] = std::move(newbase);
    cagdFreTbsf(t);
    *t = std::move(fresh);
    if (dropped) {
        // Only the outer list: the inner lists no longer match the inner loops.
        FaceBlop outer;
        outer.count = fb.count;
        outer.sign = fb.sign;
        outer.line = fb.line;
        outer.snode = fb.snode;
        outer.bound = fb.bound;
        outer.ksurf = fb.ksurf;
        srfit3CopyFaceBlop(outer, model, t);
    } else {
        srfit3CopyFaceBlop(fb, model, t);
    }
    return true;
}

bool writable(const Bcv& c) {
    return c.m != 0 && c.ncp != 0 && c.nsgm != 0;
}

// Writes the parameter-space curves of one loop of surface i into the bound tables, when the
// loop matches its bounds.
void setLoopBounds(int i, int ic, const Blop& b, ModelData* model) {
    const int n = b.nuv;
    bool ok = n == b.n3d && n > 0 && b.uv.size() >= at(n) && b.bound.size() >= at(n) &&
              b.line.size() >= at(n);
    for (int j = 0; ok && j < n; j++) {
        const int bd = b.bound[at(j)];
        if (bd < 1 || bd > model->numbound || at(bd) >= model->boundcurve.size() ||
            at(bd) >= model->boundflag.size() || at(bd) >= model->boundsurf.size() ||
            at(bd) >= model->boundline.size())
            ok = false;
    }
    if (!ok) {
        traceInt("skip_uvloop=", i);
        traceInt("ic=", ic);
        return;
    }
    for (int j = 0; j < n; j++) {
        const std::size_t bd = at(b.bound[at(j)]);
        Bcv copy;
        cagdCopyBcv(b.uv[at(j)].bcv, &copy);
        model->boundflag[bd] = 1;
        model->boundsurf[bd] = i;
        model->boundline[bd] = b.line[at(j)];
        cagdFreBcv(&model->boundcurve[bd]);
        model->boundcurve[bd] = std::move(copy);
    }
}

}  // namespace

int srfit3SetCloseBlop2(int n, Bcv* curves, const double tol[2]) {
    TraceFrame frame(kTraceClose, "srfit3SetCloseBlop2");
    if (n <= 0) return 0;
    for (int i = 0; i < n; i++) {
        const Bcv& c = curves[i];
        if (!writable(c) || c.cp.size() < 3 * at(c.ncp)) {
            traceError(kTraceClose, 1);
            return 1;
        }
    }
    std::vector<double> junction(3 * at(n));
    for (int i = 0; i < n; i++) {
        const Bcv& prev = curves[(i + n - 1) % n];
        const double* e = &prev.cp[3 * at(prev.ncp - 1)];
        const double* s = &curves[i].cp[0];
        for (int d = 0; d < 3; d++) junction[3 * at(i) + at(d)] = 0.5 * (e[d] + s[d]);
    }
    for (int i = 0; i < n; i++) {
        Bcv& c = curves[i];
        const double* j0 = &junction[3 * at(i)];
        const double* j1 = &junction[3 * at((i + 1) % n)];
        const double sgap = mathDistPntPnt(&c.cp[0], j0);
        const double egap = mathDistPntPnt(&c.cp[3 * at(c.ncp - 1)], j1);
        if (sgap <= tol[0] && egap <= tol[0]) continue;
        Bcv moved;
        if (cagd2SimilarBcv(c, j0, j1, &moved) != 0) continue;
        cagdFreBcv(&c);
        c = std::move(moved);
    }
    return 0;
}

int srfit3BrepExchangeTrimSurface5(ModelData& model, int minnumcrv, double jointol,
                                   const double tol[2], std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kTraceExchange, "srfit3BrepExchangeTrimSurface5");
    traceInt("minnumcrv=", minnumcrv);
    traceReal("mintol=", jointol);
    for (int i = 1; i <= model.numsurf; i++) {
        if (at(i) >= model.surfflag.size() || at(i) >= model.faceblop.size() ||
            at(i) >= tbsf->size())
            break;
        if (model.surfflag[at(i)] != 1 || model.faceblop[at(i)].count == 0) continue;
        if (!exchangeSurface(model, i, tol, &(*tbsf)[at(i)])) traceInt("keep_surface=", i);
    }
    return 0;
}

int srfit3Set2dBlopModel(int numsurf, const std::vector<unsigned char>& surfflags,
                         const std::vector<TrimSurface>& tbsf, ModelData* model) {
    TraceFrame frame(kTraceUv, "srfit3Set2dBlopModel");
    for (int i = 1; i <= numsurf && at(i) < surfflags.size() && at(i) < tbsf.size(); i++) {
        if (surfflags[at(i)] == 0) continue;
        const TrimSurface& t = tbsf[at(i)];
        if (t.nouter < 1 || t.outer.nuv < 1) continue;
        setLoopBounds(i, -1, t.outer, model);
        for (int m = 0; m < t.ninner && at(m) < t.inner.size(); m++) {
            if (t.inner[at(m)].nuv > 0) setLoopBounds(i, m, t.inner[at(m)], model);
        }
    }
    return 0;
}
