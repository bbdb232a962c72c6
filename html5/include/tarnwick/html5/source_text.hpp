// A source's bytes as the text that the reader and the page take: decoded from its
// encoding into UTF-8, ended at its first NUL, without a closing ^Z, with LF or CR LF
// line ends (the page shows both as LF).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::html5 {

// An encoding chosen by a WHATWG label ("utf-8", "windows-1252", "shift_jis", "gbk",
// ...), or Auto: a byte order mark, then valid UTF-8 (plain ASCII counts), then the
// platform's detector, else windows-1252.
struct Encoding {
    std::string name;  // the WHATWG name ("UTF-8", "Shift_JIS", ...); empty for Auto
    bool Auto() const { return name.empty(); }
};

// The encoding a label names (ASCII case and surrounding blanks ignored; "auto" gives
// Auto), or nothing for a label that names no encoding this platform decodes.
std::optional<Encoding> EncodingForLabel(std::string_view label);

struct SourceText {
    std::string text;            // UTF-8, LF or CR LF line ends
    std::string encoding;        // the WHATWG name of the encoding it was decoded from
    std::size_t invalid = 0;     // byte sequences not valid in it, each shown as U+FFFD
    bool endedAtNul = false;     // bytes after a NUL were left out
    bool detected = false;       // chosen by the detector (not a BOM, a label or UTF-8)
};

// Decodes a source. A lone CR becomes LF; CR LF stays, as the reader takes it.
SourceText DecodeSource(std::string_view bytes, const Encoding& encoding);

}  // namespace tarnwick::html5
