/*
 * Groups the flagged surfaces of a bound model into shells and grades each shell for export. Two
 * surfaces meet when their loop lists name the same line. The initial map grows each shell
 * breadth-first over those meetings and renumbers the shells by size. The shell map then keeps,
 * splits or filters them by the extrashell mode, and the pattern pass marks each shell closed or
 * open from line use counts and partner surfaces. Last, the gap check pairs each trimmed loop
 * curve with its model line curve, and exportGenShellMap turns the per-surface results into a bind
 * class per shell.
 */
#include "brep/shellmap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>

#include "brep/bindone.h"
#include "bspline/knots.h"
#include "runtime/trace.h"

namespace {

const int kTraceShell = 26560;
const int kTraceBoundMap = 26246;
const int kTraceGap = 26817;

// The slots of surfaces a line connects.
const int kLineSlots = 4;

// One loop list of a surface: the outer list or an inner one, its entries clipped to the arrays
// present.
struct ListView {
    int count = 0;
    const int* sign = nullptr;
    const int* line = nullptr;
    const int* ksurf = nullptr;
};

template <class L>
ListView viewOf(const L& l) {
    ListView v;
    // The count is clipped to the shortest of the three arrays, so the raw pointers are never read
    // past their ends; a negative count becomes 0.
    v.count =
        std::max(0, std::min({l.count, static_cast<int>(l.sign.size()),
                              static_cast<int>(l.line.size()), static_cast<int>(l.ksurf.size())}));
    v.sign = l.sign.data();
    v.line = l.line.data();
    v.ksurf = l.ksurf.data();
    return v;
}

// The loop lists of a surface, the outer list first.
std::vector<ListView> listsOf(const FaceBlop& fb) {
    std::vector<ListView> lists;
    lists.push_back(viewOf(fb));
    // Inner lists past either ninner or the size of inner are left out.
    const int ninner = std::min(fb.ninner, static_cast<int>(fb.inner.size()));
    for (int i = 0; i < ninner; i++) lists.push_back(viewOf(fb.inner[static_cast<std::size_t>(i)]));
    return lists;
}

// A surface counts only when it has a flag entry, a loop record and a nonzero flag, so callers may
// index faceblop after this test.
bool flagged(const ModelData& model, int s) {
    return s >= 1 && static_cast<std::size_t>(s) < model.surfflag.size() &&
           static_cast<std::size_t>(s) < model.faceblop.size() &&
           model.surfflag[static_cast<std::size_t>(s)] != 0;
}

// Out-of-range surface numbers, 0 included, read as shell 0, which never equals a shell number.
int shellOf(const std::vector<int>& surfshell, int s) {
    return s >= 1 && static_cast<std::size_t>(s) < surfshell.size()
               ? surfshell[static_cast<std::size_t>(s)]
               : 0;
}

bool lineIn(const ModelData& model, int line) {
    return line >= 1 && line <= model.numline;
}

// The gap check of one loop: the curves of trimmed loop lp against their list entries.
void checkLoop(const ListView& list, const Blop& lp, int ishell, const std::vector<int>& surfshell,
               const SubParam& sub, const ModelData& model, int s, int ic, double* g, int* m,
               int* k) {
    // m counts the entries measured, k those that paired with a positive zone and gave a gap, and
    // g keeps the largest gap. All three build up across every loop of one surface.
    for (int j = 0; j < list.count; j++) {
        const int ks = list.ksurf[j];
        // Entries with no partner surface, or with a partner in another shell, are not measured at
        // all.
        if (ks == 0 || shellOf(surfshell, ks) != ishell) continue;
        const int lineid = list.line[j];
        const int iline =
            static_cast<std::size_t>(j) < lp.line.size() ? lp.line[static_cast<std::size_t>(j)] : 0;
        // Loop curves are paired with list entries by position, so the trimmed loop must name the
        // same line at index j. On a mismatch the entry is logged and skipped without counting.
        if (lineid != iline || !lineIn(model, lineid) ||
            static_cast<std::size_t>(lineid) >= model.linecurve.size() ||
            static_cast<std::size_t>(j) >= lp.tbcv.size()) {
            traceInt("isurf=", s);
            if (ic >= 0) traceInt("ic=", ic);
            traceInt("lineid=", lineid);
            traceInt("iline=", iline);
            continue;
        }
        const Bcv& linecurve = model.linecurve[static_cast<std::size_t>(lineid)];
        Bcv copy;
        // A sign below 1 means the entry runs from the line's end to its start, so the copy is
        // flipped to run the loop's way before the two are compared.
        const int cs =
            list.sign[j] < 1 ? cagdFlipBcv(linecurve, &copy) : cagdCopyBcv(linecurve, &copy);
        if (cs != 0) continue;
        const Bcv& curve = lp.tbcv[static_cast<std::size_t>(j)].bcv;
        int zone = 0;
        double zoneA[2], zoneB[2], lengths[2], endgap[2];
        if (srfit3CheckPairZone(curve, copy, sub.nodetol, sub.unittol, &zone, zoneA, zoneB, lengths,
                                endgap) == 0) {
            if (zone < 0) {
                traceInt("zoneflg=", zone);
                traceInt("isurf=", s);
                if (ic >= 0) traceInt("ic=", ic);
                traceInt("icurve=", j);
            }
            // With zone 0 the entry counts as measured but not good, which fails the surface. A
            // negative zone, logged above, goes on to the gap measure, where it also counts as
            // measured but never as good.
            if (zone == 0) {
                // They do not pair: measured, not good, and no gap over empty zones.
                traceRealArray("lencrv=", lengths, 2);
                (*m)++;
            } else {
                double gap = 0.0;
                if (srfit3CalcGapPairCurve(curve, copy, zoneA, zoneB, &gap) == 0) {
                    (*m)++;
                    if (zone > 0) (*k)++;
                    *g = std::max(*g, gap);
                }
            }
        }
        cagdFreBcv(&copy);
    }
}

}  // namespace

