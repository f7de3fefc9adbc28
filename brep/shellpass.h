#pragma once
// The shell pass: after the first export, the lines of the bound model that no trimmed loop
// carries any more are left out of a faired shell model (brep/shellmodel.h), lines still
// without a curve get a straight one, the shell model is checked, the trimmed loops are
// replaced by the shell model's curves (brep/loopexchange.h) and the growth of the boundary
// errors through that exchange (the gap rate) decides the geometric level; then the surfaces
// are grouped into shells (brep/shellmap.h) and, on request, the parameter-space loops are made
// again and stored in the shell model's bounds.
//
// Tables numbered from 1 (entry 0 unused): surface flags and trimmed surfaces hold numsurf + 1
// entries, deleted-line marks numline + 1 (1: a line to leave out). Of each tolerance pair only
// tol[0] (genpara.mintol) is read.
#include <vector>

#include "brep/model.h"
#include "brep/shell.h"
#include "bspline/records.h"
#include "runtime/params.h"

// The figures behind the geometric level the pass chose, for a caller that tells why a model
// was refused. checked: the shell model was checked (errgeom, errtopo: its error counts; the
// pass stops there when either is above 0). measured: the gap rate was taken (gaprate, and the
// mean and worst-fifth boundary errors before and after the exchange, in model units).
// refused: the gap rate exceeded shellrate, which sets the geometric level to 0.
struct ShellPassFigures {
    bool checked = false;
    int errgeom = 0;
    int errtopo = 0;
    bool measured = false;
    bool refused = false;
    double gaprate = 0.0;
    double meanval = 0.0;     // mean of the surfaces' mean boundary errors before the exchange
    double newmeanval = 0.0;  // the same after
    double maxval = 0.0;      // mean of the largest boundary errors of the worst fifth, before
    double newmaxval = 0.0;   // the same after
};

// The pass (trace number 30101). sys: uvflg; gen: mintol, minang, minnumcrv; sub: jointol,
// shellrate, bindlevel and the keys of the shell grouping. *shell: zeroed and filled. *tbsf: the
// loops replaced by the shell model's curves (when the model checks clean). *sd: topolevel and
// geomlevel (1 when the shell model has no geometric / topological error; geomlevel 0 again
// when the gap rate exceeds sub.shellrate) and the shells; left as it is when the shell model
// has errors (the pass then returns 0 before the exchange). *figures, when given, gets what
// decided the geometric level (zeroed first). Returns 0; the status of
// superBrepShellTrimSurface or of exportGenShellMap.
int superMainShellGenerator(const ModelData& model, const SysParam& sys, const GenParam& gen,
                            const SubParam& sub, int numsurf,
                            const std::vector<unsigned char>& surfflags,
                            std::vector<TrimSurface>* tbsf, ModelData* shell, ShellData* sd,
                            ShellPassFigures* figures = nullptr);

// Deleted lines (trace number 30101): *delline (numline + 1 entries) marks every line of the
// lists of the flagged surfaces of the bound model (inner lists read when the outer list is not
// empty) that no outer or inner loop of a flagged trimmed surface with an outer loop of curves
// carries in its line array. Returns 0.
int srfit3ExtraDeletedBoundCurve(const ModelData& model, int numsurf,
                                 const std::vector<unsigned char>& surfflags,
                                 const std::vector<TrimSurface>& tbsf, int numline,
                                 std::vector<int>* delline);

// Curves for lines still without one (trace number 28337): logs "numsurf=", "numline=",
// "numnode="; per flagged surface ("isurf=") whose outer list has at least 2 entries, each entry
// of its outer list and of each inner list of at least 2 entries, whose line l is in the table
// and whose start node and the next entry's start node are flagged: a line without lineflag
// ("lost_newflg=") or with a curve of degree 0 ("lost_newcurve=") gets, when the node distance
// ("len=") lies within tol[0] .. 1000 tol[0], the straight one-segment cubic between the node
// points, from the start to the end node for sign > 0, else the other way, and lineflag 1.
// Returns 0.
int superRepairShellTrimSurface(ModelData* shell, const double tol[2]);

// Gap rate (trace number 26246): the largest of the rate of the mean "after" avebperr to the
// mean "before" avebperr over the j flagged surfaces ("numsf=", "meanval=", "newmeanval=",
// "meanrate=") and the same rate of maxbperr over the c = 1 + j / 5 (at most j) surfaces of
// largest "after" maxbperr ("maxval=", "newmaxval=", "maxrate="); 0 for no flagged surface.
// The arrays hold numsurf + 1 entries. An error within its tolerance is no gap: before the
// rates are taken, both means are raised to at least meantol (genpara.mintol, the gap
// tolerance) and both largest errors to at least maxtol (genpara.maxtol, the distance a trim
// curve may keep from its surface), so that a trim refit that left the curves almost exactly
// on their surfaces does not turn an exchange whose curves stay within tolerance into a huge
// rate; a rate whose raised "before" value is at most 1e-5 is 0 (only when the tolerance is
// at most that). The logged values are the measured ones; *figures, when given, gets them
// (meanval, newmeanval, maxval, newmaxval; zero without a flagged surface) and the rate. Returns
// 0.
int srfit3EvalGapData(int numsurf, const std::vector<unsigned char>& surfflags,
                      const GeomInfoData& before, const GeomInfoData& after, double meantol,
                      double maxtol, double* gaprate, ShellPassFigures* figures = nullptr);
