// File names quoted for terminals.
#include "shown_names.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace tarnwick::cli {

namespace {
// Each stream has its own flag, which decides whether Shown (stderr) or ShownOut (stdout) sends a
// name through QuotedName or copies it unchanged. QuoteNamesOn sets both; until it has run, names
// come out raw. The flags are atomic, so threads may read them without a lock.
std::atomic<bool> g_quoteErr{false};
std::atomic<bool> g_quoteOut{false};

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
}  // namespace

void QuoteNamesOn(bool stderrTerminal, bool stdoutTerminal) {
    g_quoteErr = stderrTerminal;
    g_quoteOut = stdoutTerminal;
}

std::string Shown(std::string_view name) { return g_quoteErr ? QuotedName(name) : std::string(name); }

std::string ShownOut(std::string_view name) { return g_quoteOut ? QuotedName(name) : std::string(name); }

std::string QuotedName(std::string_view name) {
    // Only a control character starts the quoting: it's.lsp stays as it is, though a quote inside
    // a quoted name is escaped.
    if (std::none_of(name.begin(), name.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); })) {
        return std::string(name);
    }
    std::string out = "$'";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\v': out += "\\v"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (IsControl(c)) {
                    char octal[8];
                    // Always three digits, so a digit that follows in the name stays apart: byte
                    // 0x01 before "7" gives \0017.
                    std::snprintf(octal, sizeof octal, "\\%03o", c);
                    out += octal;
                } else {
                    out += ch;
                }
        }
    }
    out += '\'';
    return out;
}

}  // namespace tarnwick::cli
