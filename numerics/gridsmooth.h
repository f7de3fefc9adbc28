#pragma once
// Scalar values (heights or height differences) on a regular grid of nu x nv parameter nodes over
// [umin, umax] x [vmin, vmax]: smoothing by a weighted Laplacian, and the value at any parameter
// point read from the grid cell around it. Node (i, j), row i = 0..nv - 1 and column
// j = 0..nu - 1, sits at (umin + j du, vmin + i dv), du = (umax - umin) / (nu - 1),
// dv = (vmax - vmin) / (nv - 1); its value and weight are at index i * nu + j.

// Ten sweeps of weighted Laplacian smoothing of value[nu * nv] in place: in each sweep every
// node's Laplacian (the mean of its existing 4-neighbours' values less its own, from the values
// at the start of the sweep) is added scaled by 1 - weight[node] (weights in 0..1; 1 holds a
// node fixed). A grid of one row or one column is left unchanged. iterations receives 10.
// Returns 0. Trace number 26022.
int pntsSmoothWGridPointLap(int nu, int nv, const double* weight, double* value, int* iterations);

// The value at query (u, v) from the grid value[nu * nv] over urange (umin, umax) x vrange
// (vmin, vmax): the least-squares plane through the four corner nodes (u, v, value) of the cell
// around the query (the border cell for a query outside the box), cut by the vertical line at
// the query. result is 0 on failure. Returns 0; 1 when nu < 2 or nv < 2, or the plane is
// vertical (|normal z| < 1e-10). Trace number 190027.
int pntsPlnGridSrf(int nu, int nv, const double urange[2], const double vrange[2],
                   const double* value, const double query[2], double* result);

// pntsPlnGridSrf for the n queries query[2k], query[2k + 1] on one grid: result[k] as
// pntsPlnGridSrf gives it (the same values and trace lines, one frame per query), each cell's
// plane fitted once. The planes of the last grid looked up are kept: on a grid of the same counts
// and ranges a cell whose four values are the same bits takes its kept plane. Returns 0, or the
// first failing query's status (results from it on unwritten).
int pntsPlnGridSrfSet(int nu, int nv, const double urange[2], const double vrange[2],
                      const double* value, int n, const double* query, double* result);
