// Writes the expected pages of the Windows tests with the engine built for the build
// machine. Each source is placed in a scratch folder under a file name equal to its
// Windows path, and converted with backslash path rules, so that the job sees exactly the
// texts the Windows side sees.
// Usage: reference_pages SOURCE_FOLDER OUTPUT_FOLDER
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tarnwick/conversion_job.hpp"
#include "page_cases.hpp"

namespace fs = std::filesystem;

namespace {

class QuietHost : public tarnwick::JobHost {
public:
    explicit QuietHost(bool visualLisp) : m_visualLisp(visualLisp) {}
    bool IncludeVisualLisp() const override { return m_visualLisp; }
    std::string& DerivedName() override { return m_name; }
    std::string& DerivedOutputPath() override { return m_outputPath; }
    void ProgressReset() override {}
    void ProgressStep() override {}
    void StatusText(const std::string&) override {}
    void UserMessage(const std::string& text) override { m_messages += text + "\n"; }
    std::string m_messages;

private:
    bool m_visualLisp;
    std::string m_name;
    std::string m_outputPath;
};

// Lead bytes of code page 932.
bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: reference_pages SOURCE_FOLDER OUTPUT_FOLDER\n";
        return 2;
    }
    const fs::path sources = fs::absolute(argv[1]);
    const fs::path output = fs::absolute(argv[2]);
    fs::create_directories(output);
    const fs::path scratch = output / "scratch";
    for (const auto& c : pagecases::kPageCases) {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        fs::copy_file(sources / c.data, scratch / c.source);
        fs::current_path(scratch);
        QuietHost host(c.visualLisp);
        const tarnwick::PathRules windowsRules{'\\', c.codePage932 ? &IsCp932LeadByte : nullptr};
        tarnwick::ConvertFile(host, c.source, c.background, "ref", windowsRules);
        fs::current_path(output);
        if (!host.m_messages.empty()) {
            std::cerr << "reference_pages: " << c.name << ": " << host.m_messages;
            return 1;
        }
        // The page is the file whose name is the derived Windows path.
        fs::copy_file(scratch / host.DerivedOutputPath(), output / (std::string(c.name) + ".htm"),
                      fs::copy_options::overwrite_existing);
    }
    fs::remove_all(scratch);
    return 0;
}
