#include "numerics/sparse.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "numerics/sort.h"
#include "numerics/vector.h"

static constexpr double kPivotFloor = 1e-15;
static constexpr double kTiny = 1e-100;

// Tests the triplet indices: every row index first, then every column index.
static int checkTriplets(int nnz, const int* row, const int* col, int n) {
    if (n < 0 || nnz < 0) return 1;
    for (int k = 0; k < nnz; k++) {
        if (row[k] < 0 || row[k] > n - 1) return 1;
    }
    for (int k = 0; k < nnz; k++) {
        if (col[k] < 0 || col[k] > n - 1) return 2;
    }
    return 0;
}

int mathGenSparseMat(int nnz, const int* row, const int* col, const double* val, int n,
                     SparseMatrix* out) {
    int status = checkTriplets(nnz, row, col, n);
    if (status != 0) return status;

    // Bucket the triplets by row, keeping their order within each row (a counting sort), so that
    // each row sees its triplets exactly as a scan of the whole list in order would gather them.
    std::vector<int> first(static_cast<size_t>(n) + 1, 0);
    for (int k = 0; k < nnz; k++) first[static_cast<size_t>(row[k]) + 1]++;
    int widest = 0;
    for (int j = 0; j < n; j++) {
        if (first[j + 1] > widest) widest = first[j + 1];
        first[j + 1] += first[j];
    }
    std::vector<int> order(static_cast<size_t>(nnz));
    {
        std::vector<int> next(first.begin(), first.end() - 1);
        for (int k = 0; k < nnz; k++) order[next[row[k]]++] = k;
    }

    SparseMatrix m;
    m.kind = 1;
    m.n = n;
    m.rowCount.assign(static_cast<size_t>(n), 0);
    m.rowStart.assign(static_cast<size_t>(n), 0);
    m.col.assign(static_cast<size_t>(nnz), 0);
    m.val.assign(static_cast<size_t>(nnz), 0.0);

    // Per-row scratch, as wide as the most triplets any row received.
    std::vector<int> gcol(static_cast<size_t>(widest));
    std::vector<int> gpos(static_cast<size_t>(widest));
    std::vector<double> gval(static_cast<size_t>(widest));
    int s = 0;
    for (int j = 0; j < n; j++) {
        const int cnt = first[j + 1] - first[j];
        for (int g = 0; g < cnt; g++) {
            const int k = order[first[j] + g];
            gcol[g] = col[k];
            gval[g] = val[k];
            gpos[g] = g;
        }
        mathHeapSortIntIndex(cnt, gcol.data(), gpos.data());
        int stored = 0;
        for (int g = 0; g < cnt; g++) {
            const double v = gval[gpos[g]];
            if (stored > 0 && gcol[g] == m.col[s + stored - 1]) {
                m.val[s + stored - 1] += v;
            } else {
                m.col[s + stored] = gcol[g];
                m.val[s + stored] = v;
                stored++;
            }
        }
        m.rowStart[j] = s;
        m.rowCount[j] = stored;
        s += stored;
    }
    *out = std::move(m);
    return 0;
}

int mathSparseMulVec(int n, const SparseMatrix& a, const double* x, double* /*t*/, double* y) {
    const int rows = n < a.n ? n : a.n;
    const int* cols = a.col.data();
    const double* vals = a.val.data();
    for (int i = 0; i < rows; i++) {
        const int b = a.rowStart[i];
        const int e = b + a.rowCount[i];
        double sum = 0.0;
        for (int k = b; k < e; k++) sum += vals[k] * x[cols[k]];
        y[i] = sum;
    }
    for (int i = rows; i < n; i++) y[i] = 0.0;
    return 0;
}

// Position of the entry (i, c) of m, or -1 when row i has none.
static int findEntry(const SparseMatrix& m, int i, int c) {
    const int b = m.rowStart[i];
    const int e = b + m.rowCount[i];
    for (int k = b; k < e; k++) {
        if (m.col[k] == c) return k;
    }
    return -1;
}

