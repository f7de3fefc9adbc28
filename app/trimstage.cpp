/*
 * Builds trimmed surfaces from a B-rep model and later checks and repairs them, with sys.reformflg
 * choosing the variant at each step. superMainGenTrimSurface first checks that the output arrays
 * can hold one surface per face, runs the chosen builder and then measures the model.
 * superMainReformTrimSurface runs the chosen repair and measures only when sys.doctorflg is set.
 * Both measures go through measureModel, and each driver tags its trace frame and any nonzero
 * status with its own trace number.
 */
#include "app/trimstage.h"

#include <cstddef>

#include "brep/model.h"
#include "brep/modelcheck.h"
#include "runtime/trace.h"
#include "trim/reformpass.h"
#include "trim/trimgen.h"

namespace {

// Trace numbers that TraceFrame and traceError tag each driver's log lines with, so the two stages
// can be told apart in the log.
constexpr int kGenTrace = 26225;
constexpr int kReformTrace = 26337;

// Logs the model label and measures the trimmed surfaces; the measures are released whatever
// the outcome. Returns 0 or the first failing status of the allocation or the measure.
int measureModel(const char* label, int numsurf, const std::vector<unsigned char>& surfflags,
                 const std::vector<TrimSurface>& tbsf, const GenParam& gen) {
    traceText("doc.blopcheck=", label);
    const double tol[2] = {gen.mintol, gen.minang};
    GeomInfoData geom;
    int status = srfit3AlcGeomInfoData(numsurf, &geom);
    if (status == 0)
        status = srfit3EvalGeomData(numsurf, surfflags, tbsf, gen.minnumcrv, tol, &geom);
    // The release runs on every path, after a failed allocation too, and the status is returned
    // only afterwards.
    srfit3FreGeomInfoData(&geom);
    return status;
}

}  // namespace

int superMainGenTrimSurface(const BrepModel& model, const SysParam& sys, const GenParam& gen,
                            const SubParam& sub, int nregion, int* numsurf,
                            std::vector<unsigned char>* surfflags, std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kGenTrace, "superMainGenTrimSurface");
    traceReal("minicrv=", gen.minicrv);
    const int reform = sys.reformflg;
    // Only flags up to 5 run a builder, so the capacity check is skipped when no builder will
    // write the arrays.
    if (reform <= 5) {
        // The builders number one trimmed surface per face: refuse a model the arrays cannot hold.
        const std::size_t need =
            static_cast<std::size_t>(model.faces.num < 0 ? 0 : model.faces.num) + 1;
        if (surfflags->size() < need || tbsf->size() < need) {
            traceError(kGenTrace, 2);
            return 2;
        }
    }
    // A negative nregion still yields one zeroed entry rather than a negative size.
    std::vector<int> scratch(static_cast<std::size_t>(nregion < 0 ? 0 : nregion) + 1, 0);
    const double tol[2] = {gen.mintol, gen.minang};
    int status = 0;
    // Flag 0 and negative flags also take the variant-2 builder; flags 4 and 5 both reach the
    // variant-4 builder, the only one given sub.bloptol and gen.minnumcrv.
    if (reform <= 2) {
        status = superGenTrimSurface2(model, gen.minicrv, tol, numsurf, &scratch, surfflags, tbsf);
    } else if (reform == 3) {
        status = superGenTrimSurface3(model, gen.minicrv, tol, numsurf, &scratch, surfflags, tbsf);
    } else if (reform <= 5) {
        status = superGenTrimSurface4(model, gen.minicrv, tol, sub.bloptol, gen.minnumcrv, numsurf,
                                      &scratch, surfflags, tbsf);
    }
    // With flag 6 or more this measures *numsurf and the arrays exactly as the caller passed them.
    if (status == 0) status = measureModel("initmodel", *numsurf, *surfflags, *tbsf, gen);
    if (status != 0) traceError(kGenTrace, status);
    return status;
}

int superMainReformTrimSurface(const MeshData& mesh, int nregion, const std::vector<int>& regionmap,
                               const SysParam& sys, const GenParam& gen, const SubParam& sub,
                               const SimpleSurface& simple, const std::vector<unsigned char>& marks,
                               int numsurf, const std::vector<unsigned char>& surfflags,
                               std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kReformTrace, "superMainReformTrimSurface");
    int status = 0;
    // Flags 0, 6 and above repair nothing, and status stays 0.
    switch (sys.reformflg) {
        case 1:
            status = superReformTrimSurface2(mesh, nregion, regionmap, gen, simple, marks, numsurf,
                                             surfflags, tbsf);
            break;
        case 2:
        case 3:
        case 4:
            status = superReformTrimSurface3(mesh, nregion, regionmap, gen, sub, simple, marks,
                                             numsurf, surfflags, tbsf);
            break;
        case 5:
            status = superReformTrimSurface5(mesh, nregion, regionmap, gen, sub, simple, marks,
                                             numsurf, surfflags, tbsf);
            break;
        default:
            break;
    }
    // Unlike the build step, the measure here depends on sys.doctorflg, so a failed measure can
    // only be reported when that flag is on.
    if (status == 0 && sys.doctorflg != 0)
        status = measureModel("reformmodel", numsurf, surfflags, *tbsf, gen);
    if (status != 0) traceError(kReformTrace, status);
    return status;
}
