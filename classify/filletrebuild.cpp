/*
 * Rebuilds each fillet group of fragments into regions. rconRegion decomposes a group into nodes
 * and lines through three extraction passes, then rconGroup labels its polygons. A node or line of
 * one fragment, or of unconnected fragments, keeps its own fragment numbers. A connected node is
 * merged by srfitMergeFragment, and a connected line is cut into cylinder pieces whose count comes
 * from srfit2CalcFilletPieceNum. The labels go into the output map and region flags; at level 4 a
 * group that loses too many polygon labels keeps its original fragments instead. The level-2 and
 * level-4 entry points share one body and differ in tracing, logging and failure handling.
 */
#include "classify/filletrebuild.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/regionmap.h"
#include "runtime/trace.h"
#include "segment/filletset.h"
#include "segment/fragmerge.h"

static constexpr int kTraceRegion = 26130;
static constexpr int kTraceDecomp = 27395;
static constexpr int kTraceGroup2 = 27401;
static constexpr int kTraceLevel4 = 26133;
static constexpr int kTraceNode = 27395;
static constexpr int kTraceLine2 = 27396;

// k is the fragment count, L the line length and g the mean radius. Up to four fragments stay as
// they are. Otherwise q is L/g truncated and clamped into 1..4, and the count is trunc(L / (q g))
// + 1, used only when at least 3 and capped at k. Example: k 10, L 50, g 5 give q 4 and trunc(2.5)
// + 1 = 3 pieces; with L 8, q is 1 and trunc(1.6) + 1 = 2, so 10 stays.
int srfit2CalcFilletPieceNum(int k, double L, double g) {
    if (k <= 4) return k;
    if (!(g > 1e-10)) return k;  // no radius: one piece per fragment
    const double q = std::clamp(std::trunc(L / g), 1.0, 4.0);
    const double c = std::trunc(L / (q * g)) + 1.0;
    // Compared as doubles, so that a huge ratio never reaches an int conversion.
    if (!(c >= 3.0)) return k;
    // The result is never above k, which rconLine relies on when it gives piece c the c-th listed
    // fragment.
    return c < static_cast<double>(k) ? static_cast<int>(c) : k;
}

// One extraction pass: repeats the extractor (lines when lineno is null, nodes otherwise) over
// work while it holds fragments and the last call found some, numbering the found sets into num.
static int extractPass(const GenShapeParam& gs, int nfrag, const FragShapeProp* fp, int rowlen,
                       const unsigned char* bits, std::vector<unsigned char>& work,
                       const int* lineno, int* num, int* count) {
    const size_t nf = static_cast<size_t>(nfrag) + 1;
    std::vector<unsigned char> found(nf, 0);
    *count = 0;
    // At most nfrag + 1 rounds, which ends the pass even if an extractor keeps reporting sets
    // without clearing any fragment from work.
    for (int round = 0; round <= nfrag; round++) {
        bool left = false;
        for (int f = 1; f <= nfrag && !left; f++) left = work[static_cast<size_t>(f)] != 0;
        if (!left) break;
        int nfound = 0;
        const int status = lineno == nullptr
                               ? srfizExtraFlineFragment(gs, nfrag, fp, rowlen, bits, work.data(),
                                                         &nfound, found.data())
                               : srfizExtraFnodeFragment(gs, nfrag, fp, rowlen, bits, work.data(),
                                                         lineno, &nfound, found.data());
        if (status != 0) return status;
        // An extractor that finds nothing ends the pass, and the fragments still in work stay
        // unnumbered.
        if (nfound <= 0) break;
        *count += 1;
        for (int f = 1; f <= nfrag; f++) {
            if (found[static_cast<size_t>(f)] == 0) continue;
            // Sets are numbered 1, 2, ... in the order found, and *count ends as the number of
            // sets.
            num[f] = *count;
            work[static_cast<size_t>(f)] = 0;
        }
    }
    return 0;
}

