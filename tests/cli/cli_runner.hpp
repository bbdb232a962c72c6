// Runs the real command-line converter in a scratch folder and collects what it says.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::test {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A fresh folder under the system's temp folder, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Runs `tarnwick ARGS...` with `dir` as the working folder and no standard input.
CliRun RunCli(const std::filesystem::path& dir, const std::vector<std::string>& args);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tarnwick::test
