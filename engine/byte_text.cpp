// Byte-text helpers shared by the job and the page frame.
#include "byte_text.hpp"

#include "body_markup.hpp"

namespace tarnwick {

std::size_t FindLastSeparator(std::string_view text, const PathRules& rules) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (rules.isLeadByte != nullptr && rules.isLeadByte(b)) {
            // A lead byte takes the next byte with it, unless the text ends there.
            if (i + 1 < text.size()) ++i;
            continue;
        }
        if (text[i] == rules.separator) found = i;
    }
    return found;
}

std::string_view NamePart(std::string_view text, const PathRules& rules) {
    const std::size_t sep = FindLastSeparator(text, rules);
    return sep == std::string_view::npos ? text : text.substr(sep + 1);
}

void AppendEntities(std::string& out, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view entity = markup::EntityOf(static_cast<unsigned char>(text[i]));
        if (entity.empty()) continue;
        out.append(text.data() + run, i - run);
        out.append(entity);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

}  // namespace tarnwick
