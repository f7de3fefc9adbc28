/*
 * Supplies helpers for tests that inspect written debug views. A guard switches the current folder
 * and restores it when it goes out of scope. Two readers return a file as lines or as raw bytes.
 * readObj is strict: it stops at the first line it cannot accept and names that line. readMtl
 * skips anything it does not know, and facedCube builds a unit box mesh together with its face
 * map.
 */
#include "tests/segment/view_fixtures.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/segment/segment_fixtures.h"
#include "tests/support/shapes.h"

// previous_ is captured in the initializer, before the switch, so the destructor returns to the
// starting folder. A missing folder makes this current_path overload throw, and then no destructor
// runs.
InViewFolder::InViewFolder(const std::string& folder)
    : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(folder);
}

InViewFolder::~InViewFolder() {
    // The error_code overload keeps a failed return from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    // A stream that did not open fails its first getline, so a missing file yields no lines.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    // Binary mode with istreambuf_iterator keeps every byte, including whitespace and line ends
    // that formatted reads would skip.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

// The vertex number of one face corner ("a", "a/b", "a//c", "a/b/c"); 0 when it is not one.
static int cornerNumber(const std::string& word) {
    // Only the text before the first slash counts: "12/5/3" gives 12, while "-1" and "/3" give 0
    // because of the sign or the empty head.
    const std::string head = word.substr(0, word.find('/'));
    if (head.empty() || head.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(head);
}

ObjFile readObj(const std::string& path) {
    ObjFile obj;
    std::ifstream in(path);
    if (!in) {
        obj.error = "cannot open";
        return obj;
    }
    std::string line;
    int lineNo = 0;
    // Stores the current line number with the reason and returns the ObjFile as it stands, with ok
    // still false.
    auto fail = [&](const std::string& what) {
        obj.error = "line " + std::to_string(lineNo) + ": " + what;
        return obj;
    };
    std::vector<std::vector<int>> pending;  // faces before any group
    while (std::getline(in, line)) {
        lineNo++;
        std::istringstream words(line);
        std::string key;
        // A blank line fails the first read, and any first word starting with "#" is a comment.
        if (!(words >> key) || key[0] == '#') continue;
        if (key == "mtllib") {
            std::string name;
            if (!(words >> name)) return fail("mtllib without name");
            obj.mtllibs.push_back(name);
        } else if (key == "v") {
            std::array<double, 3> p{};
            if (!(words >> p[0] >> p[1] >> p[2])) return fail("bad vertex");
            obj.vertices.push_back(p);
        } else if (key == "g") {
            ObjGroup g;
            if (!(words >> g.name)) return fail("group without name");
            obj.groups.push_back(g);
        } else if (key == "usemtl") {
            if (obj.groups.empty()) return fail("usemtl before a group");
            if (!(words >> obj.groups.back().material)) return fail("usemtl without name");
        } else if (key == "f") {
            std::vector<int> face;
            std::string w;
            while (words >> w) {
                const int v = cornerNumber(w);
                // A corner may only name a vertex already read, so "f 4 5 6" after three "v" lines
                // fails. Corner errors are reported before the missing-group check.
                if (v < 1 || v > static_cast<int>(obj.vertices.size()))
                    return fail("corner " + w + " names no vertex");
                face.push_back(v);
            }
            if (face.size() < 3) return fail("face of fewer than three corners");
            if (obj.groups.empty()) return fail("face outside a group");
            obj.groups.back().faces.push_back(face);
        } else {
            return fail("unknown key " + key);
        }
    }
    obj.ok = true;
    return obj;
}

std::vector<MtlEntry> readMtl(const std::string& path) {
    std::vector<MtlEntry> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        if (key == "newmtl") {
            // Value-initialized, so colours with no Ka, Kd or Ks line stay zero.
            MtlEntry e{};
            words >> e.name;
            out.push_back(e);
        } else if (!out.empty() && (key == "Ka" || key == "Kd" || key == "Ks")) {
            double* c = key == "Ka" ? out.back().ka : key == "Kd" ? out.back().kd : out.back().ks;
            words >> c[0] >> c[1] >> c[2];
        }
    }
    return out;
}

FacedCube facedCube() {
    FacedCube c;
    c.named = buildNamed(makeBox(0, 0, 0, 1, 1, 1, 1).corners);
    // boxFaceMap reads the mesh that buildNamed filled, so this order is required.
    c.map = boxFaceMap(c.named.mesh);
    return c;
}
