#pragma once
// The kernels of the vertex smoothing: four update rules (1 Laplacian, 2 second-order Laplacian,
// 3 Gaussian height filter along the normal, 4 bilateral height filter along the normal), each
// plain or damped, for the feature-aware mode (Global: only free vertices move, each by its
// Roller weight, positions in the PointSet) and the general mode (General: every vertex in use
// moves by relaxval, positions in two single-precision buffers of one entry per vertex). The
// mesh gives the topology, the live flags and the input positions P0, the reference of the
// damping and of the stop rule.
//
// Damping factor D = max(0, (smoothtol - dist) / smoothtol), dist = |P0 - P| (general damped
// method 1: |P0 - a|, a the neighbour mean); a damped kernel with smoothtol <= 0 runs undamped
// (D = 1). Plain methods 3 and 4 (both modes) and plain general methods 1 and 2 stop when the
// mean distance from P0 after an iteration exceeds smoothtol: the feature-aware kernels discard
// that iteration, the general ones keep it in next. The other kernels run exactly numloop
// iterations; numloop <= 0 runs none. Gaussian factors exp(-x² / (2 w²)) are 1 for x = 0 and 0
// for a zero width. Every kernel returns 0.

#include <array>

#include "mesh/mesh.h"
#include "mesh/vrtxsmooth.h"

// Feature-aware kernels: free has one byte per vertex (1 free); roller gives the weights and, for
// methods 3 and 4, the unit normals; *ps holds the positions being smoothed and gets flag 1 for
// every vertex given a position. neigh rings and the scales frad, grad serve methods 3 and 4.
int mesh3SmoothGlobalM1(const MeshData& mesh, int numloop, double smoothtol,
                        const unsigned char* free, const Roller& roller, int neigh, double frad,
                        double grad, PointSet* ps);
int mesh3SmoothGlobalM1Damp(const MeshData& mesh, int numloop, double smoothtol,
                            const unsigned char* free, const Roller& roller, int neigh, double frad,
                            double grad, PointSet* ps);
int mesh3SmoothGlobalM2(const MeshData& mesh, int numloop, double smoothtol,
                        const unsigned char* free, const Roller& roller, int neigh, double frad,
                        double grad, PointSet* ps);
int mesh3SmoothGlobalM2Damp(const MeshData& mesh, int numloop, double smoothtol,
                            const unsigned char* free, const Roller& roller, int neigh, double frad,
                            double grad, PointSet* ps);
int mesh3SmoothGlobalM3(const MeshData& mesh, int numloop, double smoothtol,
                        const unsigned char* free, const Roller& roller, int neigh, double frad,
                        double grad, PointSet* ps);
int mesh3SmoothGlobalM3Damp(const MeshData& mesh, int numloop, double smoothtol,
                            const unsigned char* free, const Roller& roller, int neigh, double frad,
                            double grad, PointSet* ps);
int mesh3SmoothGlobalM4(const MeshData& mesh, int numloop, double smoothtol,
                        const unsigned char* free, const Roller& roller, int neigh, double frad,
                        double grad, PointSet* ps);
int mesh3SmoothGlobalM4Damp(const MeshData& mesh, int numloop, double smoothtol,
                            const unsigned char* free, const Roller& roller, int neigh, double frad,
                            double grad, PointSet* ps);

// General kernels: current and next hold one position per vertex (both the start positions on
// entry); next gets the result. Methods 3 and 4 take the normal of each vertex from the input
// mesh (polyGetVrtxStar, 256 spokes; no move when that fails).
int mesh3SmoothGeneralM1(const MeshData& mesh, std::array<float, 3>* current, double smoothtol,
                         int numloop, double relaxval, int neigh, double frad, double grad,
                         std::array<float, 3>* next);
int mesh3SmoothGeneralM1Damp(const MeshData& mesh, std::array<float, 3>* current, double smoothtol,
                             int numloop, double relaxval, int neigh, double frad, double grad,
                             std::array<float, 3>* next);
int mesh3SmoothGeneralM2(const MeshData& mesh, std::array<float, 3>* current, double smoothtol,
                         int numloop, double relaxval, int neigh, double frad, double grad,
                         std::array<float, 3>* next);
int mesh3SmoothGeneralM2Damp(const MeshData& mesh, std::array<float, 3>* current, double smoothtol,
                             int numloop, double relaxval, int neigh, double frad, double grad,
                             std::array<float, 3>* next);
int mesh3SmoothGeneralM3(const MeshData& mesh, std::array<float, 3>* current, double smoothtol,
                         int numloop, double relaxval, int neigh, double frad, double grad,
                         std::array<float, 3>* next);
int mesh3SmoothGeneralM3Damp(const MeshData& mesh, std::array<float, 3>* current, double smoothtol,
                             int numloop, double relaxval, int neigh, double frad, double grad,
                             std::array<float, 3>* next);
int mesh3SmoothGeneralM4(const MeshData& mesh, std::array<float, 3>* current, double smoothtol,
                         int numloop, double relaxval, int neigh, double frad, double grad,
                         std::array<float, 3>* next);
int mesh3SmoothGeneralM4Damp(const MeshData& mesh, std::array<float, 3>* current, double smoothtol,
                             int numloop, double relaxval, int neigh, double frad, double grad,
                             std::array<float, 3>* next);
