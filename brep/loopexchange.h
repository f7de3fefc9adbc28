#pragma once
// Loop exchange: after a bound model holds one curve per line, every loop of every listed
// surface is rebuilt from the line curves of its list (each followed in the direction of its
// sign), closed, and the surface's trimmed record is built anew on the model's base surface, so
// that neighbouring surfaces share identical boundary curves. Also the later step that stores
// the parameter-space curves of the rebuilt loops in the model's bound tables.
//
// Tables numbered from 1 (entry 0 unused): the TrimSurface array and the surface flags hold at
// least numsurf + 1 entries. Sideways call: the trimmed records are built by the trim stage's
// constructor (trim/orient.h), which every rebuild of a trimmed surface goes through.
#include <vector>

#include "brep/model.h"
#include "bspline/records.h"

// Rebuilds the loops of every surface with surfflag 1 and an outer list (trace number 26560);
// logs "minnumcrv=" and "mintol=" (jointol), which are otherwise not read. Per surface: the line
// curves of each list in order (sign < 1 flipped, entries whose line has no curve or whose copy
// fails left out) are closed where a gap exceeds tol[0] ("openflg=", "maxlen=",
// srfit3SetCloseBlop2) and built into a closed loop (cagdGenCloseBlop, zeroed attribute
// arrays). The new trimmed record is built into a temporary from a copy of the model's base
// surface (srfitGenOrientTrimSurf, which transposes the base when the outer loop runs clockwise)
// and swapped in only on success: the model's surface of that face then becomes a copy of the
// new record's base, and the lists are copied into the loops' attribute arrays
// (srfit3CopyFaceBlop: the outer list, the inner lists only when no inner loop was dropped).
// An outer loop that cannot be closed or built, or holds no curve, or a failed surface copy or
// construction leaves the surface's old record as it was ("keep_surface=" with its number); an
// inner loop that cannot be closed or built, or holds no curve, is dropped. Returns 0.
int srfit3BrepExchangeTrimSurface5(ModelData& model, int minnumcrv, double jointol,
                                   const double tol[2], std::vector<TrimSurface>* tbsf);

// Closes a loop of n curves in place (trace number 26290): J(i) is the midpoint of the last
// control point of curve i - 1 (cyclically) and the first of curve i; a curve whose start lies
// farther than tol[0] from J(i) or whose end lies farther than tol[0] from J(i + 1) is replaced
// by cagd2SimilarBcv(curve, J(i), J(i + 1)) (kept as it was when that fails); the others stay.
// Returns 0; 1 when a curve has degree, control-point or segment count 0 (nothing changed).
int srfit3SetCloseBlop2(int n, Bcv* curves, const double tol[2]);

// Stores the parameter-space curves of the rebuilt loops in the bound tables (trace number
// 26566): for each flagged surface i whose outer loop has parameter-space curves, the outer loop
// and then every inner loop that has them: parameter-space curve j goes to the bound b at
// position j of the loop's bound array (boundflag 1, boundsurf i, boundline the line at j,
// boundcurve a copy). A loop is written only when it holds as many parameter-space as
// model-space curves, its bound and line arrays cover them and every bound lies in
// 1..numbound; otherwise it is skipped with a line "skip_uvloop=" (the surface) and "ic="
// (-1 for the outer loop, else the inner loop's position). Returns 0.
int srfit3Set2dBlopModel(int numsurf, const std::vector<unsigned char>& surfflags,
                         const std::vector<TrimSurface>& tbsf, ModelData* model);