// Rows 1..n - 1 of the factor: the lower entries and the diagonal of each row, from the rows
// above it. w holds the row's values by column and is zero again on return.
static int factorRows(const SparseMatrix& a, SparseMatrix* f, int* lower, double* invdiag,
                      std::vector<double>& w, std::vector<int>& list) {
    const int n = a.n;
    for (int k = 1; k < n; k++) {
        const int b = a.rowStart[k];
        const int e = b + a.rowCount[k];
        int len = 0;
        int diag = -1;
        // The columns h < k of row k, ascending: the same h, in the same order, as a search of
        // the row for every column from its first one up to k - 1.
        for (int p = b; p < e; p++) {
            const int h = a.col[p];
            if (h == k) diag = p;
            if (h >= k) continue;
            double sum = 0.0;
            const int fb = f->rowStart[h];
            const int fe = fb + lower[h];
            for (int q = fb; q < fe; q++) {
                const int c = f->col[q];
                sum += w[c] * invdiag[c] * f->val[q];
            }
            w[h] = a.val[p] - sum;
            list[len++] = h;
        }
        if (diag < 0) {
            for (int g = 0; g < len; g++) w[list[g]] = 0.0;
            return 2;
        }
        double sum = 0.0;
        for (int g = 0; g < len; g++) sum += w[list[g]] * w[list[g]] * invdiag[list[g]];
        double d = a.val[diag] - sum;
        if (std::fabs(d) < kPivotFloor) d = kPivotFloor;
        w[k] = d;
        list[len++] = k;
        if (len > a.rowCount[k]) {
            for (int g = 0; g < len; g++) w[list[g]] = 0.0;
            return 3;
        }
        const int fs = f->rowStart[k];
        for (int g = 0; g < len; g++) {
            f->col[fs + g] = list[g];
            f->val[fs + g] = w[list[g]];
            w[list[g]] = 0.0;
        }
        f->rowCount[k] = len;
        lower[k] = len - 1;
        invdiag[k] = 1.0 / d;
    }
    return 0;
}

// Appends to each factor row c the mirror (c, g) of every lower entry (g, c), g ascending.
static int mirrorLower(const SparseMatrix& a, SparseMatrix* f, const int* lower) {
    for (int g = 1; g < a.n; g++) {
        const int b = f->rowStart[g];
        for (int p = b; p < b + lower[g]; p++) {
            const int c = f->col[p];
            if (f->rowCount[c] >= a.rowCount[c]) return 3;
            const int at = f->rowStart[c] + f->rowCount[c];
            f->col[at] = g;
            f->val[at] = f->val[p];
            f->rowCount[c]++;
        }
    }
    return 0;
}

int mathGenSparsePrecond(const SparseMatrix& a, SparseMatrix* factor, int* lower, double* invdiag) {
    const int n = a.n;
    // The factor has a's row starts and the room of a's rows.
    int capacity = 0;
    for (int i = 0; i < n; i++) {
        if (a.rowStart[i] + a.rowCount[i] > capacity) capacity = a.rowStart[i] + a.rowCount[i];
    }
    SparseMatrix f;
    f.kind = a.kind;
    f.n = n;
    f.rowStart = a.rowStart;
    f.rowCount.assign(static_cast<size_t>(n), 0);
    f.col.assign(static_cast<size_t>(capacity), 0);
    f.val.assign(static_cast<size_t>(capacity), 0.0);
    if (n <= 0) {
        *factor = std::move(f);
        return 0;
    }

    const int p0 = findEntry(a, 0, 0);
    if (p0 < 0) return 1;
    double d0 = a.val[p0];
    if (std::fabs(d0) < kPivotFloor) d0 = kPivotFloor;
    f.col[f.rowStart[0]] = 0;
    f.val[f.rowStart[0]] = d0;
    f.rowCount[0] = 1;
    lower[0] = 0;
    invdiag[0] = 1.0 / d0;

    std::vector<double> w(static_cast<size_t>(n), 0.0);
    std::vector<int> list(static_cast<size_t>(n));
    int status = factorRows(a, &f, lower, invdiag, w, list);
    if (status == 0) status = mirrorLower(a, &f, lower);
    if (status != 0) return status;
    *factor = std::move(f);
    return 0;
}

