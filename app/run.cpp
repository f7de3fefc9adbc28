#include "app/run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/attribute.h"
#include "app/meshfile.h"
#include "app/modelcheck.h"
#include "app/paramfile.h"
#include "app/runpaths.h"
#include "app/surfgen.h"
#include "brep/model.h"
#include "brep/shell.h"
#include "brep/shellpass.h"
#include "bspline/records.h"
#include "export/iges/exporter.h"
#include "export/step/exporter.h"
#include "mesh/generator.h"
#include "mesh/mesh.h"
#include "mesh/smoothfile.h"
#include "platform/files.h"
#include "runtime/params.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/classes.h"

namespace {

// The texts of a run: where it runs, its name and its files.
struct RunTexts {
    std::string hostname;   // current folder at the start
    std::string setname;    // parameter file name without folder and last extension
    std::string textname;   // parameter file path
    std::string pathname;   // run folder ("pathname=", else the current folder)
    std::string meshpath;   // mesh file path
    std::string filetype;   // "binary", "ascii" or "obj"
    std::string igesfile;   // IGES file path
    std::string stepfile;   // STEP file path
    std::string outfolder;  // pathname/<set>_output
    std::string runfile;    // progress file: pathname/<set>_progress.txt
    std::string logfile;    // trace log: pathname/<set>.log
};

// The four level values and the nine parameter records of a run.
struct RunParams : ParamRecords {
    int syslevel = 8;
    int modeltype = 0;
    int noiselevel = 0;
    int qualitylevel = 0;
};

// Everything the entry point holds for the whole run.
struct Run {
    bool verbose = false;  // "snap": print the run's texts on standard output
    bool usage = false;    // no parameter file named, or an option word: say how to call
    RunTexts texts;
    Genprm genprm;
    RunParams params;
    int facetCount = 0;    // facets read from the mesh file
    MeshBuildDrops drops;  // what the mesh build left out or turned, and whether the mesh closes
    MeshData mesh;         // the welded mesh of the run
    SurfTables tables;     // the surface tables and the bound model of the surface generator
    std::vector<SurfaceAttribute> attr;  // numsurf + 1 colours
    ShellData shells;                    // the shell pass's shells
    ModelData shellmodel;                // the shell pass's model
    ShellCount shellCount;               // the shells the written files hold
    ShellPassFigures shellFigures;       // what decided the shell pass's geometric level
};

}  // namespace

// Ends the run with status: prints it when verbose, and returns it.
static int endRun(const Run& run, int status) {
    if (run.verbose) std::printf("stat = %d\n", status);
    std::fflush(stdout);
    return status;
}

// The current folder and the command line; with "snap" the run prints what it found.
static void readCommandLine(int argc, const char* const* argv, Run* run) {
    RunTexts& t = run->texts;
    t.hostname = platformCurrentFolder();
    zmainGetArgument(argc, argv, t.hostname, &t.setname, &t.textname);
    run->usage = argc < 2 || argv[1][0] == '-';
    run->verbose = argc == 3 && std::strcmp(argv[2], "snap") == 0;
    if (!run->verbose) return;
    std::printf("argc = %d\n", argc);
    for (int i = 0; i < 3; i++) std::printf("argv[%d] = %s\n", i, argv[i]);
    std::printf("hostname = %s\n", t.hostname.c_str());
    std::printf("setname = %s\n", t.setname.c_str());
    std::printf("textname = %s\n", t.textname.c_str());
}

// Status of a run that cannot write a CAD file its parameters ask for.
static constexpr int kRunExportFailed = 64;

