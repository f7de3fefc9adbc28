// Whole runs by stage: the Release `quillon` converts each mesh of the bench mesh folder once, as
// a child process in a fresh temporary folder (default keys, out.stepfile=1), with the stage
// figures of the trace log switched on (debugflagon=9000, see runtime/trace.h): every frame of
// depth 1 (the entry point's stages: mesh file read, mesh build, surface generator, colours,
// exports, shell pass, model check) and of depth 2 (the steps those stages call: the surface
// generator's curvature, regions, surfaces, trimming, ...) writes its seconds and the peak
// resident size of the process while it was open. Frames of one name under one parent are added
// up (seconds) and their peaks taken together (largest): the IGES and STEP rows hold both exports
// when the shell pass writes the files a second time.
//
// The program prints one table: per mesh the whole run (wall time of the child, peak resident
// size of the whole run), the time outside every stage frame, then the stages and their steps,
// each with the figures of bench/figures/run_stages.txt beside it and the ratio this run /
// stored. A stage or step under 1 % of its mesh's run, in this run and in the stored one, and not
// one of those always shown (kNamed), goes into one "other" row under its parent; a stage none of
// whose steps is shown gets no such row (its own line speaks for them). The stored table keeps
// every row.
//
// Usage: bench_stages [--store] [mesh ...]
//   mesh     names of the bench mesh folder without ".stl" (default: every mesh below);
//   --store  (or QUILLON_BENCH_STORE=1) rewrites the stored table with this run's figures: the
//            rows of the meshes run now are replaced, the others kept.
// A mesh that is absent from the folder is named and left out; the exit status is 1 when a run
// could not be started or wrote no figures.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/shared_meshes.h"

namespace {

const char* const kMeshes[] = {"box_fillet_2k_bin", "box_fillet_2k_ascii", "cyl_hemi_2k_bin",
                               "torus_2k_bin",      "plate_2k_bin",        "box_fillet_20k_bin",
                               "cyl_hemi_20k_bin",  "torus_20k_bin",       "plate_20k_bin",
                               "plate_200k_bin",    "plate_1m_bin"};

// The trace number that switches the stage figures on (kTraceStageFigures of runtime/trace.h).
constexpr int kFiguresSwitch = 9000;

// What the stages and steps do. The named ones (always) are shown whatever their share of the
// run; the others only from kOtherShare on.
struct Named {
    const char* routine;
    const char* what;
    bool always;
};
const Named kNamed[] = {
    {"superSnapMeshData", "mesh file read", true},
    {"superMainMeshGenerator", "mesh build", true},
    {"mesh3GenMeshData", "welding, topology", false},
    {"superMainSurfGenerator", "surface generator", true},
    {"srfit2CalcPolygonProp", "polygon properties", false},
    {"superSimpleMeshData", "working mesh", false},
    {"srfitTraceSharpEdges", "sharp edges", false},
    {"superCalcGeometricProp", "curvature", true},
    {"superCalcGeometricProp2", "curvature", true},
    {"superMainGenRegion", "regions", true},
    {"superMainGenSimpleSurface", "simple surfaces", false},
    {"superMainGenOptmzRegion", "optimised regions", true},
    {"superMainGenNewRegion", "new regions", true},
    {"superMainRefineRegion", "region refinement", true},
    {"superMainRefineNewRegion", "region refinement", true},
    {"superMainGenBrepModel", "mesh B-rep model", false},
    {"superMainGenSurface", "surfaces", true},
    {"superMainGenNewSurface", "surfaces", true},
    {"superMainGenTrimSurface", "trimmed surfaces", true},
    {"superMainReformTrimSurface", "trim repair", true},
    {"superMainOptmzTrimSurface", "trim optimisation", true},
    {"srfit3SetAttribute", "colours", false},
    {"MainIgesExporter", "IGES export", true},
    {"superMainStepExporter", "STEP export", true},
    {"superMainShellGenerator", "shell pass", true},
    {"srfit3EvalGeomData", "quality measurement", false},
    {"zmainCheckModel", "model check", true},
};

// Share of the whole run under which an unnamed stage or step goes into its parent's "other" row.
constexpr double kOtherShare = 0.01;

// The keys of the rows that are not frames.
const char* const kRunKey = "run";
const char* const kOutsideKey = "outside";

// One row of figures: a stage (key "routine"), a step ("parent/routine"), the whole run or the
// time outside every stage.
struct Row {
    std::string key;
    double seconds = 0.0;
    double peakMB = -1.0;  // -1: not measured
    int count = 0;         // frames added up
    std::string note;      // whole run: status, faces, STEP class, largest distance, facets
};

// The figures of one mesh.
struct MeshFigures {
    std::string mesh;
    std::vector<Row> rows;  // run, outside, then stages and steps in the order they closed

