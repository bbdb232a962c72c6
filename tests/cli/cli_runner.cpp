// Test helpers that run the command-line converter as a user would.
#include "cli_runner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tarnwick::test {

namespace {
// Makes one shell word of any text. A quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}
}  // namespace

ScratchDir::ScratchDir() {
    std::random_device rd;
    m_path = fs::temp_directory_path() / ("tarnwick-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(m_path);
}

ScratchDir::~ScratchDir() {
    // The overload with an error code doesn't throw on a file-system error, which in a destructor
    // would end the program.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

CliRun RunCli(const fs::path& dir, const std::vector<std::string>& args) {
    static int counter = 0;
    // The process id separates test programs running at once, the counter the calls within one.
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const fs::path outFile = fs::temp_directory_path() / ("tarnwick-cli-out-" + tag);
    const fs::path errFile = fs::temp_directory_path() / ("tarnwick-cli-err-" + tag);
    // If the folder can't be entered, the converter doesn't run and the shell's own failure code
    // is returned.
    std::string command = "cd " + Quote(dir.string()) + " && " + Quote(TARNWICK_CLI);
    for (const std::string& a : args) {
        command += ' ';
        command += Quote(a);
    }
    command += " </dev/null >" + Quote(outFile.string()) + " 2>" + Quote(errFile.string());
    const int status = std::system(command.c_str());
    CliRun run;
    // Death by a signal is reported the way shells do it: signal 9 gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return run;
}

std::string ReadFile(const fs::path& path) {
    // A file that can't be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tarnwick::test
