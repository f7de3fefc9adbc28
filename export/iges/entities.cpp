/*
 * Builds the IGES entity tree of one trimmed surface from the run's export context, then writes
 * that tree as parameter and directory lines. The Export side reads the surface, loop and curve
 * through pointers in igesExportUtility (tbsf, bsf, blop, curve), and each step sets the next
 * pointer before calling the step that reads it. Calls therefore run from ExportTrmSrf::Export
 * down to the members, and every named entity takes the next name from the context's counter. The
 * tree is a 144 whose base 128 lies in the caller's list, with a 142 for each loop; each 142 holds
 * a 102 of 126 members and, when present, a 102 of 112 members. The Output side writes children
 * before parents, so each child's D sequence number is set before a parent writes it as a pointer.
 */
#include "export/iges/entities.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "bspline/eval.h"
#include "bspline/polyspline.h"
#include "export/iges/exchlog.h"
#include "export/iges/writer.h"

// Colour given by namedHeader to every named entity below the 144.
static constexpr int kColourNamed = 3;
// Level of the unnamed 102 entries made by compositeEntry.
static constexpr int kLevelComposite = 255;
// Two points closer than this in every coordinate count as one (closed flags).
static constexpr double kClosedTol = 1e-9;

int igesEntityType(const DirEntry& de) {
    // An entry without parameters has type 0, which OutputCpsCrv rejects.
    if (!de.param) return 0;
    // The table follows the order of the parameter variant's alternatives: alternative i has type
    // types[i].
    static const int types[6] = {128, 126, 112, 102, 142, 144};
    return types[de.param->v.index()];
}

void igesSetDirEntry(const EntityHeader& h, int status, DirEntry* de) {
    *de = DirEntry{};
    de->level = h.layer;
    de->colour = h.colour;
    de->label = h.name.substr(0, 16);
    de->status = status;
}

void ExportUtility::SetDirEntry(const EntityHeader& h, DirEntry* de) const {
    igesSetDirEntry(h, status, de);
}

ExportUtility& igesExportUtility() {
    return igesRunContext<ExportUtility>();
}

void igesResetExportUtility() {
    igesExportUtility() = ExportUtility{};
}

// The next name of the context's surface: "P%05d%02d" of the surface and the count plus 1.
static std::string nextName() {
    ExportUtility& x = igesExportUtility();
    // The count rises before formatting, so the first name of surface 5 is P0000501.
    x.count += 1;
    char name[64];
    std::snprintf(name, sizeof name, "P%05d%02d", x.surface, x.count);
    return name;
}

// The header of a named entity below the 144.
static EntityHeader namedHeader(const char* geometry) {
    EntityHeader h;
    // Each call uses up one name, so the order of the calls fixes the numbering.
    h.name = nextName();
    h.type = "BEZIER";
    h.geometry = geometry;
    h.layer = 0;
    h.colour = kColourNamed;
    return h;
}

// Logs a failure of member or loop i (from 1): the message, i and "本目".
static void logNumbered(int code, const char* message, int i) {
    char number[32];
    std::snprintf(number, sizeof number, "%d", i);
    igesLogLine(code, std::string(message) + number + "本目");
}

// Whether the first n weights are not all equal.
static bool unequalWeights(const std::vector<double>& w) {
    // Every weight is compared with the first; an empty or one-element vector counts as equal.
    for (std::size_t i = 1; i < w.size(); i++) {
        if (w[i] != w[0]) return true;
    }
    return false;
}

// Whether points a and b (3 coordinates each) agree within kClosedTol in x, y and z.
static bool samePoint(const double* a, const double* b) {
    return std::fabs(a[0] - b[0]) <= kClosedTol && std::fabs(a[1] - b[1]) <= kClosedTol &&
           std::fabs(a[2] - b[2]) <= kClosedTol;
}

// Copies the first n values of v when v has them and n > 0; otherwise leaves out empty.
static std::vector<double> firstValues(const std::vector<double>& v, long long n) {
    // A source shorter than n gives an empty vector, which the SetParam checks then report as a
    // missing array (CP=NULL, KU=NULL and so on).
    if (n <= 0 || static_cast<long long>(v.size()) < n) return {};
    return std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
}

