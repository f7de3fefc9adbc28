// Realistic meshes tessellated by an independent kernel: each reads and welds into a closed,
// consistently oriented mesh with one vertex per distinct corner position.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "app/meshfile.h"
#include "mesh/build.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/tempdir.h"

TEST(SharedMeshes, WeldIntoClosedMeshesInBothPrecisions) {
    const std::string data = testDataFolder();
    const struct {
        const char* file;
        const char* type;
        // The case's expected value of V - E + F for the welded mesh; the file list gives 99 only
        // to the plate, whose value is not checked.
        int euler;  // 2 for a sphere-like part, 0 for a torus; 99: not checked
    } cases[] = {
        {"box_fillet_2k_ascii.stl", "ascii", 2}, {"box_fillet_20k_bin.stl", "binary", 2},
        {"cyl_hemi_20k_bin.stl", "binary", 2},   {"torus_20k_bin.stl", "binary", 0},
        {"plate_20k_bin.stl", "binary", 99},
    };
    for (const auto& c : cases) {
        std::string path = data + "/meshes/" + c.file;
        // Each file is read twice: precision 2 fills soup.facets for mesh3GenMeshData, and
        // precision 1 fills soup.sfacets for smeshGenMeshData, so both builders are held to the
        // same counts.
        for (int precision : {2, 1}) {
            FacetSoup soup;
            ASSERT_EQ(zmainReadFacetSoup(path.c_str(), c.type, precision, &soup), 0) << c.file;
            std::set<std::tuple<double, double, double>> distinct;
            // A facet has three corners of three coordinates each, so corner i starts at 3 * i and
            // 3 * soup.n corners are read; the set compares exact positions with no tolerance.
            for (int i = 0; i < 3 * soup.n; i++) {
                if (precision == 1)
                    distinct.insert(
                        {soup.sfacets[3 * i], soup.sfacets[3 * i + 1], soup.sfacets[3 * i + 2]});
                else
                    distinct.insert(
                        {soup.facets[3 * i], soup.facets[3 * i + 1], soup.facets[3 * i + 2]});
            }
            MeshData m;
            int status = precision == 1 ? smeshGenMeshData(soup.n, soup.sfacets.data(), &m)
                                        : mesh3GenMeshData(soup.n, soup.facets.data(), &m);
            ASSERT_EQ(status, 0) << c.file;
            EXPECT_EQ(checkMesh(m), "") << c.file;
            MeshCounts n = countLive(m);
            // One loop per facet, so the weld neither drops nor merges facets.
            EXPECT_EQ(n.loops, soup.n) << c.file;
            EXPECT_EQ(n.boundaryEdges, 0) << c.file;
            // This must equal the exact-position count, so the weld has to join every repeated
            // corner and nothing that differs even slightly.
            EXPECT_EQ(static_cast<size_t>(n.vertices), distinct.size()) << c.file;
            if (c.euler != 99) {
                // Compared only where the case gives a value.
                EXPECT_EQ(n.vertices - n.edges + n.loops, c.euler) << c.file;
            }
            EXPECT_GT(meshVolume(m), 0.0) << c.file << ": facets face outwards";
        }
    }
}