int mathSparseTriSolve(const SparseMatrix& factor, const int* lower, const double* invdiag,
                       const double* r, double* y, double* /*t*/, double* z) {
    const int n = factor.n;
    if (n <= 0) return 0;
    const int* cols = factor.col.data();
    const double* vals = factor.val.data();

    // Forward: (L·D)·y = r.
    const int d0 = findEntry(factor, 0, 0);
    if (d0 < 0 || std::fabs(vals[d0]) < kTiny) return 1;
    y[0] = r[0] / vals[d0];
    for (int j = 1; j < n; j++) {
        const int b = factor.rowStart[j];
        double sum = 0.0;
        for (int k = b; k < b + lower[j]; k++) sum += vals[k] * y[cols[k]];
        const double e = r[j] - sum;
        // The diagonal sits right after the lower entries in a factor of this module; search the
        // row when it does not.
        int dj = b + lower[j];
        if (lower[j] >= factor.rowCount[j] || cols[dj] != j) dj = findEntry(factor, j, j);
        if (dj < 0 || std::fabs(vals[dj]) < kTiny) return 2;
        y[j] = e / vals[dj];
    }

    // Backward: Lᵀ·z = y.
    z[n - 1] = y[n - 1];
    for (int j = n - 2; j >= 0; j--) {
        const int b = factor.rowStart[j];
        const int e = b + factor.rowCount[j];
        double sum = 0.0;
        for (int k = b + lower[j] + 1; k < e; k++) sum += vals[k] * z[cols[k]];
        z[j] = y[j] - invdiag[j] * sum;
    }
    return 0;
}

// The factor laid out for the iteration's triangular solves. Rows are grouped by level (a row's
// level is one more than the highest level among its lower entries' columns), so the rows of
// one level do not depend on each other and their operations overlap instead of waiting on one
// another; the forward solve walks the levels up, the backward solve down (an upper entry (j, c)
// mirrors the lower entry (c, j), so c lies on a higher level than j). Rows are stored in that
// order, so both solves stream through memory. Each row's value comes from the same operations
// in the same order as in mathSparseTriSolve, so the results agree to the last bit.
struct TriSchedule {
    std::vector<int> row;        // row at each position
    std::vector<int> pos;        // position of each row
    std::vector<int> lowBegin;   // n + 1 entries: first lower entry of each position
    std::vector<int> lowCol;     // position of each lower entry's column
    std::vector<double> lowVal;  // value of each lower entry
    std::vector<double> diag;    // d at each position
    std::vector<int> upBegin;    // n + 1 entries: first upper entry of each position
    std::vector<int> upCol;      // column (a row, not a position) of each upper entry
    std::vector<double> upVal;   // value of each upper entry
    std::vector<double> invd;    // invdiag at each position
    std::vector<double> y;       // the forward solution by position
};

// Orders the rows of the factor f by level into s.row and s.pos.
static void orderByLevel(const SparseMatrix& f, const int* lower, TriSchedule* s) {
    const int n = f.n;
    std::vector<int> level(static_cast<size_t>(n), 0);
    int top = 0;
    for (int j = 0; j < n; j++) {
        int l = 0;
        const int b = f.rowStart[j];
        for (int k = b; k < b + lower[j]; k++) l = std::max(l, level[f.col[k]] + 1);
        level[j] = l;
        top = std::max(top, l);
    }
    std::vector<int> first(static_cast<size_t>(top) + 2, 0);
    for (int j = 0; j < n; j++) first[static_cast<size_t>(level[j]) + 1]++;
    for (int l = 0; l <= top; l++) first[l + 1] += first[l];
    s->row.resize(static_cast<size_t>(n));
    s->pos.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; j++) {
        s->pos[j] = first[level[j]]++;
        s->row[s->pos[j]] = j;
    }
}

