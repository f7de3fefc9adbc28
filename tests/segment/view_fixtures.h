#pragma once
// Helpers of the debug-view tests: running inside a folder, reading files as lines or bytes, a
// small independent reader of OBJ and MTL files, and a unit cube cut into its six faces.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "tests/support/named_meshes.h"

// Makes `folder` the current folder for the guard's lifetime.
class InViewFolder {
  public:
    explicit InViewFolder(const std::string& folder);
    ~InViewFolder();
    InViewFolder(const InViewFolder&) = delete;
    InViewFolder& operator=(const InViewFolder&) = delete;

  private:
    std::string previous_;
};

// The lines of a text file without their line feeds (a last line without one counts too).
std::vector<std::string> fileLines(const std::string& path);
// The bytes of a file; empty when it cannot be read.
std::vector<unsigned char> fileBytes(const std::string& path);
bool fileExists(const std::string& path);

// One group of an OBJ file: its material and its faces (1-based vertex numbers).
struct ObjGroup {
    std::string name;
    std::string material;
    std::vector<std::vector<int>> faces;
};

// What an OBJ reader sees in a file.
struct ObjFile {
    bool ok = false;    // every line parsed and every face refers to a vertex line
    std::string error;  // the first problem when not ok
    std::vector<std::string> mtllibs;
    std::vector<std::array<double, 3>> vertices;
    std::vector<ObjGroup> groups;  // in file order
};

// Reads an OBJ file: "#" comments, "mtllib", "v x y z", "g name", "usemtl name" and "f" lines of
// "a", "a/b", "a//c" or "a/b/c" corners (positive numbers); empty lines are passed over.
ObjFile readObj(const std::string& path);

// One material of an MTL file.
struct MtlEntry {
    std::string name;
    double ka[3], kd[3], ks[3];
};

// Reads the "newmtl", "Ka", "Kd" and "Ks" lines of an MTL file; entries in file order.
std::vector<MtlEntry> readMtl(const std::string& path);

// The unit cube [0,1]^3 as 12 triangles (two per face) with the face (1..6: -x, +x, -y, +y, -z,
// +z) of every loop; map[0] = 0.
struct FacedCube {
    NamedMesh named;
    std::vector<int> map;
};
FacedCube facedCube();
