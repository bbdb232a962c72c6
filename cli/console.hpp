// The terminal side of a batch: whole error lines on stderr that never interleave, and
// on a terminal a one-line progress display that the error lines pass under.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace tarnwick::cli {

class Console {
public:
    // `progress`: draw the progress line (stderr is a terminal and not quiet).
    Console(bool progress, std::size_t total);

    void Error(const std::string& line);
    // One job of the batch has ended; `name` is the source just done.
    void JobDone(const std::string& name);
    // Clears the progress line; later lines stand on their own.
    void Finish();
    // After an interrupt: on a terminal, clears the line the cursor is on (the progress
    // line, or the terminal's ^C), so that the next line starts at a fresh line's start.
    void FreshLine();
    void Line(const std::string& line);
    // A line of the batch's results, on stdout.
    void Out(const std::string& line);
    // The system error of the first write to stdout that failed; 0 when none did.
    int OutError();

private:
    void ClearProgress();
    void DrawProgress();

    std::mutex m_mutex;
    bool m_progress;
    bool m_drawn = false;
    std::size_t m_total;
    std::size_t m_done = 0;
    std::string m_current;
    std::chrono::steady_clock::time_point m_lastDraw{};
    int m_outError = 0;
};

// A standard stream that the caller left closed is opened on the null device, read
// only: no source or page takes its number, and writing to it still fails.
void KeepStandardStreamsOpen();
// Whether KeepStandardStreamsOpen found standard input closed (so "-" reads nothing).
bool StandardInputWasClosed();
bool StderrIsTerminal();
bool StdoutIsTerminal();

}  // namespace tarnwick::cli
