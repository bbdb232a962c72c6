// A source's bytes as the text that the reader and the page take: decoded from its
// encoding into UTF-8, ended at its first NUL, without a closing ^Z, with LF or CR LF
// line ends (the page shows both as LF).
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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

// A decoded source. Its text views the bytes given to DecodeSource where they are that
// text already (UTF-8 with at most a byte order mark, a closing ^Z or what follows a NUL
// to leave out: nearly every source), and is a copy it holds where decoding changed them.
// So a SourceText is used only while those bytes are: one that is kept past them takes a
// copy of its own first (Own).
class SourceText {
public:
    std::string encoding;        // the WHATWG name of the encoding it was decoded from
    std::size_t invalid = 0;     // byte sequences not valid in it, each shown as U+FFFD
    bool endedAtNul = false;     // bytes after a NUL were left out
    bool detected = false;       // chosen by the detector (not a BOM, a label or UTF-8)

    // UTF-8, LF or CR LF line ends.
    std::string_view Text() const noexcept { return m_viewed ? m_view : std::string_view(m_owned); }
    // Makes Text a copy held here, valid whatever becomes of the source's bytes.
    void Own();

private:
    friend SourceText DecodeSource(std::string_view bytes, const Encoding& encoding);
    std::string m_owned;        // the text, when it is not viewed
    std::string_view m_view;    // the text, when it is
    bool m_viewed = false;
};

// Decodes a source. A lone CR becomes LF; CR LF stays, as the reader takes it. The text may
// view `bytes` (see SourceText).
SourceText DecodeSource(std::string_view bytes, const Encoding& encoding);
// A string that is gone at the end of the call's statement would leave such a view
// dangling: the bytes are kept in a variable first.
template <class Bytes>
    requires std::same_as<std::remove_cv_t<Bytes>, std::string>
SourceText DecodeSource(Bytes&& bytes, const Encoding& encoding) = delete;

}  // namespace tarnwick::html5