// --- Building the tree ---

int ExportControl::Export(EntityList* list, DirEntry* de, EntityHeader* header) {
    // The 144 takes its name before the base, so it gets the first number. The layer and colour
    // stay as the caller set them.
    header->name = nextName();
    header->type = "BEZIER";
    header->geometry = "TRIM_S";
    return ExportTrmSrf::Export(list, de, *header);
}

int ExportTrmSrf::Export(EntityList* list, DirEntry* de, const EntityHeader& header) {
    ExportUtility& x = igesExportUtility();
    // x.tbsf must point at the surface before this call.
    const TrimSurface& t = *x.tbsf;
    TrmSrfParam p;
    p.N1 = t.nouter;
    p.N2 = t.ninner;
    // The outer loop count can only be 0 or 1.
    if (p.N1 < 0 || p.N1 > 1) {
        igesLogLine(-1, "トリム面：N1");
        return -1;
    }
    // N2 is bounded by the inner vector so that ExportInner can index it.
    if (p.N2 < 0 || static_cast<std::size_t>(p.N2) > t.inner.size()) {
        igesLogLine(-1, "トリム面：N2");
        return -1;
    }
    // The entry is filled before its children. tp is taken after the move, so it points at the
    // stored parameters.
    x.SetDirEntry(header, de);
    de->param = std::make_unique<EntityParam>();
    de->param->v = std::move(p);
    TrmSrfParam* tp = igesParam<TrmSrfParam>(de);

    if (ExportBase(list, &tp->PTS) != 0) {
        igesLogLine(-2, "トリム面：基底面入力処理エラー");
        return -1;
    }
    if (tp->N1 == 1) {
        // blop is pointed at the outer loop before the 142 reads it. PTO exists only when N1 is 1,
        // and is otherwise written as pointer 0.
        x.blop = &t.outer;
        const EntityHeader h = namedHeader("OUTER");
        tp->PTO = std::make_unique<DirEntry>();
        if (ExportCrvOnSrf::Export(h, tp->PTS, tp->PTO.get()) != 0) {
            igesLogLine(-2, "トリム面：外周ループ入力処理エラー");
            return -1;
        }
    }
    // Inner loops are numbered from 1, as in the log line.
    for (int i = 1; i <= tp->N2; i++) {
        if (ExportInner(i, tp->PTS, &tp->PTI) != 0) {
            logNumbered(-2, "トリム面：内周ループ入力処理エラー::", i);
            return -1;
        }
    }
    return 0;
}

int ExportTrmSrf::ExportBase(EntityList* list, DirEntry** base) {
    ExportUtility& x = igesExportUtility();
    // Sets x.bsf for ExportBspSrf::SetParam.
    x.bsf = &x.tbsf->bsf;
    const EntityHeader h = namedHeader("BASE_S");
    list->emplace_back();
    DirEntry* de = &list->back();
    *base = de;
    x.SetDirEntry(h, de);
    de->param = std::make_unique<EntityParam>();
    de->param->v = BspSrfParam{};
    if (ExportBspSrf::SetParam(igesParam<BspSrfParam>(de)) != 0) return -1;
    // SetDirEntry above used the old status word, so the base's own status is set directly. The
    // context then takes the same word, so every entry made afterwards carries it.
    de->status = kIgesStatusDependent;
    x.status = kIgesStatusDependent;
    return 0;
}

int ExportTrmSrf::ExportInner(int i, DirEntry* base, EntityList* pti) {
    ExportUtility& x = igesExportUtility();
    // i counts from 1, hence i - 1. Export has already checked that N2 is within the inner vector.
    x.blop = &x.tbsf->inner[static_cast<std::size_t>(i - 1)];
    const EntityHeader h = namedHeader("INNER");
    pti->emplace_back();
    return ExportCrvOnSrf::Export(h, base, &pti->back());
}

