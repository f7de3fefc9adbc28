#pragma once
// Moving-least-squares fairing of polylines that advance along one main direction: vertices that
// stray from the local trend are pulled onto a locally fitted quadratic, and vertices that bunch
// up or step backwards along the main direction are dropped. Work is done in the polyline's
// principal frame (x along the major axis, the running parameter of every local fit). Points are
// x y z consecutive.

// Fairs and thins points[n] into out (room for n points), count of them kept (at least 2 for
// n >= 2). A polyline whose first and last points lie closer than tolerance (a closed one)
// becomes those two points; n < 3 is copied. Otherwise every inner vertex farther than
// max(3 x its local fit error, tolerance) from its local fit moves onto it, and a vertex stays
// only when it advances along the major axis by more than half the mean spacing beyond the last
// kept one; the first and the last vertex always stay. Returns 0, or the status of the frame
// computation. Trace number 0.
int pntsFairPolyline(int n, const double* points, double tolerance, int* count, double* out);

// As pntsFairPolyline; source[k] (room for n) is the input vertex that out point k came from.
// Trace number 0.
int pntsFairLine(int n, const double* points, double tolerance, int* count, double* out,
                 int* source);

// The moving-least-squares point of vertex i of the local points[n] (principal-frame
// coordinates): weighted quadratics y(x) and z(x) with Gaussian weights of width radius / 2 about
// x_i, vertex i itself left out, give point = (x_i, y(x_i), z(x_i)); deviation is the norm of the
// mean fit errors in y and z over the window of up to 7 vertices about i (i left out). Returns 0;
// the status of pntsWeightPolyCrv; 2 when radius is not positive, i lies outside 0..n - 1 or
// n < 2, or no other vertex carries weight (point and deviation 0).
// Trace number 190027.
int pntsMlsCrvOnVrtx(int n, const double* points, double radius, int i, double point[3],
                     double* deviation);

// Least-squares quadratic t = c[0] + c[1] s + c[2] s² through the n pairs st[2k] = s, st[2k+1] = t
// with weights weight[n], by its 3 x 3 normal equations. Returns 0; 1 when they are singular
// (c = 0). Trace number 0.
int pntsWeightPolyCrv(int n, const double* weight, const double* st, double c[3]);
