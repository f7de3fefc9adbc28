#pragma once
// What the benchmarks on the realistic meshes share: the folder of those meshes and the
// resident size of the process.
//
// The meshes lie in shared/meshes beside the checkout or beside one of its parents (a worktree
// lies deeper than the main checkout). When the folder is absent the benchmarks skip with a
// message.

#include <filesystem>
#include <string>

// The shared mesh folder, or an empty path when there is none.
std::filesystem::path benchMeshFolder();

// The path of the mesh `name` in the shared mesh folder, or an empty path when the folder or the
// file is absent.
std::filesystem::path benchMeshPath(const std::string& name);

// The peak resident size of this process in MB (ru_maxrss), across resets by benchStageStart.
double benchPeakResidentMB();

// The rise of the resident size over one call: benchStageStart() before it hands free heap
// memory back and resets the peak (Linux 4.0 on), benchStageRiseMB() after it gives the peak
// since then minus the resident size at the start, in MB; -1 when the peak cannot be reset.
void benchStageStart();
double benchStageRiseMB();
