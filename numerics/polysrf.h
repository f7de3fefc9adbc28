#pragma once
// Polynomial height surfaces h(u, v) of degree 1 to 4 over a local frame that their user holds
// (origin o, unit axes a0, a1, a2: a point p has u = (p - o) · a0, v = (p - o) · a1,
// h = (p - o) · a2): least-squares fits to local points (plain, by height error, or by normal
// error with a choice of degree), evaluation, unit normals, and a grid laid over a fitted
// quadratic. Local points are triples (u, v, h); local normals are unit vectors in the same
// frame.
//
// Coefficients follow one monomial order, highest degree first and, within a degree, falling
// powers of u; type t uses the first K of them:
//   type 1, K = 3:  u, v, 1
//   type 2, K = 6:  u², uv, v², u, v, 1
//   type 3, K = 10: u³, u²v, uv², v³, u², uv, v², u, v, 1
//   type 4, K = 15: u⁴, u³v, u²v², uv³, v⁴, u³, u²v, uv², v³, u², uv, v², u, v, 1
// The basis of type t is the last K entries of the quartic basis, so one 15 x 15 system of normal
// equations serves all four degrees (each solves its trailing K x K block).

// A polynomial height surface. Routines take the type and the coefficients as two arguments.
struct PolySrf {
    int type;         // 1 linear, 2 quadratic, 3 cubic, 4 quartic; 0 when no fit was made
    double coef[15];  // the first K are used; the degree-selecting fits leave the rest 0
};

// The quartic normal equations of the n local points: m (15 x 15, row by row) = Σ b·bᵀ and
// r = Σ h·b, b the quartic basis at (u, v). Returns 0. Trace number 190027.
int pntsPolySrfCalc(int n, const double* pts, double m[225], double r[15]);

// The height at uv[2] of the surface of the given type; 0 for a type outside 1 to 4.
double pntsEvalPolySrf(const double uv[2], int type, const double* coef);

// The unit normal (-∂h/∂u, -∂h/∂v, 1), normalised, of a cubic (type 3) or quartic (type 4)
// surface at uv. Returns the status of the normalisation (0).
int pntsCalcPolySrfNorm3(const double uv[2], const double* coef, double normal[3]);
int pntsCalcPolySrfNorm4(const double uv[2], const double* coef, double normal[3]);

// Least-squares linear (coef[3]) or quadratic (coef[6]) height surface through the n local
// points. Returns 0; the status of the 3 x 3 or 6 x 6 solve when its system is singular.
// Trace number 190027.
int pntsGenPolySrf1(int n, const double* pts, double coef[3]);
int pntsGenPolySrf2(int n, const double* pts, double coef[6]);

// Height fit of degree 1 or 2 to the n local points: with fewer than 8 points the linear fit;
// otherwise the quadratic unless the linear fit's mean absolute height residual is strictly
// smaller. Outputs the type, the 15 coefficients (unused ones 0) and the mean residual.
// Returns 0; the status of the first failing solve, with type 0 and all coefficients 0 (also
// when only the quadratic solve fails). Trace number 26021.
int pntsGenPolySrfSimple(int n, const double* pts, int* type, double coef[15], double* error);

// Normal-error fit to the n local points and unit normals, choosing the degree: degree t is tried
// with at least 3, 9, 27, 81 points for t = 1 to 4, in ascending order until a solve fails. The
// error of a degree is the mean chord distance between each point's normal and the surface
// normal there (turned to the point normal's side); the smallest error wins, ties to the lower
// degree. Outputs the type, the 15 coefficients (unused ones 0) and the error. Returns 0; 1 when
// no degree was fitted (fewer than 3 points or a failed linear solve), type 0.
// Trace number 26021.
int pntsGenPolySrfNorm(int n, const double* pts, const double* normals, int* type, double coef[15],
                       double* error);

// A regular grid over the rectangle urange x vrange of the frame (origin, a0, a1, a2), lifted onto
// the quadratic height surface fitted to the n model-space points (the plane h = 0 with fewer
// than 16 points). The pitch √(Δu·Δv / maxnum) gives at least 5 points per direction, reduced by
// one row and one column at a time (not below 5) while the grid holds maxnum points or more; a
// degenerate rectangle or maxnum <= 0 gives 5 x 5. The count points are written to out row by
// row along v, along u within a row; out must hold max(maxnum - 1, 25) points. error is the mean
// absolute height residual of the points (0 when n <= 0). Returns 0; the status of the quadratic
// fit, with count 0. Trace number 20102.
int pntsMiniGridPnt(int n, const double* points, const double origin[3], const double a0[3],
                    const double a1[3], const double a2[3], const double urange[2],
                    const double vrange[2], int maxnum, int* count, double* out, double* error);
