// Fuzz target for the path derivation. The first byte picks the rules (bit 0: backslash
// or slash as separator, bit 1: Shift-JIS lead bytes); the rest holds the source path,
// the background path and the output folder, split at NUL bytes (no path holds one).
//
// Checked for every input:
// - the page path is the directory (output folder plus one separator unless it ends with
//   one) followed by the name with at most its last three bytes replaced, ending in "htm";
// - the page lands directly in that directory: the last separator of the page path is
//   the directory's own, so the page's name part never holds a separator (for a folder
//   text that does not end inside a double-byte character, see EndsInsideCharacter);
// - the heading and the background are name parts: suffixes that start right after a
//   separator (or the whole text) and hold none themselves;
// - nothing reads outside its text (each text is its own exactly sized allocation).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "byte_text.hpp"
#include "tarnwick/conversion_job.hpp"

namespace {

bool IsShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "path property violated: %s\n", what);
    std::abort();
}

// A copy of `text` in a heap block of exactly its size, so that a read past its end is
// caught by the address checker.
struct ExactText {
    explicit ExactText(std::string_view text) : data(new char[text.size()]), size(text.size()) {
        if (size > 0) std::copy(text.begin(), text.end(), data.get());
    }
    std::string_view view() const { return {data.get(), size}; }
    std::unique_ptr<char[]> data;
    std::size_t size;
};

// Whether `part` is the name part of `whole` by its shape: a suffix of it that follows
// a separator (or is all of it) and holds no separator of its own.
void CheckNamePart(std::string_view whole, std::string_view part, const tarnwick::PathRules& rules,
                   const char* what) {
    if (part.size() > whole.size() || !whole.ends_with(part)) Fail(what);
    const std::size_t start = whole.size() - part.size();
    if (start > 0 && tarnwick::FindLastSeparator(whole.substr(0, start), rules) != start - 1) Fail(what);
    if (tarnwick::FindLastSeparator(part, rules) != std::string_view::npos) Fail(what);
}

// Whether the text ends with a lead byte that has no second byte. Such a folder text
// names no folder of the code page (paths that the system hands over are converted from
// its own character set and never end that way); the separator appended to it would pair
// with the lead byte, so the page's folder is then undefined and only the other
// properties are checked.
bool EndsInsideCharacter(std::string_view text, const tarnwick::PathRules& rules) {
    if (rules.isLeadByte == nullptr) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (rules.isLeadByte(static_cast<unsigned char>(text[i]))) {
            if (i + 1 == text.size()) return true;
            ++i;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    tarnwick::PathRules rules;
    rules.separator = (data[0] & 1) != 0 ? '/' : '\\';
    rules.isLeadByte = (data[0] & 2) != 0 ? IsShiftJisLead : nullptr;

    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string_view fields[3];
    for (int f = 0; f < 3; ++f) {
        const auto nul = rest.find('\0');
        fields[f] = rest.substr(0, nul);
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    const ExactText input(fields[0]), background(fields[1]), outputDir(fields[2]);

    // The helpers on their own, over the exact blocks.
    tarnwick::NamePart(input.view(), rules);
    tarnwick::FindLastSeparator(outputDir.view(), rules);

    const std::string inputPath(input.view()), backgroundPath(background.view()), dir(outputDir.view());
    const tarnwick::DerivedPaths d = tarnwick::DerivePaths(inputPath, backgroundPath, dir, rules);

    CheckNamePart(inputPath, d.name, rules, "heading is not the name part of the source path");
    if (backgroundPath.empty() && !d.background.empty()) Fail("background set from an empty path");
    if (!backgroundPath.empty()) {
        CheckNamePart(backgroundPath, d.background, rules, "background is not the name part of its path");
    }

    std::string directory = dir;
    if (directory.empty() || tarnwick::FindLastSeparator(directory, rules) != directory.size() - 1) {
        directory += rules.separator;
    }
    const std::size_t keep = d.name.size() > 3 ? d.name.size() - 3 : 0;
    if (d.outputPath != directory + d.name.substr(0, keep) + "htm") Fail("page path is not directory + name + htm");
    if (!d.outputPath.ends_with("htm")) Fail("page path does not end in htm");
    if (!EndsInsideCharacter(dir, rules) &&
        tarnwick::FindLastSeparator(d.outputPath, rules) != directory.size() - 1) {
        Fail("page does not land directly in the output folder");
    }
    return 0;
}
