// The html5 page around the body: head with charset, title and stylesheet, a header
// with the file name and its modification time, the body, the closing tags.
#include <cstdio>
#include <ctime>
#include <string>

#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/html5/page_writer.hpp"

namespace tarnwick::html5 {

namespace {

void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

// A file name as the page's text, shown as the body shows what HTML does not allow in a
// document: a control as its picture (U+2400..U+241F, U+2421 for DEL), a C1 control, a
// noncharacter or a byte that starts no UTF-8 character as U+FFFD.
void AppendName(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x20 || c == 0x7F) {
            out += "\xE2\x90";
            out += static_cast<char>(c == 0x7F ? 0xA1 : 0x80 + c);
            ++p;
            continue;
        }
        if (c < 0x80) {
            AppendEscaped(out, std::string_view(reinterpret_cast<const char*>(p), 1));
            ++p;
            continue;
        }
        const std::size_t size = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        char32_t code = size == 2 ? c & 0x1F : size == 3 ? c & 0x0F : c & 0x07;
        bool valid = size != 0 && static_cast<std::size_t>(end - p) >= size;
        for (std::size_t i = 1; valid && i < size; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            code = (code << 6) | (p[i] & 0x3F);
        }
        valid = valid && !(size == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) &&
                !(size == 4 && (code < 0x10000 || code > 0x10FFFF));
        if (!valid) {  // one U+FFFD for each byte of what is not UTF-8
            out += "\xEF\xBF\xBD";
            ++p;
            continue;
        }
        const bool allowed =
            !(code >= 0x80 && code <= 0x9F) && !(code >= 0xFDD0 && code <= 0xFDEF) && (code & 0xFFFE) != 0xFFFE;
        if (allowed) {
            out.append(reinterpret_cast<const char*>(p), size);
        } else {
            out += "\xEF\xBF\xBD";
        }
        p += size;
    }
}

// A CSS string in double quotes: quotes, backslashes and line ends as CSS escapes.
std::string CssString(std::string_view text) {
    std::string css = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || u < 0x20 || u == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%x ", u);
            css += esc;
        } else {
            css += c;
        }
    }
    return css + "\"";
}

// A date-time in UTC: the machine form for the datetime attribute and the shown one.
bool FormatTime(std::int64_t seconds, std::string& machine, std::string& shown) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#ifdef _WIN32
    if (gmtime_s(&tm, &t) != 0) return false;
#else
    if (gmtime_r(&t, &tm) == nullptr) return false;
#endif
    if (tm.tm_year + 1900 < 1 || tm.tm_year + 1900 > 9999) return false;
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    machine = text;
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
    shown = text;
    return true;
}

// Everything before the body.
void AppendHead(std::string& out, const PageOptions& options) {
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"generator\" content=\"tarnwick\">\n<title>";
    AppendName(out, options.title);
    out += "</title>\n";
    if (options.stylesheet.empty()) {
        out += "<style>\n";
        out += StyleSheet(options.theme);
        out += options.extraStyle;
        out += "</style>\n";
    } else {
        out += "<link rel=\"stylesheet\" href=\"";
        AppendEscaped(out, options.stylesheet);
        out += "\">\n";
        if (!options.extraStyle.empty()) out += "<style>\n" + options.extraStyle + "</style>\n";
    }
    out += "</head>\n";
    if (options.background.empty()) {
        out += "<body>\n";
    } else {
        out += "<body style=\"background-image:url(";
        AppendEscaped(out, CssString(options.background));
        out += ")\">\n";
    }
    out += "<header><h1>";
    AppendName(out, options.title);
    out += "</h1>";
    std::string machine;
    std::string shown;
    if (options.modified && FormatTime(*options.modified, machine, shown)) {
        out += "<p>Modified <time datetime=\"" + machine + "\">" + shown + "</time></p>";
    }
    out += "</header>\n<main>\n";
}

constexpr std::string_view kTail = "</main>\n</body>\n</html>\n";

}  // namespace

void WritePage(std::string& out, std::string_view text, const PageOptions& options, const Annotations* notes) {
    AppendHead(out, options);
    WriteBody(out, text, options.body, notes);
    out += kTail;
}

void WritePage(PageFile& page, std::string_view text, const PageOptions& options, const Annotations* notes) {
    std::string head;
    AppendHead(head, options);
    page.WriteBytes(head);
    WriteBody(page, text, options.body, notes);
    page.WriteBytes(kTail);
}

}  // namespace tarnwick::html5