// The path keys. Without "pathname=" the run's files lie in the current folder.
static int readRunPaths(Run* run) {
    RunTexts& t = run->texts;
    t.pathname = t.hostname;
    int status = zmainReadPathParam(t.textname, &t.pathname, &t.meshpath, &t.filetype, &t.igesfile,
                                    &t.stepfile);
    if (status != 0) {
        // A parameter file that cannot be read after no argument or an option word (--help):
        // the caller may not know how the program is called.
        if (run->usage)
            std::fprintf(
                stderr,
                "usage: quillon [parameter-file] [snap]\n"
                "  converts the mesh the parameter file names (without a file: quillon.txt "
                "in the current folder; examples/plate.txt is one to start from)\n");
        return status;
    }
    // The log and the progress file go in the run folder: a folder that is not there stops the
    // run before any work.
    if (!platformIsFolder(t.pathname)) {
        std::fprintf(stderr, "pathname=%s: the run folder does not exist\n", t.pathname.c_str());
        return 1;
    }
    if (run->verbose) {
        std::printf("pathname = %s\n", t.pathname.c_str());
        std::printf("filename = %s\n", t.meshpath.c_str());
        std::printf("filetype = %s\n", t.filetype.c_str());
        std::printf("igesfile = %s\n", t.igesfile.c_str());
        std::printf("stepfile = %s\n", t.stepfile.c_str());
    }
    // The CAD files are written after the whole conversion: a folder for them that is not there
    // is told now, with the status of a CAD file that cannot be written, not minutes later.
    std::string cadFolder, cadName;
    platformSplitPath(t.igesfile, &cadFolder, &cadName);
    if (!cadFolder.empty() && !platformIsFolder(cadFolder)) {
        std::fprintf(stderr, "%s: the folder of the CAD files does not exist\n",
                     t.igesfile.c_str());
        return kRunExportFailed;
    }
    return 0;
}

// The output folder and the exporters' Genprm.
static void makeGenprm(Run* run) {
    RunTexts& t = run->texts;
    t.outfolder = zmainRunFile(t.pathname, t.setname, "_output");
    srfit3AlcGenprm(&run->genprm);
    run->genprm.outfolder = t.outfolder;
    run->genprm.igesfile = t.igesfile;
    run->genprm.stepfile = t.stepfile;
    // The smoothed mesh files of the stages go in the output folder too.
    poly2SetSmoothFileFolder(t.outfolder);
}

// Opens the progress file and the trace log of the run.
static void openRunFiles(Run* run) {
    RunTexts& t = run->texts;
    t.runfile = zmainRunFile(t.pathname, t.setname, "_progress.txt");
    t.logfile = zmainRunFile(t.pathname, t.setname, ".log");
    traceOpen(t.runfile.c_str(), t.logfile.c_str());
    if (run->verbose) {
        std::printf("runfile = %s\n", t.runfile.c_str());
        std::printf("logfile = %s\n", t.logfile.c_str());
    }
}

// A level combination for which the tables leave stage switches open gets one warning line;
// those switches start at 0.
static void warnUncoveredLevels(const RunParams& p) {
    if (zmainLevelParamCovered(p.syslevel, p.modeltype)) return;
    if (p.syslevel >= 10) {
        std::fprintf(stderr,
                     "Warning: syslevel=%d has no default stage switches; they start at 0\n",
                     p.syslevel);
    } else {
        std::fprintf(stderr,
                     "Warning: modeltype=%d has no default shape switches at syslevel %d; they "
                     "start at 0\n",
                     p.modeltype, p.syslevel);
    }
}

// The level keys, the defaults they choose, the stage keys and the parameter dump.
static int readRunParameters(Run* run) {
    const RunTexts& t = run->texts;
    RunParams& p = run->params;
    int status =
        zmainReadLevelParam(t.textname, &p.syslevel, &p.modeltype, &p.noiselevel, &p.qualitylevel);
    if (status != 0) return status;
    warnUncoveredLevels(p);
    zmainSetDefaultRecords(p.syslevel, p.modeltype, p.noiselevel, p.qualitylevel, &p);
    status = zmainReadSysParam(t.textname, &p.sys, &p.gen, &p.genshape, &p.seg, &p.super, &p.sub,
                               &p.prop, &p.out);
    if (status != 0) return status;
    zmainSnapSysParam(t.pathname.c_str(), t.setname.c_str(), t.meshpath.c_str(), t.igesfile.c_str(),
                      t.stepfile.c_str(), p.syslevel, p.modeltype, p.noiselevel, p.qualitylevel,
                      p.sys, p.gen, p.genshape, p.seg, p.smooth, p.super, p.sub, p.prop, p.out);
    return zmainCheckSysParam(p.gen, p.seg, p.super, p.prop);
}

// Status of a run whose mesh holds no polygon once the mesh generator has built it.
static constexpr int kRunEmptyMesh = 5;

