/*
 * Turns one trimmed surface into the keyword text of a .bsf file and writes that text to disk.
 * cagdWriteTbsfFile first dumps the surface to the trace. renderFile then checks that the base
 * surface and every loop are usable and builds the whole text in a string: the file header, then
 * entity headers from cagdWriteTbsfHead that share one name counter, then the surface block, then
 * each loop through cagdWriteTbsfLoop. Every block checks its values before it appends any of its
 * lines. The file is opened only after the text is complete, so a refused surface never produces a
 * file.
 */
#include "export/iges/bsfwrite.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "bspline/eval.h"
#include "bspline/polyspline.h"
#include "numerics/index.h"
#include "platform/files.h"
#include "runtime/trace.h"

// Trace number used for the frame, the surface dump and the error record of a file write.
static constexpr int kTraceWriteFile = 25000;

// Return codes: -1 for input that fails the usability checks, -2 when the file cannot be opened,
// -3 when a value cannot be written or the write itself fails.
static constexpr int kUnusable = -1;
static constexpr int kCannotOpen = -2;
static constexpr int kCannotWrite = -3;

// Appends printf-formatted text to out.
__attribute__((format(printf, 2, 3))) static void put(std::string* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // vsnprintf consumes a va_list, so the length is measured on a copy and args stays fresh for
    // the real formatting.
    va_copy(copy, args);
    // With a null buffer and size 0, vsnprintf only returns the length the text needs, without its
    // terminator. A negative result (an encoding error) or zero appends nothing.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        // One extra character holds the terminator that vsnprintf always writes; the resize below
        // drops it again.
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(n));
        *out += text;
    }
    va_end(args);
}

// Whether value has a "%20.8f" text that leaves at least one blank in front of it, so that
// values written side by side stay apart.
static bool fixedFits(double value) {
    // inf and nan would not read back as numbers, so they are refused.
    if (!std::isfinite(value)) return false;
    // "%.8f" gives the same characters as "%20.8f" without the padding, so fewer than 20 means the
    // padded field starts with a blank. For example, 1234567890.12345678 takes 19 characters and
    // fits, while 12345678901.0 takes 20 and is refused.
    return std::snprintf(nullptr, 0, "%.8f", value) < 20;
}

// Whether the first n values are finite and fit "%20.8f".
static bool allFixedFit(const std::vector<double>& v, std::size_t n) {
    for (std::size_t i = 0; i < n; i++) {
        if (!fixedFits(v[i])) return false;
    }
    return true;
}