int srfit2DecompFilletGroup(const GenShapeParam& genshape, int nfrag, const FragShapeProp* fp,
                            int rowlen, const unsigned char* bits, const unsigned char* gflags,
                            int* nnode, int* nodeno, int* nline, int* lineno) {
    TraceFrame trace(kTraceDecomp, "srfit2DecompFilletGroup");
    // A null pointer or a negative nfrag returns 1 before any output is touched.
    if (nfrag < 0 || fp == nullptr || bits == nullptr || gflags == nullptr || nnode == nullptr ||
        nodeno == nullptr || nline == nullptr || lineno == nullptr) {
        traceError(kTraceDecomp, 1);
        return 1;
    }
    *nnode = 0;
    *nline = 0;
    const size_t nf = static_cast<size_t>(nfrag) + 1;
    std::fill(nodeno, nodeno + nf, 0);
    std::fill(lineno, lineno + nf, 0);
    // work starts as a copy of the group flags; fragment 0 never takes part.
    std::vector<unsigned char> work(gflags, gflags + nf);
    work[0] = 0;
    int count = 0;
    // First pass: lines over the whole group, numbered into lineno only so the node extractor can
    // read them; their count is discarded.
    int status = extractPass(genshape, nfrag, fp, rowlen, bits, work, nullptr, lineno, &count);
    if (status == 0) {
        work.assign(gflags, gflags + nf);
        work[0] = 0;
        // Second pass: nodes over the whole group, found with the help of those line numbers and
        // numbered into nodeno, with *nnode sets.
        status = extractPass(genshape, nfrag, fp, rowlen, bits, work, lineno, nodeno, nnode);
    }
    if (status == 0) {
        // Third pass: lines are found again over only the group fragments that are in no node, so
        // no fragment ends up in both a node and a line.
        std::fill(lineno, lineno + nf, 0);
        for (size_t f = 0; f < nf; f++) work[f] = (f >= 1 && gflags[f] != 0 && nodeno[f] == 0);
        status = extractPass(genshape, nfrag, fp, rowlen, bits, work, nullptr, lineno, nline);
    }
    if (status != 0) traceError(kTraceDecomp, status);
    return status;
}

// The node merge of both levels.
static int rconNode(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                    double filang, int nfrag, const FragmentProxy* fproxy, int* fragmap, int k,
                    const int* list, unsigned char* done, int* labels) {
    const size_t nf = static_cast<size_t>(nfrag) + 1;
    std::vector<unsigned char> node(nf, 0);
    // Listed fragments outside 1..nfrag are ignored.
    for (int i = 0; i < k; i++)
        if (list[i] >= 1 && list[i] <= nfrag) node[static_cast<size_t>(list[i])] = 1;
    // srfitMergeFragment gets the node flags writable and rewrites fragmap.
    const int status =
        srfitMergeFragment(mesh, sharp, prop, filang, nfrag, node.data(), fproxy, fragmap);
    if (status != 0) return status;
    // done mirrors each listed fragment's node flag as the merge leaves it.
    for (int i = 0; i < k; i++)
        if (list[i] >= 1 && list[i] <= nfrag)
            done[list[i]] = node[static_cast<size_t>(list[i])] != 0 ? 1 : 0;
    // Each live polygon whose fragment, after the merge, is flagged in the node is labelled with
    // that fragment.
    for (int p = 1; p < mesh.loop.num; p++) {
        if (mesh.loop.list[p].flag == 0) continue;
        const int q = fragmap[p];
        if (q >= 1 && q <= nfrag && node[static_cast<size_t>(q)] != 0) labels[p] = q;
    }
    return 0;
}

// Level-2 entry to the node merge; only the trace name differs from level 4.
int srfit2RconFilletNode(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                         double filang, int nfrag, const FragmentProxy* fproxy, int* fragmap, int k,
                         const int* list, unsigned char* done, int* labels) {
    TraceFrame trace(kTraceNode, "srfit2RconFilletNode");
    const int status =
        rconNode(mesh, prop, sharp, filang, nfrag, fproxy, fragmap, k, list, done, labels);
    if (status != 0) traceError(kTraceNode, status);
    return status;
}

// Level-4 entry to the node merge; only the trace name differs from level 2.
int srfit4RconFilletNode(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                         double filang, int nfrag, const FragmentProxy* fproxy, int* fragmap, int k,
                         const int* list, unsigned char* done, int* labels) {
    TraceFrame trace(kTraceNode, "srfit4RconFilletNode");
    const int status =
        rconNode(mesh, prop, sharp, filang, nfrag, fproxy, fragmap, k, list, done, labels);
    if (status != 0) traceError(kTraceNode, status);
    return status;
}

