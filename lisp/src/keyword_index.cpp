// The building of the reader's keyword index from the two name lists.
#include "keyword_index.hpp"

#include <tarnwick/keyword_lists.hpp>

namespace tarnwick::lisp::detail {

const KeywordIndex& KeywordIndex::Get() noexcept {
    static const KeywordIndex index;
    return index;
}

KeywordIndex::KeywordIndex() noexcept {
    for (std::string_view name : kLispKeywords) Insert(name.data(), name.size(), kInAutoLisp);
    for (std::string_view name : kVisualLispKeywords) Insert(name.data(), name.size(), kInVisualLisp);
}

void KeywordIndex::Insert(const char* name, std::size_t size, unsigned list) noexcept {
    const std::size_t count = (size + 7) / 8;
    if (size == 0 || count > kMaxPieces) return;  // neither occurs in the two lists
    std::uint64_t pieces[kMaxPieces] = {};
    std::uint64_t h = 0;
    for (std::size_t w = 0; w < count; ++w) {
        const std::size_t at = 8 * w;
        pieces[w] = FoldUpper(LoadPiece(name + at, size - at < 8 ? size - at : 8, name + size));
        h = w == 0 ? HashFirst(pieces[0], size) : HashNext(h, pieces[w]);
    }
    const std::uint32_t want = Want(h, size);
    for (std::size_t s = h >> (64 - kSlotBits);; s = (s + 1) & (kSlots - 1)) {
        std::uint32_t& slot = m_slots[s];
        if (slot == 0) {
            if (m_used + count > m_keys.size()) return;  // cannot happen with the two lists
            m_offsets[m_names + 1] = static_cast<std::uint16_t>(m_used);
            for (std::size_t w = 0; w < count; ++w) m_keys[m_used++] = pieces[w];
            ++m_names;
            slot = want | list << kListsShift | static_cast<std::uint32_t>(m_names);
            if (size > m_longest) m_longest = size;
            return;
        }
        // The same name again, or in the other list too.
        if ((slot & kKeyMask) == want && Same(&m_keys[m_offsets[slot & kNumberMask]], pieces, count)) {
            slot |= list << kListsShift;
            return;
        }
    }
}

}  // namespace tarnwick::lisp::detail