// mark[s] is 1 when flagged surface s has at least one entry and every entry of all its lists
// names a line with use count 2. Otherwise it is -1, and it stays 0 for unflagged surfaces.
// Example: entries whose lines have use counts 2, 2, 1 give -1, and a surface with no entries also
// gives -1.
int srfit3CalcSurfBoundMap(const ModelData& model, std::vector<int>* mark) {
    TraceFrame frame(kTraceBoundMap, "srfit3CalcSurfBoundMap");
    mark->assign(static_cast<std::size_t>(std::max(model.numsurf, 0)) + 1, 0);
    for (int s = 1; s <= model.numsurf; s++) {
        if (!flagged(model, s)) continue;
        int shared = 0, other = 0;
        for (const ListView& list : listsOf(model.faceblop[static_cast<std::size_t>(s)])) {
            for (int j = 0; j < list.count; j++) {
                const int line = list.line[j];
                const bool twice = lineIn(model, line) &&
                                   static_cast<std::size_t>(line) < model.lineuse.size() &&
                                   model.lineuse[static_cast<std::size_t>(line)] == 2;
                (twice ? shared : other)++;
            }
        }
        (*mark)[static_cast<std::size_t>(s)] = shared > 0 && other == 0 ? 1 : -1;
    }
    return 0;
}