// The line step of both levels; logs only at level 4.
static int rconLine(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                    int nfrag, const FragShapeProp* fp, const int* fragmap, int k, const int* list,
                    unsigned char* done, int* labels, bool level4) {
    // An empty list, no fragments, or a listed fragment outside 1..nfrag returns 1 before any
    // output is written.
    if (k < 1 || nfrag < 1) return 1;
    const size_t nf = static_cast<size_t>(nfrag) + 1;
    std::vector<unsigned char> line(nf, 0);
    for (int i = 0; i < k; i++) {
        if (list[i] < 1 || list[i] > nfrag) return 1;
        line[static_cast<size_t>(list[i])] = 1;
    }
    double origin[3];
    LocalAxis axis{};
    double range[3][2];
    // Local frame of the line's fragments; the extent along axis 0 is taken as the line's length.
    int status = srfitLocalFragmentSet(mesh, nfrag, line.data(), fragmap, origin, &axis, range);
    if (status != 0) return status;
    const double length = range[0][1] - range[0][0];
    double sumk = 0.0;
    int nk = 0;
    // The mean radius g is the reciprocal of the mean |k2| over fragments with |k2| of at least
    // 1e-10. Example: |k2| 0.2 and 0.3 give a mean of 0.25 and g 4.
    for (int i = 0; i < k; i++) {
        const double k2 = std::fabs(fp[list[i]].k2);
        if (k2 < 1e-10) continue;
        sumk += k2;
        nk++;
    }
    double g = 0.0;
    if (nk > 0) {
        g = 1.0 / (sumk / nk);
    } else {
        double ext = 0.0;
        for (int i = 0; i < k; i++) ext += fp[list[i]].range0[1] - fp[list[i]].range0[0];
        g = ext / k;
    }
    const int m = srfit2CalcFilletPieceNum(k, length, g);
    if (level4) {
        traceReal("flen=", length);
        traceReal("meanrad=", g);
        traceInt("numcyl=", m);
    }
    // One piece number per polygon, split along axis 0; a value outside 1..m leaves the polygon
    // unlabelled.
    std::vector<int> piece(static_cast<size_t>(std::max(mesh.loop.num, 0)), 0);
    status = srfitDefCylinderSet(mesh, sharp, prop, nfrag, line.data(), fp, fragmap, origin,
                                 axis.axis0, m, piece.data());
    if (status != 0) return status;
    for (int p = 1; p < mesh.loop.num; p++) {
        const int c = piece[static_cast<size_t>(p)];
        if (c < 1 || c > m) continue;
        // Piece c takes the c-th listed fragment's number, and m ≤ k keeps c - 1 inside the list.
        // Listed fragments beyond the m-th receive no polygons.
        labels[p] = list[c - 1];
        done[list[c - 1]] = 1;
    }
    return 0;
}

int srfit2RconFilletLine(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                         int nfrag, const FragShapeProp* fp, const int* fragmap, int k,
                         const int* list, unsigned char* done, int* labels) {
    TraceFrame trace(kTraceLine2, "srfit2RconFilletLine");
    const int status =
        rconLine(mesh, prop, sharp, nfrag, fp, fragmap, k, list, done, labels, false);
    if (status != 0) traceError(kTraceLine2, status);
    return status;
}

int srfit4RconFilletLine(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                         int nfrag, const FragShapeProp* fp, const int* fragmap, int k,
                         const int* list, unsigned char* done, int* labels) {
    TraceFrame trace(kTraceLevel4, "srfit4RconFilletLine");
    const int status = rconLine(mesh, prop, sharp, nfrag, fp, fragmap, k, list, done, labels, true);
    if (status != 0) traceError(kTraceLevel4, status);
    return status;
}