    Row* find(const std::string& key) {
        for (Row& r : rows)
            if (r.key == key) return &r;
        return nullptr;
    }
    const Row* find(const std::string& key) const {
        for (const Row& r : rows)
            if (r.key == key) return &r;
        return nullptr;
    }
    // The row of key, appended when absent.
    Row& at(const std::string& key) {
        if (Row* r = find(key)) return *r;
        rows.emplace_back();
        rows.back().key = key;
        return rows.back();
    }
};

// One figures line of the log: "*name* depth  Figures\tstart S  elapse E  peak P MB".
struct FiguresLine {
    std::string name;
    int depth = 0;
    double elapse = 0.0;
    double peakMB = 0.0;
};

bool readFiguresLine(const std::string& line, FiguresLine* f) {
    const size_t at = line.find("  Figures\t");
    if (line.empty() || line[0] != '*' || at == std::string::npos) return false;
    const size_t close = line.rfind('*', at);
    if (close == 0 || close == std::string::npos) return false;
    f->name = line.substr(1, close - 1);
    double start = 0.0;
    return std::sscanf(line.c_str() + close + 1, "%d  Figures\tstart %lf  elapse %lf  peak %lf",
                       &f->depth, &start, &f->elapse, &f->peakMB) == 4;
}

void addFrame(MeshFigures* m, const std::string& key, double seconds, double peakMB) {
    Row& r = m->at(key);
    r.seconds += seconds;
    r.peakMB = std::max(r.peakMB, peakMB);
    r.count++;
}

// The stage rows of a run's log. Lines come as frames close, so the steps of a stage come before
// the stage's own line. Returns the run's own line's figures through *run (count 0 when absent).
void readLog(const std::string& path, MeshFigures* m, Row* run) {
    std::ifstream in(path);
    std::string line;
    std::vector<FiguresLine> steps;  // depth-2 lines waiting for their stage
    double framed = 0.0;
    while (std::getline(in, line)) {
        FiguresLine f;
        if (!readFiguresLine(line, &f)) continue;
        if (f.depth == 2) {
            steps.push_back(f);
        } else if (f.depth == 1) {
            m->at(f.name);  // the stage's row before those of its steps
            for (const FiguresLine& s : steps)
                addFrame(m, f.name + "/" + s.name, s.elapse, s.peakMB);
            steps.clear();
            addFrame(m, f.name, f.elapse, f.peakMB);
            framed += f.elapse;
        } else if (f.depth == 0) {
            run->seconds = f.elapse;
            run->peakMB = f.peakMB;
            run->count = 1;
        }
    }
    if (run->count > 0) {
        Row& outside = m->at(kOutsideKey);
        outside.seconds = std::max(0.0, run->seconds - framed);
        outside.count = 1;
    }
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Facets of an STL file: the count of a binary file's header, or the "facet normal" lines of an
// ASCII one.
long facetCount(const std::string& path, bool ascii) {
    if (ascii) {
        const std::string text = readText(path);
        long n = 0;
        for (size_t at = text.find("facet normal"); at != std::string::npos;
             at = text.find("facet normal", at + 12))
            n++;
        return n;
    }
    std::ifstream in(path, std::ios::binary);
    unsigned char head[84] = {};
    if (!in.read(reinterpret_cast<char*>(head), 84)) return 0;
    return static_cast<long>(head[80] | head[81] << 8 | head[82] << 16 |
                             static_cast<uint32_t>(head[83]) << 24);
}

// "status S, F faces, class C, largest D mm, N facets" from the run's files.
std::string runNote(const std::string& dir, int status, long facets) {
    const BenchStep step = benchReadStep(dir + "/quillon.step");
    const std::string out = readText(dir + "/run.out");
    const size_t at = out.find("largest ");
    double largest = -1.0;
    if (at != std::string::npos) largest = std::atof(out.c_str() + at + 8);
    char note[160];
    std::snprintf(note, sizeof note, "status %d, %ld faces, class %d, largest %.3f mm, %ld facets",
                  status, step.faces, step.stepClass, largest, facets);
    return note;
}

// Runs the mesh and reads its figures. Returns false when the run could not be started or wrote
// no figures.
bool runMesh(const std::string& name, const std::filesystem::path& mesh, MeshFigures* m) {
    m->mesh = name;
    char tmpl[] = "/tmp/quillon_stages_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return false;
    const std::string dir = tmpl;
    const bool ascii = name.find("_ascii") != std::string::npos;
    std::error_code ec;
    const std::string meshPath = std::filesystem::absolute(mesh, ec).string();
    {
        std::ofstream p(dir + "/run.txt");
        p << "pathname=" << dir << "\nfilename=" << meshPath
          << "\nfiletype=" << (ascii ? "ascii" : "binary")
          << "\nout.stepfile=1\ndebugflagon=" << kFiguresSwitch << "\n";
    }
    const BenchChild child =
        benchRunChild(dir, {QUILLON_BINARY, dir + "/run.txt"}, dir + "/run.out", dir + "/run.err");
    m->at(kRunKey);  // the first row
    Row run;
    readLog(dir + "/run.log", m, &run);
    Row& whole = m->at(kRunKey);
    whole.seconds = child.seconds;
    // A reset of the peak inside the run also lowers what the system tells the parent, so the run's
    // own peak is taken when it wrote one.
    whole.peakMB = run.count > 0 ? run.peakMB : child.peakMB;
    whole.count = 1;
    whole.note = runNote(dir, child.status, facetCount(meshPath, ascii));
    std::filesystem::remove_all(dir, ec);
    return child.status >= 0 && child.status != 127 && run.count > 0;
}

// --- The stored table ---

// Lines "mesh<TAB>key<TAB>seconds<TAB>peak MB[<TAB>note]"; "#" starts a comment line.
std::vector<MeshFigures> readStored(const std::string& path) {
    std::vector<MeshFigures> all;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) cols.push_back(col);
        if (cols.size() < 4) continue;
        MeshFigures* m = nullptr;
        for (MeshFigures& x : all)
            if (x.mesh == cols[0]) m = &x;
        if (m == nullptr) {
            all.push_back(MeshFigures{cols[0], {}});
            m = &all.back();
        }
        Row& r = m->at(cols[1]);
        r.seconds = std::atof(cols[2].c_str());
        r.peakMB = cols[3] == "-" ? -1.0 : std::atof(cols[3].c_str());
        r.count = 1;
        if (cols.size() > 4) r.note = cols[4];
    }
    return all;
}

