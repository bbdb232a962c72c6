// Console output of the command-line converter.
#include "console.hpp"

#include <cerrno>
#include <cstdio>

#include "interrupt.hpp"
#include "shown_names.hpp"

#ifdef _WIN32
#include <io.h>
// The Windows run-time spells these two calls with a leading underscore; the macros let the
// terminal checks below have one body for both systems.
#define TARNWICK_ISATTY _isatty
#define TARNWICK_FILENO _fileno
#else
#include <fcntl.h>
#include <unistd.h>
#define TARNWICK_ISATTY isatty
#define TARNWICK_FILENO fileno
#endif

namespace tarnwick::cli {

namespace {
// Written by KeepStandardStreamsOpen alone, which main calls before anything else, so a plain bool
// without a lock is enough.
bool g_standardInputClosed = false;
}  // namespace

void KeepStandardStreamsOpen() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD only reads the descriptor's flags, so the probe changes nothing. EBADF is the
        // error that means the number is not open.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            if (fd == 0) g_standardInputClosed = true;
            // The lowest free number: fd itself, since those below it are open.
            if (open("/dev/null", O_RDONLY) != fd) return;
        }
    }
#endif
}

bool StandardInputWasClosed() { return g_standardInputClosed; }

bool StderrIsTerminal() { return TARNWICK_ISATTY(TARNWICK_FILENO(stderr)) != 0; }
bool StdoutIsTerminal() { return TARNWICK_ISATTY(TARNWICK_FILENO(stdout)) != 0; }

Console::Console(bool progress, std::size_t total) : m_progress(progress), m_total(total) {}

// The caller holds m_mutex. Nothing is flushed here, so the erasing and the text that follows it
// can reach the terminal together.
void Console::ClearProgress() {
    if (m_drawn) std::fputs("\r\033[K", stderr);
    m_drawn = false;
}

void Console::DrawProgress() {
    // The count is padded to the width of the total, so that the line does not shift: 7 of 120
    // shows as "[  7/120]". m_done must not exceed m_total, or the unsigned subtraction below
    // wraps.
    const std::size_t width = std::to_string(m_total).size();
    std::string done = std::to_string(m_done);
    done.insert(0, width - done.size(), ' ');
    std::string name = m_current;
    // A name over 60 bytes keeps its last 57 behind the dots, 60 in all: the end of a path tells
    // more than its start.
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
    // Redrawn only partway through the batch: before the first job there is no name to show, and
    // after the last nothing is left to wait for.
    if (m_progress && m_done > 0 && m_done < m_total) DrawProgress();
    std::fflush(stderr);
}

void Console::Out(const std::string& line) {
    std::lock_guard lock(m_mutex);
    ClearProgress();
    // Cleared first, so that a value left by an earlier call is not taken for the cause; a failure
    // that sets no errno counts as EIO.
    errno = 0;
    if (std::fputs(line.c_str(), stdout) == EOF || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
        if (m_outError == 0) m_outError = errno != 0 ? errno : EIO;
    }
}

int Console::OutError() {
    std::lock_guard lock(m_mutex);
    // Looks once more at the end, since buffered text may fail only when it is flushed; ferror
    // also finds a failure that an earlier call left on the stream.
    if (m_outError == 0) {
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) m_outError = errno != 0 ? errno : EIO;
    }
    return m_outError;
}

void Console::JobDone(const std::string& name) {
    std::lock_guard lock(m_mutex);
    ++m_done;
    // The job is counted before this test, so the count stays right when nothing is drawn.
    if (!m_progress || Interrupted()) return;
    m_current = Shown(name);
    // A redraw costs a terminal write: a few per second are enough to read.
    const auto now = std::chrono::steady_clock::now();
    // The last job is drawn whatever the time, so that the display reaches its total.
    if (m_done == m_total || now - m_lastDraw >= std::chrono::milliseconds(80)) DrawProgress();
}

void Console::FreshLine() {
    std::lock_guard lock(m_mutex);
    // In a file or pipe the escape sequence would be stray bytes. Unlike ClearProgress, this does
    // not ask m_drawn, because the terminal's own ^C leaves text that the flag knows nothing of.
    if (!StderrIsTerminal()) return;
    std::fputs("\r\033[K", stderr);
    m_drawn = false;
    std::fflush(stderr);
}

void Console::Finish() {
    std::lock_guard lock(m_mutex);
    ClearProgress();
    m_progress = false;  // the summary and later lines are never followed by a redraw
    std::fflush(stderr);
}

}  // namespace tarnwick::cli
