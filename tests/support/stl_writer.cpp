/*
 * Writes a Soup as a binary or an ASCII STL file. Both writers walk the facets in order and take
 * each facet's unit normal from its corner order through facetNormal. A running ok flag records
 * the first short write or failed print, which stops further output, but the file is still closed
 * before the result is returned.
 */
#include "tests/support/stl_writer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Takes the right-hand cross product of edges c0->c1 and c0->c2, so a facet that is
// counter-clockwise seen from outside gets an outward normal. A degenerate facet has a near-zero
// cross product; len is then set to 1, so it writes that tiny vector instead of dividing by almost
// nothing.
void facetNormal(const double* c, float n[3]) {
    double u[3], v[3];
    for (int k = 0; k < 3; k++) {
        u[k] = c[3 + k] - c[k];
        v[k] = c[6 + k] - c[k];
    }
    double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2],
           z = u[0] * v[1] - u[1] * v[0];
    double len = std::sqrt(x * x + y * y + z * z);
    if (len < 1e-300) len = 1.0;
    n[0] = static_cast<float>(x / len);
    n[1] = static_cast<float>(y / len);
    n[2] = static_cast<float>(z / len);
}

}  // namespace

bool writeBinaryStl(const std::string& path, const Soup& soup) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    char header[80];
    std::memset(header, ' ', sizeof header);
    std::memcpy(header, "binary test part", 16);
    bool ok = std::fwrite(header, 1, 80, f) == 80;
    uint32_t n = static_cast<uint32_t>(soup.facetCount());
    ok = ok && std::fwrite(&n, 4, 1, f) == 1;
    // Each record is 12 floats (the normal, then the three corners) plus a 2-byte attribute, 50
    // bytes in all, giving the 84 + 50 n file size the tests check.
    for (uint32_t i = 0; i < n && ok; i++) {
        const double* c = &soup.corners[9 * i];
        float rec[12];
        facetNormal(c, rec);
        for (int k = 0; k < 9; k++) rec[3 + k] = static_cast<float>(c[k]);
        uint16_t attr = 0;
        ok = std::fwrite(rec, 4, 12, f) == 12 && std::fwrite(&attr, 2, 1, f) == 1;
    }
    // fclose runs even after a failed write, so the handle is released. Its result counts too,
    // because buffered data may first fail to reach the file here.
    return std::fclose(f) == 0 && ok;
}

bool writeAsciiStl(const std::string& path, const Soup& soup, const std::string& name) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    bool ok = std::fprintf(f, "solid %s\n", name.c_str()) > 0;
    for (int i = 0; i < soup.facetCount() && ok; i++) {
        const double* c = &soup.corners[9 * i];
        float n[3];
        facetNormal(c, n);
        ok = std::fprintf(f, "  facet normal %e %e %e\n    outer loop\n", n[0], n[1], n[2]) > 0;
        for (int k = 0; k < 3 && ok; k++)
            ok = std::fprintf(f, "      vertex %.9e %.9e %.9e\n", c[3 * k], c[3 * k + 1],
                              c[3 * k + 2]) > 0;
        ok = ok && std::fprintf(f, "    endloop\n  endfacet\n") > 0;
    }
    ok = ok && std::fprintf(f, "endsolid %s\n", name.c_str()) > 0;
    return std::fclose(f) == 0 && ok;
}
