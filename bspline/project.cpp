#include "bspline/project.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bspline/eval.h"
#include "numerics/linear.h"
#include "numerics/vector.h"

// Distance below which a foot counts as converged.
static constexpr double kConverged = 1e-10;
// Stands for "no candidate yet".
static constexpr double kNoCandidate = 1e100;
// How far the refinement of the surface start may leave the parameter range.
static constexpr double kStartBox = 1e-5;
// First derivatives at most this long give no tangent step.
static constexpr double kZeroLength = 1e-100;

// The distance of two points as mathDistPntPnt computes it (the same sum, so the same bits),
// inline: the projections compare dozens of candidates per point.
static inline double footSquare(const double p[3], const double q[3]) {
    // The sum 0 + d0^2 + d1^2 + d2^2 in this order; 0 + d0^2 is d0^2 itself.
    const double d0 = p[0] - q[0];
    const double d1 = p[1] - q[1];
    const double d2 = p[2] - q[2];
    double s = d0 * d0;
    s += d1 * d1;
    s += d2 * d2;
    return s;
}

static inline double distanceOfSquare(double s) {
    return s > 1e-100 ? std::sqrt(s) : 0.0;
}

static inline double footDistance(const double p[3], const double q[3]) {
    return distanceOfSquare(footSquare(p, q));
}

// The closest candidate so far: its distance (footDistance) and the square it came from. The
// distance is a non-decreasing function of the square, so a candidate whose square is not below
// the best one's cannot be closer and needs no square root (a square that is not a number is
// still measured, as footDistance takes it for 0).
struct Closest {
    double best = kNoCandidate;
    double square = HUGE_VAL;

    // Whether the candidate p is closer to target than the best; if so it becomes the best.
    bool improves(const double p[3], const double target[3]) {
        return improvesSquare(footSquare(p, target));
    }

    // The same for a candidate whose square (footSquare) is sq.
    bool improvesSquare(double sq) {
        if (sq >= square) return false;
        const double d = distanceOfSquare(sq);
        if (!(d < best)) return false;
        best = d;
        square = sq;
        return true;
    }
};

// The parameter range of the surface: umin, umax, vmin, vmax. The caller has evaluated the
// surface successfully, so its breakpoint arrays are complete.
static void surfaceRange(const Bsf& s, double range[4]) {
    range[0] = s.brku[0];
    range[1] = s.brku[static_cast<std::size_t>(s.nsgmu)];
    range[2] = s.brkv[0];
    range[3] = s.brkv[static_cast<std::size_t>(s.nsgmv)];
}

// Refinement passes of the surface start whose candidates are kept (see StartGrid). Targets on
// one surface share the centres of the first passes, and nearby targets (the centres of
// neighbouring polygons) most of the later ones too: a polynomial record keeps all six. A
// rational record keeps three and evaluates the later passes directly, as each of its sums may
// write an error line. A surface keeps at most kMaxKeptPasses passes (under 2.5 MB); the passes
// below a full tree are evaluated directly.
static constexpr int kKeptPasses = 3;
static constexpr int kKeptPassesPlain = 6;
static constexpr std::size_t kMaxKeptPasses = std::size_t{1} << 13;