// Only finiteness is checked for the "%20.8le" values of writeUVBlock: a finite double in that
// form takes at most 16 characters and so never fills the field.
static bool allFinite(const double* v, std::size_t n) {
    for (std::size_t i = 0; i < n; i++) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

// Whether the weights are present and not all equal.
static bool rationalWeights(const std::vector<double>& w, std::size_t n) {
    // Every weight is compared with the first, so n of 0 or 1 counts as equal and gives RAT 0. The
    // callers pass n only after a usability check has shown that the array holds n values.
    for (std::size_t i = 1; i < n; i++) {
        if (w[i] != w[0]) return true;
    }
    return false;
}

// Whether a loop curve can be written: degree, segments and points at least 1, arrays as long as
// the counts, no weights or one per control point.
static bool curveUsable(const Bcv& c) {
    if (c.m < 1 || c.nsgm < 1 || c.ncp < 1 || c.nknot < 1) return false;
    // cp holds three coordinates per control point, so ncp 5 needs at least 15 values.
    if (c.cp.size() < 3 * at(c.ncp) || c.knot.size() < at(c.nknot)) return false;
    // brk and mlt need one entry per segment end, which is nsgm + 1.
    if (c.brk.size() < at(c.nsgm) + 1 || c.mlt.size() < at(c.nsgm) + 1) return false;
    // nwgt 0 means no weights; any other count must equal ncp.
    return c.nwgt == 0 || (c.nwgt == c.ncp && c.wgt.size() >= at(c.ncp));
}

// Whether the base surface can be written (as curveUsable, per direction).
static bool surfaceUsable(const Bsf& s) {
    if (s.mu < 1 || s.mv < 1 || s.ncpu < 1 || s.ncpv < 1 || s.nsgmu < 1 || s.nsgmv < 1)
        return false;
    if (s.nknotu < 1 || s.nknotv < 1) return false;
    const std::size_t n = at(s.ncpu) * at(s.ncpv);
    if (s.cp.size() < 3 * n || s.knotu.size() < at(s.nknotu) || s.knotv.size() < at(s.nknotv))
        return false;
    if (s.mltu.size() < at(s.nsgmu) + 1 || s.mltv.size() < at(s.nsgmv) + 1) return false;
    // A weight count of zero in either direction means no weights. Otherwise the weight grid must
    // match the control grid in both directions; for example, ncpu 4 and ncpv 3 need 12 weights
    // and 36 point values.
    if (s.nwgtu * s.nwgtv == 0) return true;
    return s.nwgtu == s.ncpu && s.nwgtv == s.ncpv && s.wgt.size() >= n;
}

// Whether every curve of the loop can be written.
static bool loopUsable(const Blop& b) {
    // The counts are checked against the vector sizes before the loops below index those vectors.
    if (b.n3d < 0 || b.nuv < 0 || at(b.n3d) > b.tbcv.size() || at(b.nuv) > b.uv.size())
        return false;
    for (int i = 0; i < b.n3d; i++) {
        if (!curveUsable(b.tbcv[at(i)].bcv)) return false;
    }
    for (int i = 0; i < b.nuv; i++) {
        if (!curveUsable(b.uv[at(i)].bcv)) return false;
    }
    return true;
}

static const char* colourWord(int colour) {
    // Entry 0 is unused so that colours 1..8 index the table directly. Any other number gives no
    // word, and so no COLOR line.
    static const char* const words[9] = {nullptr,  "BLACK",   "RED",  "GREEN", "BLUE",
                                         "YELLOW", "MAGENTA", "CYAN", "WHITE"};
    return colour >= 1 && colour <= 8 ? words[colour] : nullptr;
}

int cagdWriteTbsfHead(std::string* out, int* counter, const char* geometry, int colour) {
    // The name is formed before the counter rises: with counter 100 (surface 1) the header is
    // named P0000101 and the counter becomes 101.
    put(out, "DATA       P%07d\n", *counter + 1);
    *counter += 1;
    put(out, "TYPE       BEZIER\n");
    put(out, "GEOMETRY   %s\n", geometry);
    put(out, "LAYER      0\n");
    const char* word = colourWord(colour);
    if (word != nullptr) put(out, "COLOR      %s\n", word);
    put(out, "*\n");
    return 0;
}

// The surface block of the base surface and its ranges.
static int writeSurfaceBlock(std::string* out, const TrimSurface& t) {
    const Bsf& s = t.bsf;
    const std::size_t n = at(s.ncpu) * at(s.ncpv);
    const bool weights = s.nwgtu * s.nwgtv != 0;
    // Every value of the block is checked before its first line is appended. A refused value makes
    // the whole file -3, and the partial text is discarded.
    if (!allFixedFit(s.cp, 3 * n) || !allFixedFit(s.knotu, at(s.nknotu)) ||
        !allFixedFit(s.knotv, at(s.nknotv)) || (weights && !allFixedFit(s.wgt, n)) ||
        !fixedFits(t.upara[0]) || !fixedFits(t.upara[1]) || !fixedFits(t.vpara[0]) ||
        !fixedFits(t.vpara[1]))
        return kCannotWrite;
    // One RAT flag is written for both U and V. It is 1 only when weights exist and differ; equal
    // weights give 0 even though they are still listed under NUM_WP.
    const int rat = weights && rationalWeights(s.wgt, n) ? 1 : 0;
    put(out, "UM        %5d\n", s.mu);
    put(out, "VM        %5d\n", s.mv);
    put(out, "UPATCH    %5d\n", s.nsgmu);
    put(out, "VPATCH    %5d\n", s.nsgmv);
    put(out, "NUP       %5d\n", s.ncpu);
    put(out, "NVP       %5d\n", s.ncpv);
    put(out, "RATU      %5d\n", rat);
    put(out, "RATV      %5d\n", rat);
    put(out, "FORMU     %5d\n", 0);
    put(out, "FORMV     %5d\n", 0);
    put(out, "UNIMLTU   %5d\n", 0);
    put(out, "UNIMLTV   %5d\n", 0);
    put(out, "BLNK      \n");
    put(out, "BLNK      \n");
    put(out, "NUM_CP    %5d\n", static_cast<int>(n));
    // Points are listed by their flat index i, three coordinates each, in the order of cp.
    for (std::size_t i = 0; i < n; i++)
        put(out, "%s%5d  %20.8f%20.8f%20.8f\n", "CP ", static_cast<int>(i), s.cp[3 * i],
            s.cp[3 * i + 1], s.cp[3 * i + 2]);
    put(out, "NUM_WP    %5d\n", weights ? static_cast<int>(n) : 0);
    // The loop condition includes weights, so a surface without weights gets only the line NUM_WP
    // 0.
    for (std::size_t i = 0; weights && i < n; i++)
        put(out, "%s%5d  %20.8f\n", "WP ", static_cast<int>(i), s.wgt[i]);
    put(out, "NUM_KNOTU %5d\n", s.nknotu);
    for (int i = 0; i < s.nknotu; i++) put(out, "%s%5d  %20.8f\n", "KU ", i, s.knotu[at(i)]);
    put(out, "NUM_KNOTV %5d\n", s.nknotv);
    for (int i = 0; i < s.nknotv; i++) put(out, "%s%5d  %20.8f\n", "KV ", i, s.knotv[at(i)]);
    // One multiplicity per segment end: nsgmu segments give nsgmu + 1 lines.
    put(out, "NUM_MLTU  %5d\n", s.nsgmu + 1);
    for (int i = 0; i <= s.nsgmu; i++) put(out, "%s %5d  %10d\n", "MU ", i, s.mltu[at(i)]);
    put(out, "NUM_MLTV  %5d\n", s.nsgmv + 1);
    for (int i = 0; i <= s.nsgmv; i++) put(out, "%s %5d  %10d\n", "MV ", i, s.mltv[at(i)]);
    // The parameter ranges of the trimmed surface close the block.
    put(out, "PU  %20.8f  %20.8f\n", t.upara[0], t.upara[1]);
    put(out, "PV  %20.8f  %20.8f\n", t.vpara[0], t.vpara[1]);
    return 0;
}

// The block of a model-space curve.
static int writeCurveBlock(std::string* out, const LoopCurve& lc) {
    const Bcv& c = lc.bcv;
    const std::size_t n = at(c.ncp);
    const bool weights = c.nwgt != 0;
    if (!allFixedFit(c.cp, 3 * n) || !allFixedFit(c.knot, at(c.nknot)) ||
        (weights && !allFixedFit(c.wgt, n)) || !fixedFits(lc.para[0]) || !fixedFits(lc.para[1]))
        return kCannotWrite;
    put(out, "M          %5d\n", c.m);
    put(out, "SEG        %5d\n", c.nsgm);
    // RAT is derived from the weights as for the surface. nwgt equals ncp here, because
    // curveUsable has already passed.
    put(out, "RAT        %5d\n", weights && rationalWeights(c.wgt, n) ? 1 : 0);
    put(out, "FORM       %5d\n", 0);
    put(out, "UNIMLT     %5d\n", 0);
    put(out, "BLNK       \n");
    put(out, "BLNK       \n");
    put(out, "NUM_CP     %5d\n", c.ncp);
    for (std::size_t i = 0; i < n; i++)
        put(out, "%s%5d  %20.8f%20.8f%20.8f\n", "CP ", static_cast<int>(i), c.cp[3 * i],
            c.cp[3 * i + 1], c.cp[3 * i + 2]);
    put(out, "NUM_WP     %5d\n", weights ? c.nwgt : 0);
    for (std::size_t i = 0; weights && i < n; i++)
        put(out, "%s%5d  %20.8f\n", "WP ", static_cast<int>(i), c.wgt[i]);
    put(out, "NUM_KNOT   %5d\n", c.nknot);
    // The knot and multiplicity lines of a curve reuse the surface's U keys, KU and MU.
    for (int i = 0; i < c.nknot; i++) put(out, "%s %5d  %20.8f\n", "KU ", i, c.knot[at(i)]);
    put(out, "NUM_MLTU   %5d\n", c.nsgm + 1);
    for (int i = 0; i <= c.nsgm; i++) put(out, "%s %5d  %10d\n", "MU ", i, c.mlt[at(i)]);
    put(out, "P  %20.8f  %20.8f\n", lc.para[0], lc.para[1]);
    return 0;
}

// The block of a parameter-space curve: its power form and its end values.
static int writeUVBlock(std::string* out, const LoopCurve& lc) {
    const Bcv& c = lc.bcv;
    PolySpline ps;
    // The power form must have as many segments as the B-spline and at least 12 coefficients per
    // segment (4 powers times 3 coordinates); otherwise the result is -3.
    if (cagdBcvToPoly(c, &ps) != 0 || ps.nseg != c.nsgm || ps.brk.size() < at(ps.nseg) + 1 ||
        ps.coef.size() < 12 * at(ps.nseg))
        return kCannotWrite;
    // The end values are taken at the last breakpoint, where the last segment ends.
    const double t = c.brk[at(c.nsgm)];
    double value[4][3];
    // The four rows are the position and the first, second and third derivatives, each written as
    // the evaluator returns it.
    if (cagdEvalBcv(c, t, value[0]) != 0 || cagdEvalBcvD1(c, t, value[1]) != 0 ||
        cagdEvalBcvD2(c, t, value[2]) != 0 || cagdEvalBcvD3(c, t, value[3]) != 0)
        return kCannotWrite;
    if (!allFinite(ps.brk.data(), at(ps.nseg) + 1) ||
        !allFinite(ps.coef.data(), 12 * at(ps.nseg)) || !allFinite(&value[0][0], 12))
        return kCannotWrite;
    put(out, "BS        %5d\n", 2);
    put(out, "NDIM      %5d\n", 1);
    put(out, "NUM_BP    %5d\n", ps.nseg + 1);
    for (int i = 0; i <= ps.nseg; i++) put(out, "%s %20.8le\n", "BP ", ps.brk[at(i)]);
    static const char* const keys[3] = {"X_CRD", "Y_CRD", "Z_CRD"};
    // coef stores each segment power by power, three coordinates each (index 12j + 3k + d). Each
    // line lists one coordinate's four coefficients; for example, Y of segment 1 uses coef[13],
    // [16], [19] and [22].
    for (std::size_t j = 0; j < at(ps.nseg); j++) {
        for (std::size_t d = 0; d < 3; d++) {
            put(out, "%s%5d", keys[d], static_cast<int>(j));
            for (std::size_t k = 0; k <= 3; k++) put(out, "%20.8le", ps.coef[12 * j + 3 * k + d]);
            put(out, "\n");
        }
    }
    static const char* const ends[4] = {"VAL    ", "FST_D  ", "SCND_D ", "THRD_D "};
    for (int k = 0; k < 4; k++)
        put(out, "%s %20.8le%20.8le%20.8le\n", ends[k], value[k][0], value[k][1], value[k][2]);
    return 0;
}

int cagdWriteTbsfLoop(std::string* out, const Blop& loop, int* counter, int colour) {
    // Usability is checked again so the function can be used on its own; nothing is appended for
    // an unusable loop.
    if (!loopUsable(loop)) return kUnusable;
    for (int i = 0; i < loop.n3d; i++) {
        // The "*" closes the block before it, whether that is the loop's counts or the previous
        // curve.
        put(out, "*\n");
        cagdWriteTbsfHead(out, counter, "3D_EDGE", colour);
        const int status = writeCurveBlock(out, loop.tbcv[at(i)]);
        // A failure returns with part of the loop already appended. cagdWriteTbsfFile discards
        // that text without writing it.
        if (status != 0) return status;
    }
    for (int i = 0; i < loop.nuv; i++) {
        put(out, "*\n");
        cagdWriteTbsfHead(out, counter, "UV_EDGE", colour);
        const int status = writeUVBlock(out, loop.uv[at(i)]);
        if (status != 0) return status;
    }
    return 0;
}

// The dump of the trace log: counts, flags and ranges of the surface, each loop and curve.
static void traceSurface(const TrimSurface& t) {
    // The dump lists the inner count first, then the outer count.
    const int counts[2] = {t.ninner, t.nouter};
    traceIntArray("トリム面の情報(内R、外R)", counts, 2);
    const Bsf& s = t.bsf;
    traceInt("muP=", s.mu);
    traceInt("mvP=", s.mv);
    traceInt("ncpuP=", s.ncpu);
    traceInt("ncpvP=", s.ncpv);
    traceInt("nsgmuP=", s.nsgmu);
    traceInt("nsgmvP=", s.nsgmv);
    traceInt("nknotuP=", s.nknotu);
    traceInt("nknotvP=", s.nknotv);
    traceInt("nwgtuP=", s.nwgtu);
    traceInt("nwgtvP=", s.nwgtv);
    const int flags[4] = {s.upole, s.vpole, s.uperiod, s.vperiod};
    traceIntArray("flag=", flags, 4);
    traceRealArray("upara=", t.upara, 2);
    traceRealArray("vpara=", t.vpara, 2);
    auto traceLoop = [](const char* label, const Blop& b) {
        const int n[2] = {b.n3d, b.nuv};
        traceIntArray(label, n, 2);
        // The indices are also bounded by the vector sizes, because the dump runs before any check
        // of the counts.
        for (int i = 0; i < b.n3d && at(i) < b.tbcv.size(); i++) {
            const LoopCurve& lc = b.tbcv[at(i)];
            traceText("\n3D曲線", "");
            traceInt("mP=", lc.bcv.m);
            traceInt("ncpP=", lc.bcv.ncp);
            traceInt("nsgmP=", lc.bcv.nsgm);
            traceInt("nknotP=", lc.bcv.nknot);
            traceInt("nwgtP=", lc.bcv.nwgt);
            traceInt("periodP=", lc.bcv.period);
            traceRealArray("para=", lc.para, 2);
        }
        for (int i = 0; i < b.nuv && at(i) < b.uv.size(); i++) {
            const LoopCurve& lc = b.uv[at(i)];
            traceText("\nUV曲線", "");
            traceInt("mP=", lc.bcv.m);
            traceInt("ncpP=", lc.bcv.ncp);
            traceInt("nsgmP=", lc.bcv.nsgm);
            traceInt("nknotP=", lc.bcv.nknot);
            traceRealArray("para=", lc.para, 2);
        }
    };
    if (t.nouter > 0) traceLoop("\n外周ループの情報(3d,UV)", t.outer);
    for (int i = 0; i < t.ninner && at(i) < t.inner.size(); i++)
        traceLoop("\n内周ループの情報(3d,UV)", t.inner[at(i)]);
}

// The whole text of the file.
static int renderFile(int isurf, const TrimSurface& t, int colour, std::string* out) {
    // The whole surface is validated before the first character is appended, so -1 leaves out
    // empty.
    if (!surfaceUsable(t.bsf) || t.nouter < 0 || t.nouter > 1 || t.ninner < 0 ||
        at(t.ninner) > t.inner.size())
        return kUnusable;
    if (t.nouter == 1 && !loopUsable(t.outer)) return kUnusable;
    for (int i = 0; i < t.ninner; i++) {
        if (!loopUsable(t.inner[at(i)])) return kUnusable;
    }
    // Names continue from isurf × 100. Surface 3 with loops gets P0000301 for TRIM_S and P0000302
    // for BASE_S, and the loops and their curves follow.
    int counter = isurf * 100;
    put(out, "FILE       StdGeomFile\n");
    put(out, "VERSION    V02-001\n");
    put(out, "NUMBERS    %5d\n", 1);
    put(out, "***\n");
    // Any loop makes a TRIM_S entity with its loop counts, and the base follows as BASE_S. A
    // surface without loops is a single SURFACE entity.
    if (t.nouter > 0 || t.ninner > 0) {
        cagdWriteTbsfHead(out, &counter, "TRIM_S", colour);
        put(out, "NUM_OUTER  %5d\n", t.nouter);
        put(out, "NUM_INNER  %5d\n", t.ninner);
        put(out, "*\n");
        cagdWriteTbsfHead(out, &counter, "BASE_S", colour);
    } else {
        cagdWriteTbsfHead(out, &counter, "SURFACE", colour);
    }
    int status = writeSurfaceBlock(out, t);
    if (status != 0) return status;
    auto writeLoop = [&](const char* geometry, const Blop& b) {
        put(out, "*\n");
        cagdWriteTbsfHead(out, &counter, geometry, colour);
        put(out, "NUM_3D     %5d\n", b.n3d);
        put(out, "NUM_UV     %5d\n", b.nuv);
        return cagdWriteTbsfLoop(out, b, &counter, colour);
    };
    if (t.nouter == 1) status = writeLoop("OUTER", t.outer);
    // The inner loops stop at the first failure, and so does a failed outer loop.
    for (int i = 0; status == 0 && i < t.ninner; i++) status = writeLoop("INNER", t.inner[at(i)]);
    if (status != 0) return status;
    // "***" closes the last block and END ends the file.
    put(out, "***\n");
    put(out, "END\n");
    return 0;
}

int cagdWriteTbsfFile(const std::string& path, int isurf, const TrimSurface& tbsf, int colour) {
    TraceFrame frame(kTraceWriteFile, "cagdWriteTbsfFile");
    // The dump runs before validation, so an unusable surface still appears in the trace.
    traceSurface(tbsf);
    std::string text;
    int status = renderFile(isurf, tbsf, colour, &text);
    if (status == 0) {
        // The file is opened only once the text is complete. Mode "w" replaces any existing file
        // of that name.
        FILE* fp = std::fopen(path.c_str(), "w");
        if (fp == nullptr) {
            status = kCannotOpen;
        } else {
            // fputs returns a non-negative value on success, and ferror catches an earlier failed
            // buffered write. fclose can also fail while it flushes, so both results count.
            const bool written = std::fputs(text.c_str(), fp) >= 0 && std::ferror(fp) == 0;
            const bool closed = std::fclose(fp) == 0;
            if (!written || !closed) {
                // On either failure the partly written file is deleted.
                platformDeleteFile(path);
                status = kCannotWrite;
            }
        }
    }
    // Any non-zero status, from validation, opening or writing, is recorded under the trace
    // number.
    if (status != 0) traceError(kTraceWriteFile, status);
    return status;
}
