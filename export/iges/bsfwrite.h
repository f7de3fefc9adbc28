#pragma once
// Writing standard-geometry (.bsf) files: one keyword text file per trimmed surface with its
// base surface, its loops and every loop curve in model space and in parameter space, named
// "P%07d" from the surface number times 100 onwards (P0000101 for the first entity of surface
// 1). A surface with loops is a "TRIM_S" entity over a "BASE_S" surface, "OUTER" and "INNER"
// loops of "3D_EDGE" and "UV_EDGE" curves; a surface without loops is a single "SURFACE" entity.
// The file is read back by export/iges/bsfread.h.

#include <string>

#include "bspline/records.h"

// Writes the file of surface isurf with the colour word of colour (1 BLACK .. 8 WHITE; no COLOR
// line for other values). The text is made in full before the file is opened, so a refused
// surface leaves no file. Returns 0; -1 when the surface is unusable (a degree, segment count
// or control-point count below 1 in the surface or in a loop curve, or arrays or weights that do
// not match their counts); -2 when the file cannot be opened; -3 when a conversion to the power
// form fails, a value is not finite, a fixed-form value fills its whole 20 columns (it would run
// into its neighbour) or the file cannot be written (the partial file is removed). Trace number
// 25000; with it switched on, a dump of the surface's counts, ranges, loops and curves.
int cagdWriteTbsfFile(const std::string& path, int isurf, const TrimSurface& tbsf, int colour);

// Appends the curves of a loop to out: every model-space curve in loop order, then every
// parameter-space curve, each after "*" and a header (counter as cagdWriteTbsfHead). Returns 0,
// -1 (unusable curve) or -3 (as above).
int cagdWriteTbsfLoop(std::string* out, const Blop& loop, int* counter, int colour);

// Appends an entity header to out: "DATA       P%07d" of *counter + 1 (the counter rises by one),
// "TYPE       BEZIER", "GEOMETRY   <geometry>", "LAYER      0", the COLOR line, "*". Returns 0.
int cagdWriteTbsfHead(std::string* out, int* counter, const char* geometry, int colour);
