// Reading a page body back to its source.
#include "page_reading.hpp"

#include <utility>

namespace tarnwick::test {

// Cuts a source into lines and reads a marked-up body back to plain text, so that the two can be
// compared. SourceLines joins what CutLines yields, and StripMarkup has ReadPiece look at the
// front of the body, then drops the bytes that piece took, until nothing is left. The returned
// lines and colours are views into the caller's text, which must outlive them.
std::vector<std::string_view> CutLines(std::string_view source) {
    source = source.substr(0, source.find('\0'));
    std::vector<std::string_view> lines;
    while (!source.empty()) {
        const std::size_t lf = source.find('\n');
        std::string_view line = source.substr(0, lf);
        // Only a CR before an LF goes; one at the end of text without an LF stays in its line.
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        // "a\n" yields just "a", as the empty rest ends the loop, while "\n\n" yields two empty
        // lines.
        source = lf == std::string_view::npos ? std::string_view{} : source.substr(lf + 1);
    }
    return lines;
}

std::string SourceLines(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    for (std::string_view line : CutLines(source)) {
        out.append(line);
        out.push_back('\n');
    }
    return out;
}

namespace {

MarkupPiece Piece(MarkupPiece::Kind kind, std::size_t size, char byte = '\0', std::string_view colour = {}) {
    return {kind, size, byte, colour, ""};
}

// A fault takes one byte, so StripMarkup moves on and resumes at the next one.
MarkupPiece Fault(const char* what) { return {MarkupPiece::Kind::Fault, 1, '\0', {}, what}; }

}  // namespace

MarkupPiece ReadPiece(std::string_view rest) {
    using Kind = MarkupPiece::Kind;
    static constexpr std::string_view kColours[] = {"#FF0000", "#008000", "#800000", "#800080", "#0000FF"};
    static constexpr std::pair<std::string_view, Kind> kTags[] = {
        {"</FONT>", Kind::FontClose}, {"<B>", Kind::BoldOpen},   {"</B>", Kind::BoldClose},
        {"<I>", Kind::ItalicOpen},    {"</I>", Kind::ItalicClose}};
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
    static constexpr std::string_view kFontOpen = "<FONT COLOR=\"";

    const char c = rest.front();
    if (c == '<') {
        if (rest.starts_with(kFontOpen)) {
            const std::string_view colour = rest.substr(kFontOpen.size(), 7);
            for (std::string_view known : kColours) {
                // A cut-off tag gives a shorter colour, which matches none. Once the colour
                // matches, its seven bytes exist, so the second substr cannot start past the end.
                if (colour == known && rest.substr(kFontOpen.size() + 7, 2) == "\">") {
                    // Nine is the seven colour bytes plus the closing quote and bracket: 13 + 9 =
                    // 22 bytes in all.
                    return Piece(Kind::FontOpen, kFontOpen.size() + 9, '\0', colour);
                }
            }
            return Fault("unknown FONT tag");
        }
        for (const auto& [tag, kind] : kTags) {
            if (rest.starts_with(tag)) return Piece(kind, tag.size());
        }
        return Fault("raw < outside a tag");
    }
    if (c == '&') {
        for (const auto& [entity, byte] : kEntities) {
            if (rest.starts_with(entity)) return Piece(Kind::Text, entity.size(), byte);
        }
        return Fault("raw & outside an entity");
    }
    if (c == '>' || c == '"') return Fault("raw > or quote outside a tag");
    return Piece(Kind::Text, 1, c);
}

std::string StripMarkup(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    while (!body.empty()) {
        const MarkupPiece piece = ReadPiece(body);
        if (piece.kind == MarkupPiece::Kind::Text) out.push_back(piece.byte);
        if (piece.kind == MarkupPiece::Kind::Fault) out.push_back('\0');
        // Each piece takes at least one byte, so the loop ends.
        body.remove_prefix(piece.size);
    }
    return out;
}

}  // namespace tarnwick::test