// closed becomes -1 at the first list entry of a shell surface whose partner is 0 or lies in
// another shell. Otherwise it stays 1, also for a shell with no surfaces. Surface flags are not
// tested here.
int srfit3CheckClosedShell(int ishell, const std::vector<int>& surfshell, const ModelData& model,
                           int* closed) {
    TraceFrame frame(kTraceShell, "srfit3CheckClosedShell");
    *closed = 1;
    for (int s = 1; s <= model.numsurf; s++) {
        if (shellOf(surfshell, s) != ishell || static_cast<std::size_t>(s) >= model.faceblop.size())
            continue;
        for (const ListView& list : listsOf(model.faceblop[static_cast<std::size_t>(s)])) {
            for (int j = 0; j < list.count; j++) {
                const int ks = list.ksurf[j];
                if (ks == 0 || shellOf(surfshell, ks) != ishell) {
                    *closed = -1;
                    return 0;
                }
            }
        }
    }
    return 0;
}

int srfit3CalcShellPattern(const ModelData& model, int nshell, const std::vector<int>& surfshell,
                           std::vector<int>* pattern) {
    TraceFrame frame(kTraceShell, "srfit3CalcShellPattern");
    std::vector<int> mark;
    const int status = srfit3CalcSurfBoundMap(model, &mark);
    if (status != 0) return status;
    // Shells past the end of pattern are not written.
    for (int i = 1; i <= nshell && static_cast<std::size_t>(i) < pattern->size(); i++) {
        traceInt("ishell=", i);
        int numclose = 0, numopen = 0;
        for (int s = 1; s <= model.numsurf; s++) {
            if (shellOf(surfshell, s) != i) continue;
            const int mk = mark[static_cast<std::size_t>(s)];
            if (mk > 0) numclose++;
            // An unflagged surface of the shell (mark 0) counts as open. So only a shell whose
            // every surface is marked 1 reaches the closure test; every other shell gets -1.
            if (mk < 1) numopen++;
        }
        traceInt("numclose=", numclose);
        traceInt("numopen=", numopen);
        int p = -1;
        if (numopen == 0 && numclose > 0) srfit3CheckClosedShell(i, surfshell, model, &p);
        (*pattern)[static_cast<std::size_t>(i)] = p;
    }
    return 0;
}