int ExportBspSrf::SetParam(BspSrfParam* p) {
    const ExportUtility& x = igesExportUtility();
    const Bsf& s = *x.bsf;
    const TrimSurface& t = *x.tbsf;
    p->M1 = s.mu;
    p->M2 = s.mv;
    // K1 and K2 are the highest control-point indices, one below the counts.
    p->K1 = s.ncpu - 1;
    p->K2 = s.ncpv - 1;
    // PROP3 1 (polynomial) is cleared below when the weights differ.
    p->PROP3 = 1;
    p->PROP4 = 0;
    p->PROP5 = 0;
    // A non-positive count gives n = 0, so cp stays empty and CP=NULL is logged. long long keeps 3
    // * n from overflowing int; for example, 4 × 3 points give 36 values.
    const long long n = s.ncpu > 0 && s.ncpv > 0 ? static_cast<long long>(s.ncpu) * s.ncpv : 0;
    p->cp = firstValues(s.cp, 3 * n);
    // Weights are taken only when both weight counts match the control grid; otherwise weight
    // stays empty and WP=NULL is logged. No weights at all gives unit weights, and PROP3 stays 1.
    if (s.nwgtu * s.nwgtv != 0) {
        if (s.nwgtu == s.ncpu && s.nwgtv == s.ncpv) p->weight = firstValues(s.wgt, n);
        if (unequalWeights(p->weight)) p->PROP3 = 0;
    } else if (n > 0) {
        p->weight.assign(static_cast<std::size_t>(n), 1.0);
    }
    // Knots are kept only when the count is points + degree + 1; for example, 4 points of degree 3
    // need 8. Any other count leaves the vector empty, and KU=NULL or KV=NULL is logged.
    if (s.nknotu == s.ncpu + s.mu + 1) p->knotu = firstValues(s.knotu, s.nknotu);
    if (s.nknotv == s.ncpv + s.mv + 1) p->knotv = firstValues(s.knotv, s.nknotv);
    p->U0 = t.upara[0];
    p->U1 = t.upara[1];
    p->V0 = t.vpara[0];
    p->V1 = t.vpara[1];
    // A range with both ends negative is replaced by the first and last knot.
    if (p->U0 < 0.0 && p->U1 < 0.0 && !p->knotu.empty()) {
        p->U0 = p->knotu.front();
        p->U1 = p->knotu.back();
    }
    if (p->V0 < 0.0 && p->V1 < 0.0 && !p->knotv.empty()) {
        p->V0 = p->knotv.front();
        p->V1 = p->knotv.back();
    }
    if (!p->cp.empty()) {
        // PROP1 compares the first point with the last point of the first row, and PROP2 with the
        // first point of the last row. For example, ncpu 4 and ncpv 3 give offsets 9 and 24.
        const std::size_t rowEnd = 3 * static_cast<std::size_t>(s.ncpu - 1);
        const std::size_t lastRow = 3 * static_cast<std::size_t>(s.ncpv - 1) * s.ncpu;
        p->PROP1 = samePoint(&p->cp[0], &p->cp[rowEnd]) ? 1 : 0;
        p->PROP2 = samePoint(&p->cp[0], &p->cp[lastRow]) ? 1 : 0;
    }
    // Only the first fault in this order is logged.
    const char* fault = nullptr;
    if (p->PROP3 > 1) {
        fault = "B-Spline Surf：RATU";
    } else if (p->PROP4 > 1) {
        fault = "B-Spline Surf：FORMU";
    } else if (p->PROP5 > 1) {
        fault = "B-Spline Surf：FORMV";
    } else if (p->K1 < 0) {
        fault = "B-Spline Surfe：NUP";
    } else if (p->K2 < 0) {
        fault = "B-Spline Surfe：NVP";
    } else if (p->M1 < 0) {
        fault = "B-Spline Surf：UM";
    } else if (p->M2 < 0) {
        fault = "B-Spline Surf：VM";
    } else if (p->cp.empty()) {
        fault = "B-Spline Surf：CP=NULL";
    } else if (p->knotu.empty()) {
        fault = "B-Spline Surf：KU=NULL";
    } else if (p->knotv.empty()) {
        fault = "B-Spline Surf：KV=NULL";
    } else if (p->weight.empty()) {
        fault = "B-Spline Surf：WP=NULL";
    }
    if (fault != nullptr) {
        igesLogLine(-1, fault);
        return -1;
    }
    return 0;
}

