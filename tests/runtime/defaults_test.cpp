/*
 * Checks zmainSetDefaultParam, which fills nine parameter records from four levels: syslevel,
 * modeltype, noiselevel and qualitylevel. A base run at syslevel 8 with the other levels at 0
 * fixes the record defaults. Each later test varies one level and compares the switches that level
 * drives against a table of rows. Further tests check that levels outside the tables leave
 * switches at 0 rather than at stale values, and that zmainLevelParamCovered names which syslevel
 * and modeltype pairs the tables cover.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/params.h"

namespace {

// The nine records filled by zmainSetDefaultParam for one set of levels.
struct Defaults {
    SysParam sys;
    GenParam gen;
    GenShapeParam genshape;
    SegParam seg;
    SmoothParam smooth;
    SuperParam super;
    SubParam sub;
    PropParam prop;
    OutParam out;
};

// Runs the call for one set of levels, expects a return of 0, and hands back all nine records for
// comparison.
Defaults defaultsFor(int syslevel, int modeltype, int noiselevel, int qualitylevel) {
    Defaults d;
    EXPECT_EQ(
        zmainSetDefaultParam(syslevel, modeltype, noiselevel, qualitylevel, &d.sys, &d.gen,
                             &d.genshape, &d.seg, &d.smooth, &d.super, &d.sub, &d.prop, &d.out),
        0);
    return d;
}

}  // namespace

// Without level keys every switch has the default of the record tables, including the fields
// that have no line in the parameter dump.
TEST(DefaultParam, NoLevelKeysGiveTheRecordDefaults) {
    Defaults d = defaultsFor(8, 0, 0, 0);
    const SysParam& s = d.sys;
    // One row per field, in the record's order, named as in the record.
    const struct {
        const char* name;
        int got;
        int want;
    } rows[] = {
        {"preform", s.preform, 0},     {"layout", s.layout, 0},       {"segflg", s.segflg, 8},
        {"character", s.character, 1}, {"genflg", s.genflg, 8},       {"netflg", s.netflg, 5},
        {"plnflg", s.plnflg, 1},       {"primflg", s.primflg, 1},     {"streamflg", s.streamflg, 0},
        {"fltflg", s.fltflg, 1},       {"swapflg", s.swapflg, 1},     {"shellflg", s.shellflg, 1},
        {"conflg", s.conflg, 1},       {"reformflg", s.reformflg, 5}, {"uvflg", s.uvflg, 0},
        {"psmooth", s.psmooth, 0},     {"nsmooth", s.nsmooth, 1},     {"csmooth", s.csmooth, 3},
        {"propflg", s.propflg, 1},     {"fairflg", s.fairflg, 0},     {"precision", s.precision, 2},
        {"quality", s.quality, 0},     {"sysval", s.sysval, 0},       {"fragout", s.fragout, 0},
        {"regout", s.regout, 0},       {"segout", s.segout, 0},       {"mapout", s.mapout, 0},
        {"brepout", s.brepout, 0},     {"extraout", s.extraout, 0},   {"pform", s.pform, 0},
        {"fform", s.fform, 0},         {"update", s.update, 0},       {"polyout", s.polyout, 0},
        {"doctorflg", s.doctorflg, 0},
    };
    // Every field of the record has its row.
    static_assert(sizeof rows / sizeof rows[0] == sizeof(SysParam) / sizeof(int));
    // The row count check above works only while SysParam holds ints alone; a new int field then
    // stops compilation until it gets a row here.
    for (const auto& row : rows) EXPECT_EQ(row.got, row.want) << "SysParam." << row.name;

    EXPECT_EQ(d.out.maxtime, 0);
    EXPECT_EQ(d.gen.leadval, 0.0);
    EXPECT_EQ(d.gen.conang, 10.0);
    EXPECT_EQ(d.gen.cluster, 1);
    EXPECT_EQ(d.gen.gradlevel, 0);
    EXPECT_EQ(d.seg.realrate, 0.2);
    EXPECT_EQ(d.seg.numring, 3);
    EXPECT_EQ(d.seg.sharelimit, 0.1);
    EXPECT_EQ(d.genshape.shapeval, 32);
    EXPECT_EQ(d.genshape.angval, 30.0);
    EXPECT_EQ(d.genshape.gapallowance, 0.25);
    EXPECT_EQ(d.genshape.gapslope, 8.0);
    // The initial smoother and the main smoother of SuperParam must get identical defaults.
    for (const Smoother* sm : {&d.super.initsmoother, &d.super.smoother}) {
        EXPECT_EQ(sm->method, 1);
        EXPECT_EQ(sm->relaxval, 0.2);
        EXPECT_EQ(sm->numloop, 50);
        EXPECT_EQ(sm->neigh, 4);
        EXPECT_EQ(sm->frad, 2.0);
        EXPECT_EQ(sm->grad, 2.0);
        EXPECT_EQ(sm->dampflg, 1);
        EXPECT_EQ(sm->smoothtol, 0.1);
    }
    // The smooth record's frad and grad default to 0, while the smoothers' are 2.0.
    EXPECT_EQ(d.smooth.frad, 0.0);
    EXPECT_EQ(d.smooth.grad, 0.0);
    EXPECT_EQ(d.smooth.middle_smoothing, 1);
    EXPECT_EQ(d.smooth.limitnum, 2000);
}

// The syslevel groups: 7 or less, 8, 9. Group 7 or less leaves propflg alone (0).
TEST(DefaultParam, SyslevelChoosesTheGeneration) {
    // Only the columns that differ between groups vary per row; genflg, netflg, shellflg and
    // conflg must be the same in every group.
    struct Row {
        int syslevel, segflg, swapflg, reformflg, csmooth, propflg;
        double genang;
    };
    // Syslevel -3 behaves as 7. Syslevel 9 differs from 8 in csmooth 1, propflg 2, and a genang of
    // 15 instead of 6.
    const Row rows[] = {
        {-3, 7, 0, 4, 0, 0, 6.0},
        {7, 7, 0, 4, 0, 0, 6.0},
        {8, 8, 1, 5, 3, 1, 6.0},
        {9, 8, 1, 5, 1, 2, 15.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.syslevel);
        Defaults d = defaultsFor(r.syslevel, 0, 0, 0);
        EXPECT_EQ(d.sys.segflg, r.segflg);
        EXPECT_EQ(d.sys.genflg, 8);
        EXPECT_EQ(d.sys.netflg, 5);
        EXPECT_EQ(d.sys.swapflg, r.swapflg);
        EXPECT_EQ(d.sys.shellflg, 1);
        EXPECT_EQ(d.sys.conflg, 1);
        EXPECT_EQ(d.sys.reformflg, r.reformflg);
        EXPECT_EQ(d.sys.csmooth, r.csmooth);
        EXPECT_EQ(d.sys.propflg, r.propflg);
        EXPECT_EQ(d.gen.genang, r.genang);
    }
}

// Modeltype rows for syslevel 8 and 9 (the same table for both).
TEST(DefaultParam, ModeltypeChoosesShapesAtSyslevel8And9) {
    // The fair column drives three switches at once: fairflg, pform and update must all equal it.
    struct Row {
        int modeltype, character, plnflg, primflg, streamflg, fltflg, fair;
        int errorcalc, mergeproxy, patchlevel, mergelevel;
        double streamang, minangtol;
    };
    // Modeltypes 1 to 3 clear plnflg and primflg, turn on streamflg and fairing, and widen
    // streamang from 8 to 16. Modeltypes 10 to 12 clear character and the shape flags and raise
    // minangtol from 3 to 5.
    const Row rows[] = {
        {0, 1, 1, 1, 0, 1, 0, 3, 3, 2, 2, 30.0, 3.0},
        {1, 1, 0, 0, 1, 1, 1, 1, 2, 2, 2, 8.0, 3.0},
        {2, 1, 0, 0, 1, 1, 1, 1, 2, 2, 2, 12.0, 3.0},
        {3, 1, 0, 0, 1, 1, 1, 1, 2, 2, 2, 16.0, 3.0},
        {4, 1, 1, 1, 1, 1, 0, 3, 3, 3, 1, 20.0, 3.0},
        {5, 1, 1, 1, 1, 1, 0, 3, 3, 3, 2, 25.0, 3.0},
        {6, 1, 1, 1, 1, 1, 0, 3, 3, 3, 3, 30.0, 3.0},
        {7, 1, 1, 1, 0, 1, 0, 3, 3, 2, 1, 30.0, 3.0},
        {8, 1, 1, 1, 0, 1, 0, 3, 3, 2, 2, 30.0, 3.0},
        {9, 1, 1, 1, 0, 1, 0, 3, 3, 2, 3, 30.0, 3.0},
        {10, 0, 0, 0, 0, 0, 0, 3, 3, 2, 2, 30.0, 3.0},
        {11, 0, 0, 0, 0, 0, 0, 3, 3, 2, 2, 30.0, 4.0},
        {12, 0, 0, 0, 0, 0, 0, 3, 3, 2, 2, 30.0, 5.0},
    };
    // The same rows must hold at both syslevel 8 and 9.
    for (int syslevel : {8, 9}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message()
                         << "syslevel " << syslevel << " modeltype " << r.modeltype);
            Defaults d = defaultsFor(syslevel, r.modeltype, 0, 0);
            EXPECT_EQ(d.sys.character, r.character);
            EXPECT_EQ(d.sys.plnflg, r.plnflg);
            EXPECT_EQ(d.sys.primflg, r.primflg);
            EXPECT_EQ(d.sys.streamflg, r.streamflg);
            EXPECT_EQ(d.sys.fltflg, r.fltflg);
            EXPECT_EQ(d.sys.nsmooth, 1);
            EXPECT_EQ(d.sys.fairflg, r.fair);
            EXPECT_EQ(d.sys.pform, r.fair);
            EXPECT_EQ(d.sys.update, r.fair);
            EXPECT_EQ(d.sys.fform, 0);
            EXPECT_EQ(d.seg.errorcalc, r.errorcalc);
            EXPECT_EQ(d.seg.mergeproxy, r.mergeproxy);
            EXPECT_EQ(d.gen.patchlevel, r.patchlevel);
            EXPECT_EQ(d.seg.mergelevel, r.mergelevel);
            EXPECT_EQ(d.seg.streamang, r.streamang);
            EXPECT_EQ(d.seg.minangtol, r.minangtol);
        }
    }
}

// Modeltype rows for syslevel 7 or less: only 0, 1, 2, 3, 11 and 12 set anything.
TEST(DefaultParam, ModeltypeChoosesShapesAtSyslevel7) {
    struct Row {
        int modeltype, character, plnflg, primflg, fltflg, nsmooth, fair, nodeCurveSmooth;
    };
    // Modeltype 1 sets plnflg, primflg and fltflg to 2, and modeltype 12 clears nsmooth and
    // node_curve_smooth.
    const Row rows[] = {
        {0, 1, 1, 1, 1, 1, 0, 1}, {3, 1, 1, 1, 1, 1, 0, 1},  {1, 1, 2, 2, 2, 1, 0, 1},
        {2, 1, 0, 0, 1, 1, 1, 1}, {11, 0, 0, 0, 0, 1, 0, 1}, {12, 1, 1, 0, 0, 0, 0, 0},
    };
    // Every listed modeltype gives the same gen and seg values checked below: extranode 0,
    // mergeproxy 2 and minangtol 4.0.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.modeltype);
        Defaults d = defaultsFor(7, r.modeltype, 0, 0);
        EXPECT_EQ(d.sys.character, r.character);
        EXPECT_EQ(d.sys.plnflg, r.plnflg);
        EXPECT_EQ(d.sys.primflg, r.primflg);
        EXPECT_EQ(d.sys.streamflg, 0);
        EXPECT_EQ(d.sys.fltflg, r.fltflg);
        EXPECT_EQ(d.sys.nsmooth, r.nsmooth);
        EXPECT_EQ(d.sys.fairflg, r.fair);
        EXPECT_EQ(d.sys.pform, r.fair);
        EXPECT_EQ(d.sys.update, r.fair);
        EXPECT_EQ(d.gen.node_curve_smooth, r.nodeCurveSmooth);
        EXPECT_EQ(d.gen.cluster, 1);
        EXPECT_EQ(d.gen.genang, 6.0);
        EXPECT_EQ(d.gen.extranode, 0);
        EXPECT_EQ(d.seg.mergeproxy, 2);
        EXPECT_EQ(d.seg.mindistol, 0.2);
        EXPECT_EQ(d.seg.minangtol, 4.0);
    }
    // Another modeltype sets nothing: the shape switches stay 0, the records keep their base.
    Defaults d = defaultsFor(7, 5, 0, 0);
    // Against these base values (extranode 1, mergeproxy 3, minangtol 3.0), the listed modeltypes
    // are seen to overwrite those three fields.
    EXPECT_EQ(d.sys.character, 0);
    EXPECT_EQ(d.sys.plnflg, 0);
    EXPECT_EQ(d.sys.nsmooth, 0);
    EXPECT_EQ(d.gen.extranode, 1);
    EXPECT_EQ(d.seg.mergeproxy, 3);
    EXPECT_EQ(d.seg.minangtol, 3.0);
}

TEST(DefaultParam, NoiselevelLoosensTolerancesAndDropsTheShellPass) {
    struct Row {
        int noiselevel, crosslevel, simpleflg, shellflg;
        double errortol;
    };
    // Noiselevels 1 and 2 raise crosslevel to 5, clear shellflg, and loosen errortol to 0.5 and
    // 1.0. Levels 3 and -1 fall back to the level-0 values, and simpleflg stays 2 throughout.
    const Row rows[] = {
        {0, 1, 2, 1, 0.2}, {1, 5, 2, 0, 0.5},  {2, 5, 2, 0, 1.0},
        {3, 1, 2, 1, 0.2}, {-1, 1, 2, 1, 0.2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.noiselevel);
        Defaults d = defaultsFor(8, 0, r.noiselevel, 0);
        EXPECT_EQ(d.sub.crosslevel, r.crosslevel);
        EXPECT_EQ(d.super.simpleflg, r.simpleflg);
        EXPECT_EQ(d.super.errortol, r.errortol);
        EXPECT_EQ(d.sys.shellflg, r.shellflg);
    }
    // The noise step applies whatever the syslevel.
    EXPECT_EQ(defaultsFor(12, 0, 2, 0).super.errortol, 1.0);
}

TEST(DefaultParam, QualitylevelAddsSmoothingAndDeformation) {
    struct Row {
        int modeltype, qualitylevel, middle, plnflg, primflg, psmooth, pform, update;
    };
    // Qualitylevels 1 to 3 set psmooth and update. Levels 1 and 2 set middle smoothing to 13,
    // level 3 sets it to 11, and levels 2 and 3 set pform. Under modeltype 10, which clears plnflg
    // and primflg, levels 2 and 3 still yield 1 for both. Under modeltype 2, level 9 keeps that
    // modeltype's values, level 4 keeps its fair-driven pform and update, and level 1 clears
    // pform.
    const Row rows[] = {
        {0, 1, 13, 1, 1, 1, 0, 1}, {10, 2, 13, 1, 1, 1, 1, 1}, {10, 3, 11, 1, 1, 1, 1, 1},
        {2, 9, 1, 0, 0, 0, 0, 0},  {2, 1, 13, 0, 0, 1, 0, 1},  {2, 4, 1, 0, 0, 0, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "modeltype " << r.modeltype << " quality " << r.qualitylevel);
        Defaults d = defaultsFor(8, r.modeltype, 0, r.qualitylevel);
        EXPECT_EQ(d.smooth.middle_smoothing, r.middle);
        EXPECT_EQ(d.sys.plnflg, r.plnflg);
        EXPECT_EQ(d.sys.primflg, r.primflg);
        EXPECT_EQ(d.sys.psmooth, r.psmooth);
        EXPECT_EQ(d.sys.pform, r.pform);
        EXPECT_EQ(d.sys.update, r.update);
        // Precision stays 2 at every level, while quality takes the level's own value.
        EXPECT_EQ(d.sys.precision, 2);
        EXPECT_EQ(d.sys.quality, r.qualitylevel);
    }
}

// qualitylevel 4 is in no table: only quality changes.
TEST(DefaultParam, QualitylevelOutsideTheTableChangesOnlyQuality) {
    // Level 4 is compared with level 0; once quality is reset to 0, the whole SysParam must match
    // byte for byte.
    Defaults base = defaultsFor(8, 0, 0, 0);
    Defaults four = defaultsFor(8, 0, 0, 4);
    EXPECT_EQ(four.sys.quality, 4);
    four.sys.quality = 0;
    // SysParam holds ints only, so it has no padding to compare.
    EXPECT_EQ(std::memcmp(static_cast<const void*>(&base.sys), &four.sys, sizeof base.sys), 0);
    EXPECT_EQ(four.smooth.middle_smoothing, base.smooth.middle_smoothing);
}

// Levels outside the tables leave switches open; they start at 0 whatever the record held.
TEST(DefaultParam, SwitchesTheTablesLeaveOpenStartAtZero) {
    // Presetting fields to 77 catches any switch the call leaves unwritten.
    Defaults d;
    d.sys.segflg = d.sys.character = d.sys.shellflg = d.sys.doctorflg = 77;
    // Syslevel 10 is outside every group, so these fields must come back 0, while qualitylevel 3
    // still acts.
    zmainSetDefaultParam(10, 0, 0, 3, &d.sys, &d.gen, &d.genshape, &d.seg, &d.smooth, &d.super,
                         &d.sub, &d.prop, &d.out);
    EXPECT_EQ(d.sys.segflg, 0);
    EXPECT_EQ(d.sys.character, 0);
    EXPECT_EQ(d.sys.shellflg, 0);
    EXPECT_EQ(d.sys.precision, 2);
    EXPECT_EQ(d.sys.quality, 3);
    EXPECT_EQ(d.sys.plnflg, 1);  // set by qualitylevel 3
    EXPECT_EQ(d.sys.doctorflg, 0);

    // Modeltype 13 is outside the syslevel-8 table: segflg still follows the syslevel, but
    // character and nsmooth come back 0.
    Defaults e = defaultsFor(8, 13, 0, 0);
    EXPECT_EQ(e.sys.segflg, 8);
    EXPECT_EQ(e.sys.character, 0);
    EXPECT_EQ(e.sys.nsmooth, 0);
}

TEST(DefaultParam, LevelCoverageNamesTheOpenCombinations) {
    struct Row {
        int syslevel, modeltype;
        bool covered;
    };
    // Syslevels 8 and 9 cover modeltypes 0 and 12 but not 13 or -1. Syslevel 7 and below cover 0,
    // 1, 3, 11 and 12 but not 4 or 10. Syslevel 10 is not covered even with modeltype 0.
    const Row rows[] = {
        {8, 0, true}, {9, 12, true}, {8, 13, false}, {9, -1, false}, {10, 0, false}, {7, 0, true},
        {7, 3, true}, {7, 11, true}, {7, 12, true},  {7, 4, false},  {0, 10, false}, {-2, 1, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(zmainLevelParamCovered(r.syslevel, r.modeltype), r.covered)
            << r.syslevel << " " << r.modeltype;
}
