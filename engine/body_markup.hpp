// Every markup text of the page body, each written once: the colour values, the fixed
// tag pieces and entities, and the tags composed from them at compile time. The tag
// builders, the word markup and the scanner all take their texts from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tarnwick::markup {

// A text whose size is known when compiled, with a NUL after its last byte.
template <std::size_t N>
struct Joined {
    std::array<char, N + 1> bytes{};

    static constexpr std::size_t size() noexcept { return N; }
    constexpr const char* data() const noexcept { return bytes.data(); }
    constexpr std::string_view view() const noexcept { return {bytes.data(), N}; }
    constexpr operator std::string_view() const noexcept { return view(); }
};

template <std::size_t N>
constexpr Joined<N - 1> Text(const char (&text)[N]) noexcept {
    Joined<N - 1> out{};
    for (std::size_t k = 0; k + 1 < N; ++k) out.bytes[k] = text[k];
    return out;
}

// The pieces joined, at compile time.
template <const auto&... Pieces>
constexpr auto Join() noexcept {
    Joined<(Pieces.size() + ...)> out{};
    std::size_t k = 0;
    for (std::string_view piece : {Pieces.view()...}) {
        for (char c : piece) out.bytes[k++] = c;
    }
    return out;
}

// The colour values, each with its own double quotes, as FontOpenTag takes them.
inline constexpr auto kStringColour = Text("\"#FF0000\"");
inline constexpr auto kCommentColour = Text("\"#008000\"");
inline constexpr auto kOperatorColour = Text("\"#800000\"");
inline constexpr auto kNumberColour = Text("\"#800080\"");
inline constexpr auto kKeywordColour = Text("\"#0000FF\"");

// The pieces of the tags.
inline constexpr auto kFontOpen = Text("<FONT COLOR=");
inline constexpr auto kTagEnd = Text(">");
inline constexpr auto kFontClose = Text("</FONT>");
inline constexpr auto kBoldOpen = Text("<B>");
inline constexpr auto kBoldClose = Text("</B>");
inline constexpr auto kItalicOpen = Text("<I>");
inline constexpr auto kItalicClose = Text("</I>");
inline constexpr auto kHash = Text("#");
inline constexpr auto kLineEnd = Text("\r\n");  // as the page stores it

// The four entities.
inline constexpr auto kQuot = Text("&quot;");
inline constexpr auto kLt = Text("&lt;");
inline constexpr auto kGt = Text("&gt;");
inline constexpr auto kAmp = Text("&amp;");

// The entity that stands for byte b, or an empty text when b stands for itself.
constexpr std::string_view EntityOf(unsigned char b) noexcept {
    switch (b) {
        case '"': return kQuot;
        case '<': return kLt;
        case '>': return kGt;
        case '&': return kAmp;
        default: return {};
    }
}

// The tags of the body.
inline constexpr auto kStringTag = Join<kFontOpen, kStringColour, kTagEnd>();
inline constexpr auto kCommentTag = Join<kFontOpen, kCommentColour, kTagEnd, kItalicOpen>();
inline constexpr auto kCommentEnd = Join<kItalicClose, kFontClose>();
inline constexpr auto kOperatorTag = Join<kFontOpen, kOperatorColour, kTagEnd>();
inline constexpr auto kNumberTag = Join<kFontOpen, kNumberColour, kTagEnd>();
inline constexpr auto kKeywordOpen = Join<kBoldOpen, kFontOpen, kKeywordColour, kTagEnd>();
inline constexpr auto kKeywordClose = Join<kFontClose, kBoldClose>();
inline constexpr auto kHashMarkup = Join<kFontOpen, kKeywordColour, kTagEnd, kBoldOpen, kHash, kBoldClose, kFontClose>();

}  // namespace tarnwick::markup
