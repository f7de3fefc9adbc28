/*
 * Drives the external readers through the shell: runCommand gathers a command's combined output,
 * and section and countAfter pick values out of the blocks the scripts mark with "@@NAME".
 * runCheck passes its inputs to check.tcl as environment variables. occtCheckFileWithPoints first
 * writes a point list into a TempDir and then parses volume, area and per-point distances from the
 * same output. occtMeshDistances does the same with distance.tcl on vertices and facet centroids
 * chosen by evenPicks. The soup helpers compute the points and the expected values that tests
 * compare a read-back against.
 */
#include "tests/support/oracle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "tests/support/tempdir.h"

namespace {

// The output of a shell command (stdout and stderr); false when it cannot be started.
bool runCommand(const std::string& command, std::string* output) {
    output->clear();
    // Appending " 2>&1" sends the tool's error text into the same pipe, so it ends up in the
    // output too.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    // Only a failing pclose counts as failure; a command that exits with a nonzero status still
    // returns true, and the verdict is left to the parsed text.
    return pclose(p) != -1;
}

bool haveCommand(const char* name) {
    std::string out;
    // "command -v" prints nothing and fails for an unknown name, so "yes" is echoed only when the
    // tool is found.
    return runCommand(std::string("command -v ") + name + " >/dev/null && echo yes", &out) &&
           out.find("yes") != std::string::npos;
}

// The text of one marked section ("@@NAME ..." up to the next "@@").
std::string section(const std::string& out, const std::string& name) {
    const size_t start = out.find("@@" + name);
    if (start == std::string::npos) return std::string();
    // The body starts on the line after the marker, so any text on the marker line itself is
    // skipped.
    const size_t body = out.find('\n', start);
    if (body == std::string::npos) return std::string();
    const size_t end = out.find("@@", body);
    // With no later marker the body runs to the end of the output. Example: "@@NBSHAPES x\nVERTEX
    // : 8\n@@CHECKSHAPE" gives "VERTEX : 8\n".
    return out.substr(body + 1, end == std::string::npos ? std::string::npos : end - body - 1);
}

// The count after "<key>" and a colon in a section, -1 when absent.
int countAfter(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    const size_t colon = text.find(':', at);
    if (colon == std::string::npos) return -1;
    // atoi skips the spaces after the colon and gives 0 when no digits follow.
    return std::atoi(text.c_str() + colon + 1);
}

// The repository's folder of reader scripts.
std::string oracleFolder() {
    return std::string(QUILLON_SOURCE_DIR) + "/tests/oracle";
}

using Point = std::array<double, 3>;

// count indices spread evenly over 0..n-1 (all of them when n <= count), in increasing order.
std::vector<int> evenPicks(int n, int count) {
    std::vector<int> picks;
    if (n <= 0 || count <= 0) return picks;
    const int k = std::min(n, count);
    for (int i = 0; i < k; ++i)
        picks.push_back(static_cast<int>(static_cast<long long>(i) * n / k));
    return picks;
}

// The distinct corners of a soup in order of first appearance (equal coordinates are one vertex).
std::vector<Point> distinctCorners(const std::vector<double>& corners) {
    std::vector<Point> points;
    std::set<Point> seen;
    // Testing c + 2 < size reads whole triples only, and drops any trailing partial one.
    for (size_t c = 0; c + 2 < corners.size(); c += 3) {
        const Point p = {corners[c], corners[c + 1], corners[c + 2]};
        // insert reports true only the first time a coordinate triple is seen, which keeps the
        // order of first appearance.
        if (seen.insert(p).second) points.push_back(p);
    }
    return points;
}

}  // namespace

std::string occtUnavailableReason() {
    if (!haveCommand("occt-draw"))
        return "occt-draw is not installed: run scripts/deps.sh test (it installs the packages "
               "occt-draw and libocct-draw-dev)";
    return std::string();
}

std::string fileCheckUnavailableReason() {
    if (!haveCommand("python3")) return "python3 is not installed: run scripts/deps.sh test";
    return std::string();
}

