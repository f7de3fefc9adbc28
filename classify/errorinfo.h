#pragma once
// Error information of the level-4 segmentation: tolerances measured on the mesh itself. The
// flattest and the most curved fragments (by the magnitude of their mean curvedness) each get a
// biquadratic flex proxy; the mean distance and mean normal angle of their polygons to those
// proxies are the flat and the high tolerances, and every fragment gets an angle tolerance
// interpolated between the two by its curvature.
//
// Inputs shared by the routines: the fragment flags (one byte per fragment 0..nfrag, fragments
// 1..nfrag with a non-zero byte take part), the fragment map (one fragment number 0..nfrag per
// polygon), the fragments' polygon set and the FragProp table (entries 0..nfrag, of which only
// curv is read: |curv| is the fragment's curvature magnitude).
//
// Sideways call: the flex proxies come from segment/ (proxy).

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "segment/classes.h"

// The measured tolerances (the field names are also the log labels).
struct ErrorInfo {
    double flatdistol;  // mean absolute distance (model units) of the flat selection's polygons
                        // to their fragments' flex proxies
    double flatangtol;  // mean absolute normal angle (degrees) of the same polygons
    double flatvalue;   // the largest curvature magnitude in the flat selection
    double highdistol;  // mean absolute distance of the high selection's polygons, at most
                        // 2 flatdistol
    double highangtol;  // mean absolute normal angle (degrees) of the high selection's polygons,
                        // at most 2 flatangtol
    double highvalue;   // the smallest curvature magnitude in the high selection
};

// One measurement over the flattest fragments: outputs 0 first; with m flagged fragments (none:
// return 0 with zeros), sorted by ascending magnitude, the selection holds the first k =
// trunc(m rate) fragments (all m when that is 0), at most 64; *value is the k-th smallest
// magnitude. Every selected fragment gets a biquadratic flex proxy (srfitGenSecondFlexSurf with
// the fragment map as region map and the selection as flags); *distol and *angtol are the plain
// means of the absolute distances and normal angles (degrees) over all polygons of the selected
// fragments, each polygon once (0 when they have no polygon). Logs "meandist=" and "meanangl=".
// Trace number 26525. Returns 0; the status of srfitGenSecondFlexSurf (2 for a fragment-map value
// outside 0..nfrag), the outputs then staying 0.
int srfit2CalceErrorFlatTol(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                            const unsigned char* flags, const int* fragOf, const PolygonSet& set,
                            const FragProp* fprop, double rate, double* distol, double* angtol,
                            double* value);

// As srfit2CalceErrorFlatTol over the most curved fragments: the selection holds the last k of
// the sorted order and *value is the smallest magnitude among them (the (m - k + 1)-th
// smallest). Trace number 26525. Returns as srfit2CalceErrorFlatTol.
int srfit2CalceErrorHighTol(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                            const unsigned char* flags, const int* fragOf, const PolygonSet& set,
                            const FragProp* fprop, double rate, double* distol, double* angtol,
                            double* value);

// The error information: *info is zeroed; the flat measurement with rate 0.15 fills and logs
// "flatdistol=", "flatangtol=", "flatvalue="; the high one with rate 0.05 is logged uncapped
// ("highdistol=", "highangtol=", "highvalue=") and stored with highdistol capped at 2 flatdistol
// and highangtol at 2 flatangtol. Then angtol (nfrag + 1 entries) is zeroed and every flagged
// fragment f with magnitude c gets: flatangtol when highvalue - flatvalue < 1e-5 or c <
// flatvalue; highangtol when c > highvalue; else flatangtol + (c - flatvalue) / (highvalue -
// flatvalue) (highangtol - flatangtol). Trace number 26525. Returns 0, or the status of a
// failing measurement (the fields written before it stay; angtol is then not touched).
int srfit2CalceErrorInfo(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                         const unsigned char* flags, const int* fragOf, const PolygonSet& set,
                         const FragProp* fprop, double* angtol, ErrorInfo* info);