// Whether the mesh holds a live polygon (loop 0 is the exterior).
static bool hasLivePolygon(const MeshData& mesh) {
    for (int i = 1; i < mesh.loop.num; i++)
        if (mesh.loop.list[i].flag != 0) return true;
    return false;
}

// The facets the build left out and those it turned over to agree with their piece of the
// mesh: one warning line on standard error when there are any, and the counts in the log under
// the mesh generator's trace number.
static void reportDroppedFacets(const std::string& meshpath, int facets,
                                const MeshBuildDrops& drops) {
    TraceFrame frame(30101, "zmainDroppedFacets");
    traceInt("numdegen=", drops.degenerate);
    traceInt("numconflict=", drops.conflicting);
    traceInt("numflip=", drops.flipped);
    const int other = drops.conflicting > 0 ? drops.conflicting : 0;
    char turned[160] = "";
    if (drops.flipped > 0)
        std::snprintf(turned, sizeof turned,
                      "%d facet%s turned over to agree with the orientation of %s piece of the "
                      "mesh",
                      drops.flipped, drops.flipped == 1 ? " was" : "s were",
                      drops.flipped == 1 ? "its" : "their");
    if (drops.degenerate + other == 0) {
        if (drops.flipped > 0)
            std::fprintf(stderr,
                         "Warning: %s: %d of the %d facets were turned over to agree with "
                         "the orientation of their piece of the mesh\n",
                         meshpath.c_str(), drops.flipped, facets);
        return;
    }
    if (drops.conflicting < 0) {
        std::fprintf(stderr,
                     "Warning: %s: %d of the %d facets were left out of the mesh as degenerate "
                     "(an edge shorter than 1e-10 or coincident corners)\n",
                     meshpath.c_str(), drops.degenerate, facets);
        return;
    }
    std::fprintf(stderr,
                 "Warning: %s: %d of the %d facets were left out of the mesh: %d degenerate (an "
                 "edge shorter than 1e-10 or coincident corners), %d with corners welded together "
                 "or an orientation that conflicts with a neighbour's%s%s\n",
                 meshpath.c_str(), drops.degenerate + other, facets, drops.degenerate, other,
                 drops.flipped > 0 ? "; " : "", turned);
}

// Sizes of a part that a millimetre model hardly has: under 0.1 mm across it was most likely
// written in metres, over 10 m across in microns.
static constexpr double kSmallestPart = 0.1;
static constexpr double kLargestPart = 10000.0;

// A mesh whose size says metres or microns gets one warning line; the run goes on.
static void warnUnlikelySize(const std::string& meshpath, const MeshData& mesh) {
    const double size = zmainMeshExtent(mesh);
    if (size >= kSmallestPart && size <= kLargestPart) return;
    std::fprintf(stderr,
                 "Warning: %s: the part is %g mm across (the largest side of its bounding box); "
                 "the run expects millimetres and a part between %g mm and %g mm: a mesh in "
                 "metres or microns needs super.scaling=1 and super.scale=<factor to mm>\n",
                 meshpath.c_str(), size, kSmallestPart, kLargestPart);
}

// Reads the mesh file in the precision sys.precision asks for and turns it into the run's
// working mesh with the mesh generator of that precision; the facet soup is released before
// returning.
static int readRunMesh(Run* run) {
    const RunTexts& t = run->texts;
    const RunParams& p = run->params;
    int precision = p.sys.precision;
    FacetSoup soup;
    int status = zmainReadFacetSoup(t.meshpath.c_str(), t.filetype.c_str(), precision, &soup);
    if (status != 0) return status;
    run->facetCount = soup.n;
    MeshBuildDrops& drops = run->drops;
    status = precision == 1 ? superMainMeshGeneratorSSoup(soup.n, &soup.sfacets, p.sys, p.seg,
                                                          p.super, &run->mesh, &drops)
                            : superMainMeshGeneratorSoup(soup.n, &soup.facets, p.sys, p.seg,
                                                         p.super, &run->mesh, &drops);
    zmainFreFacetSoup(&soup);
    if (status != 0) return status;
    reportDroppedFacets(t.meshpath, run->facetCount, drops);
    if (!hasLivePolygon(run->mesh)) {
        std::fprintf(stderr, "%s: no polygon is left once the mesh is built\n", t.meshpath.c_str());
        return kRunEmptyMesh;
    }
    warnUnlikelySize(t.meshpath, run->mesh);
    return 0;
}