// Runs check.tcl on path, with the point list at pointFile unless it is empty, and reads the
// counts, the verdict and the sewing into *report.
static bool runCheck(const std::string& path, const char* format, const std::string& pointFile,
                     OcctReport* report) {
    *report = OcctReport{};
    const std::string script = oracleFolder() + "/check.tcl";
    // Paths are wrapped in single quotes for the shell, while the format is passed unquoted.
    std::string command = "CHECK_FILE='" + path + "' CHECK_FORMAT=" + format;
    if (!pointFile.empty()) command += " CHECK_POINTS='" + pointFile + "'";
    command += " occt-draw -b -f '" + script + "'";
    if (!runCommand(command, &report->output)) return false;
    const std::string& out = report->output;
    // A load needs the shape-count section and no load-error marker.
    report->loaded = out.find("@@NBSHAPES") != std::string::npos &&
                     out.find("@@LOAD_ERROR") == std::string::npos;
    const std::string nb = section(out, "NBSHAPES");
    // A count missing from the section stays -1.
    report->vertices = countAfter(nb, "VERTEX");
    report->edges = countAfter(nb, "EDGE");
    report->faces = countAfter(nb, "FACE");
    report->shells = countAfter(nb, "SHELL");
    report->solids = countAfter(nb, "SOLID");
    // The shape counts as valid only when the check section holds this exact phrase.
    report->valid =
        section(out, "CHECKSHAPE").find("This shape seems to be valid") != std::string::npos;
    report->freeEdges = countAfter(section(out, "SEWING"), "Number of Free Edges");
    return true;
}

bool occtCheckFile(const std::string& path, const char* format, OcctReport* report) {
    return runCheck(path, format, std::string(), report);
}

