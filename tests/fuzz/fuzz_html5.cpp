// Fuzz target for the html5 page: any bytes are decoded (the first byte picks the
// encoding: auto, a label, or a double-byte code page) and written as a body, with a
// few notes on some inputs; the page must give the text back.
//
// Checked for every input:
// - the decoded text is valid UTF-8 with no NUL and no lone CR;
// - the body's markup is well formed: only the tags the writer uses, each closed in
//   order, no link inside a link, the four entities and no raw "<", ">" or "&", one
//   anchor per line at its start numbered from 1, the gutter links with the numbers;
// - with the tags removed and the entities decoded, the body is the text as a page
//   shows it (CR LF as LF, disallowed characters as their pictures or U+FFFD);
// - with its notes or without, the page read from the text and the page read back from
//   the text's token tape are the page written token by token, for the decoded text and
//   (without notes) for the bytes undecoded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "html5_text.hpp"
#include "tarnwick/html5/page_writer.hpp"
#include "tarnwick/html5/source_text.hpp"
#include "tarnwick/lisp/reader.hpp"
#include "tarnwick/lisp/token_tape.hpp"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "html5 property violated: %s\n", what.c_str());
    std::abort();
}

bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 1;
        unsigned lo = 0x80;
        unsigned hi = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return false;
        }
        i += n;
    }
    return true;
}

tarnwick::lisp::TokenTape TapeOf(std::string_view text) {
    tarnwick::lisp::TokenTape tape;
    tarnwick::lisp::Reader reader(text, true);
    for (auto batch = reader.NextBatch(); !batch.empty(); batch = reader.NextBatch()) tape.Append(batch);
    return tape;
}

const char* const kLabels[] = {"auto", "utf-8", "windows-1252", "shift_jis", "gbk", "big5", "utf-16le", "euc-kr"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* label = kLabels[data[0] % std::size(kLabels)];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const tarnwick::html5::SourceText source =
        tarnwick::html5::DecodeSource(bytes, *tarnwick::html5::EncodingForLabel(label));
    const std::string_view text = source.Text();
    if (!ValidUtf8(text)) Fail("decoded text is not UTF-8");
    if (text.find('\0') != std::string::npos) Fail("NUL in the decoded text");
    for (std::size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1)) {
        if (i + 1 == text.size() || text[i + 1] != '\n') Fail("lone CR in the decoded text");
    }

    const std::size_t h = std::hash<std::string_view>{}(bytes);
    tarnwick::html5::Annotations notes;
    const bool noted = (h & 4) != 0 && !text.empty();
    if (noted) {
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = (h >> (8 * k)) % text.size();
            notes.tokens.push_back({at, k % 2 ? "p.html#L1" : "", "g", "t<\"&", k == 0 ? "<b>x</b>" : ""});
        }
        notes.lines.push_back({static_cast<std::uint32_t>(1 + h % 5), "<i>n</i>"});
    }
    const tarnwick::html5::BodyOptions options{(h & 1) != 0, (h & 2) != 0};
    std::string out;
    tarnwick::html5::WriteBody(out, text, options, noted ? &notes : nullptr);
    const tarnwick::test::BodyText body = tarnwick::test::ReadBody(tarnwick::test::CodeOf(out));
    if (!body.fault.empty()) Fail(body.fault);
    const std::string shown = tarnwick::test::ShownText(text);
    if (body.text != shown) Fail("the body does not give the text back");
    std::size_t lines = 0;
    for (char c : shown) lines += c == '\n';
    if (!shown.empty() && shown.back() != '\n') ++lines;
    if (body.lines != lines) Fail("one anchor per line");
    if (body.links != (options.lineNumbers ? lines : 0)) Fail("one gutter link per line");
    // Read from the text, comments and strings come straight from it; read back from the
    // text's token tape, from its tokens: the same page, with the notes or without, for
    // the decoded text and for the bytes as they came.
    const tarnwick::lisp::TokenTape tape = TapeOf(text);
    tarnwick::html5::Annotations taped = notes;
    taped.tape = &tape;
    tarnwick::html5::BodyOptions byTokens = options;
    byTokens.tokenByToken = true;
    std::string back;
    std::string tokens;
    tarnwick::html5::WriteBody(back, text, options, &taped);
    tarnwick::html5::WriteBody(tokens, text, byTokens, &taped);
    if (tokens != out) Fail("the page from the text differs from the page written token by token");
    if (back != tokens) Fail("the page from the tape differs from the page written token by token");
    if (!noted) {
        const tarnwick::lisp::TokenTape bytesTape = TapeOf(bytes);
        tarnwick::html5::Annotations none;
        none.tape = &bytesTape;
        std::string direct;
        back.clear();
        tokens.clear();
        tarnwick::html5::WriteBody(direct, bytes, options);
        tarnwick::html5::WriteBody(back, bytes, options, &none);
        tarnwick::html5::WriteBody(tokens, bytes, byTokens, &none);
        if (direct != tokens || back != tokens) Fail("the page of the undecoded bytes differs between the ways");
    }
    return 0;
}