// The progress settings of the parameters: a fixed total time from out.maxtime.
// The weight of the linear progress table grows with the facet count.
static void setProgress(const Run& run) {
    if (run.params.out.maxtime > 0) progressFixTotalTime(run.params.out.maxtime);
    progressSetWeight(run.facetCount < 300000 ? run.facetCount / 300000.0 : 1.0);
    progressWriteStep(1, "Main", 1);
}

// Status of a run out of memory for its surface tables (the status of a mesh that does not fit in
// memory; 2 is the status of a binary STL shorter than it says).
static constexpr int kRunNoMemory = 4;
// Status of a run that wrote its files but whose model misses the mesh: a face far from its
// region, much of the mesh uncovered, or a closed mesh that gives an open model.
static constexpr int kRunModelSuspect = 65;

// The surface tables, sized for the polygons of the mesh the generator built (the refinement of
// super.denselevel multiplies them), at least for the file's facets (minpoly is positive once the
// parameters are checked).
static int allocSurfaceTables(Run* run) {
    const int polygons = std::max(run->facetCount, zmainLivePolygons(run->mesh));
    const int entries = superSurfTableEntries(polygons, run->params.gen.minpoly);
    if (entries == 0) return kRunNoMemory;
    return superAlcSurfTables(entries, &run->tables) == 0 ? 0 : kRunNoMemory;
}

// The exporter's status told: 0 for a file in place; a warning line for a file written with
// surfaces left out (leftOut); else the message that ends the run with kRunExportFailed.
static int judgeExport(const char* kind, const std::string& path, int status, int leftOut) {
    if (status == 0) return 0;
    if (status == leftOut) {
        std::fprintf(stderr,
                     "Warning: %s: the %s file was written with surfaces left out (exporter "
                     "status %d; see the log)\n",
                     path.c_str(), kind, status);
        return 0;
    }
    std::fprintf(stderr, "%s: the %s file cannot be written (exporter status %d)\n", path.c_str(),
                 kind, status);
    return kRunExportFailed;
}

// The IGES file when out.igesfile asks for it. Level 0 writes only the per-surface files.
// tellNone: whether a level that writes no IGES file is told; the shell pass exports a second
// time and passes false, so that the warning comes once per run.
static int exportIges(const Run& run, bool tellNone) {
    const OutParam& out = run.params.out;
    if (out.igesfile == 0) return 0;
    const int status =
        MainIgesExporter(out.igeslevel, out.igeslog, out.igesinfo, run.genprm, run.tables.numsurf,
                         run.tables.flags, run.attr, run.tables.tbsf);
    // Levels 1 to 3 write the IGES file; level 0 the per-surface files only, any other none.
    if (tellNone && status == 0 && (out.igeslevel < 1 || out.igeslevel > 3))
        std::fprintf(stderr,
                     "Warning: %s: no IGES file was written: out.igeslevel=%d writes none "
                     "(levels 1 to 3 write it)\n",
                     run.texts.igesfile.c_str(), out.igeslevel);
    return judgeExport("IGES", run.texts.igesfile, status, kIgesSurfacesLeftOut);
}

// The STEP file when out.stepfile asks for it, from the given model and shells.
static int exportStep(const Run& run, const ModelData& model, const ShellData& shells) {
    const RunParams& p = run.params;
    if (p.out.stepfile == 0) return 0;
    const int status = superMainStepExporter(p.sys, p.sub, run.genprm, run.tables.numsurf,
                                             run.tables.flags, run.tables.tbsf, model, shells);
    return judgeExport("STEP", run.texts.stepfile, status, 6);
}

