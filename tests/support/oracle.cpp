#include "tests/support/oracle.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/tempdir.h"

namespace {

// The output of a shell command (stdout and stderr); false when it cannot be started.
bool runCommand(const std::string& command, std::string* output) {
    output->clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    return pclose(p) != -1;
}

bool haveCommand(const char* name) {
    std::string out;
    return runCommand(std::string("command -v ") + name + " >/dev/null && echo yes", &out) &&
           out.find("yes") != std::string::npos;
}

// The text of one marked section ("@@NAME ..." up to the next "@@").
std::string section(const std::string& out, const std::string& name) {
    const size_t start = out.find("@@" + name);
    if (start == std::string::npos) return std::string();
    const size_t body = out.find('\n', start);
    if (body == std::string::npos) return std::string();
    const size_t end = out.find("@@", body);
    return out.substr(body + 1, end == std::string::npos ? std::string::npos : end - body - 1);
}

// The count after "<key>" and a colon in a section, -1 when absent.
int countAfter(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    const size_t colon = text.find(':', at);
    if (colon == std::string::npos) return -1;
    return std::atoi(text.c_str() + colon + 1);
}

// The repository's folder of reader scripts.
std::string oracleFolder() {
    return std::string(QUILLON_SOURCE_DIR) + "/tests/oracle";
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

bool occtCheckFile(const std::string& path, const char* format, OcctReport* report) {
    *report = OcctReport{};
    const std::string script = oracleFolder() + "/check.tcl";
    const std::string command =
        "CHECK_FILE='" + path + "' CHECK_FORMAT=" + format + " occt-draw -b -f '" + script + "'";
    if (!runCommand(command, &report->output)) return false;
    const std::string& out = report->output;
    report->loaded = out.find("@@NBSHAPES") != std::string::npos &&
                     out.find("@@LOAD_ERROR") == std::string::npos;
    const std::string nb = section(out, "NBSHAPES");
    report->vertices = countAfter(nb, "VERTEX");
    report->edges = countAfter(nb, "EDGE");
    report->faces = countAfter(nb, "FACE");
    report->shells = countAfter(nb, "SHELL");
    report->solids = countAfter(nb, "SOLID");
    report->valid =
        section(out, "CHECKSHAPE").find("This shape seems to be valid") != std::string::npos;
    report->freeEdges = countAfter(section(out, "SEWING"), "Number of Free Edges");
    return true;
}

bool occtMassProps(const std::string& path, const char* format, double* volume, double* area,
                   std::string* output) {
    *volume = 0.0;
    *area = 0.0;
    TempDir dir;
    const std::string script = dir.file("props.tcl");
    FILE* f = std::fopen(script.c_str(), "w");
    if (f == nullptr) return false;
    std::fputs(
        "pload MODELING DATAEXCHANGE\n"
        "if {$env(CHECK_FORMAT) == \"iges\"} { igesread $env(CHECK_FILE) a *; tpcompound s } "
        "else { testreadstep $env(CHECK_FILE) s }\n"
        "puts \"@@VOLUME [lindex [vprops s] 2]\"\n"
        "puts \"@@AREA [lindex [sprops s] 2]\"\n"
        "exit\n",
        f);
    std::fclose(f);
    const std::string command =
        "CHECK_FILE='" + path + "' CHECK_FORMAT=" + format + " occt-draw -b -f '" + script + "'";
    if (!runCommand(command, output)) return false;
    const size_t v = output->find("@@VOLUME ");
    const size_t a = output->find("@@AREA ");
    if (v == std::string::npos || a == std::string::npos) return false;
    *volume = std::atof(output->c_str() + v + 9);
    *area = std::atof(output->c_str() + a + 7);
    return true;
}

bool fileCheckFile(const std::string& path, int* issues, std::string* json) {
    const std::string dir = oracleFolder();
    const std::string code = "import sys, json; sys.path.insert(0, '" + dir +
                             "'); import filecheck; r = filecheck.check_file('" + path +
                             "'); print(len(r['issues'])); print(json.dumps(r, indent=1))";
    std::string out;
    if (!runCommand("python3 -c \"" + code + "\"", &out)) return false;
    std::istringstream in(out);
    int n = -1;
    if (!(in >> n)) {
        *json = out;
        return false;
    }
    *issues = n;
    *json = out;
    return true;
}