// Position of a mesh in the default order (unknown names after them).
size_t meshOrder(const std::string& name) {
    size_t i = 0;
    for (const char* m : kMeshes) {
        if (name == m) return i;
        i++;
    }
    return i;
}

bool writeStored(const std::string& path, std::vector<MeshFigures> all, const std::string& when) {
    std::stable_sort(all.begin(), all.end(), [](const MeshFigures& a, const MeshFigures& b) {
        return meshOrder(a.mesh) < meshOrder(b.mesh);
    });
    std::ofstream out(path);
    out << "# Whole runs by stage, written by build/bench/bench/bench_stages --store (Release,\n"
           "# default keys, out.stepfile=1). Columns: mesh, stage (run: the whole run; outside:\n"
           "# outside every stage frame; routine: a stage; stage/routine: one of its steps),\n"
           "# seconds, peak resident MB (- not measured), and for the whole run what it gave.\n"
           "# Last written "
        << when << ".\n";
    for (const MeshFigures& m : all)
        for (const Row& r : m.rows) {
            char figures[64];
            if (r.peakMB < 0)
                std::snprintf(figures, sizeof figures, "%.3f\t-", r.seconds);
            else
                std::snprintf(figures, sizeof figures, "%.3f\t%.1f", r.seconds, r.peakMB);
            out << m.mesh << '\t' << r.key << '\t' << figures;
            if (!r.note.empty()) out << '\t' << r.note;
            out << '\n';
        }
    return static_cast<bool>(out);
}

