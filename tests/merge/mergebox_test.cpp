// The level-4 merge after the level-4 region generation, with the arguments and the default keys
// of the region stage: the BOX ends with one region per face; on a filleted box no region holds
// polygons of two different flat faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "merge/mergedrive.h"
#include "merge/regiongen.h"
#include "mesh/build.h"
#include "mesh/curvprop.h"
#include "mesh/sharpedge.h"
#include "numerics/index.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "tests/support/grids.h"
#include "tests/support/tempdir.h"

namespace {

// The parameter records of the default level keys and the region-stage record built from them.
struct Params {
    SysParam sys{};
    GenParam gen{};
    GenShapeParam shape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam propp{};
    OutParam out{};
    Params() {
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &propp,
                             &out);
        gen.minpoly = 8;
    }
    RegionParam region() const { return superMakeRegionParam(sys, seg, shape); }
};

// A mesh with the initial regions of the level-4 generation, ready for the merge.
struct Regions {
    bool ok = false;
    MeshData mesh;
    int facets = 0;
    std::vector<unsigned char> edgemark;
    PolygonProp prop{};
    GeomProp geom;
    int numregion = 0, numshape = 0;
    std::vector<unsigned char> regflg, zone;
    std::vector<int> map;
    std::vector<double> angtol;
    std::vector<RegionInfo> info;
    std::vector<FragmentClass> fclass;
    ErrorInfo errinfo{};

    // Sharp edges, properties, maxfrag = 2 facets / genpara.minpoly, then super4GenInitRegion.
    void generate(const Params& pa) {
        std::vector<unsigned char> sharp(at(mesh.edge.num), 0);
        if (pa.sys.character != 0 && srfitTraceSharpEdges(mesh, pa.seg.pinangle, sharp.data()))
            return;
        edgemark.assign(sharp.size(), 0);
        for (size_t e = 0; e < sharp.size(); e++) edgemark[e] = sharp[e] != 0 ? 1 : 0;
        if (poly2AlcGeomProp(mesh.loop.num, &geom) != 0) return;
        if (superCalcGeometricProp(mesh, sharp.data(), pa.sys, pa.seg, pa.smooth, pa.sub, &prop,
                                   &geom) != 0)
            return;
        const int maxfrag = 2 * facets / pa.gen.minpoly;
        const size_t cap = at(std::max(maxfrag, 1));
        regflg.assign(cap, 0);
        zone.assign(cap, 0);
        angtol.assign(cap, 0.0);
        info.resize(cap);
        fclass.assign(cap, FragmentClass{});
        map.assign(at(mesh.loop.num), 0);
        ok = super4GenInitRegion(mesh, prop, geom, edgemark.data(), pa.sys, pa.gen, pa.seg,
                                 pa.shape, pa.super, pa.smooth, pa.region(), maxfrag, &numregion,
                                 regflg.data(), map.data(), zone.data(), angtol.data(), &numshape,
                                 &info, &fclass, &errinfo) == 0;
    }
    int merge(const RegionParam& rp) {
        return super4MergeRegion(mesh, prop, edgemark.data(), rp, numregion, regflg.data(),
                                 zone.data(), angtol.data(), fclass.data(), errinfo, map.data());
    }
    int live() const {
        int n = 0;
        for (int r = 1; r <= numregion; r++) n += regflg[at(r)] != 0 ? 1 : 0;
        return n;
    }
};

// The flat face of a polygon of an axis-aligned box: its normal's axis and sign and its plane
// coordinate (rounded to 1e-3), or an empty key when the polygon is not axis-aligned.
std::string flatFaceOf(const Regions& g, int p) {
    const auto& nv = g.prop.normal[at(p)];
    for (int k = 0; k < 3; k++) {
        if (std::fabs(nv[at(k)]) < 0.9999f) continue;
        // The plane coordinate from the polygon's first vertex.
        const MeshLoop& lp = g.mesh.loop.list[at(p)];
        const MeshEdge& e = g.mesh.edge.list[at(lp.edge)];
        const MeshVrtx& v = g.mesh.vrtx.list[at(e.start)];
        const double c = k == 0 ? v.x : (k == 1 ? v.y : v.z);
        char key[64];
        std::snprintf(key, sizeof key, "%c%d@%.3f", nv[at(k)] > 0 ? '+' : '-', k, c);
        return key;
    }
    return "";
}

TEST(MergeAfterGeneration, BoxEndsWithOneRegionPerFace) {
    const Params pa;
    Regions g;
    NamedMesh box = grids::box();
    ASSERT_EQ(box.status, 0);
    g.facets = static_cast<int>(box.facets.size() / 9);
    g.mesh = std::move(box.mesh);
    g.generate(pa);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.merge(pa.region()), 0);
    EXPECT_EQ(g.live(), 6);
    std::map<std::string, std::set<int>> regionsOfFace;
    std::map<int, std::set<std::string>> facesOfRegion;
    for (int p = 1; p < g.mesh.loop.num; p++) {
        const std::string f = flatFaceOf(g, p);
        ASSERT_FALSE(f.empty());
        regionsOfFace[f].insert(g.map[at(p)]);
        facesOfRegion[g.map[at(p)]].insert(f);
    }
    EXPECT_EQ(regionsOfFace.size(), 6u);
    for (const auto& [f, rs] : regionsOfFace) EXPECT_EQ(rs.size(), 1u) << f;
    for (const auto& [r, fs] : facesOfRegion) {
        EXPECT_NE(r, 0);
        EXPECT_EQ(fs.size(), 1u) << r;
    }
}

TEST(MergeAfterGeneration, FilletedBoxKeepsFlatFacesApart) {
    const std::string data = testDataFolder();
    const Params pa;
    Regions g;
    FacetSoup soup;
    const std::string path = data + "/meshes/box_fillet_20k_bin.stl";
    ASSERT_EQ(zmainReadFacetSoup(path.c_str(), "binary", 2, &soup), 0) << path;
    g.facets = soup.n;
    ASSERT_EQ(mesh3GenMeshData(soup.n, soup.facets.data(), &g.mesh), 0);
    g.generate(pa);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.merge(pa.region()), 0);
    // Flat polygons are known by their normal and plane; a region may hold fillet polygons
    // besides, but never flat polygons of two faces.
    std::map<int, std::set<std::string>> flatFacesOfRegion;
    int flat = 0;
    for (int p = 1; p < g.mesh.loop.num; p++) {
        if (g.mesh.loop.list[at(p)].flag == 0) continue;
        const std::string f = flatFaceOf(g, p);
        if (f.empty()) continue;
        flat++;
        if (g.map[at(p)] != 0) flatFacesOfRegion[g.map[at(p)]].insert(f);
    }
    EXPECT_GT(flat, 0);
    for (const auto& [r, fs] : flatFacesOfRegion) {
        EXPECT_EQ(fs.size(), 1u) << "region " << r << " holds " << *fs.begin() << " and "
                                 << *fs.rbegin();
    }
    int live = 0;
    for (int r = 1; r <= g.numregion; r++) live += g.regflg[at(r)] != 0 ? 1 : 0;
    EXPECT_GE(live, 6);
}

}  // namespace