// The rebuild of both levels.
static void rconGroup(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                      double filang, int nfrag, const FragmentProxy* fproxy,
                      const FragShapeProp* fp, int* fragmap, int rowlen, const unsigned char* bits,
                      int nnode, const int* nodeno, int nline, const int* lineno,
                      unsigned char* done, int* labels, bool level4) {
    // With no fragments there is nothing to label.
    if (nfrag < 1) return;
    const size_t nf = static_cast<size_t>(nfrag) + 1;
    // The fragments of every node and line, ascending.
    std::vector<std::vector<int>> nodes(static_cast<size_t>(std::max(nnode, 0)) + 1);
    std::vector<std::vector<int>> lines(static_cast<size_t>(std::max(nline, 0)) + 1);
    for (int f = 1; f <= nfrag; f++) {
        if (nodeno[f] >= 1 && nodeno[f] <= nnode)
            nodes[static_cast<size_t>(nodeno[f])].push_back(f);
        if (lineno[f] >= 1 && lineno[f] <= nline)
            lines[static_cast<size_t>(lineno[f])].push_back(f);
    }
    // The group's live polygons, for the fragments that label themselves.
    std::vector<int> gpoly;
    for (int p = 1; p < mesh.loop.num; p++) {
        const int q = fragmap[p];
        if (mesh.loop.list[p].flag == 0 || q < 1 || q > nfrag) continue;
        // nodeno and lineno hold only this group's fragments, so these are the group's polygons.
        if (nodeno[q] != 0 || lineno[q] != 0) gpoly.push_back(p);
    }
    std::vector<unsigned char> self(nf, 0);
    // labelSelf marks the set done and labels polygons with their current fragment; the self bytes
    // are cleared again so the scratch can be reused.
    auto labelSelf = [&](const std::vector<int>& s) {
        for (int f : s) {
            self[static_cast<size_t>(f)] = 1;
            done[f] = 1;
        }
        for (int p : gpoly) {
            const int q = fragmap[p];
            if (q >= 1 && q <= nfrag && self[static_cast<size_t>(q)] != 0) labels[p] = q;
        }
        for (int f : s) self[static_cast<size_t>(f)] = 0;
    };
    // Connectivity of a node or line of several fragments: 1, 0, or -1 when the test fails.
    auto connected = [&](const std::vector<int>& s) {
        int flag = 0;
        if (srfitChkOneFragGroup(rowlen, bits, static_cast<int>(s.size()), s.data(), &flag) != 0)
            return -1;
        if (level4) traceInt("grpflg=", flag);
        return flag;
    };
    // Whether a node or line (its size logged under label) needs the merge: an empty set and one
    // whose connectivity test fails need nothing; a single fragment or an unconnected set keeps
    // its own labels.
    auto needsMerge = [&](const std::vector<int>& s, const char* label) {
        if (level4) traceInt(label, static_cast<int>(s.size()));
        if (s.empty()) return false;
        // A single fragment counts as unconnected without running the test.
        const int c = s.size() == 1 ? 0 : connected(s);
        if (c == 0) labelSelf(s);
        return c > 0;
    };
    // Nodes come before lines, and node merges rewrite fragmap, so later labels and line steps see
    // fragment numbers as they stand after those merges.
    for (int i = 1; i <= nnode; i++) {
        const std::vector<int>& s = nodes[static_cast<size_t>(i)];
        if (!needsMerge(s, "nsphset=")) continue;
        // A failing merge leaves the node without labels.
        if (level4)
            srfit4RconFilletNode(mesh, prop, sharp, filang, nfrag, fproxy, fragmap,
                                 static_cast<int>(s.size()), s.data(), done, labels);
        else
            srfit2RconFilletNode(mesh, prop, sharp, filang, nfrag, fproxy, fragmap,
                                 static_cast<int>(s.size()), s.data(), done, labels);
    }
    for (int i = 1; i <= nline; i++) {
        const std::vector<int>& s = lines[static_cast<size_t>(i)];
        if (!needsMerge(s, "ncylset=")) continue;
        // The line step's status is not looked at: a failed line stays without labels.
        if (level4)
            srfit4RconFilletLine(mesh, prop, sharp, nfrag, fp, fragmap, static_cast<int>(s.size()),
                                 s.data(), done, labels);
        else
            srfit2RconFilletLine(mesh, prop, sharp, nfrag, fp, fragmap, static_cast<int>(s.size()),
                                 s.data(), done, labels);
    }
}

// Always returns 0; failures inside nodes and lines only leave polygons unlabelled.
int srfit2RconFilletGroup(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                          double filang, int nfrag, const FragmentProxy* fproxy,
                          const FragShapeProp* fp, int* fragmap, int rowlen,
                          const unsigned char* bits, int nnode, const int* nodeno, int nline,
                          const int* lineno, unsigned char* done, int* labels) {
    TraceFrame trace(kTraceGroup2, "srfit2RconFilletGroup");
    rconGroup(mesh, prop, sharp, filang, nfrag, fproxy, fp, fragmap, rowlen, bits, nnode, nodeno,
              nline, lineno, done, labels, false);
    return 0;
}