static void scheduleRows(const SparseMatrix& f, const int* lower, const double* invdiag,
                         TriSchedule* s) {
    const int n = f.n;
    orderByLevel(f, lower, s);
    s->lowBegin.assign(static_cast<size_t>(n) + 1, 0);
    s->upBegin.assign(static_cast<size_t>(n) + 1, 0);
    for (int u = 0; u < n; u++) {
        const int j = s->row[u];
        s->lowBegin[u + 1] = s->lowBegin[u] + lower[j];
        s->upBegin[u + 1] = s->upBegin[u] + f.rowCount[j] - lower[j] - 1;
    }
    s->lowCol.resize(static_cast<size_t>(s->lowBegin[n]));
    s->lowVal.resize(static_cast<size_t>(s->lowBegin[n]));
    s->upCol.resize(static_cast<size_t>(s->upBegin[n]));
    s->upVal.resize(static_cast<size_t>(s->upBegin[n]));
    s->diag.resize(static_cast<size_t>(n));
    s->invd.resize(static_cast<size_t>(n));
    for (int u = 0; u < n; u++) {
        const int j = s->row[u];
        const int b = f.rowStart[j];
        for (int k = 0; k < lower[j]; k++) {
            s->lowCol[s->lowBegin[u] + k] = s->pos[f.col[b + k]];
            s->lowVal[s->lowBegin[u] + k] = f.val[b + k];
        }
        s->diag[u] = f.val[b + lower[j]];
        for (int k = lower[j] + 1; k < f.rowCount[j]; k++) {
            s->upCol[s->upBegin[u] + k - lower[j] - 1] = f.col[b + k];
            s->upVal[s->upBegin[u] + k - lower[j] - 1] = f.val[b + k];
        }
        s->invd[u] = invdiag[j];
    }
    s->y.resize(static_cast<size_t>(n));
}

// z = (L·D·Lᵀ)⁻¹·r for r given by position in rp and z by row, for a factor built by
// mathGenSparsePrecond (every diagonal right after the lower entries, none below 1e-15 in
// absolute value). Row 0 has no lower entry, so r[0] - 0 is r[0] itself, as its own formula
// has it; row n - 1 takes y[n - 1] unchanged.
static void solveScheduled(TriSchedule& s, const double* rp, double* z) {
    const int n = static_cast<int>(s.row.size());
    if (n == 0) return;
    const int* lb = s.lowBegin.data();
    const int* lc = s.lowCol.data();
    const double* lv = s.lowVal.data();
    const double* diag = s.diag.data();
    double* y = s.y.data();
    for (int u = 0; u < n; u++) {
        double sum = 0.0;
        for (int k = lb[u]; k < lb[u + 1]; k++) sum += lv[k] * y[lc[k]];
        y[u] = (rp[u] - sum) / diag[u];
    }
    const int* row = s.row.data();
    const int* ub = s.upBegin.data();
    const int* uc = s.upCol.data();
    const double* uv = s.upVal.data();
    const double* invd = s.invd.data();
    const int last = s.pos[n - 1];
    for (int u = n - 1; u >= 0; u--) {
        double sum = 0.0;
        for (int k = ub[u]; k < ub[u + 1]; k++) sum += uv[k] * z[uc[k]];
        z[row[u]] = u == last ? y[u] : y[u] - invd[u] * sum;
    }
}