int srfit3GenInitShellMap(const ModelData& model, int* nshell, std::vector<int>* shellmap) {
    TraceFrame frame(kTraceShell, "srfit3GenInitShellMap");
    const int numsurf = std::max(model.numsurf, 0);
    const int numline = std::max(model.numline, 0);
    *nshell = 0;
    // Entry 0 in the map means not yet in a shell; the growth below relies on this.
    shellmap->assign(static_cast<std::size_t>(numsurf) + 1, 0);

    // The surfaces each line connects: the first four uses of the line.
    traceText("shell=", "connect_surf");
    // Each line's slots hold the first four flagged surfaces that list it, in surface order. A
    // surface that lists the same line twice takes two slots, and uses past the fourth are
    // dropped, so those surfaces are not linked through that line.
    std::vector<std::array<int, kLineSlots>> slots(static_cast<std::size_t>(numline) + 1);
    for (auto& sl : slots) sl.fill(0);
    for (int s = 1; s <= numsurf; s++) {
        if (!flagged(model, s)) continue;
        for (const ListView& list : listsOf(model.faceblop[static_cast<std::size_t>(s)])) {
            for (int j = 0; j < list.count; j++) {
                const int line = list.line[j];
                if (!lineIn(model, line)) continue;
                for (int& slot : slots[static_cast<std::size_t>(line)]) {
                    if (slot == 0) {
                        slot = s;
                        break;
                    }
                }
            }
        }
    }

    // Every flagged surface's neighbours, in loop and slot order.
    traceText("shell=", "nextsurf");
    // Each neighbour is a different surface sharing a line slot, kept once in first-met order.
    // Only flagged surfaces appear, since only they filled slots.
    std::vector<std::vector<int>> next(static_cast<std::size_t>(numsurf) + 1);
    for (int s = 1; s <= numsurf; s++) {
        if (!flagged(model, s)) continue;
        std::vector<int>& nb = next[static_cast<std::size_t>(s)];
        for (const ListView& list : listsOf(model.faceblop[static_cast<std::size_t>(s)])) {
            for (int j = 0; j < list.count; j++) {
                const int line = list.line[j];
                if (!lineIn(model, line)) continue;
                for (int o : slots[static_cast<std::size_t>(line)]) {
                    if (o != 0 && o != s && std::find(nb.begin(), nb.end(), o) == nb.end())
                        nb.push_back(o);
                }
            }
        }
    }

    // Breadth-first growth of each shell from its lowest-numbered surface.
    traceText("shell=", "find_shell");
    // count[i] is the face count of shell i. count[0] later gets the number of surfaces left
    // outside every shell.
    std::vector<int> count(1, 0);
    int j = 0;
    for (int seed = 1; seed <= numsurf; seed++) {
        if (!flagged(model, seed) || (*shellmap)[static_cast<std::size_t>(seed)] != 0) continue;
        j++;
        traceInt("ishell=", j);
        (*shellmap)[static_cast<std::size_t>(seed)] = j;
        int numdef = 1;
        std::vector<int> round{seed}, added;
        // Each round adds only unassigned neighbours, so growth stops at the first round that adds
        // nothing. numsurf + 1 rounds are enough, because each nonempty round assigns at least one
        // new surface.
        for (int pass = 0; pass <= numsurf && !round.empty(); pass++) {
            added.clear();
            for (int s : round) {
                for (int o : next[static_cast<std::size_t>(s)]) {
                    if ((*shellmap)[static_cast<std::size_t>(o)] != 0) continue;
                    (*shellmap)[static_cast<std::size_t>(o)] = j;
                    added.push_back(o);
                    numdef++;
                }
            }
            round.swap(added);
        }
        traceInt("numdef=", numdef);
        count.push_back(numdef);
    }
    *nshell = j;
    for (int s = 1; s <= numsurf; s++)
        if ((*shellmap)[static_cast<std::size_t>(s)] == 0) count[0]++;
    traceInt("numshell=", j);
    traceIntArray("numface=", count.data(), j + 1);

    // Ranks by decreasing face count, ties to the lower shell number.
    std::vector<int> order(static_cast<std::size_t>(j));
    std::iota(order.begin(), order.end(), 1);
    // Example: face counts 2, 5, 5 for shells 1, 2, 3 give order 2, 3, 1. Shell 2 becomes 1, shell
    // 3 becomes 2 and shell 1 becomes 3.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return count[static_cast<std::size_t>(a)] > count[static_cast<std::size_t>(b)];
    });
    std::vector<int> rank(static_cast<std::size_t>(j) + 1, 0);
    for (int r = 0; r < j; r++)
        rank[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])] = r + 1;
    for (int s = 1; s <= numsurf; s++) {
        int& e = (*shellmap)[static_cast<std::size_t>(s)];
        // rank[0] is 0, so surfaces outside every shell stay 0.
        e = rank[static_cast<std::size_t>(e)];
    }
    return 0;
}

