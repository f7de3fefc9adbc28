/*
 * Gives each test a uniquely named folder under the system temp path, made with mkdtemp. It hands
 * out paths inside that folder and deletes the whole tree when the TempDir is destroyed. Also
 * provides whole-file read and write helpers and the path to the source tree's test data.
 */
#include "tests/support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place. On failure path_ stays empty, the destructor deletes
    // nothing, and file() returns paths under "/".
    if (char* made = mkdtemp(tmpl.data())) path_ = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

std::string testDataFolder() {
    return std::string(QUILLON_SOURCE_DIR) + "/tests/data";
}