int ExportCrvOnSrf::Export(const EntityHeader& header, DirEntry* sptr, DirEntry* de) {
    const ExportUtility& x = igesExportUtility();
    // x.blop must already point at the loop; ExportTrmSrf sets it.
    const Blop& b = *x.blop;
    x.SetDirEntry(header, de);
    de->param = std::make_unique<EntityParam>();
    de->param->v = CrvOnSrfParam{};
    CrvOnSrfParam* p = igesParam<CrvOnSrfParam>(de);
    p->CRTN = 0;
    p->PREF = 0;
    // SPTR points at the base entry; it does not own it.
    p->SPTR = sptr;
    // At least one model-space curve is needed, while the UV count may be 0.
    if (b.n3d < 1 || static_cast<std::size_t>(b.n3d) > b.tbcv.size()) {
        igesLogLine(-1, "境界線：NUM_3D");
        return -1;
    }
    if (b.nuv < 0 || static_cast<std::size_t>(b.nuv) > b.uv.size()) {
        igesLogLine(-1, "境界線：NUM_UV");
        return -1;
    }
    p->CPTR = std::make_unique<DirEntry>();
    if (ExportCpsCrv::Export3D(p->CPTR.get()) != 0) return -1;
    // BPTR stays null without UV curves and is then written as pointer 0.
    if (b.nuv > 0) {
        p->BPTR = std::make_unique<DirEntry>();
        if (ExportCpsCrv::ExportUV(p->BPTR.get()) != 0) return -1;
    }
    return 0;
}

// A 102 without name: level 255, colour 0, blank label, the context's status flag word.
static CpsCrvParam* compositeEntry(DirEntry* de, int n) {
    *de = DirEntry{};
    de->level = kLevelComposite;
    de->colour = 0;
    // After ExportBase this is the dependent status word.
    de->status = igesExportUtility().status;
    de->param = std::make_unique<EntityParam>();
    de->param->v = CpsCrvParam{};
    CpsCrvParam* p = igesParam<CpsCrvParam>(de);
    p->N = n;
    return p;
}

int ExportCpsCrv::Export3D(DirEntry* de) {
    ExportUtility& x = igesExportUtility();
    const Blop& b = *x.blop;
    CpsCrvParam* p = compositeEntry(de, b.n3d);
    for (int i = 0; i < b.n3d; i++) {
        // x.curve is set before each member so that SetParam reads that curve.
        x.curve = &b.tbcv[static_cast<std::size_t>(i)];
        if (Export3DMember(&p->member) != 0) {
            logNumbered(-2, "トリム面：３D境界線エラー::", i + 1);
            return -1;
        }
    }
    return 0;
}

int ExportCpsCrv::ExportUV(DirEntry* de) {
    ExportUtility& x = igesExportUtility();
    const Blop& b = *x.blop;
    CpsCrvParam* p = compositeEntry(de, b.nuv);
    for (int i = 0; i < b.nuv; i++) {
        x.curve = &b.uv[static_cast<std::size_t>(i)];
        if (ExportUVMember(&p->member) != 0) {
            logNumbered(-2, "トリム面：UV境界線エラー::", i + 1);
            return -1;
        }
    }
    return 0;
}

int ExportCpsCrv::Export3DMember(EntityList* list) {
    // Each member takes its name before its entry is filled, so names follow member order.
    const EntityHeader h = namedHeader("3D_EDGE");
    list->emplace_back();
    DirEntry* de = &list->back();
    igesExportUtility().SetDirEntry(h, de);
    de->param = std::make_unique<EntityParam>();
    de->param->v = BspCrvParam{};
    return ExportBspCrv::SetParam(igesParam<BspCrvParam>(de));
}

int ExportCpsCrv::ExportUVMember(EntityList* list) {
    const EntityHeader h = namedHeader("UV_EDGE");
    list->emplace_back();
    DirEntry* de = &list->back();
    igesExportUtility().SetDirEntry(h, de);
    de->param = std::make_unique<EntityParam>();
    de->param->v = UVCrvParam{};
    return ExportUVCrv::SetParam(igesParam<UVCrvParam>(de));
}

