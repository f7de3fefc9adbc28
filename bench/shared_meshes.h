#pragma once
// What the benchmarks on the realistic meshes share: the folder of those meshes and the
// resident size of the process.
//
// The meshes lie in the bench mesh folder, build/bench/meshes: `make bench` copies the
// repository's test meshes there and makes the larger ones (tests/data/meshes/make_meshes.py
// --large). A benchmark whose mesh is absent skips with a message.

#include <filesystem>
#include <string>

// The bench mesh folder, or an empty path when there is none.
std::filesystem::path benchMeshFolder();

// The path of the mesh `name` in the bench mesh folder, or an empty path when the folder or the
// file is absent.
std::filesystem::path benchMeshPath(const std::string& name);

// The peak resident size of this process in MB (ru_maxrss), across resets by benchStageStart.
double benchPeakResidentMB();

// The rise of the resident size over one call: benchStageStart() before it hands free heap
// memory back and resets the peak (Linux 4.0 on), benchStageRiseMB() after it gives the peak
// since then minus the resident size at the start, in MB; -1 when the peak cannot be reset.
void benchStageStart();
double benchStageRiseMB();
