#pragma once
// Mesh simplification by edge collapse: a structural check, a pass of shortest-edge-first
// collapses, a pass of least-quadric-error collapses, compaction into a new mesh, a second check
// and a map from every input loop to the loop of the new mesh that covers it. Marked edges are
// never collapsed, and a collapse whose new point lies farther than a tolerance from the input's
// tangent plane at the kept vertex is refused.
//
// The initial form is six floats per input vertex (position, then area-weighted unit normal),
// built once before any collapse; edge flags are one byte per input edge (non-zero: never
// collapsed); the loop map has one entry per input loop (0 for the exterior or no loop found).

#include "mesh/mesh.h"
#include "runtime/params.h"

// Initial simplification with the super.init pass settings and super.optmztol into *out (zeroed
// first). Logs the mean values and pass settings. Trace 30112. Returns 0 or the first non-zero
// status of the steps.
int superGenSimpleMesh(const MeshData& mesh, const unsigned char* edgeflags,
                       const SuperParam& super, MeshData* out, int* loopmap);

// As superGenSimpleMesh, but the collapses work on the tables of *mesh itself (the caller
// releases them afterwards). Trace 30112.
int superGenSimpleMeshCom(MeshData* mesh, const unsigned char* edgeflags, const SuperParam& super,
                          MeshData* out, int* loopmap);

// Working-mesh preparation: the strength of the simplification follows from the mean edge length
// and super.maxmeanlen (or super.quickval), the route from super.optmzflg and super.smoothflg
// (copy, smoothing, simplification, or simplification then smoothing). Trace 30112. Returns 0 or
// the first non-zero status of the steps.
int superSimpleMeshData(const MeshData& mesh, const unsigned char* edgeflags, const SysParam& sys,
                        const SegParam& segpara, const SuperParam& super, MeshData* out,
                        int* loopmap);

// Check, working copy, pass 1 (when opt1flg), pass 2 (when opt2flg), compaction into *out (zeroed
// first), check of the result, loop map. Trace 22101. Returns 0, or the status of the first check,
// the copy, the compaction or the second check.
int mesh3SimpleMeshData(const MeshData& mesh, const unsigned char* edgeflags, const float* form,
                        int opt1flg, double opt1rate, int opt2flg, double opt2rate, double optmztol,
                        MeshData* out, int* loopmap);

// As mesh3SimpleMeshData, but the passes change the tables of *mesh itself. Trace 22101.
int mesh3SimpleMeshDataCom(MeshData* mesh, const unsigned char* edgeflags, const float* form,
                           int opt1flg, double opt1rate, int opt2flg, double opt2rate,
                           double optmztol, MeshData* out, int* loopmap);

// Fills the initial form (6 floats per vertex) of mesh: positions and star normals of the live
// vertices, zeros elsewhere. Trace 22112. Returns 0.
int mesh3GenInitForm(const MeshData& mesh, float* form);

// Pass 1, shortest edge first, in place, until rate x the live edges remain or no collapse is
// made; collapsemap (one entry per loop) records which loop absorbed each removed loop. Returns 0.
int mesh3SimpleMeshOpt1(MeshData* mesh, const unsigned char* edgeflags, const float* form,
                        double rate, double optmztol, int* collapsemap);

// Pass 2, least quadric error first, in place; otherwise as pass 1. Returns 0.
int mesh3SimpleMeshOpt2(MeshData* mesh, const unsigned char* edgeflags, const float* form,
                        double rate, double optmztol, int* collapsemap);

// Passes 1 and 2 as above, also giving the number of sweeps that listed edges in *sweeps (for
// measuring the cost per sweep). Return 0.
int mesh3SimpleMeshOpt1Sweeps(MeshData* mesh, const unsigned char* edgeflags, const float* form,
                              double rate, double optmztol, int* collapsemap, int* sweeps);
int mesh3SimpleMeshOpt2Sweeps(MeshData* mesh, const unsigned char* edgeflags, const float* form,
                              double rate, double optmztol, int* collapsemap, int* sweeps);
