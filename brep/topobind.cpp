/*
 * Builds the bound records from the trimmed surfaces and the face-loop-line topology, then pairs
 * and checks them. genInitBound maps each loop's curves to topology lines in one of three ways:
 * the loop's own line attributes at level 4, position when the curve and line counts agree, and
 * end-point matching otherwise. It then closes each loop's node chain and appends one record per
 * mapped curve. The node use counts and points read when closing come from
 * srfit3BrepInitNodePoint4. srfit3BrepBindTopoBound pairs records across two-faced lines, the Eval
 * functions report unpaired records and broken chains, srfit3BrepBindTopoNode renumbers nodes
 * where partners disagree, and srfit3BrepInitCurve4 copies each record's trimmed curve.
 */
#include "brep/topobind.h"

#include <cmath>

#include "bspline/knots.h"
#include "runtime/trace.h"

namespace {

const int kTraceBind = 26560;
const int kTraceMap = 26555;
const int kTraceStatus = 26246;
// A line keeps at most four record numbers; records beyond the fourth on one line are not listed,
// so they get no sides or partner.
const int kLineListCap = 4;  // records listed per line

// Loops, lines and faces are numbered from 1; a number above the table's count or beyond its
// entries gives null, so callers test for null instead of range.
const BrepLoop* topoLoop(const BrepModel& model, int loopno) {
    if (loopno < 1 || loopno > model.loops.num ||
        loopno >= static_cast<int>(model.loops.entries.size()))
        return nullptr;
    return &model.loops.entries[loopno];
}

const BrepLine* topoLine(const BrepModel& model, int l) {
    if (l < 1 || l > model.lines.num || l >= static_cast<int>(model.lines.entries.size()))
        return nullptr;
    return &model.lines.entries[l];
}

const BrepFace* topoFace(const BrepModel& model, int f) {
    if (f < 1 || f > model.faces.num || f >= static_cast<int>(model.faces.entries.size()))
        return nullptr;
    return &model.faces.entries[f];
}

// The loop number at position pos of face f (0 outer); 0 when there is none.
int faceLoop(const BrepModel& model, int f, int pos) {
    const BrepFace* face = topoFace(model, f);
    // A position at or beyond nloop gives loop 0, which topoLoop turns into null and loopLineCount
    // into 0 lines.
    if (face == nullptr || pos < 0 || pos >= face->nloop ||
        pos >= static_cast<int>(face->loop.size()))
        return 0;
    return face->loop[pos];
}

int loopLineCount(const BrepModel& model, int loopno) {
    const BrepLoop* lp = topoLoop(model, loopno);
    return lp == nullptr ? 0 : lp->nline;
}

// The entry of curve j on line l run along (sign > 0) or against it.
CurveMapEntry mapEntry(const BrepLine& ln, int j, int l, int sign) {
    CurveMapEntry e;
    // Against the line, the entry runs from the line's end node to its start node; any sign <= 0,
    // including 0, counts as against and is stored as -1.
    e.snode = sign > 0 ? ln.snode : ln.enode;
    e.enode = sign > 0 ? ln.enode : ln.snode;
    e.curve = j;
    e.line = l;
    e.sign = sign > 0 ? 1 : -1;
    return e;
}

bool hasCurve(const Bcv& c) {
    // A curve counts only when its control points fill 3 * ncp coordinates, so its first and last
    // points can be read from cp.
    return c.m != 0 && c.ncp > 0 && static_cast<int>(c.cp.size()) >= 3 * c.ncp;
}

// The distance between the points of nodes a and b; 0 when either lies outside the table.
double nodeDistance(const std::vector<double>& pnt, int a, int b) {
    // Node n is read at 3n, so entry 0 exists but is unused; an unknown node gives distance 0 in
    // the traces.
    const int n = static_cast<int>(pnt.size()) / 3;
    if (a < 0 || b < 0 || a >= n || b >= n) return 0.0;
    const double dx = pnt[3 * a] - pnt[3 * b], dy = pnt[3 * a + 1] - pnt[3 * b + 1],
                 dz = pnt[3 * a + 2] - pnt[3 * b + 2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int useOf(const std::vector<int>& use, int n) {
    // A node outside the table counts as used 0 times.
    return n >= 0 && n < static_cast<int>(use.size()) ? use[n] : 0;
}

double dist3(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The loop of a trimmed surface at position pos (0 outer, k + 1 inner k); null when absent.
const Blop* trimLoop(const TrimSurface& t, int pos) {
    // Position 0 is the outer loop and k + 1 names inner loop k, the inverse of a record's loop
    // number minus 1.
    if (pos == 0) return t.nouter > 0 ? &t.outer : nullptr;
    const int k = pos - 1;
    if (k < 0 || k >= t.ninner || k >= static_cast<int>(t.inner.size())) return nullptr;
    return &t.inner[k];
}

int curveCount(const Blop& b) {
    // The smaller of n3d and the curve array, so every index below it exists in tbcv.
    return b.n3d < static_cast<int>(b.tbcv.size()) ? b.n3d : static_cast<int>(b.tbcv.size());
}

// Maps, closes and appends one loop of surface i at position pos. Returns 1 when the table is
// full, else 0.
int appendLoop(int level, const BrepModel& model, int i, int pos, const Blop& blop,
               const std::vector<int>& nodeuse, const std::vector<double>& nodepnt, int numbound,
               int* next, std::vector<BoundRecord>* recs) {
    const int loopno = faceLoop(model, i, pos);
    const int nl = loopLineCount(model, loopno);
    std::vector<CurveMapEntry> ent;
    // Level 4 trusts the loop's own line and sense attributes; otherwise curve j goes to line j of
    // the topology loop when the counts agree, else curves and lines are paired by their end
    // points.
    if (level == 4) {
        ent = srfit3BrepCurveMap(model, blop);
    } else if (curveCount(blop) == nl) {
        ent = srfit3BrepCurveMap1(model, loopno, blop);
    } else {
        traceInt("isurf=", i);
        traceInt("numcv=", curveCount(blop));
        traceInt("numlin=", nl);
        int nent = 0;
        srfit3BrepCurveMap2(model, i, pos, blop, &nent, &ent);
    }
    // The entry count is taken from the vector; the count CurveMap2 writes is not used.
    const int nent = static_cast<int>(ent.size());
    // Closing runs before writing, so each record's end node equals the next record's start node
    // within the loop, cyclically.
    srfit3BrepCloseBound(nodeuse, nodepnt, nent, &ent);
    for (const CurveMapEntry& e : ent) {
        // The table test comes before each write, so a loop with no entries never fails, and
        // records written before the table filled stay in place.
        if (*next > numbound) return 1;
        BoundRecord& r = (*recs)[*next];
        r = BoundRecord{};
        r.snode = e.snode;
        r.enode = e.enode;
        r.surf = i;
        // Loop number 1 is the outer loop, k + 2 inner loop k.
        r.loop = pos + 1;
        r.curve = e.curve;
        r.line = e.line;
        r.sign = e.sign;
        (*next)++;
    }
    return 0;
}

int genInitBound(int level, const BrepModel& model, int numsurf,
                 const std::vector<unsigned char>& surfflags, const std::vector<TrimSurface>& tbsf,
                 const std::vector<int>& nodeuse, const std::vector<double>& nodepnt, int numbound,
                 std::vector<BoundRecord>* recs) {
    // Entry 0 is unused; records fill from 1 in surface order, outer loop first.
    recs->assign(static_cast<size_t>(numbound < 0 ? 0 : numbound) + 1, BoundRecord{});
    int next = 1;
    for (int i = 1; i <= numsurf; i++) {
        // Surfaces beyond the flag or trimmed-surface table end the walk.
        if (i >= static_cast<int>(surfflags.size()) || i >= static_cast<int>(tbsf.size())) break;
        if (surfflags[i] == 0) continue;
        const TrimSurface& t = tbsf[i];
        const BrepFace* face = topoFace(model, i);
        // A surface is skipped whole when its loop count differs from the face's, it has no outer
        // loop, or the outer loop has no curve.
        if (face == nullptr || t.nouter + t.ninner != face->nloop || t.nouter < 1 ||
            curveCount(t.outer) < 1)
            continue;
        const int nl = loopLineCount(model, faceLoop(model, i, 0));
        traceInt("numlin=", nl);
        // A face whose outer loop has no lines gets no records, inner loops included.
        if (nl == 0) continue;
        if (appendLoop(level, model, i, 0, t.outer, nodeuse, nodepnt, numbound, &next, recs))
            return 1;
        for (int k = 0; k < t.ninner && k < static_cast<int>(t.inner.size()); k++) {
            const Blop& in = t.inner[k];
            // An inner loop without curves or topology lines writes nothing; the other loops still
            // do.
            if (curveCount(in) == 0 || loopLineCount(model, faceLoop(model, i, k + 1)) == 0)
                continue;
            if (appendLoop(level, model, i, k + 1, in, nodeuse, nodepnt, numbound, &next, recs))
                return 1;
        }
    }
    return 0;
}

}  // namespace

int srfit3BrepInitNodePoint4(const BrepModel& model, int numsurf,
                             const std::vector<unsigned char>& surfflags, int numnode,
                             std::vector<int>* nodeuse, std::vector<double>* nodepnt) {
    TraceFrame frame(kTraceBind, "srfit3BrepInitNodePoint4");
    const size_t nn = static_cast<size_t>(numnode < 0 ? 0 : numnode) + 1;
    // Both tables are cleared first, so a node no loop reaches keeps use 0, and a node outside the
    // model's node table keeps point (0, 0, 0).
    nodeuse->assign(nn, 0);
    nodepnt->assign(3 * nn, 0.0);
    for (int i = 1; i <= numsurf && i < static_cast<int>(surfflags.size()); i++) {
        const BrepFace* face = topoFace(model, i);
        if (surfflags[i] == 0 || face == nullptr) continue;
        for (int p = 0; p < face->nloop; p++) {
            const BrepLoop* lp = topoLoop(model, faceLoop(model, i, p));
            if (lp == nullptr) continue;
            for (int j = 0; j < lp->nline && j < static_cast<int>(lp->line.size()); j++) {
                const BrepLine* ln = topoLine(model, lp->line[j]);
                if (ln == nullptr) continue;
                // Each line end counts once per loop that lists it: a line shared by two flagged
                // faces adds 2 to each of its nodes, and a closed line adds 2 to its one node.
                for (int n : {ln->snode, ln->enode})
                    if (n >= 1 && n < static_cast<int>(nn)) (*nodeuse)[n]++;
            }
        }
    }
    for (int n = 1; n < static_cast<int>(nn); n++) {
        // Points come from every model node, flagged or not, up to the smaller of numnode and the
        // node count.
        if (n > model.nodes.num || n >= static_cast<int>(model.nodes.entries.size())) break;
        const BrepNode& nd = model.nodes.entries[n];
        (*nodepnt)[3 * n] = nd.x;
        (*nodepnt)[3 * n + 1] = nd.y;
        (*nodepnt)[3 * n + 2] = nd.z;
    }
    return 0;
}

std::vector<CurveMapEntry> srfit3BrepCurveMap1(const BrepModel& model, int loopno,
                                               const Blop& blop) {
    TraceFrame frame(kTraceMap, "srfit3BrepCurveMap1");
    std::vector<CurveMapEntry> ent;
    const BrepLoop* lp = topoLoop(model, loopno);
    if (lp == nullptr) return ent;
    for (int j = 0; j < curveCount(blop); j++) {
        if (blop.tbcv[j].bcv.m == 0) continue;
        // Curves beyond the loop's lines end the map.
        if (j >= lp->nline || j >= static_cast<int>(lp->line.size())) break;
        const BrepLine* ln = topoLine(model, lp->line[j]);
        if (ln == nullptr) continue;
        ent.push_back(mapEntry(*ln, j, lp->line[j], lp->sense[j]));
    }
    return ent;
}

std::vector<CurveMapEntry> srfit3BrepCurveMap(const BrepModel& model, const Blop& blop) {
    TraceFrame frame(kTraceMap, "srfit3BrepCurveMap");
    std::vector<CurveMapEntry> ent;
    const int n = curveCount(blop);
    // Sense or line arrays shorter than the curves give an empty map, so the loop writes no
    // records.
    if (static_cast<int>(blop.sense.size()) < n || static_cast<int>(blop.line.size()) < n)
        return ent;
    for (int l = 0; l < n; l++) {
        if (blop.tbcv[l].bcv.m == 0) continue;
        // A curve with sense 0 has no direction and is left out, with a trace.
        if (blop.sense[l] == 0) {
            traceInt("sign0_curve=", l);
            continue;
        }
        const BrepLine* ln = topoLine(model, blop.line[l]);
        if (ln == nullptr) continue;  // names no line of the topology
        ent.push_back(mapEntry(*ln, l, blop.line[l], blop.sense[l]));
    }
    return ent;
}

int srfit3BrepCurveMap2(const BrepModel& model, int surf, int pos, const Blop& blop, int* nent,
                        std::vector<CurveMapEntry>* ent) {
    TraceFrame frame(kTraceMap, "srfit3BrepCurveMap2");
    // Cleared first, so every early return leaves an empty map and the loop writes no records.
    ent->clear();
    *nent = 0;
    const BrepLoop* lp = topoLoop(model, faceLoop(model, surf, pos));
    if (lp == nullptr || lp->nline < 1) return 0;
    const int n = lp->nline;
    // The ends of each line's curve in loop direction.
    std::vector<unsigned char> cand(n, 0);
    std::vector<double> q0(3 * n, 0.0), q1(3 * n, 0.0);
    for (int p = 0; p < n; p++) {
        const BrepLine* ln = topoLine(model, lp->line[p]);
        // A line with no usable curve, or whose curve cannot be copied or flipped, is no
        // candidate.
        if (ln == nullptr || !ln->bcv || !hasCurve(*ln->bcv)) continue;
        Bcv c;
        if (lp->sense[p] > 0) {
            if (cagdCopyBcv(*ln->bcv, &c) != 0) continue;
        } else if (cagdFlipBcv(*ln->bcv, &c) != 0) {
            continue;
        }
        for (int d = 0; d < 3; d++) {
            q0[3 * p + d] = c.cp[d];
            q1[3 * p + d] = c.cp[3 * (c.ncp - 1) + d];
        }
        cand[p] = 1;
        cagdFreBcv(&c);
    }
    std::vector<unsigned char> used(n, 0);
    std::vector<CurveMapEntry> out;
    int e = 0;
    for (int j = 0; j < curveCount(blop); j++) {
        const Bcv& c = blop.tbcv[j].bcv;
        if (c.m == 0) continue;
        // A present trim curve without control points ends the match with no entries.
        if (!hasCurve(c)) return 0;
        const double* p0 = &c.cp[0];
        const double* p1 = &c.cp[3 * (c.ncp - 1)];
        int best = -1;
        double bestsum = 0.0;
        // Only five line positions are tried: the expected one, e, and two on each side, wrapped.
        // With n = 6 and e = 0 they are 4, 5, 0, 1, 2; a smaller loop revisits positions.
        for (int w = e - 2; w <= e + 2; w++) {
            const int p = ((w % n) + n) % n;
            if (used[p] || !cand[p]) continue;
            // The score adds the distances of matching ends, start to start and end to end; the
            // first of equal scores wins.
            const double sum = dist3(p0, &q0[3 * p]) + dist3(p1, &q1[3 * p]);
            if (best < 0 || sum < bestsum) {
                best = p;
                bestsum = sum;
            }
        }
        if (best < 0) return 0;  // no candidate: the loop gets no bounds
        // Each line takes at most one curve; the next search is centred on the line after the one
        // chosen.
        used[best] = 1;
        out.push_back(
            mapEntry(*topoLine(model, lp->line[best]), j, lp->line[best], lp->sense[best]));
        e = (best + 1) % n;
    }
    *ent = out;
    *nent = static_cast<int>(out.size());
    return 0;
}

int srfit3BrepCloseBound(const std::vector<int>& nodeuse, const std::vector<double>& nodepnt,
                         int nent, std::vector<CurveMapEntry>* ent) {
    TraceFrame frame(kTraceMap, "srfit3BrepCloseBound");
    // Only the first nent entries, at most the vector's size, are walked.
    const int n = nent < static_cast<int>(ent->size()) ? nent : static_cast<int>(ent->size());
    if (n <= 0) return 0;
    std::vector<CurveMapEntry>& e = *ent;
    // prev starts at the last entry's end node, so the first entry is checked against it and the
    // chain is closed.
    int prev = e[n - 1].enode;
    for (int i = 0; i < n; i++) {
        const int s = e[i].snode;
        if (prev != s) {
            // The node used by fewer line ends gives way. With prev 7 used twice and s 9 used four
            // times, the previous entry's end becomes 9; on equal counts, this entry's start
            // becomes prev.
            if (useOf(nodeuse, prev) < useOf(nodeuse, s))
                e[(i + n - 1) % n].enode = s;
            else
                e[i].snode = prev;
            traceInt("unclose_snode=", s);
            traceInt("unclose_enode=", e[i].enode);
            traceReal("unclose_len=", nodeDistance(nodepnt, s, prev));
        }
        // prev takes this entry's end node, which only the next step may still move.
        prev = e[i].enode;
    }
    return 0;
}

int srfit3BrepGenInitBound3(const BrepModel& model, int numsurf,
                            const std::vector<unsigned char>& surfflags,
                            const std::vector<TrimSurface>& tbsf, const std::vector<int>& nodeuse,
                            const std::vector<double>& nodepnt, int numbound,
                            std::vector<BoundRecord>* recs) {
    TraceFrame frame(kTraceBind, "srfit3BrepGenInitBound3");
    const int st =
        genInitBound(3, model, numsurf, surfflags, tbsf, nodeuse, nodepnt, numbound, recs);
    // A full table (status 1) is traced; the records written before it stay.
    if (st != 0) traceError(kTraceBind, st);
    return st;
}

int srfit3BrepGenInitBound4(const BrepModel& model, int numsurf,
                            const std::vector<unsigned char>& surfflags,
                            const std::vector<TrimSurface>& tbsf, const std::vector<int>& nodeuse,
                            const std::vector<double>& nodepnt, int numbound,
                            std::vector<BoundRecord>* recs) {
    TraceFrame frame(kTraceBind, "srfit3BrepGenInitBound4");
    const int st =
        genInitBound(4, model, numsurf, surfflags, tbsf, nodeuse, nodepnt, numbound, recs);
    if (st != 0) traceError(kTraceBind, st);
    return st;
}

int srfit3BrepBindTopoBound(const BrepModel& model, int numbound, std::vector<BoundRecord>* recs) {
    TraceFrame frame(kTraceBind, "srfit3BrepBindTopoBound");
    std::vector<BoundRecord>& r = *recs;
    // Records beyond the vector are not read; nb is at most its size minus one.
    const int nb =
        numbound < static_cast<int>(r.size()) ? numbound : static_cast<int>(r.size()) - 1;
    const int nline = model.lines.num;
    std::vector<int> cnt(static_cast<size_t>(nline < 0 ? 0 : nline) + 1, 0);
    std::vector<int> list(cnt.size() * kLineListCap, 0);
    for (int i = 1; i <= nb; i++) {
        const int l = r[i].line;
        // Records whose line is unknown are left as they are.
        if (topoLine(model, l) == nullptr || cnt[l] >= kLineListCap) continue;
        list[kLineListCap * l + cnt[l]++] = i;
    }
    for (int l = 1; l <= nline; l++) {
        const BrepLine* ln = topoLine(model, l);
        if (ln == nullptr || cnt[l] == 0) continue;
        const int* recl = &list[kLineListCap * l];
        // c counts the line's faces; a line with no face leaves its records untouched.
        const int c = (ln->lface > 0) + (ln->rface > 0);
        if (c == 1) {
            for (int k = 0; k < cnt[l]; k++) {
                r[recl[k]].ksurf = 0;
                r[recl[k]].kbound = 0;
                r[recl[k]].sides = 1;
            }
        } else if (c == 2) {
            for (int k = 0; k < cnt[l]; k++) {
                r[recl[k]].ksurf = 0;
                r[recl[k]].kbound = 0;
                r[recl[k]].sides = 2;
            }
            // Partners are set only for exactly two records lying on the line's two faces, in
            // either order; three or four records, or two on other faces, stay sides 2 without a
            // partner.
            if (cnt[l] == 2) {
                BoundRecord& a = r[recl[0]];
                BoundRecord& b = r[recl[1]];
                if ((a.surf == ln->lface && b.surf == ln->rface) ||
                    (a.surf == ln->rface && b.surf == ln->lface)) {
                    a.ksurf = b.surf;
                    a.kbound = recl[1];
                    b.ksurf = a.surf;
                    b.kbound = recl[0];
                }
            }
        }
    }
    return 0;
}

int srfit3BrepEvalTopoBound(int numbound, const std::vector<BoundRecord>& recs,
                            std::vector<int>* status) {
    TraceFrame frame(kTraceStatus, "srfit3BrepEvalTopoBound");
    status->assign(static_cast<size_t>(numbound < 0 ? 0 : numbound) + 1, 0);
    for (int b = 1; b <= numbound && b < static_cast<int>(recs.size()); b++) {
        // -2 marks a two-sided record without a partner, -1 a partner on a record that is not
        // two-sided; all others stay 0.
        if (recs[b].sides == 2 && recs[b].kbound == 0)
            (*status)[b] = -2;
        else if (recs[b].sides != 2 && recs[b].kbound != 0)
            (*status)[b] = -1;
    }
    return 0;
}

int srfit3BrepEvalTopoNode(const BrepModel& model, int numsurf,
                           const std::vector<unsigned char>& surfflags,
                           const std::vector<double>& nodepnt, int numbound,
                           const std::vector<BoundRecord>& recs, std::vector<int>* nodeflags) {
    TraceFrame frame(kTraceBind, "srfit3BrepEvalTopoNode");
    const int ns = numsurf < 0 ? 0 : numsurf;
    // The flags are kept per surface, numsurf + 1 entries, and mark surfaces with a broken pair or
    // chain.
    nodeflags->assign(static_cast<size_t>(ns) + 1, 0);
    const int nb =
        numbound < static_cast<int>(recs.size()) ? numbound : static_cast<int>(recs.size()) - 1;
    auto flag = [&](int s) {
        if (s >= 1 && s <= ns) (*nodeflags)[s] = 1;
    };
    // Pair agreement.
    for (int b = 1; b <= nb; b++) {
        const BoundRecord& m = recs[b];
        if (m.sides != 2) continue;
        // A partner number outside the table reads record 0.
        const int k = m.kbound >= 1 && m.kbound <= nb ? m.kbound : 0;
        const BoundRecord& p = recs[k];
        // Partners must run opposite: p starts where m ends and ends where m starts. Only m's
        // surface is flagged here; p's is flagged when p itself is visited.
        if (p.snode != m.enode || p.enode != m.snode) {
            flag(m.surf);
            traceText("pairing", "not_start_end");
            traceInt("mbound=", b);
            traceInt("kbound=", k);
            traceInt("snode1=", m.snode);
            traceInt("enode1=", m.enode);
            traceInt("snode2=", p.snode);
            traceInt("enode2=", p.enode);
            traceReal("slen=", nodeDistance(nodepnt, m.snode, p.enode));
            traceReal("elen=", nodeDistance(nodepnt, p.snode, m.enode));
        }
    }
    // Loop chains: the records of each surface, in record order, bucketed once.
    std::vector<std::vector<int>> bysurf(static_cast<size_t>(ns) + 1);
    for (int b = 1; b <= nb; b++)
        if (recs[b].surf >= 1 && recs[b].surf <= ns) bysurf[recs[b].surf].push_back(b);
    std::vector<int> chain;
    for (int i = 1; i <= ns && i < static_cast<int>(surfflags.size()); i++) {
        const BrepFace* face = topoFace(model, i);
        if (surfflags[i] == 0 || face == nullptr) continue;
        // Loop numbers 1 .. nloop match the loop field appendLoop writes.
        for (int m = 1; m <= face->nloop; m++) {
            chain.clear();
            for (int b : bysurf[i])
                if (recs[b].loop == m) chain.push_back(b);
            if (chain.empty()) continue;
            int bad = 0;
            const int n = static_cast<int>(chain.size());
            for (int q = 0; q < n; q++)
                if (recs[chain[(q + n - 1) % n]].enode != recs[chain[q]].snode) bad++;
            if (bad > 0) {
                flag(i);
                traceText("closing", "not_closed");
                traceInt("isurf=", i);
                traceInt("iblop=", m);
            }
        }
    }
    return 0;
}

int srfit3BrepBindTopoNode(int numnode, const std::vector<double>& nodepnt, int numbound,
                           std::vector<BoundRecord>* recs) {
    TraceFrame frame(kTraceBind, "srfit3BrepBindTopoNode");
    std::vector<BoundRecord>& r = *recs;
    const int nb =
        numbound < static_cast<int>(r.size()) ? numbound : static_cast<int>(r.size()) - 1;
    std::vector<int> pa, pb;  // the node pairs in the order they were added
    for (int b = 1; b <= nb; b++) {
        if (r[b].sides != 2) continue;
        const int k = r[b].kbound >= 1 && r[b].kbound <= nb ? r[b].kbound : 0;
        // Each mismatch between a record and its partner adds one node pair; a pair of records is
        // seen from both sides, so each mismatch is added twice.
        if (r[b].snode != r[k].enode) {
            pa.push_back(r[b].snode);
            pb.push_back(r[k].enode);
            traceReal("slen=", nodeDistance(nodepnt, r[b].snode, r[k].enode));
        }
        if (r[b].enode != r[k].snode) {
            pa.push_back(r[b].enode);
            pb.push_back(r[k].snode);
            traceReal("elen=", nodeDistance(nodepnt, r[b].enode, r[k].snode));
        }
    }
    const int npair = static_cast<int>(pa.size());
    traceInt("numpair=", npair);
    // Without pairs or nodes, the records keep their nodes.
    if (npair == 0 || numnode < 1) return 0;
    auto valid = [numnode](int n) { return n >= 1 && n <= numnode; };
    // The pairs of each node, in the order they were added.
    std::vector<std::vector<int>> ofnode(static_cast<size_t>(numnode) + 1);
    std::vector<int> map(static_cast<size_t>(numnode) + 1);
    std::vector<unsigned char> mark(static_cast<size_t>(numnode) + 1, 0);
    for (int n = 0; n <= numnode; n++) map[n] = n;
    for (int q = 0; q < npair; q++) {
        // Pairs with a node outside 1 .. numnode are ignored.
        if (!valid(pa[q]) || !valid(pb[q])) continue;
        ofnode[pa[q]].push_back(q);
        if (pb[q] != pa[q]) ofnode[pb[q]].push_back(q);
        mark[pa[q]] = 1;
        mark[pb[q]] = 1;
    }
    // In ascending node order, each still-marked node takes every node paired with it, and that
    // node is unmarked: pair (5, 3) maps 5 to 3. A later marked node paired with an already mapped
    // one overwrites its target, and the map is applied once, not followed.
    for (int n = 1; n <= numnode; n++) {
        if (!mark[n]) continue;
        for (int q : ofnode[n]) {
            const int x = pa[q] == n ? pb[q] : pa[q];
            map[x] = n;
            mark[x] = 0;
        }
    }
    for (int b = 1; b <= nb; b++) {
        // Only record nodes are renumbered; node points and use counts keep the old numbers.
        if (valid(r[b].snode)) r[b].snode = map[r[b].snode];
        if (valid(r[b].enode)) r[b].enode = map[r[b].enode];
    }
    return 0;
}

int srfit3BrepInitCurve4(const std::vector<TrimSurface>& tbsf, int numbound,
                         const std::vector<BoundRecord>& recs, std::vector<unsigned char>* cflags,
                         std::vector<Bcv>* curves) {
    TraceFrame frame(kTraceBind, "srfit3BrepInitCurve4");
    const size_t n = static_cast<size_t>(numbound < 0 ? 0 : numbound) + 1;
    // The curves held before are freed before the vector is reset.
    for (Bcv& c : *curves) cagdFreBcv(&c);
    cflags->assign(n, 0);
    curves->assign(n, Bcv{});
    for (int b = 1; b <= numbound && b < static_cast<int>(recs.size()); b++) {
        const BoundRecord& r = recs[b];
        if (r.surf < 1 || r.surf >= static_cast<int>(tbsf.size()) || r.loop < 1) continue;
        // loop - 1 gives the trimmed-loop position, undoing appendLoop's pos + 1.
        const Blop* lp = trimLoop(tbsf[r.surf], r.loop - 1);
        if (lp == nullptr || r.curve < 0 || r.curve >= curveCount(*lp)) continue;
        // Flag 1 only when the copy returns 0; a record without a curve keeps an empty Bcv and
        // flag 0.
        if (cagdCopyBcv(lp->tbcv[r.curve].bcv, &(*curves)[b]) == 0) (*cflags)[b] = 1;
    }
    return 0;
}