// Level-4 form with the size and connectivity logs; it also always returns 0.
int srfit4RconFilletGroup(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                          double filang, int nfrag, const FragmentProxy* fproxy,
                          const FragShapeProp* fp, int* fragmap, int rowlen,
                          const unsigned char* bits, int nnode, const int* nodeno, int nline,
                          const int* lineno, unsigned char* done, int* labels) {
    TraceFrame trace(kTraceLevel4, "srfit4RconFilletGroup");
    rconGroup(mesh, prop, sharp, filang, nfrag, fproxy, fp, fragmap, rowlen, bits, nnode, nodeno,
              nline, lineno, done, labels, true);
    return 0;
}

// Both region routines.
static int rconRegion(const MeshData& mesh, const PolygonProp& prop,
                      const unsigned char* sharpbytes, const GenParam& genparam,
                      const GenShapeParam& genshape, int nfrag, const unsigned char* fflags,
                      int* fragmap, int rowlen, const unsigned char* bits, int nfillet,
                      const int* filletno, unsigned char* rflags, int* outmap, bool level4) {
    // Null inputs or a negative nfrag return 1 with nothing written.
    if (nfrag < 0 || sharpbytes == nullptr || fflags == nullptr || fragmap == nullptr ||
        bits == nullptr || filletno == nullptr || rflags == nullptr || outmap == nullptr)
        return 1;
    const size_t nf = static_cast<size_t>(nfrag) + 1;
    const size_t np = static_cast<size_t>(std::max(mesh.loop.num, 0));
    std::vector<unsigned char> sharp(static_cast<size_t>(std::max(mesh.edge.num, 0)), 0);
    // An edge is sharp when any of the low four bits of its byte is set.
    for (size_t e = 0; e < sharp.size(); e++) sharp[e] = (sharpbytes[e] & 0x0F) != 0 ? 1 : 0;
    std::vector<FragmentProxy> fproxy(nf, FragmentProxy{});
    std::vector<FragShapeProp> fp(nf, FragShapeProp{});
    // Proxies and shape properties of all fragments are computed once, before any node merge
    // rewrites fragmap.
    int status = srfitCalcFragmentProxy(mesh, prop, nfrag, fflags, fragmap, fproxy.data());
    if (status == 0) status = srfitCalcFragmentProp(mesh, prop, nfrag, fflags, fragmap, fp.data());
    if (status != 0) return status;
    // The live polygons of each fillet group, gathered once; a node merge only moves polygons
    // between fragments of its own group.
    std::vector<std::vector<int>> gpoly(static_cast<size_t>(std::max(nfillet, 0)) + 1);
    for (int p = 1; p < mesh.loop.num; p++) {
        const int q = fragmap[p];
        if (mesh.loop.list[p].flag == 0 || q < 1 || q > nfrag) continue;
        if (filletno[q] >= 1 && filletno[q] <= nfillet)
            gpoly[static_cast<size_t>(filletno[q])].push_back(p);
    }
    std::vector<unsigned char> gflags(nf, 0), done(nf, 0);
    // labels is shared by all groups; each group's polygons are reset to 0 as they are written, so
    // the next group starts clean.
    std::vector<int> nodeno(nf, 0), lineno(nf, 0), labels(np, 0), own;
    std::vector<int> written;
    for (int fil = 1; fil <= nfillet; fil++) {
        int bfrag = 0;
        for (int f = 0; f <= nfrag; f++) {
            // gflags selects this group's fragments, and bfrag counts them.
            gflags[static_cast<size_t>(f)] = (f >= 1 && filletno[f] == fil) ? 1 : 0;
            bfrag += gflags[static_cast<size_t>(f)];
        }
        const std::vector<int>& polys = gpoly[static_cast<size_t>(fil)];
        own.resize(polys.size());
        // own saves each polygon's fragment before node merges rewrite fragmap, so a dropped group
        // can restore it.
        for (size_t j = 0; j < polys.size(); j++) own[j] = fragmap[polys[j]];
        const int npoly = static_cast<int>(polys.size());
        if (level4) {
            traceInt("filletid=", fil);
            traceInt("bfrag=", bfrag);
            traceInt("numpoly=", npoly);
        }
        int nnode = 0, nline = 0;
        status = srfit2DecompFilletGroup(genshape, nfrag, fp.data(), rowlen, bits, gflags.data(),
                                         &nnode, nodeno.data(), &nline, lineno.data());
        // At level 2 a failed decomposition returns at once, with earlier groups already written;
        // level 4 drops only this group.
        if (status != 0 && !level4) return status;
        bool dropped = status != 0;
        if (!dropped) {
            if (level4) {
                traceInt("numnode=", nnode);
                traceInt("numline=", nline);
            }
            // done is cleared for every group.
            std::fill(done.begin(), done.end(), 0);
            if (level4)
                srfit4RconFilletGroup(mesh, prop, sharp.data(), genparam.filang, nfrag,
                                      fproxy.data(), fp.data(), fragmap, rowlen, bits, nnode,
                                      nodeno.data(), nline, lineno.data(), done.data(),
                                      labels.data());
            else
                srfit2RconFilletGroup(mesh, prop, sharp.data(), genparam.filang, nfrag,
                                      fproxy.data(), fp.data(), fragmap, rowlen, bits, nnode,
                                      nodeno.data(), nline, lineno.data(), done.data(),
                                      labels.data());
            // newpoly counts the group's polygons that received a label.
            int newpoly = 0;
            for (int p : polys)
                if (labels[static_cast<size_t>(p)] != 0) newpoly++;
            if (level4) {
                const int lost = npoly - newpoly;
                traceInt("newpoly=", newpoly);
                traceInt("numlost=", lost);
                // Example: 200 polygons with maxlostrate 0.1 allow 20 lost polygons, and 21 drop
                // the group.
                if (static_cast<double>(lost) > std::trunc(npoly * genparam.maxlostrate)) {
                    traceText("***fillet***", "many_lost_polygon");
                    dropped = true;
                }
            }
        }
        written.clear();
        for (size_t j = 0; j < polys.size(); j++) {
            const size_t p = static_cast<size_t>(polys[j]);
            // A dropped group writes back each polygon's original fragment.
            const int label = dropped ? own[j] : labels[p];
            labels[p] = 0;
            // A label outside 1..nfrag leaves that polygon's outmap entry unchanged and raises no
            // flag.
            if (label < 1 || label > nfrag) continue;
            outmap[p] = label;
            rflags[label] = 1;
            written.push_back(label);
        }
        if (level4) {
            // The group's distinct region numbers, sorted, for the log.
            std::sort(written.begin(), written.end());
            written.erase(std::unique(written.begin(), written.end()), written.end());
            traceIntArray("rfrag=", written.data(), static_cast<int>(written.size()));
        }
    }
    return 0;
}