int ExportBspCrv::SetParam(BspCrvParam* p) {
    const LoopCurve& lc = *igesExportUtility().curve;
    const Bcv& c = lc.bcv;
    p->K = c.ncp - 1;
    p->M = c.m;
    p->PROP1 = 0;
    p->PROP3 = 1;
    p->PROP4 = 0;
    p->XNORM = p->YNORM = p->ZNORM = 0.0;
    // A non-positive count gives n = 0 and an empty cp, logged as CP=NULL.
    const long long n = c.ncp > 0 ? c.ncp : 0;
    p->cp = firstValues(c.cp, 3 * n);
    if (c.nwgt != 0) {
        if (c.nwgt == c.ncp) p->weight = firstValues(c.wgt, n);
        if (unequalWeights(p->weight)) p->PROP3 = 0;
    } else if (n > 0) {
        p->weight.assign(static_cast<std::size_t>(n), 1.0);
    }
    // Knots are kept only when the count is ncp + m + 1; otherwise KU=NULL is logged.
    if (c.nknot == c.ncp + c.m + 1) p->knot = firstValues(c.knot, c.nknot);
    p->V0 = lc.para[0];
    p->V1 = lc.para[1];
    // Unlike the surface, one negative end is enough to take the whole knot range.
    if ((p->V0 < 0.0 || p->V1 < 0.0) && !p->knot.empty()) {
        p->V0 = p->knot.front();
        p->V1 = p->knot.back();
    }
    // cp is non-empty only with n ≥ 1 points, so 3 * (n - 1) is the last point. PROP2 is 1 when it
    // coincides with the first point.
    if (!p->cp.empty()) p->PROP2 = samePoint(&p->cp[0], &p->cp[3 * (n - 1)]) ? 1 : 0;
    const char* fault = nullptr;
    if (p->PROP3 > 1) {
        fault = "B-Spline Curve：RAT";
    } else if (p->PROP4 > 1) {
        fault = "B-Spline Curve：FORM";
    } else if (p->K < 0) {
        fault = "B-Spline Curve：K";
    } else if (p->M < 0) {
        fault = "B-Spline Curve：M";
    } else if (p->cp.empty()) {
        fault = "B-Spline Curve：CP=NULL";
    } else if (p->weight.empty()) {
        fault = "B-Spline Curve：WP=NULL";
    } else if (p->knot.empty()) {
        fault = "B-Spline Curve：KU=NULL";
    }
    if (fault != nullptr) {
        igesLogLine(-1, fault);
        return -1;
    }
    return 0;
}

int ExportUVCrv::SetParam(UVCrvParam* p) {
    const Bcv& c = igesExportUtility().curve->bcv;
    p->CTYPE = 6;
    p->H = 2;
    p->NDIM = 2;
    p->N = c.nsgm;
    // T holds the nsgm + 1 breakpoints. It stays empty when brk is too short, and T=NULL is then
    // logged.
    p->T = firstValues(c.brk, static_cast<long long>(c.nsgm) + 1);
    PolySpline ps;
    if (cagdBcvToPoly(c, &ps) != 0) return -1;
    // The segment count must match N, and the power form must hold 12 coefficients per segment.
    if (ps.nseg != p->N || ps.coef.size() < 12 * static_cast<std::size_t>(ps.nseg)) return -1;
    // Each segment is reordered from power-major (12k + 3j + d) to coordinate-major (12k + 4d +
    // j). For example, power 2 of Y in segment 0 moves from index 7 to 6.
    p->coef.assign(12 * static_cast<std::size_t>(ps.nseg), 0.0);
    for (std::size_t k = 0; k < static_cast<std::size_t>(ps.nseg); k++) {
        for (std::size_t d = 0; d < 3; d++) {
            for (std::size_t j = 0; j < 4; j++)
                p->coef[12 * k + 4 * d + j] = ps.coef[12 * k + 3 * j + d];
        }
    }
    if (!p->T.empty()) {
        // At the last breakpoint, the position and the first, second and third derivatives divided
        // by 1, 2 and 6 give the cubic's coefficients in powers of the distance from that end.
        const double t = p->T.back();
        double pt[3], d1[3], d2[3], d3[3];
        if (cagdEvalBcv(c, t, pt) != 0 || cagdEvalBcvD1(c, t, d1) != 0 ||
            cagdEvalBcvD2(c, t, d2) != 0 || cagdEvalBcvD3(c, t, d3) != 0)
            return -1;
        double* tp[3] = {p->TPX, p->TPY, p->TPZ};
        for (int d = 0; d < 3; d++) {
            tp[d][0] = pt[d];
            tp[d][1] = d1[d];
            tp[d][2] = d2[d] / 2.0;
            tp[d][3] = d3[d] / 6.0;
        }
    }
    // Only the first fault in this order is logged.
    const char* fault = nullptr;
    if (p->H > 2) {
        fault = "UV Curve：BS";
    } else if (p->NDIM != 2 && p->NDIM != 3) {
        fault = "UV Curve：NDIM";
    } else if (p->N < 0) {
        fault = "UV Curve：BP";
    } else if (p->T.empty()) {
        fault = "UV Curve：T=NULL";
    }
    if (fault != nullptr) {
        igesLogLine(-1, fault);
        return -1;
    }
    return 0;
}

