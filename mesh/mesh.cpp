/*
 * Allocates, copies, releases and bounds MeshData records. allocTable resets a table and then
 * sizes it to n value-initialised entries, turning bad_alloc into false. mesh3AlcMeshData uses it
 * for loops, edges and vertices in that order, and sets up the reserved tab and bound only when
 * nbound is positive. mesh3CopyMeshData allocates a record sized to the source's counts before
 * copying entries. mesh3CalcBox and mesh3CalcExtent scan the live vertices.
 */
#include "mesh/mesh.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <new>

// Sizes a table to n zeroed entries; false when n is negative or the entries cannot be had.
template <class T>
static bool allocTable(int n, MeshTable<T>* table) {
    // Counts are cleared before the checks, so a failed call leaves an empty table of size 0.
    table->size = 0;
    table->limit = 0;
    table->num = 0;
    table->list.clear();
    if (n < 0) return false;
    try {
        table->list.assign(static_cast<size_t>(n), T{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    table->size = n;
    // 16 * size, held to the int range for very large tables (nothing reads it).
    table->limit = n > INT_MAX / 16 ? INT_MAX : 16 * n;
    return true;
}

template <class T>
static void freeTable(MeshTable<T>* table) {
    // Swapping with an empty vector releases the storage, which clear would keep.
    std::vector<T>().swap(table->list);
    table->limit = 0;
    table->size = 0;
    table->num = 0;
}

int mesh3AlcMeshData(int nloop, int nedge, int nvrtx, int nbound, MeshData* mesh) {
    // On status 2 or 3 the tables before it stay allocated, so the record still needs
    // mesh3FreMeshData.
    if (!allocTable(nloop, &mesh->loop)) return 1;
    if (!allocTable(nedge, &mesh->edge)) return 2;
    if (!allocTable(nvrtx, &mesh->vrtx)) return 3;
    // The reserved tables carry no status: when they cannot be had they stay empty.
    mesh->tabnum = 0;
    mesh->tab.clear();
    // Releasing bound first keeps a reused record from carrying an old bound table when nbound is
    // 0.
    freeTable(&mesh->bound);
    if (nbound > 0) {
        try {
            mesh->tab.assign(256, 0);
        } catch (const std::bad_alloc&) {
            mesh->tab.clear();
        }
        if (!allocTable(nbound, &mesh->bound)) freeTable(&mesh->bound);
    }
    for (int& h : mesh->head) h = 0;
    return 0;
}

int mesh3CopyMeshData(const MeshData& src, MeshData* dst) {
    // Capacities become src's counts, not its sizes: a source of size 100 and num 40 gives dst
    // size 40.
    int status = mesh3AlcMeshData(src.loop.num, src.edge.num, src.vrtx.num, src.bound.num, dst);
    if (status != 0) return status;
    for (int i = 0; i < src.loop.num; i++) dst->loop.list[i] = src.loop.list[i];
    for (int i = 0; i < src.edge.num; i++) dst->edge.list[i] = src.edge.list[i];
    for (int i = 0; i < src.vrtx.num; i++) dst->vrtx.list[i] = src.vrtx.list[i];
    // The counts are set here because allocation left them at 0.
    dst->loop.num = src.loop.num;
    dst->edge.num = src.edge.num;
    dst->vrtx.num = src.vrtx.num;
    dst->tabnum = src.tabnum;
    for (int i = 0; i < src.tabnum && i < static_cast<int>(dst->tab.size()) &&
                    i < static_cast<int>(src.tab.size());
         i++)
        dst->tab[i] = src.tab[i];
    // Bounded by dst's list, which stays empty when the bound allocation failed.
    for (int i = 0; i < src.bound.num && i < static_cast<int>(dst->bound.list.size()); i++)
        dst->bound.list[i] = src.bound.list[i];
    dst->bound.num = src.bound.num;
    for (int k = 0; k < 3; k++) dst->head[k] = src.head[k];
    return 0;
}

int mesh3FreMeshData(MeshData* mesh) {
    freeTable(&mesh->loop);
    freeTable(&mesh->edge);
    freeTable(&mesh->vrtx);
    std::vector<int>().swap(mesh->tab);
    mesh->tabnum = 0;
    freeTable(&mesh->bound);
    for (int& h : mesh->head) h = 0;
    return 0;
}

bool mesh3CalcBox(const MeshData& mesh, double lo[3], double hi[3]) {
    bool any = false;
    for (int k = 0; k < 3; k++) {
        // These bounds are replaced by the first live vertex on both sides.
        lo[k] = 1e300;
        hi[k] = -1e300;
    }
    for (int v = 0; v < mesh.vrtx.num; v++) {
        const MeshVrtx& x = mesh.vrtx.list[static_cast<std::size_t>(v)];
        if (x.flag == 0) continue;
        any = true;
        const double p[3] = {x.x, x.y, x.z};
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    return any;
}

double mesh3CalcExtent(const MeshData& mesh) {
    double lo[3], hi[3];
    if (!mesh3CalcBox(mesh, lo, hi)) return 0.0;
    // For example, a 2 × 5 × 1 box gives 5.
    return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}