// The surface generator over the run's mesh and tables, with the given region stages.
static int generateSurfaces(Run* run, const SurfRegionStages& stages) {
    const RunParams& p = run->params;
    const SurfGenParams gp{p.sys, p.gen, p.seg, p.genshape, p.super, p.sub, p.prop};
    SurfGenOut out = superSurfGenOut(&run->tables);
    const int status = superSurfGenerate(run->mesh, gp, p.smooth, stages, &out);
    int made = 0;
    for (int i = 1; i <= run->tables.numsurf && static_cast<size_t>(i) < run->tables.flags.size();
         i++)
        if (run->tables.flags[static_cast<size_t>(i)] != 0) made++;
    if (status == 0 && made > 0) return 0;
    // A mesh with fewer than two regions' worth of polygons cannot give a part of two faces or
    // more (no face wraps around): that is said in place of the stage's or the empty model's line.
    const int polygons = zmainLivePolygons(run->mesh);
    const int regions = polygons / p.gen.minpoly;
    if (regions < 2) {
        std::fprintf(stderr,
                     "%s: too few facets for genpara.minpoly=%d: %d facets give at most %d "
                     "regions\n",
                     run->texts.meshpath.c_str(), p.gen.minpoly, polygons, regions);
        return status;
    }
    // A run that ends inside the generator names the stage; the status is the stage's own,
    // passed on, which the words "status of the surface generator" tell from the run's own.
    if (status != 0) {
        const char* stage = run->tables.failedStage != nullptr ? run->tables.failedStage
                                                               : "a stage of the surface generator";
        std::fprintf(stderr,
                     "%s: no CAD model could be made of this mesh: %s failed, status %d of the "
                     "surface generator (its error line is in %s)\n",
                     run->texts.meshpath.c_str(), stage, status, run->texts.logfile.c_str());
        return status;
    }
    // A run that makes no surface still writes its (empty) CAD files; the model check ends it
    // with the status of a suspect model. The line says why: the log holds the stages' lines only
    // where their trace numbers are switched on.
    const int route = p.super.simpleflg;
    char why[160];
    if (route != 0 && route != 1 && route != 2 && route != 10)
        std::snprintf(why, sizeof why, "super.simpleflg=%d selects no surface route", route);
    else if (run->tables.numsurf == 0)
        std::snprintf(why, sizeof why, "the stages made no trimmed surface");
    else
        std::snprintf(why, sizeof why,
                      "the stages made %d trimmed surface%s, none of which could be written",
                      run->tables.numsurf, run->tables.numsurf == 1 ? "" : "s");
    std::fprintf(stderr,
                 "Warning: %s: no surface could be made of this mesh, so the CAD files hold "
                 "no face: %s\n",
                 run->texts.meshpath.c_str(), why);
    return 0;
}

// The colour of every surface; the region tables are released afterwards.
static int colourSurfaces(Run* run) {
    const int status =
        srfit3SetAttribute(run->params.out.colorpattern, run->tables.numsurf, run->tables.flags,
                           run->tables.info, run->tables.fclass, &run->attr);
    run->tables.info = std::vector<RegionInfo>();
    run->tables.fclass = {};
    return status;
}

// The faces written: the flagged trimmed surfaces.
static int countFaces(const Run& run) {
    int n = 0;
    for (int i = 1; i <= run.tables.numsurf && static_cast<size_t>(i) < run.tables.flags.size();
         i++)
        if (run.tables.flags[static_cast<size_t>(i)] != 0) n++;
    return n;
}

// The shell pass and, when its geometric level is above 0, the second export from the shell
// model. The shell model and the shells are released afterwards whatever the level.
static int runShellPass(Run* run) {
    const RunParams& p = run->params;
    int status = superMainShellGenerator(run->tables.model, p.sys, p.gen, p.sub,
                                         run->tables.numsurf, run->tables.flags, &run->tables.tbsf,
                                         &run->shellmodel, &run->shells, &run->shellFigures);
    if (status != 0) {
        std::fprintf(stderr,
                     "%s: the shell pass (superMainShellGenerator) failed, status %d of the shell "
                     "pass (its error line is in %s)\n",
                     run->texts.meshpath.c_str(), status, run->texts.logfile.c_str());
        return status;
    }
    progressWriteStep(98, "Main", 4);
    run->shellCount = zmainCountShells(true, run->shells, countFaces(*run));
    if (run->shells.geomlevel > 0) {
        status = exportIges(*run, false);
        if (status != 0) return status;
        status = exportStep(*run, run->shellmodel, run->shells);
        if (status != 0) return status;
    }
    srfit3FreModelData(&run->shellmodel);
    srfit3FreShellData(&run->shells);
    return 0;
}