// --- Writing the tree ---

// Writes one entity: reads the P counter (its parameter pointer) and the D counter (its D
// sequence number, stored in de), its parameters (type first, then writeParams, then 0, 0),
// the P lines and the two D lines.
template <class F>
static int writeEntity(int type, DirEntry* de, F writeParams) {
    OutputUtility& w = igesOutputUtility();
    // The P counter is read before the D counter. The D sequence is stored in de before writing,
    // so a parent written later can read it from its children.
    const int pointer = w.Counter(3);
    de->seq = w.Counter(2);
    SectionBuffer b = OutputUtility::NewSection(3);
    OutputUtility::WriteInt(&b, type);
    // A false from writeParams returns before anything reaches the file.
    if (!writeParams(&b)) return -1;
    OutputUtility::WriteInt(&b, 0);
    OutputUtility::WriteInt(&b, 0);
    const int nlines = OutputUtility::CloseSection(&b);
    if (nlines < 0) return -1;
    if (w.IGESWrite(&b, de->seq) != 0) return -1;
    if (w.WriteDirEntry(type, pointer, nlines, *de) != 0) return -1;
    return 0;
}

// Writes the n values as reals (the buffer remembers a refused one).
static void writeReals(SectionBuffer* b, const std::vector<double>& v) {
    OutputUtility::WriteRealArray(b, v.data(), static_cast<int>(v.size()));
}

static bool sizeIs(const std::vector<double>& v, long long n) {
    // A negative expected count never matches.
    return n >= 0 && static_cast<long long>(v.size()) == n;
}

int OutputBspSrf::Write(DirEntry* de) {
    const BspSrfParam* p = igesParam<BspSrfParam>(de);
    // The sizes are checked before writing. U needs K1 + M1 + 2 knots; for example, K1 3 and M1 3
    // need 8. Weights need (K1 + 1)(K2 + 1) values and points three times that.
    if (p == nullptr || p->K1 < 0 || p->K2 < 0 || p->M1 < 0 || p->M2 < 0) return -1;
    const long long n = (static_cast<long long>(p->K1) + 1) * (p->K2 + 1);
    if (!sizeIs(p->knotu, static_cast<long long>(p->K1) + p->M1 + 2) ||
        !sizeIs(p->knotv, static_cast<long long>(p->K2) + p->M2 + 2) || !sizeIs(p->weight, n) ||
        !sizeIs(p->cp, 3 * n))
        return -1;
    return writeEntity(128, de, [p](SectionBuffer* b) {
        const int ints[9] = {p->K1,    p->K2,    p->M1,    p->M2,   p->PROP1,
                             p->PROP2, p->PROP3, p->PROP4, p->PROP5};
        for (int v : ints) OutputUtility::WriteInt(b, v);
        writeReals(b, p->knotu);
        writeReals(b, p->knotv);
        writeReals(b, p->weight);
        writeReals(b, p->cp);
        const double range[4] = {p->U0, p->U1, p->V0, p->V1};
        OutputUtility::WriteRealArray(b, range, 4);
        return true;
    });
}