int srfit3GenShellMap(const ModelData& model, int extrashell, const std::vector<int>& usable,
                      int nshell, const std::vector<int>& initmap, ShellData* shell) {
    TraceFrame frame(kTraceShell, "srfit3GenShellMap");
    // The surface count is clipped so that writes stay inside the surfshell array sized by
    // srfit3AlcShellData.
    const int numsurf = std::min(model.numsurf, static_cast<int>(shell->surfshell.size()) - 1);
    const auto init = [&](int s) { return shellOf(initmap, s); };
    shell->numshell = 0;
    // In mode 0, each surface of any initial shell becomes a shell of its own, numbered in surface
    // order and marked open. No pattern pass runs; the caller sizes pattern for this count.
    if (extrashell == 0) {
        int n = 0;
        for (int s = 1; s <= numsurf; s++) {
            if (init(s) == 0) continue;
            n++;
            shell->surfshell[static_cast<std::size_t>(s)] = n;
            if (static_cast<std::size_t>(n) < shell->pattern.size())
                shell->pattern[static_cast<std::size_t>(n)] = -1;
        }
        shell->numshell = n;
        return 0;
    }
    if (extrashell == 1) {
        for (int i = 1; i <= nshell; i++) traceInt("ishell=", i);
        // Mode 1 keeps the initial shells as they are.
        for (int s = 1; s <= numsurf; s++) shell->surfshell[static_cast<std::size_t>(s)] = init(s);
        shell->numshell = nshell;
    } else if (extrashell == 2) {
        // Mode 2 drops shells with no surface whose usable entry is at least 0, and renumbers the
        // rest consecutively in their initial order. Surfaces of dropped shells keep the 0 written
        // at allocation.
        int m = 0;
        for (int i = 1; i <= nshell; i++) {
            traceInt("ishell=", i);
            int numface = 0, numok = 0;
            for (int s = 1; s <= numsurf; s++) {
                if (init(s) != i) continue;
                numface++;
                if (static_cast<std::size_t>(s) < usable.size() &&
                    usable[static_cast<std::size_t>(s)] >= 0)
                    numok++;
            }
            traceInt("   numface=", numface);
            traceInt("numok=", numok);
            if (numok == 0) continue;
            m++;
            for (int s = 1; s <= numsurf; s++)
                if (init(s) == i) shell->surfshell[static_cast<std::size_t>(s)] = m;
        }
        shell->numshell = m;
    } else {
        // Any other mode leaves no shells and skips the pattern pass.
        return 0;
    }
    traceInt("mshell=", shell->numshell);
    return srfit3CalcShellPattern(model, shell->numshell, shell->surfshell, &shell->pattern);
}

int srfit3CheckGapInShell(int ishell, const std::vector<int>& surfshell, const SubParam& sub,
                          int numsurf, const std::vector<unsigned char>& surfflags,
                          const std::vector<TrimSurface>& tbsf, const ModelData& model,
                          std::vector<int>* bindflag, std::vector<double>* maxgap) {
    TraceFrame frame(kTraceGap, "srfit3CheckGapInShell");
    // Both arrays are sized from the model's count and cleared. Surfaces outside the shell,
    // unflagged or skipped therefore read bind 0 and gap 0.
    const std::size_t n = static_cast<std::size_t>(std::max(model.numsurf, 0)) + 1;
    bindflag->assign(n, 0);
    maxgap->assign(n, 0.0);
    traceReal("nodetol=", sub.nodetol);
    traceReal("unittol=", sub.unittol);
    for (int s = 1; s <= std::min(model.numsurf, numsurf); s++) {
        if (shellOf(surfshell, s) != ishell || static_cast<std::size_t>(s) >= surfflags.size() ||
            surfflags[static_cast<std::size_t>(s)] == 0 ||
            static_cast<std::size_t>(s) >= tbsf.size() ||
            static_cast<std::size_t>(s) >= model.faceblop.size())
            continue;
        const TrimSurface& t = tbsf[static_cast<std::size_t>(s)];
        const FaceBlop& fb = model.faceblop[static_cast<std::size_t>(s)];
        const std::vector<ListView> lists = listsOf(fb);
        // The outer curve count is 0 unless exactly one outer loop is present. If it differs from
        // the outer list's entry count, the whole surface stays at bind 0, because curves and
        // entries pair by position.
        const int nouter = t.nouter == 1 ? t.outer.n3d : 0;
        if (lists[0].count != nouter) {
            traceInt("isurf=", s);
            traceInt("numcrv=", lists[0].count);
            traceInt("numcv=", nouter);
            continue;
        }
        double g = 0.0;
        int m = 0, k = 0;
        if (t.nouter == 1)
            checkLoop(lists[0], t.outer, ishell, surfshell, sub, model, s, -1, &g, &m, &k);
        for (std::size_t i = 1; i < lists.size(); i++) {
            const int ic = static_cast<int>(i) - 1;
            const bool present = ic < t.ninner && static_cast<std::size_t>(ic) < t.inner.size();
            const int numcv = present ? t.inner[static_cast<std::size_t>(ic)].n3d : 0;
            // A count mismatch on an inner loop skips only that loop; the surface's other loops
            // are still measured.
            if (!present || lists[i].count != numcv) {
                traceInt("isurf=", s);
                traceInt("ic=", ic);
                traceInt("numcrv=", lists[i].count);
                traceInt("numcv=", numcv);
                continue;
            }
            checkLoop(lists[i], t.inner[static_cast<std::size_t>(ic)], ishell, surfshell, sub,
                      model, s, ic, &g, &m, &k);
        }
        (*bindflag)[static_cast<std::size_t>(s)] = k == m ? 1 : 0;
        (*maxgap)[static_cast<std::size_t>(s)] = g;
    }
    return 0;
}