// Releases the bound model and the trimmed surfaces with their tables.
static void releaseSurfaces(Run* run) {
    srfit3FreModelData(&run->tables.model);
    srfit3FreModelData(&run->shellmodel);
    for (int i = 1; i <= run->tables.numsurf && static_cast<size_t>(i) < run->tables.tbsf.size();
         i++) {
        TrimSurface& t = run->tables.tbsf[static_cast<size_t>(i)];
        if (run->tables.flags[static_cast<size_t>(i)] != 0 && t.bsf.mu != 0 && t.bsf.mv != 0 &&
            t.nouter != 0)
            cagdFreTbsf(&t);
    }
    run->tables.flags = {};
    run->tables.tbsf = {};
    run->attr = {};
}

// Releases the Genprm, the bound model, the trimmed surfaces and the mesh, reports the last
// progress step and writes the end lines of the log and the progress file.
static void finishRun(Run* run) {
    srfit2FreGenprm(&run->genprm);
    releaseSurfaces(run);
    mesh3FreMeshData(&run->mesh);
    progressWriteStep(100, "Main", 5);
    traceWriteRunEnd();
    progressWriteEnd();
    traceClose();
}

// Faces listed by number in a warning line, at most this many.
static constexpr int kListedFaces = 12;
// A model leaving more than this share of the mesh area uncovered (percent) is suspect.
static constexpr double kUncoveredShare = 3.0;

// The deviation from the mesh that a face may have at most: a multiple of genpara.maxtol, the
// largest fit error the surface stages accept.
static double allowedDeviation(const GenParam& gen) {
    return 10.0 * gen.maxtol;
}

// One warning line for the faces whose figure exceeds limit: "<mesh>: N of the M faces <what>
// by more than <limit> mm<why>: face i by X mm[ (mean Y mm)], ..." (at most kListedFaces named).
template <class Figure, class Mean>
static void warnFaces(const Run& run, const ModelFit& fit, double limit, Figure figure, Mean mean,
                      const char* what, const char* why) {
    std::string list;
    int far = 0;
    for (const FaceFit& f : fit.perFace) {
        if (!(figure(f) > limit)) continue;
        far++;
        if (far > kListedFaces) continue;
        char item[96];
        if (mean(f) >= 0.0)
            std::snprintf(item, sizeof item, "%sface %d by %.3f mm (mean %.3f mm)",
                          far > 1 ? ", " : "", f.face, figure(f), mean(f));
        else
            std::snprintf(item, sizeof item, "%sface %d by %.3f mm", far > 1 ? ", " : "", f.face,
                          figure(f));
        list += item;
    }
    if (far == 0) return;
    if (far > kListedFaces) list += ", ...";
    std::fprintf(stderr, "Warning: %s: %d of the %d faces %s by more than %.3f mm%s: %s\n",
                 run.texts.meshpath.c_str(), far, fit.faces, what, limit, why, list.c_str());
}

// The lines of the bound model that only one face uses: where the faces did not bind.
static int countUnboundLines(const ModelData& model) {
    int n = 0;
    for (int l = 1; l <= model.numline; l++) {
        const size_t i = static_cast<size_t>(l);
        if (i < model.lineflag.size() && i < model.lineuse.size() && model.lineflag[i] != 0 &&
            model.lineuse[i] == 1)
            n++;
    }
    return n;
}

// The smallest subpara.shellrate, in hundredths, that lets a gap rate pass (the pass refuses a
// rate above the key's value).
static double passingShellRate(double gaprate) {
    double rate = std::ceil(gaprate * 100.0) / 100.0;
    if (rate < gaprate) rate += 0.01;
    return rate;
}

