#pragma once
// The run's output paths: where the per-surface files and the IGES and STEP files go. The entry
// point fills the record from the parameter file's path keys and hands it to the exporters.

#include <string>

// The run's output paths, handed to the exporters.
struct Genprm {
    std::string outfolder;  // folder of the per-surface files: pathname/<set>_output
    std::string igesfile;   // IGES file path
    std::string stepfile;   // STEP file path
};

// Makes an empty Genprm (trace number 29911). Returns 0.
int srfit3AlcGenprm(Genprm* prm);
// Clears a Genprm (trace number 29912). Returns 0.
int srfit2FreGenprm(Genprm* prm);
