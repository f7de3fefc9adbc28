#pragma once
// The records of the B-spline kernel and their life: curves (Bcv), surfaces (Bsf), loop members
// (LoopCurve), boundary loops (Blop) and trimmed surfaces (TrimSurface), with their allocation,
// setting, copy and release, and the conversions between knot vectors and breakpoints.
//
// Conventions shared by the whole kernel:
// - Degree m, order m + 1. A set curve has nknot = ncp + m + 1 = the sum of its multiplicities,
//   and its knot vector is clamped: the first and the last breakpoint occur m + 1 times, every
//   inner one at most m times.
// - Span s (1..nsgm) runs from brk[s-1] to brk[s]; its knot index is g = mlt[0] + .. + mlt[s-1],
//   the last copy of brk[s-1] stands at knot[g-1], and the control points acting on the span are
//   g-m-1 .. g-1.
// - Breakpoints are the distinct knot values; values closer than 1e-100 count as one.
// - Control points are x, y, z triples. A surface net holds point (i, j) (u index i, v index j)
//   at cp[3 * (j * ncpu + i)]: the u index runs fastest. Weights use the same layout.
// - A curve with nwgt = 0 is polynomial, otherwise it has one weight per control point. A surface
//   with nwgtu * nwgtv = 0 is polynomial; a rational one has nwgtu = ncpu and nwgtv = ncpv.
// - Parameter-space curves hold (u, v, 0) control points.
// - A default-constructed record is the zeroed record: counts, flags and ranges 0, arrays empty.
//   Records passed as `const T&` are read-only inputs.
// None of these routines writes the trace log except the release warnings described below.

#include <vector>

// A B-spline curve.
struct Bcv {
    int m = 0;                 // degree (order m + 1); 0 for a curve that is not set
    int ncp = 0;               // number of control points
    int nsgm = 0;              // number of spans; there are nsgm + 1 breakpoints
    int nknot = 0;             // length of the full knot vector
    std::vector<double> brk;   // nsgm + 1 distinct breakpoints, strictly ascending
    std::vector<double> knot;  // nknot knots: every breakpoint repeated by its multiplicity
    std::vector<int> mlt;      // nsgm + 1 multiplicities
    std::vector<double> cp;    // 3 * ncp coordinates, x, y, z per point
    int nwgt = 0;              // number of weights; 0 for a polynomial curve
    std::vector<double> wgt;   // nwgt weights, one per control point
    int period = 0;            // periodic flag (0 = open); carried, read by no kernel routine
};

// A B-spline surface: each direction follows the rules of a Bcv.
struct Bsf {
    int mu = 0, mv = 0;                // degrees in u and v
    int ncpu = 0, ncpv = 0;            // control points in u and in v
    int nsgmu = 0, nsgmv = 0;          // spans in u and in v
    int nknotu = 0, nknotv = 0;        // knot-vector lengths
    std::vector<double> brku, brkv;    // nsgmu + 1 and nsgmv + 1 breakpoints
    std::vector<double> knotu, knotv;  // full knot vectors
    std::vector<int> mltu, mltv;       // multiplicities per direction
    std::vector<double> cp;            // 3 * ncpu * ncpv coordinates, u index fastest
    int nwgtu = 0, nwgtv = 0;          // weight counts; a product of 0 means polynomial
    std::vector<double> wgt;           // nwgtu * nwgtv weights, laid out like the net
    int upole = 0, vpole = 0;          // pole flags; carried, read by no kernel routine
    int uperiod = 0, vperiod = 0;      // periodic flags; carried, read by no kernel routine
};

// One curve of a loop: the parameter interval in use (start, end) and the curve. A LoopCurve is
// present when bcv.m is not 0; the interval may be negative (a flipped curve), so its sign says
// nothing about presence.
struct LoopCurve {
    double para[2] = {0.0, 0.0};
    Bcv bcv;
};

// A boundary loop of a trimmed surface. The five attribute arrays are empty (absent) until a loop
// is built from a curve list or filled by the binding stages; when present they have n3d entries.
struct Blop {
    int close = 0;                // 1 when the loop is closed
    int n3d = 0;                  // number of model-space curves
    int nuv = 0;                  // number of parameter-space curves (0 until they are made)
    std::vector<int> sense;       // per curve: >= 1 same direction as its line, < 1 opposite
    std::vector<int> line;        // per curve: its boundary line
    std::vector<int> node;        // per curve: its start node
    std::vector<int> bound;       // per curve: its bound (the surface's use of the line)
    std::vector<int> partner;     // per curve: the surface on the other side of the line
    std::vector<LoopCurve> tbcv;  // n3d model-space curves in loop order
    std::vector<LoopCurve> uv;    // nuv parameter-space curves of the same loop
};

