/*
 * Helpers shared by the topology tests: default parameters, polygon properties, one builder run on
 * a region-map fixture, and a full check of the built model against the mesh and the region map.
 * runDriver fills the marks with `fill` and calls topo4BrepModel when netflg is above 4, computing
 * polygon properties first, or topo2BrepModel otherwise. modelViolation checks the node, line,
 * loop and node-line tables in that order and returns the first violation as text. The node pass
 * builds nodeOf, which the line pass then uses to catch nodes inside lines. loopEdgeCounts and
 * halfUsedLines read a model without the mesh.
 */
#include "tests/topology/model_check.h"

#include <cstdio>

#include "topology/driver.h"

PolygonProp polygonProp(const RegionMapFixture& fx) {
    PolygonProp prop{};
    // One entry per mesh polygon; area is stored as float, and every valid flag is set only after
    // the arrays are filled.
    const size_t n = static_cast<size_t>(fx.mesh().loop.num);
    prop.area.assign(n, 0.0f);
    prop.center.assign(n, {0, 0, 0});
    prop.normal.assign(n, {0, 0, 0});
    poly2CalcLoopNormArea(fx.mesh(), prop.area.data(), prop.center.data(), prop.normal.data());
    prop.areaflg = prop.centerflg = prop.normalflg = 1;
    return prop;
}

GenParam topologyDefaults() {
    GenParam gen{};
    gen.extranode = 1;
    gen.node_curve_smooth = 1;
    gen.node_curve_dist = 1.0;
    gen.node_curve_ang = 30.0;
    gen.innerloop = 1;
    gen.minradius = 2.5;
    return gen;
}

DriverRun runDriver(const RegionMapFixture& fx, const GenParam& gen, int netflg,
                    unsigned char fill) {
    DriverRun run;
    // Marks are sized per mesh vertex and start at fill, so a caller can tell whether a builder
    // wrote them.
    run.marks.assign(static_cast<size_t>(fx.mesh().vrtx.num), fill);
    // netflg 5 or more selects topo4BrepModel, which needs the polygon properties; 4 or less
    // selects topo2BrepModel.
    if (netflg > 4) {
        const PolygonProp prop = polygonProp(fx);
        run.status = topo4BrepModel(fx.mesh(), prop, fx.nregion, fx.flags.data(), fx.map.data(),
                                    gen, run.marks.data(), &run.model);
    } else {
        run.status = topo2BrepModel(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), gen,
                                    run.marks.data(), &run.model);
    }
    return run;
}

