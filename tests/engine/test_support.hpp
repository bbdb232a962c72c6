// Helpers shared by the engine tests: a job host that records its calls, scratch
// folders, whole-file reads and writes, and conversion of a text in memory; with the
// reading of a body back to its source (page_reading.hpp).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "page_reading.hpp"  // CutLines, SourceLines, StripMarkup
#include "quiet_steps.hpp"
#include "tarnwick/job_host.hpp"

namespace tarnwick::test {

// Records every hook call in order: "reset", "step", "status:TEXT", "message:TEXT".
class RecordingHost : public JobHost {
public:
    explicit RecordingHost(bool visualLisp = false) : m_visualLisp(visualLisp) {}

    bool IncludeVisualLisp() const override { return m_visualLisp; }
    std::string& DerivedName() override { return name; }
    std::string& DerivedOutputPath() override { return outputPath; }
    void ProgressReset() override { events.emplace_back("reset"); }
    void ProgressStep() override { events.emplace_back("step"); }
    void StatusText(const std::string& text) override { events.push_back("status:" + text); }
    void UserMessage(const std::string& text) override { events.push_back("message:" + text); }

    std::string name;
    std::string outputPath;
    std::vector<std::string> events;

private:
    bool m_visualLisp;
};

// The events of a job that ran to its end: one reset, ten steps, the status text.
std::vector<std::string> GoodJobEvents();

// A fresh folder under the system's temporary folder, removed with its contents.
class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(std::string_view name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// The text as the page stores it: every LF as CR LF.
std::string ToDisk(std::string_view text);

// The body the engine writes for `source` (as stored, with CR LF), through ConvertBody
// over a source and a page held in memory.
std::string ConvertSource(std::string_view source, bool visualLisp = false);

// The same body from the line scanner alone over every line (the block scanner, which
// takes dense code otherwise, left out), so that short cases reach the line scanner.
std::string ConvertSourceByLines(std::string_view source, bool visualLisp = false);

// Number of open file descriptors of this process.
std::size_t OpenDescriptorCount();

// Printable form of arbitrary bytes for failure messages.
std::string Escaped(std::string_view bytes);

// The widths of the line scanner's quiet step that this build and processor offer, the
// base width first: the tests of whole bodies run with each.
std::vector<quiet::Width> OfferedWidths();

// The line scanner uses a width while this lives; the one before comes back after.
class WidthInUse {
public:
    explicit WidthInUse(quiet::Width width) : m_before(quiet::InUse()) { quiet::Use(width); }
    WidthInUse(const WidthInUse&) = delete;
    WidthInUse& operator=(const WidthInUse&) = delete;
    ~WidthInUse() { quiet::Use(m_before); }

private:
    quiet::Width m_before;
};

}  // namespace tarnwick::test