// A trimmed surface: the base surface, its parameter ranges in use, the outer and inner loops.
struct TrimSurface {
    Bsf bsf;
    double upara[2] = {0.0, 0.0};  // u range in use (start, end)
    double vpara[2] = {0.0, 0.0};  // v range in use (start, end)
    int nouter = 0;                // 0 or 1
    int ninner = 0;                // number of inner loops
    Blop outer;                    // valid when nouter is 1
    std::vector<Blop> inner;       // ninner inner loops
};

// --- Initialisation: zero the record (every count, flag and range 0, every array empty). ---
// Each returns 0; a null pointer returns 0 at once.
int cagdInitBcv(Bcv* c);
int cagdInitBsf(Bsf* s);
int cagdInitTbsf(TrimSurface* t);

// --- Allocation: the record is zeroed first, then the counts are tested in the order given. ---

// Sizes the curve for ncp control points (3 * ncp zeros), nsgm + 1 breakpoints and
// multiplicities, nknot knots and, when nwgt > 0, nwgt weights of 1.0; m and period stay 0.
// Returns 0; 1 when ncp <= 0, 2 when nsgm <= 0, 3 when nknot <= 0 (the record stays zeroed).
int cagdAlcBcv(int ncp, int nwgt, int nsgm, int nknot, Bcv* c);

// Sizes the surface: breakpoints and multiplicities (nsgm + 1 per direction), knot vectors, the
// net (3 * ncpu * ncpv zeros) and, when nwgtu * nwgtv > 0, the weights (1.0). Degrees and flags
// stay 0. Returns 0; 1 when ncpu <= 0, 2 ncpv <= 0, 3 nsgmu <= 0, 4 nsgmv <= 0, 5 nknotu <= 0,
// 6 nknotv <= 0, 7 nwgtu < 0, 8 nwgtv < 0 (the record stays zeroed).
int cagdAlcBsf(int ncpu, int ncpv, int nwgtu, int nwgtv, int nsgmu, int nsgmv, int nknotu,
               int nknotv, Bsf* s);

// --- Setting (arrays too small for the data are grown). ---

// Sets a polynomial curve of degree m from its clamped knot vector (nknot values) and ncp control
// points (3 * ncp doubles): copies both, derives brk, mlt and nsgm, sets nwgt = 0 (an existing
// weight array is left as it was). Returns 0; 4 when m lies outside 1..63; 5 when the knots or
// points are missing, the knots decrease, nknot != ncp + m + 1, or the knot vector is not
// clamped (end multiplicities m + 1, inner ones at most m). On a refusal the curve is unchanged.
int cagdSetBcv(int m, int nknot, const double* knot, int ncp, const double* cp, Bcv* c);

// Zeroes the loop curve, allocates its curve for ncp points, no weights, breakpoints - 1 spans
// and nknot knots, then sets it as cagdSetBcv does, and sets para to (para[0], para[1]).
// Returns 0; the status of cagdAlcBcv (1 to 3); 4 or 5 as cagdSetBcv (the loop curve is then
// zeroed again).
int cagdSetLoopCurve(int m, int nknot, const double* knot, int ncp, const double* cp,
                     const double para[2], LoopCurve* lc);

// Sets the surface from its degrees, clamped knot vectors (nknotu and nknotv values), the net of
// ncpu * ncpv points (u fastest) and nwgtu * nwgtv weights (ignored when that product is 0).
// The four flags are left as they are. Returns 0; 1 when mu lies outside 1..63; 2 when the u
// knots are missing, decrease, number other than ncpu + mu + 1 or are not clamped; 3 and 4 the
// same for v; 5 when the net is missing, or weights are given (nwgtu * nwgtv != 0) but their
// counts differ from the net's, the array is missing or a weight is not positive. On a refusal
// the surface is unchanged.
int cagdSetBsf(int mu, int mv, int nknotu, const double* knotu, int nknotv, const double* knotv,
               int ncpu, int ncpv, const double* cp, int nwgtu, int nwgtv, const double* wgt,
               Bsf* s);

// --- Release: every array is freed and the record zeroed, whatever it holds; releasing twice is
// harmless. A record that holds arrays but fails the release test (curve degree 1..128, surface
// degrees 0..128, first multiplicity at most degree + 1) is still freed; the failed test is
// written as a "warning=" line under trace number 0. ---