int OutputBspCrv::Write(DirEntry* de) {
    const BspCrvParam* p = igesParam<BspCrvParam>(de);
    if (p == nullptr || p->K < 0 || p->M < 0) return -1;
    const long long n = static_cast<long long>(p->K) + 1;
    // A curve needs K + M + 2 knots, K + 1 weights and 3(K + 1) coordinates.
    if (!sizeIs(p->knot, n + p->M + 1) || !sizeIs(p->weight, n) || !sizeIs(p->cp, 3 * n)) return -1;
    return writeEntity(126, de, [p](SectionBuffer* b) {
        const int ints[6] = {p->K, p->M, p->PROP1, p->PROP2, p->PROP3, p->PROP4};
        for (int v : ints) OutputUtility::WriteInt(b, v);
        writeReals(b, p->knot);
        writeReals(b, p->weight);
        writeReals(b, p->cp);
        const double tail[5] = {p->V0, p->V1, p->XNORM, p->YNORM, p->ZNORM};
        OutputUtility::WriteRealArray(b, tail, 5);
        return true;
    });
}

int OutputUVCrv::Write(DirEntry* de) {
    const UVCrvParam* p = igesParam<UVCrvParam>(de);
    if (p == nullptr || p->N < 0) return -1;
    const long long n = p->N;
    // N segments need N + 1 breakpoints and 12N coefficients.
    if (!sizeIs(p->T, n + 1) || !sizeIs(p->coef, 12 * n)) return -1;
    return writeEntity(112, de, [p](SectionBuffer* b) {
        const int ints[4] = {p->CTYPE, p->H, p->NDIM, p->N};
        for (int v : ints) OutputUtility::WriteInt(b, v);
        writeReals(b, p->T);
        // The coefficients are written one by one in exponent form.
        for (double c : p->coef) OutputUtility::WriteRealExp(b, c);
        OutputUtility::WriteRealArray(b, p->TPX, 4);
        OutputUtility::WriteRealArray(b, p->TPY, 4);
        OutputUtility::WriteRealArray(b, p->TPZ, 4);
        return true;
    });
}

int OutputCpsCrv::Write(DirEntry* de) {
    CpsCrvParam* p = igesParam<CpsCrvParam>(de);
    // N must equal the number of members.
    if (p == nullptr || p->N != static_cast<int>(p->member.size())) return -1;
    // Members are written first so that their seq is set before the 102 lists them. A member that
    // is neither a 126 nor a 112 returns -1 without a log line.
    for (DirEntry& m : p->member) {
        const int type = igesEntityType(m);
        if (type == 126) {
            if (OutputBspCrv::Write(&m) != 0) {
                igesLogLine(-2, "複合線：B-Spline Curve出力処理エラー");
                return -1;
            }
        } else if (type == 112) {
            if (OutputUVCrv::Write(&m) != 0) {
                igesLogLine(-2, "複合線：UV線出力処理エラー");
                return -1;
            }
        } else {
            return -1;
        }
    }
    return writeEntity(102, de, [p](SectionBuffer* b) {
        OutputUtility::WriteInt(b, p->N);
        for (const DirEntry& m : p->member) OutputUtility::WriteInt(b, m.seq);
        return true;
    });
}