// --- The printed table ---

const Named* named(const std::string& routine) {
    for (const Named& n : kNamed)
        if (routine == n.routine) return &n;
    return nullptr;
}

const char* whatOf(const std::string& routine) {
    const Named* n = named(routine);
    return n != nullptr ? n->what : "-";
}

std::string parentOf(const std::string& key) {
    const size_t slash = key.find('/');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::string routineOf(const std::string& key) {
    const size_t slash = key.find('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

const char* const kLineFormat = "%-20s %-26s %-30s %9s %9s %6s %9s %9s %6s  %s\n";

// One printed line: stage, routine, the figures of this run and the stored ones, their ratios.
void printLine(const std::string& mesh, const std::string& stage, const std::string& routine,
               const Row* now, const Row* before, const std::string& note) {
    auto num = [](const Row* r, bool peak) {
        char b[32];
        if (r == nullptr || (peak && r->peakMB < 0)) return std::string("-");
        std::snprintf(b, sizeof b, peak ? "%.1f" : "%.3f", peak ? r->peakMB : r->seconds);
        return std::string(b);
    };
    // No ratio to a stored time under 10 ms: at millisecond figures it says nothing.
    auto ratio = [](const Row* x, const Row* y, bool peak) {
        if (x == nullptr || y == nullptr) return std::string("-");
        const double a = peak ? x->peakMB : x->seconds;
        const double b = peak ? y->peakMB : y->seconds;
        if (a < 0 || b <= 0 || (!peak && b < 0.01)) return std::string("-");
        char s[32];
        std::snprintf(s, sizeof s, "%.2f", a / b);
        return std::string(s);
    };
    std::printf(kLineFormat, mesh.c_str(), stage.c_str(), routine.c_str(), num(now, false).c_str(),
                num(before, false).c_str(), ratio(now, before, false).c_str(),
                num(now, true).c_str(), num(before, true).c_str(), ratio(now, before, true).c_str(),
                note.c_str());
}

// Whether the row of key stands on its own line: a named stage or step, or one of at least
// kOtherShare of its mesh's run in this run or the stored one.
bool shown(const std::string& key, const MeshFigures& now, const MeshFigures* before) {
    const Named* n = named(routineOf(key));
    if (n != nullptr && n->always) return true;
    for (const MeshFigures* m : {&now, before}) {
        if (m == nullptr) continue;
        const Row* run = m->find(kRunKey);
        const Row* r = m->find(key);
        if (run != nullptr && r != nullptr && r->seconds >= kOtherShare * run->seconds) return true;
    }
    return false;
}

// The "other" row of parent's folded children in m: seconds added, peaks taken together.
Row otherRow(const MeshFigures& m, const std::string& parent,
             const std::vector<std::string>& keys) {
    Row o;
    o.key = parent + "/other";
    for (const std::string& k : keys)
        if (const Row* r = m.find(k)) {
            o.seconds += r->seconds;
            o.peakMB = std::max(o.peakMB, r->peakMB);
            o.count += r->count;
        }
    return o;
}

void printMesh(const MeshFigures& now, const MeshFigures* before) {
    // The keys of both, this run's order first.
    std::vector<std::string> keys;
    for (const MeshFigures* m : {&now, before}) {
        if (m == nullptr) continue;
        for (const Row& r : m->rows)
            if (std::find(keys.begin(), keys.end(), r.key) == keys.end()) keys.push_back(r.key);
    }
    auto stored = [&](const std::string& key) {
        return before != nullptr ? before->find(key) : nullptr;
    };
    // The folded rows of a parent in one line.
    auto printOther = [&](const std::string& parent, const std::vector<std::string>& folded) {
        if (folded.empty()) return;
        const Row a = otherRow(now, parent, folded);
        const Row b = before != nullptr ? otherRow(*before, parent, folded) : Row{};
        char label[64];
        std::snprintf(label, sizeof label, "%s%zu other %s", parent.empty() ? "" : "  ",
                      folded.size(), parent.empty() ? "stages" : "steps");
        printLine("", label, "", a.count > 0 ? &a : nullptr, b.count > 0 ? &b : nullptr, "");
    };
    const Row* run = now.find(kRunKey);
    printLine(now.mesh, "whole run", "", run, stored(kRunKey), run != nullptr ? run->note : "");
    printLine("", "outside the stage frames", "", now.find(kOutsideKey), stored(kOutsideKey), "");
    // Stages in order, each followed by its steps.
    std::vector<std::string> foldedStages;
    for (const std::string& stage : keys) {
        if (stage == kRunKey || stage == kOutsideKey || !parentOf(stage).empty()) continue;
        if (!shown(stage, now, before)) {
            foldedStages.push_back(stage);
            continue;
        }
        printLine("", whatOf(stage), stage, now.find(stage), stored(stage), "");
        std::vector<std::string> folded;
        bool stepShown = false;
        for (const std::string& k : keys) {
            if (parentOf(k) != stage) continue;
            if (!shown(k, now, before)) {
                folded.push_back(k);
                continue;
            }
            printLine("", "  " + std::string(whatOf(routineOf(k))), "  " + routineOf(k),
                      now.find(k), stored(k), "");
            stepShown = true;
        }
        // Steps that all fold leave the stage's own line to speak for them.
        if (stepShown) printOther(stage, folded);
    }
    printOther("", foldedStages);
}

std::string nowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M UTC", &tm);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    bool store = false;
    const char* env = std::getenv("QUILLON_BENCH_STORE");
    if (env != nullptr && env[0] != '\0' && std::strcmp(env, "0") != 0) store = true;
    std::vector<std::string> names;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--store") == 0)
            store = true;
        else
            names.push_back(argv[i]);
    }
    if (names.empty()) names.assign(std::begin(kMeshes), std::end(kMeshes));

    const std::string storedPath = QUILLON_STAGE_FIGURES;
    const std::vector<MeshFigures> stored = readStored(storedPath);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    const std::string started = nowText();
    std::vector<MeshFigures> runs;
    int failed = 0;
    for (const std::string& name : names) {
        const std::filesystem::path mesh = benchMeshPath(name + ".stl");
        if (mesh.empty()) {
            std::fprintf(stderr,
                         "bench_stages: no mesh %s.stl in the bench mesh folder (run make "
                         "bench); left out\n",
                         name.c_str());
            continue;
        }
        std::fprintf(stderr, "bench_stages: %s ...\n", name.c_str());
        MeshFigures m;
        if (!runMesh(name, mesh, &m)) {
            std::fprintf(stderr,
                         "bench_stages: %s: the run could not be started or wrote no "
                         "figures\n",
                         name.c_str());
            failed = 1;
        }
        runs.push_back(m);
    }
    double after[3] = {0, 0, 0};
    getloadavg(after, 3);

    std::printf(
        "Whole runs by stage, Release quillon, default keys + out.stepfile=1; %s, load "
        "average %.2f before, %.2f after; stored figures: %s\n",
        started.c_str(), load[0], after[0], storedPath.c_str());
    std::printf(kLineFormat, "mesh", "stage", "routine", "seconds", "stored", "ratio", "peak MB",
                "stored", "ratio", "result");
    for (const MeshFigures& m : runs) {
        const MeshFigures* before = nullptr;
        for (const MeshFigures& s : stored)
            if (s.mesh == m.mesh) before = &s;
        printMesh(m, before);
    }

    if (store && !runs.empty()) {
        std::vector<MeshFigures> all;
        for (const MeshFigures& s : stored)
            if (std::none_of(runs.begin(), runs.end(),
                             [&](const MeshFigures& r) { return r.mesh == s.mesh; }))
                all.push_back(s);
        for (MeshFigures r : runs) {
            if (Row* run = r.find(kRunKey)) run->note += ", " + started;
            all.push_back(r);
        }
        char when[128];
        std::snprintf(when, sizeof when, "%s (load average %.2f before, %.2f after)",
                      started.c_str(), load[0], after[0]);
        if (!writeStored(storedPath, all, when)) {
            std::fprintf(stderr, "bench_stages: cannot write %s\n", storedPath.c_str());
            return 1;
        }
        std::printf("stored in %s\n", storedPath.c_str());
    }
    return failed;
}
