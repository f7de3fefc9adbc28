/*
 * Runs a program as a child process in a given folder with its output redirected, timing it by the
 * steady clock and taking its peak resident size and exit status from wait4. It also reads a run's
 * STEP file, counting its faces and telling its class by the representation entity it holds.
 */
#include "bench/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

BenchChild benchRunChild(const std::string& dir, const std::vector<std::string>& args,
                         const std::string& outPath, const std::string& errPath) {
    BenchChild r;
    std::vector<char*> argv;
    // The pointers point into args, so args must stay alive until execv.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Any setup failure in the child exits with 127, so status 127 can mean chdir, redirection
        // or exec failed.
        if (chdir(dir.c_str()) != 0) _exit(127);
        FILE* out = std::freopen(outPath.c_str(), "w", stdout);
        if (out == nullptr) _exit(127);
        if (!errPath.empty() && std::freopen(errPath.c_str(), "w", stderr) == nullptr) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    rusage use{};
    // On a failed fork or wait, r keeps its defaults: status -1, zero time and size.
    if (pid < 0 || wait4(pid, &wstatus, 0, &use) != pid) return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // ru_maxrss is taken as kilobytes: 204800 gives 200 MB.
    r.peakMB = static_cast<double>(use.ru_maxrss) / 1024.0;
    // A child ended by a signal reports -1.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return r;
}

BenchStep benchReadStep(const std::string& path) {
    std::string step;
    std::ifstream s(path, std::ios::binary);
    if (s) step.assign(std::istreambuf_iterator<char>(s), std::istreambuf_iterator<char>());
    BenchStep b;
    const std::string face = "ADVANCED_FACE(";
    for (size_t at = step.find(face); at != std::string::npos;
         at = step.find(face, at + face.size()))
        b.faces++;
    // The representation tells the class: a class-2 file also holds SHELL_BASED_SURFACE_MODEL
    // (one per face, listed by the plain SHAPE_REPRESENTATION), so that name alone does not.
    if (step.empty()) {
        b.stepClass = 0;
    } else if (step.find("=ADVANCED_BREP_SHAPE_REPRESENTATION(") != std::string::npos) {
        b.stepClass = 6;
    } else if (step.find("=MANIFOLD_SURFACE_SHAPE_REPRESENTATION(") != std::string::npos) {
        b.stepClass = 4;
    } else {
        b.stepClass = 2;
    }
    return b;
}