int exportGenShellMap(const SubParam& sub, int numsurf, const std::vector<unsigned char>& surfflags,
                      const std::vector<TrimSurface>& tbsf, const ModelData& model,
                      ShellData* shell) {
    TraceFrame frame(kTraceShell, "exportGenShellMap");
    traceInt("extrashell=", sub.extrashell);
    traceReal("jointol=", sub.jointol);
    const int nsurf = std::max(model.numsurf, 0);
    std::vector<int> initmap;
    std::vector<int> usable(static_cast<std::size_t>(nsurf) + 1, 0);
    std::vector<int> bindflag;
    std::vector<double> maxgap;
    int ninit = 0;
    int status = srfit3GenInitShellMap(model, &ninit, &initmap);
    if (status != 0) return status;
    traceInt("numshell=", ninit);
    // The room is the initial shell count, or under mode 0 one shell for each surface in any
    // initial shell.
    int room = ninit;
    if (sub.extrashell == 0) {
        room = 0;
        for (int s = 1; s <= nsurf; s++) room += initmap[static_cast<std::size_t>(s)] != 0 ? 1 : 0;
    }
    status = srfit3AlcShellData(room, nsurf, shell);
    if (status != 0) {
        traceError(kTraceShell, status);
        return status;
    }
    status = srfit3GenShellMap(model, sub.extrashell, usable, ninit, initmap, shell);
    if (status != 0) return status;
    for (int i = 1; i <= shell->numshell; i++) {
        // Each call rewrites bindflag and maxgap for every surface; only the entries of shell i
        // are read below.
        srfit3CheckGapInShell(i, shell->surfshell, sub, numsurf, surfflags, tbsf, model, &bindflag,
                              &maxgap);
        int bindval = 0, numbind = 0;
        double maxval = 0.0;
        for (int s = 1; s <= nsurf; s++) {
            if (shell->surfshell[static_cast<std::size_t>(s)] != i) continue;
            bindval += bindflag[static_cast<std::size_t>(s)];
            numbind++;
            maxval = std::max(maxval, maxgap[static_cast<std::size_t>(s)]);
        }
        // Class 2 when every surface of the shell is bound (a shell with no surfaces also gets 2,
        // since 0 equals 0), 1 when some are bound, 0 when none are.
        int cls = bindval == numbind ? 2 : (bindval > 0 ? 1 : 0);
        traceInt("ishell=", i);
        traceInt("bindclass=", cls);
        traceInt("bindval=", bindval);
        traceInt("numbind=", numbind);
        traceReal("maxval=", maxval);
        // Class 2 also needs the largest gap to be within jointol. The negated test also lowers
        // the class when either value is NaN. Example: jointol 0.01 with maxval 0.02 gives class
        // 1.
        if (cls == 2 && !(sub.jointol >= maxval)) cls = 1;
        shell->bindclass[static_cast<std::size_t>(i)] = cls;
    }
    return 0;
}