// The work of one solve. The residual is kept by position only (rp), as the forward solve reads
// it; the products over it run in index order through pos. The iterate lives in one of two
// buffers (the caller's x and xalt): an update writes into the buffer that does not hold the
// best iterate, so keeping the best iterate never costs a copy.
struct CgWork {
    std::vector<double> rp, z, p, q, xalt, invdiag;
    std::vector<int> lower;
    std::vector<int> blockNeed;  // per block of rows of the product: p entries it reads, + 1
    SparseMatrix factor;
    TriSchedule schedule;
    explicit CgWork(int n)
        : rp(static_cast<size_t>(n)),
          z(static_cast<size_t>(n)),
          p(static_cast<size_t>(n)),
          q(static_cast<size_t>(n)),
          xalt(static_cast<size_t>(n)),
          invdiag(static_cast<size_t>(n)),
          lower(static_cast<size_t>(n)) {}
};

static constexpr int kBlock = 256;

// For each block of kBlock rows of a, one more than the highest column its rows read (at least
// the block's own end, the product p·q reading p at the rows themselves).
static void blockNeeds(const SparseMatrix& a, std::vector<int>* need) {
    need->clear();
    for (int i0 = 0; i0 < a.n; i0 += kBlock) {
        const int i1 = std::min(a.n, i0 + kBlock);
        int m = i1;
        for (int i = i0; i < i1; i++) {
            if (a.rowCount[i] > 0) m = std::max(m, a.col[a.rowStart[i] + a.rowCount[i] - 1] + 1);
        }
        need->push_back(m);
    }
}

// The updates an iteration leaves to the next pass over p: x = x + alpha·p (into next) and
// p = z + beta·p, for the entries from ready on.
struct PendingStep {
    bool moveX = false;  // x still to be moved along p
    double alpha = 0.0;
    const double* cur = nullptr;
    double* next = nullptr;
    bool turnP = false;  // p still to be turned
    double beta = 0.0;
    int ready = 0;  // entries before this one are done
};

static void runPending(PendingStep* s, const double* z, double* p, int upto) {
    const double alpha = s->alpha, beta = s->beta;
    const double* cur = s->cur;
    double* next = s->next;
    const int from = s->ready;
    if (s->moveX && s->turnP) {
        for (int k = from; k < upto; k++) {
            next[k] = cur[k] + alpha * p[k];
            p[k] = z[k] + beta * p[k];
        }
    } else if (s->moveX) {
        for (int k = from; k < upto; k++) next[k] = cur[k] + alpha * p[k];
    } else if (s->turnP) {
        for (int k = from; k < upto; k++) p[k] = z[k] + beta * p[k];
    }
    s->ready = std::max(s->ready, upto);
}

// q = a·p, returning p·q summed in index order (each row's products summed in entry order, as
// mathSparseMulVec and mathVecDot do). The pending updates of x and p are done block by block
// just ahead of the rows that read p, so that they need no pass of their own.
static double mulVecDot(const SparseMatrix& a, const std::vector<int>& need, PendingStep* pend,
                        const double* z, double* p, double* q) {
    const int* cols = a.col.data();
    const double* vals = a.val.data();
    double dot = 0.0;
    for (int i0 = 0, blk = 0; i0 < a.n; i0 += kBlock, blk++) {
        const int i1 = std::min(a.n, i0 + kBlock);
        if (pend->ready < need[blk]) runPending(pend, z, p, need[blk]);
        for (int i = i0; i < i1; i++) {
            const int b = a.rowStart[i];
            const int e = b + a.rowCount[i];
            double sum = 0.0;
            for (int k = b; k < e; k++) sum += vals[k] * p[cols[k]];
            q[i] = sum;
            dot += p[i] * sum;
        }
    }
    runPending(pend, z, p, a.n);
    return dot;
}

// r = r - alpha·q on the residual by position, in index order; returns the new residual's norm
// (as mathVecNorm).
static double stepResidual(int n, double alpha, const double* q, const int* pos, double* rp) {
    double ss = 0.0;
    for (int i = 0; i < n; i++) {
        const double r = rp[pos[i]] - alpha * q[i];
        rp[pos[i]] = r;
        ss += r * r;
    }
    return ss > kTiny ? std::sqrt(ss) : 0.0;
}

