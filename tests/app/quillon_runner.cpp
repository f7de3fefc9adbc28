/*
 * Runs the quillon binary for end-to-end tests and reads what it leaves behind. runQuillon forks a
 * child that sends standard output and error into files of a temporary folder, changes into the
 * given folder and executes the binary. The parent waits and reads both files. frameValues pulls
 * the depth-1 value lines of one trace frame out of a log, and frameValueMap keeps the last value
 * per label. expectClosedBox checks the run's IGES and STEP files with OpenCASCADE.
 */
#include "tests/app/quillon_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "tests/support/oracle.h"
#include "tests/support/tempdir.h"

std::string quillonBinary() {
    // Set by the build, so tests always run the binary that was just built.
    return QUILLON_BINARY;
}

std::string appTestData(const std::string& name) {
    return std::string(QUILLON_APP_TEST_DATA) + "/" + name;
}

ProgramResult runQuillon(const std::string& folder, const std::vector<std::string>& args) {
    TempDir capture;
    const std::string outPath = capture.file("stdout.txt");
    const std::string errPath = capture.file("stderr.txt");
    std::vector<std::string> words;
    words.push_back(quillonBinary());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, which stays alive and unchanged until execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    ProgramResult result;
    // In the child, a failed open, chdir or execv exits with 127. The status stays -1 when fork or
    // waitpid fails or the child ends by a signal.
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    // Both files are read even when the child never ran. Empty or missing captures then give empty
    // texts.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

std::vector<std::pair<std::string, std::string>> frameValues(const std::string& log,
                                                             const std::string& name) {
    std::vector<std::pair<std::string, std::string>> values;
    const std::string head = "*" + name + "*  1\t<";
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        // The prefix test keeps only lines of this frame at depth 1 whose label is in angle
        // brackets.
        if (line.rfind(head, 0) != 0) continue;
        // The label ends at the first ">  " after the head, and the value starts past those three
        // characters. A value of blanks only becomes "".
        size_t close = line.find(">  ", head.size());
        if (close == std::string::npos) continue;
        std::string label = line.substr(head.size(), close - head.size());
        std::string value = line.substr(close + 3);
        size_t first = value.find_first_not_of(' ');
        values.emplace_back(label, first == std::string::npos ? "" : value.substr(first));
    }
    return values;
}

std::map<std::string, std::string> frameValueMap(const std::string& log, const std::string& name) {
    std::map<std::string, std::string> map;
    // Later lines overwrite earlier ones with the same label.
    for (const auto& [label, value] : frameValues(log, name)) map[label] = value;
    return map;
}

void expectClosedBox(const TempDir& dir, const double size[3], OcctReport* step) {
    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    const std::vector<double> points = boxPoints(0, 0, 0, size[0], size[1], size[2], 5);
    const double volume = size[0] * size[1] * size[2];
    // Both files must pass. *step is filled only on the STEP pass, and only if every check before
    // it held.
    for (const char* format : {"iges", "step"}) {
        SCOPED_TRACE(format);
        OcctReport rep;
        ASSERT_TRUE(occtCheckFileWithPoints(dir.file(std::string("quillon.") + format), format,
                                            points, &rep))
            << rep.output;
        ASSERT_TRUE(rep.loaded) << rep.output;
        EXPECT_EQ(rep.faces, 6) << rep.output;
        EXPECT_TRUE(rep.valid) << rep.output;
        EXPECT_EQ(rep.freeEdges, 0) << rep.output;
        // The IGES file's faces are unsewn but outward oriented: they enclose the volume too.
        EXPECT_EQ(occtShapeMisses(rep, 0.01, 0.01, volume, 0.001), "");
        if (step != nullptr && std::string(format) == "step") *step = rep;
    }
}
