// Fuzz target for the body conversion: any bytes go through the converter's body phase
// (cut into lines, converted line by line, written in text mode after a frame of varying
// length), and the page must give the source back.
//
// Checked for every input:
// - every LF of the page stands after a CR, and the page ends with one: the writer stores
//   each LF as CR LF, and the engine ends every line with one LF and puts none inside;
// - the engine writes one line per source line (text up to its first NUL, cut at LF, a CR
//   directly before the LF belonging to the line end);
// - every "<" starts a tag the body uses and every "&" one of the four entities; no raw
//   ">" or double quote outside a tag;
// - with the tags removed and the entities decoded, each line is its source line;
// - B and I open and close within one line; every FONT opened is closed, except the one
//   string or number still open at the end of the text, which the scanner's flags show;
// - the text converted in chunks of lines gives the same body;
// - the page is the same with every width of the line scanner's quiet step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chunked_body.hpp"
#include "html_converter.hpp"
#include "page_reading.hpp"
#include "quiet_steps.hpp"

namespace {

[[noreturn]] void Fail(const char* what, std::size_t line) {
    std::fprintf(stderr, "body property violated: %s (output line %zu)\n", what, line);
    std::abort();
}

// FONT tags still open, carried over line ends; each close takes the latest open.
struct Markup {
    std::vector<std::string_view> font;
};

// Removes the tags and decodes the entities of one output line, checking as it goes.
std::string PlainText(std::string_view line, std::size_t lineNo, Markup& m) {
    using Kind = tarnwick::test::MarkupPiece::Kind;
    std::string plain;
    int bold = 0;
    int italic = 0;
    while (!line.empty()) {
        const tarnwick::test::MarkupPiece piece = tarnwick::test::ReadPiece(line);
        switch (piece.kind) {
        case Kind::Text: plain += piece.byte; break;
        case Kind::FontOpen: m.font.push_back(piece.colour); break;
        case Kind::FontClose:
            if (m.font.empty()) Fail("FONT closed that was not open", lineNo);
            m.font.pop_back();
            break;
        case Kind::BoldOpen: ++bold; break;
        case Kind::BoldClose:
            if (--bold < 0) Fail("B closed that was not open", lineNo);
            break;
        case Kind::ItalicOpen: ++italic; break;
        case Kind::ItalicClose:
            if (--italic < 0) Fail("I closed that was not open", lineNo);
            break;
        case Kind::Fault: Fail(piece.fault, lineNo);
        }
        line.remove_prefix(piece.size);
    }
    if (bold != 0 || italic != 0) Fail("B or I left open over a line end", lineNo);
    return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);

    tarnwick::CHtmlConverter converter;
    converter.AddLispKeywords();
    // Odd sizes also load the Visual LISP names, so both tables are exercised.
    if (size % 2 == 1) converter.AddVisualLispKeywords();
    // The body starts wherever the frame before it ends, so a page buffer boundary can
    // fall anywhere in it: stand in for the frame with a run of bytes whose length puts
    // the body near the page's start or, for one input in eight, just before such a
    // boundary (the buffers are sized in multiples of 64 KiB; fewer of these, since a
    // page that large costs many short ones).
    static const std::string frameBytes(4 * 65536, 'F');
    const std::size_t h = std::hash<std::string_view>{}(source);
    const std::size_t r = (h >> 5) % 6000;
    const std::size_t frame = (h & 7) == 0 ? (1 + (h >> 3) % 4) * 65536 - r : r;
    static std::string page;
    page.clear();
    converter.m_fileOut.OpenMemory(&page);
    converter.m_fileOut.Write(std::string_view(frameBytes).substr(0, frame));
    // The body phase's own conversion, straight over the fuzzer's block, which ends
    // exactly where the text does: a read past the text's end is caught.
    converter.ConvertText(source);
    converter.CloseFiles();
    if (page.size() < frame || page.compare(0, frame, frameBytes, 0, frame) != 0) Fail("frame bytes lost", 0);
    const std::string_view written = std::string_view(page).substr(frame);

    // Undo the text mode: each LF must stand after the CR the writer put before it.
    std::string body;
    body.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n') continue;
        if (written[i] == '\n' && (i == 0 || written[i - 1] != '\r')) Fail("LF without CR in the page", 0);
        body += written[i];
    }

    const std::vector<std::string_view> expected = tarnwick::test::CutLines(source);
    if (expected.empty() != body.empty()) Fail("body written for an empty text, or none for a text", 0);
    if (!body.empty() && body.back() != '\n') Fail("last line not ended by LF", expected.size());

    Markup markup;
    std::size_t lineNo = 0;
    std::string_view rest = body;
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        if (lineNo >= expected.size()) Fail("more output lines than source lines", lineNo);
        if (PlainText(rest.substr(0, lf), lineNo, markup) != expected[lineNo]) {
            Fail("line does not give back its source line", lineNo);
        }
        rest.remove_prefix(lf + 1);
        ++lineNo;
    }
    if (lineNo != expected.size()) Fail("fewer output lines than source lines", lineNo);

    // The text (up to its first NUL) in chunks of a few lines, each converted from the state
    // the chunk before was guessed to end in, and again where the guess was wrong: the same
    // body, and the same state at its end.
    if (const std::string_view text = source.substr(0, source.find('\0')); !text.empty()) {
        tarnwick::CHtmlConverter chunked;
        chunked.m_keywords = converter.m_keywords;
        chunked.m_bInString = chunked.m_bInComment = chunked.m_bCommentOpen = chunked.m_bInNumber = 0;
        chunked.m_bEscaped = chunked.m_bStringStart = chunked.m_bInWord = 0;
        static std::string chunkedPage;
        chunkedPage.clear();
        chunked.m_fileOut.OpenMemory(&chunkedPage);
        tarnwick::ConvertInChunks(chunked, text, tarnwick::ChunkPlan{1 + (h >> 9) % 24, 0, 1 + (h >> 17) % 4});
        chunked.m_fileOut.Close();
        if (chunkedPage != written) Fail("the body converted in chunks differs", 0);
        if (chunked.m_bInString != converter.m_bInString || chunked.m_bInNumber != converter.m_bInNumber) {
            Fail("the body converted in chunks ends in another state", 0);
        }
    }

    const bool leftOpen = converter.m_bInString != 0 || converter.m_bInNumber != 0;
    if (markup.font.size() != (leftOpen ? 1u : 0u)) Fail("FONT tags not closed at the end", lineNo);
    if (leftOpen && markup.font.back() != "#FF0000" && markup.font.back() != "#800080") {
        Fail("the tag left open is neither a string nor a number", lineNo);
    }

    // The same page whichever width of the quiet step the line scanner uses.
    const tarnwick::quiet::Width inUse = tarnwick::quiet::InUse();
    for (tarnwick::quiet::Width width : tarnwick::quiet::kWidths) {
        if (width == inUse || !tarnwick::quiet::Offered(width)) continue;
        tarnwick::quiet::Use(width);
        tarnwick::CHtmlConverter other;
        other.m_keywords = converter.m_keywords;
        static std::string otherPage;
        otherPage.clear();
        other.m_fileOut.OpenMemory(&otherPage);
        other.m_fileOut.Write(std::string_view(frameBytes).substr(0, frame));
        other.ConvertText(source);
        other.CloseFiles();
        tarnwick::quiet::Use(inUse);
        if (otherPage != page) Fail("the page differs with another width of the quiet step", 0);
    }
    return 0;
}