// The target-independent part of the surface start, kept for the last surface it was made on:
// the probe's foot, the 5 x 5 grid's parameters and points and, made when first reached, the
// 3 x 3 candidates of the first kept refinement passes (a tree: a grid point's pass,
// then the pass around each candidate, or around the same centre when no candidate was closer).
// Callers project point after point onto one surface, so this work is done once per surface
// instead of once per point. The key is the surface's whole content (counts and every array the
// evaluators read), compared byte by byte with a stored copy: surfaces are changed in place and
// reallocated, so neither their address nor their counts identify them. The program is
// single-threaded; the cache is a plain static of this file.
namespace {

// One refinement pass around a centre: per candidate (a outer, b inner) its point and its state
// (kOutside when it lies beyond the start box, else its sum's status); the passes that follow it
// (index 9: the centre kept), -1 until reached. A candidate's parameters are not kept: the walk
// forms them as the pass did, centre + a * step. Laid out for the walk, which reads the points,
// states and next passes of six passes per target (288 bytes a pass).
constexpr signed char kOutside = -1;

struct StartPass {
    double point[9][3] = {};
    double centre[2] = {0.0, 0.0};
    int next[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    signed char state[9] = {};
    bool made = false;
};

// Slots of a direction's table of basis rows by parameter bits (see RowTable).
constexpr int kRowSlots = 256;

// The basis rows (order 0) the passes of the kept surface made in one direction, by the bits of
// their parameter: passes of one level share parameters bit for bit (passes with one u-centre
// and other v-centres have the same three u values; a pass's centre is its parent's candidate),
// and rows are a function of the surface, the direction and the parameter's bits alone. A slot
// keeps the last parameter that fell into it: its bits, whether its span is inside (ok), the
// index of its first control point and its m + 1 values (values, stride m + 1).
struct RowTable {
    int stride = 0;
    std::uint64_t bits[kRowSlots] = {};
    bool filled[kRowSlots] = {};
    bool ok[kRowSlots] = {};
    int first[kRowSlots] = {};
    std::vector<double> values;
};

struct StartGrid {
    bool valid = false;
    int counts[10] = {};
    std::vector<double> brku, brkv, knotu, knotv, cp, wgt;
    std::vector<int> mltu, mltv;
    double probeFoot[3] = {};
    double range[4] = {};
    double gu[5] = {}, gv[5] = {};  // the grid's parameters
    double point[5][5][3] = {};     // the grid's points, u outer
    int status[5][5] = {};          // the status of each grid point's sum
    int first[5][5] = {};           // the first pass around each grid point, -1 until reached
    // The passes of the tree: the first npass entries (the storage is kept from surface to
    // surface, so that a new tree allocates nothing once the storage has grown).
    std::vector<StartPass> passes;
    std::size_t npass = 0;
    RowTable rows[2];  // the rows of the passes, u and v
};

StartGrid startGrid;

void surfaceCounts(const Bsf& s, int counts[10]) {
    const int c[10] = {s.mu,    s.mv,     s.ncpu,   s.ncpv,  s.nsgmu,
                       s.nsgmv, s.nknotu, s.nknotv, s.nwgtu, s.nwgtv};
    std::memcpy(counts, c, sizeof c);
}

template <typename T>
bool sameArray(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Whether the cache holds the start of a surface with exactly the content of s.
bool startGridHolds(const Bsf& s) {
    if (!startGrid.valid) return false;
    int counts[10];
    surfaceCounts(s, counts);
    return std::memcmp(counts, startGrid.counts, sizeof counts) == 0 &&
           sameArray(s.cp, startGrid.cp) && sameArray(s.knotu, startGrid.knotu) &&
           sameArray(s.knotv, startGrid.knotv) && sameArray(s.brku, startGrid.brku) &&
           sameArray(s.brkv, startGrid.brkv) && sameArray(s.mltu, startGrid.mltu) &&
           sameArray(s.mltv, startGrid.mltv) && sameArray(s.wgt, startGrid.wgt);
}

}  // namespace

// Whether two parameters are the same bit for bit (so are their basis rows and sums).
static bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The bits of parameter t.
static std::uint64_t bitsOf(double t) {
    std::uint64_t b = 0;
    std::memcpy(&b, &t, sizeof b);
    return b;
}

// The slot of the parameter with bits b among kRowSlots: a hash of its bits.
static int rowSlot(std::uint64_t b) {
    b ^= b >> 29;
    b *= 0x9e3779b97f4a7c15ULL;
    return static_cast<int>(b >> 56);
}

// Keeps rows (order 0 at t, of the table's direction) in their slot of table.
static void keepRows(RowTable* table, double t, const BsfRows& rows) {
    const std::uint64_t b = bitsOf(t);
    const int slot = rowSlot(b);
    table->bits[slot] = b;
    table->filled[slot] = true;
    table->ok[slot] = rows.ok;
    if (rows.ok) {
        table->first[slot] = rows.first;
        std::memcpy(&table->values[static_cast<std::size_t>(slot * table->stride)], rows.basis,
                    static_cast<std::size_t>(table->stride) * sizeof(double));
    }
}

// Basis rows (order 0) of direction dir at t into rows: copied from table when it holds them
// (rows whose span is outside carry ok alone: their other fields are read by no sum),
// else made and kept there. table is null when s is not the kept surface.
static void rowsAt(const Bsf& s, int dir, double t, RowTable* table, BsfRows* rows) {
    if (table == nullptr) {
        cagdEvalBsfRows(s, dir, t, 0, rows);
        return;
    }
    const std::uint64_t b = bitsOf(t);
    const int slot = rowSlot(b);
    if (table->filled[slot] && table->bits[slot] == b) {
        rows->n = 0;
        rows->ok = table->ok[slot];
        if (rows->ok) {
            rows->first = table->first[slot];
            std::memcpy(rows->basis, &table->values[static_cast<std::size_t>(slot * table->stride)],
                        static_cast<std::size_t>(table->stride) * sizeof(double));
        }
        return;
    }
    cagdEvalBsfRows(s, dir, t, 0, rows);
    keepRows(table, t, *rows);
}

// Makes the cached start of s, whose probe evaluation gave foot with status 0: its key, the
// grid's parameters and points (each the sum of the basis rows of its u and its v; a failing sum
// leaves the point the evaluator wrote, as the grid takes no status), no passes yet.
static void makeStartGrid(const Bsf& s, const double foot[3]) {
    StartGrid& g = startGrid;
    g.valid = true;
    surfaceCounts(s, g.counts);
    g.cp = s.cp;
    g.knotu = s.knotu;
    g.knotv = s.knotv;
    g.brku = s.brku;
    g.brkv = s.brkv;
    g.mltu = s.mltu;
    g.mltv = s.mltv;
    g.wgt = s.wgt;
    for (int k = 0; k < 3; k++) g.probeFoot[k] = foot[k];
    surfaceRange(s, g.range);
    const double umin = g.range[0], umax = g.range[1], vmin = g.range[2], vmax = g.range[3];
    BsfRows rowu[5];
    BsfRows rowv[5];
    for (int i = 0; i <= 4; i++) {
        g.gu[i] = umin + i * (umax - umin) / 4;
        cagdEvalBsfRows(s, 0, g.gu[i], 0, &rowu[i]);
    }
    for (int j = 0; j <= 4; j++) {
        g.gv[j] = vmin + j * (vmax - vmin) / 4;
        cagdEvalBsfRows(s, 1, g.gv[j], 0, &rowv[j]);
    }
    for (int i = 0; i <= 4; i++) {
        for (int j = 0; j <= 4; j++) {
            g.status[i][j] = cagdEvalBsfSum(s, rowu[i], rowv[j], 0, 0, g.point[i][j]);
            g.first[i][j] = -1;
        }
    }
    g.npass = 0;
    const int degree[2] = {s.mu, s.mv};
    for (int dir = 0; dir < 2; dir++) {
        RowTable& table = g.rows[dir];
        table.stride = degree[dir] + 1;
        table.values.resize(static_cast<std::size_t>(kRowSlots) *
                            static_cast<std::size_t>(table.stride));
        std::fill(table.filled, table.filled + kRowSlots, false);
    }
    // The grid's rows are the centre rows of the first passes.
    for (int i = 0; i <= 4; i++) keepRows(&g.rows[0], g.gu[i], rowu[i]);
    for (int j = 0; j <= 4; j++) keepRows(&g.rows[1], g.gv[j], rowv[j]);
}

// A new pass around (cu, cv), its candidates not yet made. Returns its index.
static int addStartPass(double cu, double cv) {
    StartGrid& g = startGrid;
    if (g.npass == g.passes.size()) g.passes.emplace_back();
    // A reused entry is reset to a pass not yet made: makeStartPass writes every point and
    // state before they are read.
    StartPass& pass = g.passes[g.npass];
    pass.made = false;
    std::fill(pass.next, pass.next + 10, -1);
    pass.centre[0] = cu;
    pass.centre[1] = cv;
    return static_cast<int>(g.npass++);
}

// Basis rows (order 0) of direction dir at c - step, c, c + step for a 3 x 3 pass, in three
// slots. *centre is the slot already holding rows at c (-1: none): those are kept when c + 0 *
// step is c itself, and the other two slots are filled; otherwise all three are made. out[a + 1]
// receives the rows of c + a * step; *centre becomes the slot holding rows at c, or -1. table,
// when not null, is the kept surface's table of rows of the direction (s is that surface).
static void passRows(const Bsf& s, int dir, double c, double step, BsfRows slots[3], int* centre,
                     const BsfRows* out[3], RowTable* table) {
    double t[3];
    for (int a = -1; a <= 1; a++) t[a + 1] = c + a * step;
    if (*centre >= 0 && sameBits(t[1], c)) {
        const int other[2] = {(*centre + 1) % 3, (*centre + 2) % 3};
        rowsAt(s, dir, t[0], table, &slots[other[0]]);
        rowsAt(s, dir, t[2], table, &slots[other[1]]);
        out[0] = &slots[other[0]];
        out[1] = &slots[*centre];
        out[2] = &slots[other[1]];
        return;
    }
    for (int a = 0; a < 3; a++) {
        rowsAt(s, dir, t[a], table, &slots[a]);
        out[a] = &slots[a];
    }
    *centre = sameBits(t[1], c) ? 1 : -1;
}

// The slot of rows among slots that out points to.
static int slotOf(const BsfRows slots[3], const BsfRows* rows) {
    return static_cast<int>(rows - slots);
}

// Makes the candidates of a pass with steps du, dv: their box test, sum status and point (zero
// beyond the box). The basis rows come from passRows on the slots (*centreU, *centreV: the slots
// holding rows at the centre, or -1; rowu, rowv receive the rows of each candidate's u and v).
// known, when not null, is the point of a polynomial record at exactly the pass's centre, which
// the centre candidate takes without a sum.
static void makeStartPass(const Bsf& s, double du, double dv, const double box[4],
                          const double* known, BsfRows slotu[3], BsfRows slotv[3], int* centreU,
                          int* centreV, const BsfRows* rowu[3], const BsfRows* rowv[3],
                          StartPass* pass) {
    const double cu = pass->centre[0];
    const double cv = pass->centre[1];
    passRows(s, 0, cu, du, slotu, centreU, rowu, &startGrid.rows[0]);
    passRows(s, 1, cv, dv, slotv, centreV, rowv, &startGrid.rows[1]);
    // A polynomial record's points are summed together (its sums write nothing); a rational
    // record's one by one, in order, as each may write an error line.
    const bool plain = s.nwgtu == 0 || s.nwgtv == 0;
    int count = 0;
    int qs[9];
    const BsfRows* ru[9];
    const BsfRows* rv[9];
    for (int a = -1; a <= 1; a++) {
        for (int b = -1; b <= 1; b++) {
            const int q = 3 * (a + 1) + (b + 1);
            const double at[2] = {cu + a * du, cv + b * dv};
            const bool inside =
                !(at[0] < box[0] || at[0] > box[1] || at[1] < box[2] || at[1] > box[3]);
            pass->state[q] = inside ? 0 : kOutside;
            if (!inside) {
                for (int c = 0; c < 3; c++) pass->point[q][c] = 0.0;
                continue;
            }
            if (q == 4 && known != nullptr && plain && sameBits(at[0], cu) && sameBits(at[1], cv)) {
                for (int c = 0; c < 3; c++) pass->point[q][c] = known[c];
                continue;
            }
            if (!plain) {
                pass->state[q] = static_cast<signed char>(
                    cagdEvalBsfSum(s, *rowu[a + 1], *rowv[b + 1], 0, 0, pass->point[q]));
                continue;
            }
            qs[count] = q;
            ru[count] = rowu[a + 1];
            rv[count] = rowv[b + 1];
            count++;
        }
    }
    if (plain && count > 0) {
        double pts[9][3];
        int sts[9];
        cagdEvalBsfPoints(s, count, ru, rv, pts, sts);
        for (int k = 0; k < count; k++) {
            pass->state[qs[k]] = static_cast<signed char>(sts[k]);
            for (int c = 0; c < 3; c++) pass->point[qs[k]][c] = pts[k][c];
        }
    }
    pass->made = true;
}

int cagdProjPntBsfInit(const Bsf& s, const double target[3], double uv[2], double foot[3]) {
    if (startGridHolds(s)) {
        for (int k = 0; k < 3; k++) foot[k] = startGrid.probeFoot[k];
    } else {
        startGrid.valid = false;
        const double probe[2] = {0.0, 0.0};
        const int status = cagdEvalBsf(s, probe, foot);
        if (status != 0) return status;
        makeStartGrid(s, foot);
    }
    StartGrid& g = startGrid;
    const double umin = g.range[0], umax = g.range[1], vmin = g.range[2], vmax = g.range[3];

    // The closest grid point; bi stays -1 when no distance is below "no candidate".
    Closest closest;
    double bu = umin;
    double bv = vmin;
    int bi = -1;
    int bj = -1;
    // The squares first, independent of one another, then the choice in order.
    double gridSquare[5][5];
    for (int i = 0; i <= 4; i++) {
        for (int j = 0; j <= 4; j++) gridSquare[i][j] = footSquare(g.point[i][j], target);
    }
    for (int i = 0; i <= 4; i++) {
        for (int j = 0; j <= 4; j++) {
            if (closest.improvesSquare(gridSquare[i][j])) {
                bu = g.gu[i];
                bv = g.gv[j];
                bi = i;
                bj = j;
            }
        }
    }
    // The point at (bu, bv) when it is known to be a successful sum at exactly those parameters
    // (its distance is then best): a non-rational record's foot is that point, and the candidate
    // at the centre of a later pass, the same sum, cannot be closer. A rational record's sums are
    // all made, as each may write an error line.
    const bool plain = s.nwgtu == 0 || s.nwgtv == 0;
    bool bestKnown = false;
    double bestPoint[3] = {0.0, 0.0, 0.0};
    if (bi >= 0 && g.status[bi][bj] == 0) {
        bestKnown = true;
        for (int k = 0; k < 3; k++) bestPoint[k] = g.point[bi][bj][k];
    }

    double du = (umax - umin) / 8;
    double dv = (vmax - vmin) / 8;
    const double box[4] = {umin - kStartBox, umax + kStartBox, vmin - kStartBox, vmax + kStartBox};
    int pass = 0;
    // Basis rows of the pass made last (by the tree or directly): the rows at the centre of the
    // next pass are those of the candidate chosen, when that pass was made in this call.
    BsfRows slotu[3];
    BsfRows slotv[3];
    int centreU = -1;
    int centreV = -1;
    // The kept passes, from the grid point's pass down the tree: the centre of each is the
    // previous best, which the tree records bit for bit.
    if (bi >= 0) {
        if (g.first[bi][bj] < 0) g.first[bi][bj] = addStartPass(bu, bv);
        int node = g.first[bi][bj];
        const int kept = plain ? kKeptPassesPlain : kKeptPasses;
        for (; pass < kept; pass++) {
            StartPass& made = g.passes[static_cast<std::size_t>(node)];
            const BsfRows* rowu[3] = {};
            const BsfRows* rowv[3] = {};
            const bool makes = !made.made;
            if (makes) {
                const bool atBest =
                    bestKnown && sameBits(made.centre[0], bu) && sameBits(made.centre[1], bv);
                makeStartPass(s, du, dv, box, atBest ? bestPoint : nullptr, slotu, slotv, &centreU,
                              &centreV, rowu, rowv, &made);
            } else {
                centreU = centreV = -1;  // the slots hold rows of another pass
            }
            const StartPass& c = made;
            double square[9];
            for (int q = 0; q < 9; q++) square[q] = footSquare(c.point[q], target);
            int chosen = 9;
            for (int q = 0; q < 9; q++) {
                if (c.state[q] == kOutside) continue;
                if (c.state[q] != 0) {
                    uv[0] = bu;
                    uv[1] = bv;
                    return c.state[q];
                }
                if (closest.improvesSquare(square[q])) {
                    bu = c.centre[0] + (q / 3 - 1) * du;  // the candidate's parameters, as made
                    bv = c.centre[1] + (q % 3 - 1) * dv;
                    chosen = q;
                    bestKnown = true;
                    for (int k = 0; k < 3; k++) bestPoint[k] = c.point[q][k];
                }
            }
            if (makes && chosen < 9) {
                centreU = slotOf(slotu, rowu[chosen / 3]);
                centreV = slotOf(slotv, rowv[chosen % 3]);
            }
            du /= 2;
            dv /= 2;
            if (pass + 1 < kept) {
                int next = c.next[chosen];
                if (next < 0 && g.npass >= kMaxKeptPasses) {
                    pass++;  // the tree is full: the later passes are evaluated directly
                    break;
                }
                if (next < 0) {
                    next = addStartPass(bu, bv);
                    g.passes[static_cast<std::size_t>(node)].next[chosen] = next;
                }
                node = next;
            }
        }
    }
    // The later passes: the rows at the centre are those of the candidate chosen before.
    for (; pass < 6; pass++) {
        const double cu = bu;
        const double cv = bv;
        const BsfRows* rowu[3];
        const BsfRows* rowv[3];
        passRows(s, 0, cu, du, slotu, &centreU, rowu, &g.rows[0]);
        passRows(s, 1, cv, dv, slotv, &centreV, rowv, &g.rows[1]);
        int chosenA = -2;
        int chosenB = -2;
        // The candidates taken, in order; a polynomial record's points are summed together
        // first (its sums write nothing, so the first failing status is returned as before).
        int count = 0;
        int qa[9], qb[9], sts[9];
        double at[9][2], pts[9][3];
        const BsfRows* ru[9];
        const BsfRows* rv[9];
        for (int a = -1; a <= 1; a++) {
            for (int b = -1; b <= 1; b++) {
                const double t[2] = {cu + a * du, cv + b * dv};
                if (t[0] < box[0] || t[0] > box[1] || t[1] < box[2] || t[1] > box[3]) continue;
                if (a == 0 && b == 0 && plain && bestKnown && sameBits(t[0], cu) &&
                    sameBits(t[1], cv))
                    continue;  // the best point itself: its distance is not below best
                qa[count] = a;
                qb[count] = b;
                at[count][0] = t[0];
                at[count][1] = t[1];
                ru[count] = rowu[a + 1];
                rv[count] = rowv[b + 1];
                count++;
            }
        }
        if (plain) cagdEvalBsfPoints(s, count, ru, rv, pts, sts);
        for (int q = 0; q < count; q++) {
            if (!plain) sts[q] = cagdEvalBsfSum(s, *ru[q], *rv[q], 0, 0, pts[q]);
            if (sts[q] != 0) {
                uv[0] = bu;
                uv[1] = bv;
                return sts[q];
            }
            if (closest.improves(pts[q], target)) {
                bu = at[q][0];
                bv = at[q][1];
                chosenA = qa[q];
                chosenB = qb[q];
                bestKnown = true;
                for (int k = 0; k < 3; k++) bestPoint[k] = pts[q][k];
            }
        }
        if (chosenA > -2) {
            centreU = slotOf(slotu, rowu[chosenA + 1]);
            centreV = slotOf(slotv, rowv[chosenB + 1]);
        }
        du /= 2;
        dv /= 2;
    }
    uv[0] = bu;
    uv[1] = bv;
    if (plain && bestKnown) {
        for (int k = 0; k < 3; k++) foot[k] = bestPoint[k];
        return 0;
    }
    return cagdEvalBsf(s, uv, foot);
}

// The search that takes over from the Newton steps: nine candidates around (u, v) with steps
// that start at the ranges ru, rv and halve, at most 32 passes. On entry foot is S(uv) and
// slotu[0], slotv[0] hold the rows at uv it was summed from. Each candidate is the sum of the
// basis rows of its u and its v, found once per step; the rows of the chosen candidate serve as
// the centre's rows of the next pass, and for a non-rational record the centre candidate is the
// foot already evaluated and the new foot is the chosen candidate's point.
static int searchFoot(const Bsf& s, const double target[3], double ru, double rv, double uv[2],
                      double foot[3], BsfRows slotu[3], BsfRows slotv[3]) {
    const bool plain = s.nwgtu == 0 || s.nwgtv == 0;
    double su = ru;
    double sv = rv;
    double p[9][3];
    int centreU = 0;
    int centreV = 0;
    for (int pass = 0; pass < 32; pass++) {
        Closest closest;
        double bu = uv[0];
        double bv = uv[1];
        int chosen = -1;
        const BsfRows* rowu[3];
        const BsfRows* rowv[3];
        passRows(s, 0, uv[0], su, slotu, &centreU, rowu, nullptr);
        passRows(s, 1, uv[1], sv, slotv, &centreV, rowv, nullptr);
        // A polynomial record's points are summed together first (its sums write nothing, so
        // the first failing status is returned as before); the centre is the foot.
        const bool centreKnown =
            plain && sameBits(uv[0] + 0 * su, uv[0]) && sameBits(uv[1] + 0 * sv, uv[1]);
        int sts[9] = {};
        if (plain) {
            const BsfRows* ru[8];
            const BsfRows* rv[8];
            int idx[8];
            int count = 0;
            for (int q = 0; q < 9; q++) {
                if (q == 4 && centreKnown) continue;
                ru[count] = rowu[q / 3];
                rv[count] = rowv[q % 3];
                idx[count++] = q;
            }
            double pts[8][3];
            int st[8];
            cagdEvalBsfPoints(s, count, ru, rv, pts, st);
            for (int k = 0; k < count; k++) {
                sts[idx[k]] = st[k];
                for (int c = 0; c < 3; c++) p[idx[k]][c] = pts[k][c];
            }
        }
        for (int a = -1; a <= 1; a++) {
            for (int b = -1; b <= 1; b++) {
                const int q = 3 * (a + 1) + (b + 1);
                const double at[2] = {uv[0] + a * su, uv[1] + b * sv};
                if (q == 4 && centreKnown) {
                    for (int k = 0; k < 3; k++) p[q][k] = foot[k];
                } else {
                    const int status =
                        plain ? sts[q] : cagdEvalBsfSum(s, *rowu[a + 1], *rowv[b + 1], 0, 0, p[q]);
                    if (status != 0) return status;
                }
                if (closest.improves(p[q], target)) {
                    bu = at[0];
                    bv = at[1];
                    chosen = q;
                }
            }
        }
        uv[0] = bu;
        uv[1] = bv;
        if (chosen >= 0 && plain) {
            for (int k = 0; k < 3; k++) foot[k] = p[chosen][k];
            centreU = slotOf(slotu, rowu[chosen / 3]);
            centreV = slotOf(slotv, rowv[chosen % 3]);
        } else {
            const int status = cagdEvalBsf(s, uv, foot);
            if (status != 0) return status;
            if (chosen >= 0) {
                centreU = slotOf(slotu, rowu[chosen / 3]);
                centreV = slotOf(slotv, rowv[chosen % 3]);
            }
        }
        if (footDistance(foot, target) < kConverged) return 0;
        su /= 2;
        sv /= 2;
    }
    return 0;
}

// S(uv) into foot, from rows of orders 0 and 1 at uv kept in ru and rv for the derivatives of
// the next Newton step: the same values and statuses as cagdEvalBsf and cagdEvalBsfOrders at uv
// of a record that passed cagdEvalBsfCheck. A non-rational record's S_u and S_v at uv are summed
// in the same pass into d (*dknown set; their sums write nothing and are each the one
// cagdEvalBsfSums makes); a rational record's are left to the caller, as each of its sums may
// write an error line in its turn.
static int evalFoot(const Bsf& s, const double uv[2], BsfRows* ru, BsfRows* rv, double foot[3],
                    double d[2][3], bool* dknown) {
    cagdEvalBsfRows(s, 0, uv[0], 1, ru);
    cagdEvalBsfRows(s, 1, uv[1], 1, rv);
    *dknown = false;
    if (s.nwgtu != 0 && s.nwgtv != 0) return cagdEvalBsfSum(s, *ru, *rv, 0, 0, foot);
    static const int kPointFirst[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    double out[3][3];
    const int status = cagdEvalBsfSums(s, *ru, *rv, 3, kPointFirst, out);
    for (int k = 0; k < 3; k++) {
        foot[k] = out[0][k];
        d[0][k] = out[1][k];
        d[1][k] = out[2][k];
    }
    *dknown = status == 0;
    return status;
}

// S_u and S_v, as cagdEvalBsfOrders lists them.
static const int kFirst[2][2] = {{1, 0}, {0, 1}};

// The Newton steps and the search of cagdProjPntBsf. On return with status 0, *rowsAtFoot tells
// whether slotu[0] and slotv[0] hold rows of orders 0 and 1 at the final uv (the rows of the
// foot of the last Newton step), and *dknown whether d holds S_u and S_v summed from them.
static int projectCore(const Bsf& s, const double target[3], double uv[2], double foot[3],
                       BsfRows slotu[3], BsfRows slotv[3], double d[2][3], bool* dknown,
                       bool* rowsAtFoot) {
    *rowsAtFoot = false;
    *dknown = false;
    int status = cagdEvalBsfCheck(s);
    if (status != 0) {
        for (int k = 0; k < 3; k++) foot[k] = 0.0;
        return status;
    }
    // Rows at the current uv: slot 0 of each direction, handed on to the search.
    status = evalFoot(s, uv, &slotu[0], &slotv[0], foot, d, dknown);
    if (status != 0) return status;
    double range[4];
    surfaceRange(s, range);
    const double ru = std::fabs(range[1] - range[0]);
    const double rv = std::fabs(range[3] - range[2]);

    for (int step = 0; step < 16; step++) {
        // S_u and S_v from the rows of the foot serve the step and the normal.
        double n[3];
        if (!*dknown) status = cagdEvalBsfSums(s, slotu[0], slotv[0], 2, kFirst, d);
        if (status == 0) status = cagdCalcNormBsfFrom(s, uv, d[0], d[1], n);
        if (status != 0) return status;
        const double* su = d[0];
        const double* sv = d[1];
        const double a[9] = {-su[0], -sv[0], n[0], -su[1], -sv[1], n[1], -su[2], -sv[2], n[2]};
        const double rhs[3] = {target[0] - foot[0], target[1] - foot[1], target[2] - foot[2]};
        double x[3];
        if (mathSolveEq3(a, rhs, x) != 0) break;
        if (std::fabs(x[0]) > ru || std::fabs(x[1]) > rv) break;
        uv[0] = uv[0] - x[0];
        uv[1] = uv[1] - x[1];
        const double predicted[3] = {target[0] - x[2] * n[0], target[1] - x[2] * n[1],
                                     target[2] - x[2] * n[2]};
        status = evalFoot(s, uv, &slotu[0], &slotv[0], foot, d, dknown);
        if (status != 0) return status;
        if (footDistance(foot, predicted) < kConverged) {
            *rowsAtFoot = true;
            return 0;
        }
    }
    *dknown = false;
    return searchFoot(s, target, ru, rv, uv, foot, slotu, slotv);
}

int cagdProjPntBsf(const Bsf& s, const double target[3], double uv[2], double foot[3]) {
    BsfRows slotu[3];
    BsfRows slotv[3];
    double d[2][3];
    bool dknown = false;
    bool rowsAtFoot = false;
    return projectCore(s, target, uv, foot, slotu, slotv, d, &dknown, &rowsAtFoot);
}

int cagdProjPntBsfD1(const Bsf& s, const double target[3], double uv[2], double foot[3],
                     double d[2][3], int* dstatus) {
    BsfRows slotu[3];
    BsfRows slotv[3];
    bool dknown = false;
    bool rowsAtFoot = false;
    for (int q = 0; q < 2; q++) d[q][0] = d[q][1] = d[q][2] = 0.0;
    *dstatus = 0;
    const int status = projectCore(s, target, uv, foot, slotu, slotv, d, &dknown, &rowsAtFoot);
    if (status != 0) {
        for (int q = 0; q < 2; q++) d[q][0] = d[q][1] = d[q][2] = 0.0;
        *dstatus = status;
        return status;
    }
    if (dknown) return 0;
    // The record passed cagdEvalBsfCheck in the projection, so these are cagdEvalBsfOrders' rows
    // and sums at uv.
    if (!rowsAtFoot) {
        cagdEvalBsfRows(s, 0, uv[0], 1, &slotu[0]);
        cagdEvalBsfRows(s, 1, uv[1], 1, &slotv[0]);
    }
    *dstatus = cagdEvalBsfSums(s, slotu[0], slotv[0], 2, kFirst, d);
    return 0;
}

int cagdProjPntBsfNorm(const Bsf& s, const double target[3], double uv[2], double foot[3],
                       double n[3], int* nstatus) {
    double d[2][3];
    int dstatus = 0;
    const int status = cagdProjPntBsfD1(s, target, uv, foot, d, &dstatus);
    if (status != 0) {
        *nstatus = status;
        return status;
    }
    if (dstatus != 0) {
        for (int k = 0; k < 3; k++) n[k] = 0.0;
        *nstatus = dstatus;
        return 0;
    }
    *nstatus = cagdCalcNormBsfFrom(s, uv, d[0], d[1], n);
    return 0;
}

int cagdProjPntBsf2(const Bsf& s, const double target[3], double uv[2]) {
    double foot[3];
    const int status = cagdProjPntBsfInit(s, target, uv, foot);
    if (status != 0) return status;
    if (footDistance(foot, target) < kConverged) return 0;
    return cagdProjPntBsf(s, target, uv, foot);
}

int cagdProjPntBcvInit(const Bcv& c, const double target[3], double* t, double foot[3]) {
    int status = cagdEvalBcv(c, 0.0, foot);
    if (status != 0) return status;
    const double start = c.brk[0];
    const double r = c.brk[static_cast<std::size_t>(c.nsgm)] - start;
    double count = 1.0 + std::trunc(r / 5);
    if (!(count >= 32.0)) count = 32.0;
    if (count > 256.0) count = 256.0;
    const int n = static_cast<int>(count);

    *t = 0.5;  // kept only when no sample is closer than "no candidate"
    Closest closest;
    double p[3];
    for (int i = 0; i < n; i++) {
        const double ti = start + i * r / (n - 1);
        status = cagdEvalBcv(c, ti, p);
        if (closest.improves(p, target)) {
            *t = ti;
            for (int k = 0; k < 3; k++) foot[k] = p[k];
        }
    }
    if (closest.best == kNoCandidate) status = cagdEvalBcv(c, *t, foot);
    return status;
}

int cagdProjPntBcv(const Bcv& c, const double target[3], double* t, double foot[3]) {
    int status = 0;
    double tt = *t;
    for (int step = 0; step < 16; step++) {
        double p[3];
        double d1[3];
        const int evalStatus = cagdEvalBcvD01(c, tt, p, d1);
        if (evalStatus != 0) {
            *t = tt;
            for (int k = 0; k < 3; k++) foot[k] = 0.0;
            return evalStatus;
        }
        double tangent[3] = {d1[0], d1[1], d1[2]};
        status = mathVecNormalize3(tangent);
        const double b = (target[0] - p[0]) * tangent[0] + (target[1] - p[1]) * tangent[1] +
                         (target[2] - p[2]) * tangent[2];
        const double lineFoot[3] = {p[0] + b * tangent[0], p[1] + b * tangent[1],
                                    p[2] + b * tangent[2]};
        const double length = std::sqrt(d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2]);
        if (length > kZeroLength) tt = tt + b / length;
        if (footDistance(lineFoot, p) < kConverged) break;
    }
    *t = tt;
    // The foot is the curve point at the final parameter, so an unconverged projection still
    // returns a point on the curve.
    const int evalStatus = cagdEvalBcv(c, tt, foot);
    return evalStatus != 0 ? evalStatus : status;
}