// What the run knows of why a closed mesh gave an open model, as "; ..." phrases for the warning
// line: facets the build left out, lines of the bound model that bound one face only, and the
// shell pass's refusal of its shell model with the key that would let it pass.
static std::string openModelCauses(const Run& run) {
    std::string causes;
    char text[512];
    const MeshBuildDrops& d = run.drops;
    // Only a facet whose loss leaves a hole can open the model: not a degenerate one, not one
    // whose corners the weld made meet (degenerate ones weld so too), not a copy of a facet that
    // stays.
    const int welded = std::max(0, d.collapsed - d.degenerate);
    const int leftOut = std::max(0, d.conflicting) - std::max(0, d.copies) - welded;
    if (leftOut > 0) {
        std::snprintf(text, sizeof text,
                      "; %d facet%s left out of the mesh, the likely cause (see the warning "
                      "on the facets left out)",
                      leftOut, leftOut == 1 ? " was" : "s were");
        causes += text;
    }
    const int unbound = countUnboundLines(run.tables.model);
    if (unbound > 0) {
        std::snprintf(text, sizeof text, "; %d lines of the bound model border one face only",
                      unbound);
        causes += text;
    }
    const ShellPassFigures& f = run.shellFigures;
    const RunParams& p = run.params;
    if (f.checked && (f.errgeom > 0 || f.errtopo > 0)) {
        std::snprintf(text, sizeof text,
                      "; the shell pass found %d geometric and %d topological errors in its "
                      "shell model and kept the faces apart",
                      f.errgeom, f.errtopo);
        causes += text;
    }
    if (f.measured && f.refused) {
        // The pass refuses a rate above the key: the mean gap after the exchange against the
        // larger of the gap before and genpara.mintol, the worst fifth against the larger of its
        // value before and genpara.maxtol.
        const double meanBase = std::max(f.meanval, p.gen.mintol);
        const double worstBase = std::max(f.maxval, p.gen.maxtol);
        std::snprintf(text, sizeof text,
                      "; the shell pass refused its shell model for its gaps (gap rate %.3f above "
                      "subpara.shellrate=%g): mean gap %.4g mm against %.4g mm allowed (%g x "
                      "%.4g mm, genpara.mintol or the mean gap before), worst fifth %.4g mm "
                      "against %.4g mm allowed (%g x %.4g mm, genpara.maxtol or the worst fifth "
                      "before): subpara.shellrate=%.2f would let it pass",
                      f.gaprate, p.sub.shellrate, f.newmeanval, p.sub.shellrate * meanBase,
                      p.sub.shellrate, meanBase, f.newmaxval, p.sub.shellrate * worstBase,
                      p.sub.shellrate, worstBase, passingShellRate(f.gaprate));
        causes += text;
    }
    return causes;
}

