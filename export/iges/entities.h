#pragma once
// IGES entity translation: one trimmed surface becomes a tree of entities, a trimmed surface
// (144) over its base B-spline surface (128), bounded by curves on the surface (142), each a
// pair of composite curves (102): one of B-spline curves (126) in model space and, when the
// loop has them, one of parametric splines (112) in parameter space. The Export builders make
// the tree from a TrimSurface in memory; the Input readers (export/iges/bsfread.h) make the same
// tree from a standard-geometry file; the Output writers put a tree into the file through the
// IGES writer, P lines first, then the two D lines of every entity, children before parents.
//
// Every named entity below the 144 is called "P%05d%02d" of the surface number and a running
// count (the 144 takes count 1, then the base 128, the outer 142, its model-space members, its
// parameter-space members, then each inner 142 with its members), type "BEZIER", layer 0,
// colour 3, status flags 4169. The 102s have no name, level 255 and colour 0.
//
// Problems go to the exchange log as " %d :: %s\n" lines; the routines return 0 or -1.

#include <string>

#include "bspline/records.h"
#include "export/iges/records.h"

// The context of the in-memory builders (one for the run).
struct ExportUtility {
    int surface = 0;                    // surface number
    int count = 0;                      // running label count of the surface
    const TrimSurface* tbsf = nullptr;  // current trimmed surface
    const LoopCurve* curve = nullptr;   // current loop curve
    const Blop* blop = nullptr;         // current loop
    const Bsf* bsf = nullptr;           // current base surface
    int status = 0;  // status flag word: 0 until the first base surface, then 4169

    // Fills a DirEntry from a header: level = layer, colour, label = name (first 16
    // characters), status flags = the status flag word, every other field 0, no parameters.
    void SetDirEntry(const EntityHeader& h, DirEntry* de) const;
};

// The run's builder context.
ExportUtility& igesExportUtility();
// For tests: the context as at program start (status flag word 0).
void igesResetExportUtility();

namespace ExportControl {
// Builds the tree of the context's trimmed surface: completes the 144's header (name of the
// next count, type "BEZIER", geometry "TRIM_S"; the caller sets layer and colour), fills de
// (the 144) and appends the base 128 to list. The caller sets the context's surface number,
// count 0 and trimmed surface first. Returns 0 or -1 (the tree may be partly built).
int Export(EntityList* list, DirEntry* de, EntityHeader* header);
}  // namespace ExportControl

namespace ExportTrmSrf {
// The 144 with its base surface and loops (see ExportControl::Export). N1 outside 0..1 fails
// with "トリム面：N1", N2 below 0 or beyond the inner loops held with "トリム面：N2"; a failing
// part with "トリム面：基底面入力処理エラー", "トリム面：外周ループ入力処理エラー" or
// "トリム面：内周ループ入力処理エラー::<i>本目".
int Export(EntityList* list, DirEntry* de, const EntityHeader& header);
// The base 128, named next, geometry "BASE_S", appended to list; sets the status flag word.
int ExportBase(EntityList* list, DirEntry** base);
// The i-th inner loop (from 1) as a 142 appended to pti.
int ExportInner(int i, DirEntry* base, EntityList* pti);
}  // namespace ExportTrmSrf

namespace ExportBspSrf {
// The 128 of the context's base surface and trimmed surface: degrees, net, weights (1.0 each
// for a polynomial surface; PROP3 0 when the weights are not all equal), knots, parameter
// ranges (both U below 0: the first and last u knot; V alike), closed flags. Data that does not
// match its counts is left out, so the checks refuse it ("B-Spline Surf：..." lines, -1).
int SetParam(BspSrfParam* p);
}  // namespace ExportBspSrf

namespace ExportCrvOnSrf {
// The 142 of the context's loop over the base surface sptr, named by header: CRTN 0, PREF 0,
// CPTR the model-space 102, BPTR the parameter-space 102 when the loop has parameter-space
// curves. A loop without model-space curves fails with "境界線：NUM_3D" (a 142 needs them),
// a negative parameter-space count with "境界線：NUM_UV".
int Export(const EntityHeader& header, DirEntry* sptr, DirEntry* de);
}  // namespace ExportCrvOnSrf

namespace ExportCpsCrv {
// The model-space (parameter-space) 102 of the context's loop with one 126 (112) per curve in
// loop order; a failing member i (from 1) logs "トリム面：３D境界線エラー::<i>本目"
// ("トリム面：UV境界線エラー::<i>本目").
int Export3D(DirEntry* de);
int ExportUV(DirEntry* de);
// One member for the context's current loop curve, named next, appended to list.
int Export3DMember(EntityList* list);
int ExportUVMember(EntityList* list);
}  // namespace ExportCpsCrv

namespace ExportBspCrv {
// The 126 of the context's loop curve: degree, points, weights (1.0 each for a polynomial
// curve; PROP3 0 when they are not all equal), knots, range (para; either below 0: the first
// and last knot), closed flag. Checks as "B-Spline Curve：..." lines, -1.
int SetParam(BspCrvParam* p);
}  // namespace ExportBspCrv

namespace ExportUVCrv {
// The 112 of the context's parameter-space loop curve: CTYPE 6, H 2, NDIM 2, the breakpoints,
// the power coefficients per segment (cagdBcvToPoly; cubic curves only) and the terminal point
// with its first to third derivatives divided by 1, 2 and 6. Checks as "UV Curve：..." lines.
int SetParam(UVCrvParam* p);
}  // namespace ExportUVCrv

namespace OutputControl {
// Writes a tree by the header's geometry: "SURFACE" the 128s of list, "CURVE" the 126 in de,
// "TRIM_S" the 144 in de with its parts; any other kind writes nothing. A failure logs
// "B-Spline Surf：出力処理エラー", "B-Spline Curve：出力処理エラー" or
// "トリム面：出力処理エラー". Returns 0 or -1.
int Output(EntityList* list, DirEntry* de, const EntityHeader& header);
// Every node of a list of 128s, 126s, 112s.
int OutputSurface(EntityList* list);
int OutputCurve(EntityList* list);
int OutputUVCurve(EntityList* list);
}  // namespace OutputControl

// The writers of one entity each: the P lines (parameters, then two 0 fields for the back
// pointers and properties) and the two D lines; the entity's D sequence number is stored in its
// DirEntry. A parameter record whose arrays do not match its counts is refused (-1).
namespace OutputTrmSrf {
// The base 128, the outer 142, each inner 142, then the 144 with status flags 0.
int Write(DirEntry* de);
}  // namespace OutputTrmSrf
namespace OutputBspSrf {
int Write(DirEntry* de);
}  // namespace OutputBspSrf
namespace OutputCrvOnSrf {
// The parameter-space 102 (when there is one), the model-space 102, then the 142.
int Write(DirEntry* de);
}  // namespace OutputCrvOnSrf
namespace OutputCpsCrv {
// Every member in order, then the 102.
int Write(DirEntry* de);
}  // namespace OutputCpsCrv
namespace OutputBspCrv {
int Write(DirEntry* de);
}  // namespace OutputBspCrv
namespace OutputUVCrv {
int Write(DirEntry* de);
}  // namespace OutputUVCrv

namespace MemControl {
// Releases a tree (the 144 in de and the surface list), a surface list, a 102 with its members.
void FreeTrmSrf(EntityList* list, DirEntry* de);
void FreeBspSrf(EntityList* list);
void FreeBspCrvList(DirEntry* de);
void FreeUVCrvList(DirEntry* de);
}  // namespace MemControl