bool occtCheckFileWithPoints(const std::string& path, const char* format,
                             const std::vector<double>& points, OcctReport* report) {
    TempDir dir;
    const std::string list = dir.file("points.txt");
    FILE* f = std::fopen(list.c_str(), "w");
    if (f == nullptr) return false;
    // %.17g prints enough digits for each double to read back as the same value.
    for (size_t i = 0; i + 2 < points.size(); i += 3)
        std::fprintf(f, "%.17g %.17g %.17g\n", points[i], points[i + 1], points[i + 2]);
    // The file is closed before the reader starts, so every point has been written when it reads
    // the list.
    std::fclose(f);
    if (!runCheck(path, format, list, report)) return false;
    // A file that did not load still returns true with its counts; volume, area and distances keep
    // their defaults.
    if (!report->loaded) return true;

    bool haveVolume = false, haveArea = false;
    std::istringstream props(section(report->output, "PROPS"));
    // Words are scanned in turn, and a number right after "volume" or "area" is taken; if either
    // word appears more than once, the last one wins.
    for (std::string word; props >> word;) {
        double value = 0.0;
        if (word == "volume" && props >> value) {
            report->volume = value;
            haveVolume = true;
        } else if (word == "area" && props >> value) {
            report->area = value;
            haveArea = true;
        }
    }
    // Every point must get its distance; one missing or failed point fails the call.
    report->distances.assign(points.size() / 3, -1.0);
    std::istringstream lines(section(report->output, "DISTANCES"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        long long i = -1;
        double d = -1.0;
        // Lines with an index outside the list or a negative distance are ignored, so their point
        // keeps -1.
        if (words >> i >> d && i >= 0 && i < static_cast<long long>(report->distances.size()) &&
            d >= 0.0)
            report->distances[static_cast<size_t>(i)] = d;
    }
    if (!haveVolume || !haveArea) return false;
    double sum = 0.0;
    report->maxDistance = 0.0;
    for (double d : report->distances) {
        if (d < 0.0) return false;
        report->maxDistance = std::max(report->maxDistance, d);
        sum += d;
    }
    // The mean is taken over every point given.
    report->meanDistance =
        report->distances.empty() ? 0.0 : sum / static_cast<double>(report->distances.size());
    return true;
}

std::vector<double> soupSamplePoints(const std::vector<double>& corners, int count) {
    const std::vector<Point> distinct = distinctCorners(corners);
    std::vector<double> points;
    for (int v : evenPicks(static_cast<int>(distinct.size()), count))
        points.insert(points.end(), distinct[v].begin(), distinct[v].end());
    return points;
}

double soupEnclosedVolume(const std::vector<double>& corners) {
    double sum = 0.0;
    // Only whole facets of 9 doubles are summed.
    for (size_t f = 0; f + 8 < corners.size(); f += 9) {
        const double* a = corners.data() + f;
        const double* b = a + 3;
        const double* c = a + 6;
        // This is the triple product a · (b × c), six times the signed volume of the tetrahedron
        // from the origin to the facet. Example: for the outward unit tetrahedron at the origin,
        // the three facets through the origin give 0 and (1,0,0), (0,1,0), (0,0,1) gives 1, so the
        // result is 1/6.
        sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return sum / 6.0;
}

std::vector<double> parallelogramPoints(const double o[3], const double a[3], const double b[3],
                                        int n, double h0, double h1) {
    std::vector<double> points;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // s and t step through 0, 1/(n-1), ..., 1, so both edges of the parallelogram are
            // included.
            const double s = static_cast<double>(i) / (n - 1), t = static_cast<double>(j) / (n - 1);
            // The bounds are strict, so the border of the hole stays. Example: n = 5, h0 = 0.25,
            // h1 = 0.75 drops only s = t = 0.5.
            if (h0 < h1 && h0 < s && s < h1 && h0 < t && t < h1) continue;
            for (int k = 0; k < 3; ++k) points.push_back(o[k] + s * a[k] + t * b[k]);
        }
    return points;
}

std::vector<double> boxPoints(double x0, double y0, double z0, double x1, double y1, double z1,
                              int n) {
    const double dx[3] = {x1 - x0, 0, 0}, dy[3] = {0, y1 - y0, 0}, dz[3] = {0, 0, z1 - z0};
    // Each face: its two edge vectors, and the corner they start from.
    const double* edges[6][2] = {{dx, dy}, {dx, dy}, {dx, dz}, {dx, dz}, {dy, dz}, {dy, dz}};
    // The pairs are z0 and z1 over x and y, y0 and y1 over x and z, then x0 and x1 over y and z.
    // Points on the box's edges come once from each face that holds them, giving 6 n^2 points in
    // all.
    const double corners[6][3] = {{x0, y0, z0}, {x0, y0, z1}, {x0, y0, z0},
                                  {x0, y1, z0}, {x0, y0, z0}, {x1, y0, z0}};
    std::vector<double> points;
    for (int f = 0; f < 6; ++f) {
        const std::vector<double> p = parallelogramPoints(corners[f], edges[f][0], edges[f][1], n);
        points.insert(points.end(), p.begin(), p.end());
    }
    return points;
}

std::string occtShapeMisses(const OcctReport& report, double maxDistance, double meanDistance,
                            double volume, double volumeShare) {
    std::ostringstream misses;
    if (report.distances.empty()) misses << "no point was measured\n";
    for (size_t i = 0; i < report.distances.size(); ++i) {
        if (report.distances[i] <= maxDistance) continue;
        misses << "point " << i << " lies " << report.distances[i] << " mm from the faces (at most "
               << maxDistance << ")\n";
    }
    // The negated <= also counts a NaN mean as a miss.
    if (!report.distances.empty() && !(report.meanDistance <= meanDistance))
        misses << "the points lie " << report.meanDistance
               << " mm from the faces on average (at most " << meanDistance << ")\n";
    // Signed: a shape read back inside out has the volume's opposite sign.
    if (volume != 0.0 && !(std::fabs(report.volume - volume) <= volumeShare * std::fabs(volume)))
        misses << "volume " << report.volume << " against " << volume << " (within "
               << 100.0 * volumeShare << " %)\n";
    return misses.str();
}

bool occtMeshDistances(const std::string& path, const std::vector<double>& corners, int maxPoints,
                       double near, OcctDistances* report) {
    *report = OcctDistances{};
    // Example: maxPoints 1000 is capped to 400, giving up to 200 vertices and 200 centroids.
    const int half = std::min(maxPoints, kOcctDistancePointCap) / 2;
    const std::vector<Point> distinct = distinctCorners(corners);
    std::vector<Point> points;
    for (int v : evenPicks(static_cast<int>(distinct.size()), half)) points.push_back(distinct[v]);
    // Vertices come first in the list, so distances below vertexCount belong to vertices and the
    // rest to centroids.
    report->vertexCount = static_cast<int>(points.size());
    for (int f : evenPicks(static_cast<int>(corners.size() / 9), half)) {
        const double* c = corners.data() + 9 * static_cast<size_t>(f);
        points.push_back(
            {(c[0] + c[3] + c[6]) / 3.0, (c[1] + c[4] + c[7]) / 3.0, (c[2] + c[5] + c[8]) / 3.0});
    }
    report->centroidCount = static_cast<int>(points.size()) - report->vertexCount;

    TempDir dir;
    const std::string list = dir.file("points.txt");
    FILE* f = std::fopen(list.c_str(), "w");
    if (f == nullptr) return false;
    for (const Point& p : points) std::fprintf(f, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
    std::fclose(f);
    const std::string script = oracleFolder() + "/distance.tcl";
    const std::string command =
        "DIST_FILE='" + path + "' DIST_POINTS='" + list + "' occt-draw -b -f '" + script + "'";
    if (!runCommand(command, &report->output)) return false;
    const std::string& out = report->output;
    if (out.find("@@LOAD_ERROR") != std::string::npos) return false;
    const size_t facesAt = out.find("@@FACES ");
    if (facesAt == std::string::npos) return false;
    report->loaded = true;
    // The 8 skips the marker "@@FACES " to reach the count.
    report->faces = std::atoi(out.c_str() + facesAt + 8);

    // Every point must get its distance; one missing or failed point fails the call.
    std::vector<double> distance(points.size(), -1.0);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind at position 0 checks only whether the line starts with "@@D ".
        if (line.rfind("@@D ", 0) != 0) continue;
        std::istringstream words(line.substr(4));
        long long i = -1;
        double d = -1.0;
        if (words >> i >> d && i >= 0 && i < static_cast<long long>(distance.size()) && d >= 0.0)
            distance[static_cast<size_t>(i)] = d;
    }
    if (std::any_of(distance.begin(), distance.end(), [](double d) { return d < 0.0; }))
        return false;
    double sum = 0.0;
    report->maxVertex = 0.0;
    for (int i = 0; i < report->vertexCount; ++i) {
        report->maxVertex = std::max(report->maxVertex, distance[i]);
        sum += distance[i];
    }
    report->meanVertex = report->vertexCount > 0 ? sum / report->vertexCount : 0.0;
    int covered = 0;
    // Only centroids count toward coverage. Example: 150 of 200 within near gives 0.75.
    for (size_t i = report->vertexCount; i < distance.size(); ++i)
        if (distance[i] <= near) ++covered;
    report->covered =
        report->centroidCount > 0 ? static_cast<double>(covered) / report->centroidCount : 0.0;
    return true;
}

bool fileCheckFile(const std::string& path, int* issues, std::string* json) {
    const std::string dir = oracleFolder();
    // The Python code sits inside shell double quotes, so paths are embedded in single quotes.
    const std::string code = "import sys, json; sys.path.insert(0, '" + dir +
                             "'); import filecheck; r = filecheck.check_file('" + path +
                             "'); print(len(r['issues'])); print(json.dumps(r, indent=1))";
    std::string out;
    if (!runCommand("python3 -c \"" + code + "\"", &out)) return false;
    std::istringstream in(out);
    int n = -1;
    // The script prints the issue count on its first line; if it cannot be read, the whole output
    // still goes to *json so the caller can show it.
    if (!(in >> n)) {
        *json = out;
        return false;
    }
    *issues = n;
    *json = out;
    return true;
}