// Measures the written model against the mesh, prints the summary line on standard output and one
// warning line per problem on standard error. Returns 0, or kRunModelSuspect when a face misses
// its region, a face reaches beyond the mesh's box, too much of the mesh is uncovered, or a
// closed mesh gives an open model; kRunNoMemory (no summary line) when the check cannot get its
// memory.
static int checkModel(Run* run) {
    TraceFrame frame(30101, "zmainCheckModel");
    const double limit = allowedDeviation(run->params.gen);
    ModelFit fit;
    fit.shells = run->shellCount;
    const int measured = zmainMeasureModelFit(run->mesh, run->tables.regionmap, run->tables.numsurf,
                                              run->tables.flags, run->tables.tbsf, limit, &fit);
    if (measured == 2) {
        // The files are written and stay; the run ends as one out of memory.
        std::fprintf(stderr, "%s: the model check cannot get the memory it needs\n",
                     run->texts.meshpath.c_str());
        return kRunNoMemory;
    }
    if (measured != 0) {
        // The region map is missing only when no stage made regions: no face covers the mesh.
        fit.faces = countFaces(*run);
        fit.uncoveredShare = 100.0;
    }
    // The mesh is closed when the built mesh is, or when the mesh as read is (every welded edge
    // used by two facets, orientation aside, once copies of a facet and facets with corners
    // welded together are set aside): the built mesh lacks the facets the build left out.
    if (run->drops.closedAsRead == 1) fit.closedMesh = true;
    traceInt("numface=", fit.faces);
    traceReal("maxdist=", fit.maxdist);
    traceReal("avedist=", fit.meandist);
    traceReal("uncovered=", fit.uncoveredShare);
    double reach = 0.0;
    for (const FaceFit& f : fit.perFace) reach = std::max(reach, f.reach);
    traceReal("maxreach=", reach);
    const std::string shells = zmainShellPhrase(fit.shells);
    std::printf(
        "quillon: %d faces written, %s; distance from the mesh: largest %.3f mm, mean %.3f mm; "
        "%.2f %% of the mesh area uncovered\n",
        fit.faces, shells.c_str(), fit.maxdist, fit.meandist, fit.uncoveredShare);
    std::fflush(stdout);

    bool suspect = false;
    for (const FaceFit& f : fit.perFace)
        suspect = suspect || f.maxdist > limit || f.awayMax > limit || f.reach > limit;
    warnFaces(
        *run, fit, limit, [](const FaceFit& f) { return f.maxdist; },
        [](const FaceFit& f) { return f.meandist; }, "miss their mesh regions",
        " (10 x genpara.maxtol)");
    warnFaces(
        *run, fit, limit, [](const FaceFit& f) { return f.awayMax; },
        [](const FaceFit& f) { return f.awayMean; }, "lie away from the mesh",
        " (10 x genpara.maxtol)");
    warnFaces(
        *run, fit, limit, [](const FaceFit& f) { return f.reach; },
        [](const FaceFit&) { return -1.0; }, "reach beyond the mesh's bounding box", "");
    if (fit.uncoveredShare > kUncoveredShare) {
        suspect = true;
        // A run without a face has said so already.
        if (fit.faces > 0)
            std::fprintf(stderr,
                         "Warning: %s: %.2f %% of the mesh area (%.6g of %.6g mm2) lies farther "
                         "than %.3f mm from the faces of its regions\n",
                         run->texts.meshpath.c_str(), fit.uncoveredShare, fit.uncoveredArea,
                         fit.meshArea, limit);
    }
    const ShellCount& s = fit.shells;
    if (fit.faces > 0 && fit.closedMesh && s.grouped && s.open > 0) {
        suspect = true;
        const std::string causes = openModelCauses(*run);
        std::fprintf(stderr,
                     "Warning: %s: the mesh is closed but the model is not: %s of %d faces%s\n",
                     run->texts.meshpath.c_str(), shells.c_str(), fit.faces, causes.c_str());
    }
    // The files write each closed shell as a solid of its own, a void's wall included: a reader
    // would find the void as a second solid rather than the part's one hollow solid.
    const int voids = run->drops.voids;
    if (fit.faces > 0 && voids > 0 && s.grouped && s.closed > 1) {
        suspect = true;
        std::fprintf(stderr,
                     "Warning: %s: the part holds %d enclosed void%s that the files write as "
                     "%s own\n",
                     run->texts.meshpath.c_str(), voids, voids == 1 ? "" : "s",
                     voids == 1 ? "a solid of its" : "solids of their");
    }
    return suspect ? kRunModelSuspect : 0;
}

// From the welded mesh to the CAD files: surface tables, surface generator, colours, first
// export, shell pass with the second export. Returns 0 or the status that ends the run.
static int convertMesh(Run* run, const SurfRegionStages& stages) {
    int status = allocSurfaceTables(run);
    if (status != 0) return status;
    status = generateSurfaces(run, stages);
    if (status != 0) return status;
    status = colourSurfaces(run);
    if (status != 0) return status;
    status = exportIges(*run, true);
    if (status != 0) return status;
    run->shells = ShellData{};
    status = exportStep(*run, run->tables.model, run->shells);
    if (status != 0) return status;
    progressWriteStep(97, "Main", 3);
    run->shellCount = zmainCountShells(false, run->shells, countFaces(*run));
    if (run->params.sys.shellflg != 0) {
        status = runShellPass(run);
        if (status != 0) return status;
    }
    return 0;
}

int zmainRun(int argc, const char* const* argv) {
    return zmainRunWithStages(argc, argv, superRunRegionStages());
}

int zmainRunWithStages(int argc, const char* const* argv, const SurfRegionStages& stages) {
    Run run;
    readCommandLine(argc, argv, &run);
    int status = readRunPaths(&run);
    if (status != 0) return endRun(run, status);
    makeGenprm(&run);
    openRunFiles(&run);
    status = readRunParameters(&run);
    if (status != 0) return endRun(run, status);

    status = readRunMesh(&run);
    if (status != 0) return endRun(run, status);
    setProgress(run);
    status = convertMesh(&run, stages);
    if (status != 0) {
        releaseSurfaces(&run);
        return endRun(run, status);
    }
    // The files are written: the run ends as a completed run, with the status of the check.
    status = checkModel(&run);
    finishRun(&run);
    return endRun(run, status);
}