int OutputCrvOnSrf::Write(DirEntry* de) {
    CrvOnSrfParam* p = igesParam<CrvOnSrfParam>(de);
    if (p == nullptr || p->SPTR == nullptr) return -1;
    // BPTR is optional and is written before CPTR, which is required.
    if (p->BPTR && OutputCpsCrv::Write(p->BPTR.get()) != 0) {
        igesLogLine(-2, "面上線：Curve B出力処理エラー");
        return -1;
    }
    if (!p->CPTR || OutputCpsCrv::Write(p->CPTR.get()) != 0) {
        igesLogLine(-2, "面上線：Curve C出力処理エラー");
        return -1;
    }
    return writeEntity(142, de, [p](SectionBuffer* b) {
        OutputUtility::WriteInt(b, p->CRTN);
        // SPTR's seq is set only once the base has been written; OutputTrmSrf writes the base
        // first.
        OutputUtility::WriteInt(b, p->SPTR->seq);
        OutputUtility::WriteInt(b, p->BPTR ? p->BPTR->seq : 0);
        OutputUtility::WriteInt(b, p->CPTR->seq);
        OutputUtility::WriteInt(b, p->PREF);
        return true;
    });
}

int OutputTrmSrf::Write(DirEntry* de) {
    TrmSrfParam* p = igesParam<TrmSrfParam>(de);
    // N2 must equal the number of inner loop entries.
    if (p == nullptr || p->PTS == nullptr || p->N2 != static_cast<int>(p->PTI.size())) return -1;
    if (OutputBspSrf::Write(p->PTS) != 0) {
        igesLogLine(-2, "トリム面：基底面出力処理エラー");
        return -1;
    }
    if (p->PTO && OutputCrvOnSrf::Write(p->PTO.get()) != 0) {
        igesLogLine(-2, "トリム面：外周ループ出力処理エラー");
        return -1;
    }
    for (DirEntry& inner : p->PTI) {
        if (OutputCrvOnSrf::Write(&inner) != 0) {
            igesLogLine(-2, "トリム面：内周ループ出力処理エラー");
            return -1;
        }
    }
    // The 144 itself gets status 0 for its D lines, whatever SetDirEntry gave it.
    de->status = 0;
    return writeEntity(144, de, [p](SectionBuffer* b) {
        OutputUtility::WriteInt(b, p->PTS->seq);
        OutputUtility::WriteInt(b, p->N1);
        OutputUtility::WriteInt(b, p->N2);
        OutputUtility::WriteInt(b, p->PTO ? p->PTO->seq : 0);
        for (const DirEntry& inner : p->PTI) OutputUtility::WriteInt(b, inner.seq);
        return true;
    });
}

int OutputControl::OutputSurface(EntityList* list) {
    // Every entry of the list is written as a 128, stopping at the first failure.
    for (DirEntry& de : *list) {
        if (OutputBspSrf::Write(&de) != 0) return -1;
    }
    return 0;
}

int OutputControl::OutputCurve(EntityList* list) {
    for (DirEntry& de : *list) {
        if (OutputBspCrv::Write(&de) != 0) return -1;
    }
    return 0;
}

int OutputControl::OutputUVCurve(EntityList* list) {
    for (DirEntry& de : *list) {
        if (OutputUVCrv::Write(&de) != 0) return -1;
    }
    return 0;
}

int OutputControl::Output(EntityList* list, DirEntry* de, const EntityHeader& header) {
    // Any other geometry writes nothing and returns 0.
    if (header.geometry == "SURFACE") {
        if (OutputSurface(list) != 0) {
            igesLogLine(-2, "B-Spline Surf：出力処理エラー");
            return -1;
        }
    } else if (header.geometry == "CURVE") {
        // A CURVE is the single 126 held in de, not in the list.
        if (OutputBspCrv::Write(de) != 0) {
            igesLogLine(-2, "B-Spline Curve：出力処理エラー");
            return -1;
        }
    } else if (header.geometry == "TRIM_S") {
        if (OutputTrmSrf::Write(de) != 0) {
            igesLogLine(-2, "トリム面：出力処理エラー");
            return -1;
        }
    }
    return 0;
}

// --- Releasing ---

void MemControl::FreeTrmSrf(EntityList* list, DirEntry* de) {
    *de = DirEntry{};
    // The 144 is reset before the list is cleared, which also drops its pointer to the base held
    // there.
    list->clear();
}

void MemControl::FreeBspSrf(EntityList* list) {
    list->clear();
}

void MemControl::FreeBspCrvList(DirEntry* de) {
    *de = DirEntry{};
}

void MemControl::FreeUVCrvList(DirEntry* de) {
    *de = DirEntry{};
}