// Formats up to two ints; a message with one %d ignores b, and snprintf truncates anything longer
// than 159 characters.
static std::string say(const char* fmt, int a, int b = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// The vertex reached from v over edge e; -1 when e does not touch v.
static int across(const MeshData& m, int e, int v) {
    const MeshEdge& g = m.edge.list[static_cast<size_t>(e)];
    if (g.start == v) return g.end;
    if (g.end == v) return g.start;
    return -1;
}

std::string modelViolation(const RegionMapFixture& fx, const std::vector<unsigned char>& marks,
                           const BrepModel& model) {
    const MeshData& m = fx.mesh();
    // All model tables are indexed from 1 with entry 0 unused, so size is always num + 1; faces
    // must match the fixture's region count.
    if (model.faces.num != fx.nregion || model.faces.size != fx.nregion + 1)
        return "face table size";
    if (model.loops.size != model.loops.num + 1 || model.lines.size != model.lines.num + 1 ||
        model.nodes.size != model.nodes.num + 1)
        return "table sizes";
    // Nodes: the marked vertices in ascending order.
    std::vector<int> nodeOf(static_cast<size_t>(m.vrtx.num), 0);
    // Marked vertices get node numbers 1, 2, … in ascending vertex order: marks on vertices 3 and
    // 9 make node 1 vertex 3 and node 2 vertex 9. nodeOf stays 0 for vertices that are not nodes.
    int k = 0;
    for (int v = 0; v < m.vrtx.num; v++) {
        if (!marks[static_cast<size_t>(v)]) continue;
        nodeOf[static_cast<size_t>(v)] = ++k;
        // Checked before entries[k] is read, so extra marks cannot index past the node table.
        if (k > model.nodes.num) return "more marks than nodes";
        const BrepNode& n = model.nodes.entries[static_cast<size_t>(k)];
        if (n.flag != 1 || n.vrtx != v) return say("node %d is not vertex %d", k, v);
    }
    if (k != model.nodes.num) return "node count";
    // Lines: ends at their nodes, edges between lface and rface, no node inside.
    int nedge = 0;
    for (int l = 1; l <= model.lines.num; l++) {
        const BrepLine& line = model.lines.entries[static_cast<size_t>(l)];
        if (line.nedge != static_cast<int>(line.edge.size()) || line.nedge < 1)
            return say("line %d edge count", l);
        int v = model.nodes.entries[static_cast<size_t>(line.snode)].vrtx;
        for (int j = 0; j < line.nedge; j++) {
            const int e = line.edge[static_cast<size_t>(j)];
            // The start vertex (j 0) is the line's own node. Any vertex reached after an edge and
            // before the last one must not be a node; the final vertex is checked against enode
            // after the loop.
            if (j > 0 && nodeOf[static_cast<size_t>(v)] != 0) return say("node inside line %d", l);
            const MeshEdge& g = m.edge.list[static_cast<size_t>(e)];
            // Walking from g.start, loopA must map to lface and loopB to rface; walking the edge
            // from g.end swaps the two sides.
            const int left = fx.map[static_cast<size_t>(v == g.start ? g.loopA : g.loopB)];
            const int right = fx.map[static_cast<size_t>(v == g.start ? g.loopB : g.loopA)];
            if (left != line.lface || right != line.rface) return say("line %d sides", l);
            v = across(m, e, v);
            // A -1 from across means edge e does not touch the current vertex, so the line's edges
            // do not form a chain.
            if (v < 0) return say("line %d breaks", l);
        }
        if (v != model.nodes.entries[static_cast<size_t>(line.enode)].vrtx)
            return say("line %d end node", l);
        nedge += line.nedge;
    }
    // Loops: consecutive per face, closing, with consistent senses and successors.
    int expect = 1;
    int nblin = 0, nbedg = 0;
    std::vector<int> uses(static_cast<size_t>(model.lines.num) + 1, 0);
    for (int f = 1; f <= model.faces.num; f++) {
        const BrepFace& face = model.faces.entries[static_cast<size_t>(f)];
        if (face.nloop != static_cast<int>(face.loop.size())) return say("face %d loop list", f);
        for (int li : face.loop) {
            if (li != expect++) return say("face %d loop numbering", f);
            const BrepLoop& loop = model.loops.entries[static_cast<size_t>(li)];
            if (loop.face != f || loop.nline < 1) return say("loop %d face", li);
            for (int i = 0; i < loop.nline; i++) {
                const int ln = loop.line[static_cast<size_t>(i)];
                // The index wraps with %, so the last line is checked against the first and the
                // loop must close.
                const int nx = loop.line[static_cast<size_t>((i + 1) % loop.nline)];
                const BrepLine& a = model.lines.entries[static_cast<size_t>(ln)];
                const BrepLine& b = model.lines.entries[static_cast<size_t>(nx)];
                const int sa = loop.sense[static_cast<size_t>(i)];
                const int sb = loop.sense[static_cast<size_t>((i + 1) % loop.nline)];
                // Sense +1 means the line is walked snode to enode with face f on its left; -1
                // means walked backwards with f on its right. Any other value is rejected.
                if ((sa == 1 && a.lface != f) || (sa == -1 && a.rface != f) ||
                    (sa != 1 && sa != -1))
                    return say("loop %d sense of line %d", li, ln);
                // The node the walk leaves line a by must be the node it enters line b at.
                const int endA = sa == 1 ? a.enode : a.snode;
                const int startB = sb == 1 ? b.snode : b.enode;
                if (endA != startB) return say("loop %d does not close at line %d", li, ln);
                // The successor field for the side being walked (lnext for +1, rnext for -1) must
                // name the next line in this loop.
                if (sa == 1 && a.lnext != nx) return say("lnext of line %d", ln, 0);
                if (sa == -1 && a.rnext != nx) return say("rnext of line %d", ln, 0);
                uses[static_cast<size_t>(ln)]++;
                nblin++;
                nbedg += a.nedge;
            }
        }
    }
    // Each node names the highest line ending at it, else the highest line starting at it.
    std::vector<int> ending(static_cast<size_t>(model.nodes.num) + 1, 0), starting = ending;
    for (int l = 1; l <= model.lines.num; l++) {
        ending[static_cast<size_t>(model.lines.entries[static_cast<size_t>(l)].enode)] = l;
        starting[static_cast<size_t>(model.lines.entries[static_cast<size_t>(l)].snode)] = l;
    }
    for (int n = 1; n <= model.nodes.num; n++) {
        const size_t u = static_cast<size_t>(n);
        if (model.nodes.entries[u].line != (ending[u] != 0 ? ending[u] : starting[u]))
            return say("node %d line", n);
    }
    if (expect - 1 != model.loops.num) return "loop count";
    // A line used by two loops has a face on each side; one used once is a border line such as an
    // open rim. Zero or more than two uses is an error.
    for (int l = 1; l <= model.lines.num; l++)
        if (uses[static_cast<size_t>(l)] < 1 || uses[static_cast<size_t>(l)] > 2)
            return say("line %d used %d times", l, uses[static_cast<size_t>(l)]);
    // numbvrtx must equal the line uses plus their edges: 24 uses and 96 edges give 120.
    if (model.numblin != nblin || model.numbedg != nbedg ||
        model.numbvrtx != model.numblin + model.numbedg)
        return "counts";
    return "";
}

std::vector<int> loopEdgeCounts(const BrepModel& model, int l) {
    std::vector<int> out;
    const BrepLoop& loop = model.loops.entries[static_cast<size_t>(l)];
    for (int ln : loop.line) out.push_back(model.lines.entries[static_cast<size_t>(ln)].nedge);
    return out;
}

std::vector<int> halfUsedLines(const BrepModel& model) {
    std::vector<int> uses(static_cast<size_t>(model.lines.num) + 1, 0);
    // Counts how many loops use each line; the index is 1-based like the line table.
    for (int l = 1; l <= model.loops.num; l++) {
        const BrepLoop& loop = model.loops.entries[static_cast<size_t>(l)];
        for (int k = 0; k < loop.nline; k++) uses[static_cast<size_t>(loop.line[k])]++;
    }
    // Face 0, or a number outside the table, counts as having no loops, so border lines are never
    // reported.
    auto hasLoops = [&](int f) {
        return f >= 1 && f <= model.faces.num &&
               model.faces.entries[static_cast<size_t>(f)].nloop > 0;
    };
    std::vector<int> half;
    for (int i = 1; i <= model.lines.num; i++) {
        const BrepLine& line = model.lines.entries[static_cast<size_t>(i)];
        if (hasLoops(line.lface) && hasLoops(line.rface) && uses[static_cast<size_t>(i)] != 2)
            half.push_back(i);
    }
    return half;
}