// r·z in index order (as mathVecDot), r by position.
static double dotResidual(int n, const double* rp, const int* pos, const double* z) {
    double dot = 0.0;
    for (int i = 0; i < n; i++) dot += rp[pos[i]] * z[i];
    return dot;
}

// The iteration is the plain sequence of vector steps (x and r updated, the norm of r,
// z = M⁻¹·r, r·z, p updated) with its passes merged where that leaves every value as the
// sequence computes it: the moves of x and p are made in the next product a·p.
int mathSolveSparseCG(int n, const SparseMatrix& a, const double* b, int maxiter, double tol,
                      double* x, int* converged, int* iterations, double* residual, double* ratio) {
    *converged = 0;
    *iterations = 0;
    *residual = 0.0;
    *ratio = 0.0;
    if (a.kind != 1) return 1;
    if (n != a.n) return 2;

    CgWork v(n);
    double* invdiag = v.invdiag.data();
    int status = mathGenSparsePrecond(a, &v.factor, v.lower.data(), invdiag);
    if (status != 0) return status;
    TriSchedule& sched = v.schedule;
    scheduleRows(v.factor, v.lower.data(), invdiag, &sched);
    const int* pos = sched.pos.data();
    double* rp = v.rp.data();

    mathSparseMulVec(n, a, x, v.z.data(), v.q.data());
    double ss = 0.0;
    for (int i = 0; i < n; i++) {
        const double r = b[i] - v.q[i];
        rp[pos[i]] = r;
        ss += r * r;
    }
    double w = ss > kTiny ? std::sqrt(ss) : 0.0;
    const double start = w;
    if (tol > w) return 0;

    blockNeeds(a, &v.blockNeed);
    solveScheduled(sched, rp, v.z.data());
    double rho = dotResidual(n, rp, pos, v.z.data());
    for (int i = 0; i < n; i++) v.p[i] = v.z[i];

    double* cur = x;   // the current iterate (once the pending move is made)
    double* best = x;  // the iterate of smallest residual norm so far
    PendingStep pend;
    pend.ready = n;
    bool improved = false;  // the pending move of x gives the best iterate
    // Makes the pending move of x everywhere it is still due.
    auto finishMove = [&] {
        if (pend.moveX) {
            pend.turnP = false;
            runPending(&pend, v.z.data(), v.p.data(), n);
        }
    };
    double f = 0.0;
    int steps = 0;
    while (maxiter >= 1) {
        const double h = mulVecDot(a, v.blockNeed, &pend, v.z.data(), v.p.data(), v.q.data());
        if (pend.moveX) {
            cur = pend.next;
            if (improved) best = cur;
        }
        pend = PendingStep();
        if (std::fabs(h) < kTiny) break;
        const double alpha = rho / h;
        pend.moveX = true;
        pend.alpha = alpha;
        pend.cur = cur;
        pend.next = cur != best ? cur : (cur == x ? v.xalt.data() : x);
        f = stepResidual(n, alpha, v.q.data(), pos, rp);
        improved = f < w;
        if (improved) w = f;
        solveScheduled(sched, rp, v.z.data());
        const double rhoNext = dotResidual(n, rp, pos, v.z.data());
        *iterations += 1;
        if (tol > f) {
            finishMove();
            *converged = 1;
            *residual = f;
            if (pend.next != x) std::copy(pend.next, pend.next + n, x);
            return 0;
        }
        if (std::fabs(rho) < kTiny) break;
        pend.turnP = true;
        pend.beta = rhoNext / rho;
        steps++;
        if (steps >= maxiter) break;
        rho = rhoNext;
    }
    finishMove();
    if (pend.moveX) {
        cur = pend.next;
        if (improved) best = cur;
    }
    // A start that is already exact (norm 0, reached only with tol <= 0) has ratio 0.
    *ratio = start > 0.0 ? w / start : 0.0;
    if (best != x) std::copy(best, best + n, x);
    *residual = f;
    return 0;
}
