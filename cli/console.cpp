// Console output of the command-line converter.
#include "console.hpp"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define TARNWICK_ISATTY _isatty
#define TARNWICK_FILENO _fileno
#else
#include <unistd.h>
#define TARNWICK_ISATTY isatty
#define TARNWICK_FILENO fileno
#endif

namespace tarnwick::cli {

bool StderrIsTerminal() { return TARNWICK_ISATTY(TARNWICK_FILENO(stderr)) != 0; }

Console::Console(bool progress, std::size_t total) : m_progress(progress), m_total(total) {}

void Console::ClearProgress() {
    if (m_drawn) std::fputs("\r\033[K", stderr);
    m_drawn = false;
}

void Console::DrawProgress() {
    const std::size_t width = std::to_string(m_total).size();
    std::string done = std::to_string(m_done);
    done.insert(0, width - done.size(), ' ');
    std::string name = m_current;
    if (name.size() > 60) name = "..." + name.substr(name.size() - 57);
    std::fprintf(stderr, "\r\033[K[%s/%zu] %s", done.c_str(), m_total, name.c_str());
    std::fflush(stderr);
    m_drawn = true;
    m_lastDraw = std::chrono::steady_clock::now();
}

void Console::Error(const std::string& line) { Line(line); }

void Console::Line(const std::string& line) {
    std::lock_guard lock(m_mutex);
    ClearProgress();
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    if (m_progress && m_done > 0 && m_done < m_total) DrawProgress();
    std::fflush(stderr);
}

void Console::Out(const std::string& line) {
    std::lock_guard lock(m_mutex);
    ClearProgress();
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Console::JobDone(const std::string& name) {
    std::lock_guard lock(m_mutex);
    ++m_done;
    m_current = name;
    if (!m_progress) return;
    // A redraw costs a terminal write: a few per second are enough to read.
    const auto now = std::chrono::steady_clock::now();
    if (m_done == m_total || now - m_lastDraw >= std::chrono::milliseconds(80)) DrawProgress();
}

void Console::Finish() {
    std::lock_guard lock(m_mutex);
    ClearProgress();
    std::fflush(stderr);
}

}  // namespace tarnwick::cli