// Returns 0.
int cagdFreBcv(Bcv* c);
// Returns 0.
int cagdFreBsf(Bsf* s);
// Frees the curve and zeroes para. Returns 0.
int cagdFreLoopCurve(LoopCurve* lc);
// Frees the attribute arrays and all curves. Returns 0.
int cagdFreBlop(Blop* b);

// Frees the base surface and every loop and zeroes the record. Returns 0; 1 when mu or mv lies
// outside 1..256, 2 when nouter lies outside 0..4096, 3 when ninner lies outside 0..4096 (then
// nothing is released or changed).
int cagdFreTbsf(TrimSurface* t);

// Frees only the parameter-space curves of the outer loop (when nouter > 0) and of every inner
// loop, setting their nuv to 0. Returns 0, or 1 to 3 as cagdFreTbsf (nothing changed).
int cagdFreUVlop(TrimSurface* t);

// --- Copying: the destination is overwritten (its previous contents are not used). ---

// Deep copy: allocates the destination with the source's ncp, nwgt, nsgm, nknot and copies the
// arrays and m, nsgm, nknot, ncp, nwgt, period. Returns 0 or the cagdAlcBcv status (an empty
// source gives 1 and a zeroed destination).
int cagdCopyBcv(const Bcv& src, Bcv* dst);

// Deep copy of a surface with its four flags. Returns 0 or the cagdAlcBsf status.
int cagdCopyBsf(const Bsf& src, Bsf* dst);

// Deep copy of a loop: the attribute arrays the source has, close, n3d, nuv and every LoopCurve
// (para, then the curve by cagdCopyBcv). All curves are copied even when one fails; returns 0 or
// the first non-zero status of a curve copy (model-space curves first).
int cagdCopyBlop(const Blop& src, Blop* dst);

// Deep copy of a trimmed surface: base surface (its status returned on failure), ranges and
// counts, the outer loop when nouter > 0, then the inner loops in order, stopping at the first
// failing loop (returned; the loops after it stay zeroed, so cagdFreTbsf can release the copy).
int cagdCopyTbsf(const TrimSurface& src, TrimSurface* dst);

// --- Closed loops from curve lists. ---

// Builds a closed loop of the n curves in the given order. First the last control point of each
// curve's predecessor (cyclically) is overwritten with the curve's first control point (the
// caller's curves change); then the loop gets n zeroed entries in each attribute array, n3d = n,
// and one LoopCurve per curve (cagdSetLoopCurve with the curve's degree, knots and points, weights
// dropped, para = (brk[0], brk[nsgm])); then the first control point of every LoopCurve is
// overwritten with the last of its predecessor. close = 1, nuv = 0. Returns 0, 5 when a curve's
// arrays are shorter than its counts (nothing changed then), or the first cagdSetLoopCurve
// failure (the loop then holds n3d = n entries, some set, so cagdFreBlop releases them). n <= 0
// gives a closed loop without curves.
int cagdGenCloseBlop(int n, Bcv* curves, Blop* loop);

// As cagdGenCloseBlop, then copies the five given arrays of n ints (sense, line, node, bound,
// partner) into the loop's attribute arrays.
int cagdGenCloseBlop2(int n, const int* sense, const int* line, const int* node, const int* bound,
                      const int* partner, Bcv* curves, Blop* loop);

// --- Knot vectors and breakpoints. ---

// The number of distinct values of the non-decreasing knot vector (n values): a value more than
// 1e-100 above the value that opened the current breakpoint opens a new one. 1 when n < 2.
int cagdCountBrkpt(int n, const double* knot);

// Sorts the n knots ascending in place (selection sort) and writes the distinct values into brk
// and their multiplicities into mlt (a value less than 1e-100 from the current breakpoint adds
// to its multiplicity); *nbrk is their number. Returns 0; 1 when n <= 0 (nothing written, *nbrk
// = 0).
int cagdKnotToBrkpt(int n, double* knot, int* nbrk, double* brk, int* mlt);

// The clamped knot vector of degree m and continuity c over nbrk breakpoints: the first and the
// last m + 1 times, each inner one m - c times (none when c >= m); *nknot is the number written,
// 2(m + 1) + (nbrk - 2)(m - c) for c < m. Returns 0; 1 when nbrk < 2 or m < 0 (nothing
// written, *nknot = 0).
int cagdBrkptToKnot(int m, int c, int nbrk, const double* brk, int* nknot, double* knot);