// Level-2 entry: a failed decomposition ends the whole run, and there are no per-group logs.
int srfit2RconFilletRegion(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* sharpbytes, const GenParam& genparam,
                           const GenShapeParam& genshape, int nfrag, const unsigned char* fflags,
                           int* fragmap, int rowlen, const unsigned char* bits, int nfillet,
                           const int* filletno, unsigned char* rflags, int* outmap) {
    TraceFrame trace(kTraceRegion, "srfit2RconFilletRegion");
    const int status = rconRegion(mesh, prop, sharpbytes, genparam, genshape, nfrag, fflags,
                                  fragmap, rowlen, bits, nfillet, filletno, rflags, outmap, false);
    if (status != 0) traceError(kTraceRegion, status);
    return status;
}

// Level-4 entry: per-group logs, and the lost-polygon test can keep a group's original fragments.
int srfit4RconFilletRegion(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* sharpbytes, const GenParam& genparam,
                           const GenShapeParam& genshape, int nfrag, const unsigned char* fflags,
                           int* fragmap, int rowlen, const unsigned char* bits, int nfillet,
                           const int* filletno, unsigned char* rflags, int* outmap) {
    TraceFrame trace(kTraceRegion, "srfit4RconFilletRegion");
    const int status = rconRegion(mesh, prop, sharpbytes, genparam, genshape, nfrag, fflags,
                                  fragmap, rowlen, bits, nfillet, filletno, rflags, outmap, true);
    if (status != 0) traceError(kTraceRegion, status);
    return status;
}
