// The keyword table and the building of its index from both name lists, and the
// keyword test for names longer than one 64-bit piece.
#include "keyword_table.hpp"

#include "tarnwick/keyword_lists.hpp"

namespace tarnwick {

namespace detail {

static_assert(kLispKeywords.size() + kVisualLispKeywords.size() == 178 + 1556);

KeywordIndex::KeywordIndex() noexcept {
    for (std::string_view name : kLispKeywords) Insert(name, KeywordList::Lisp);
    for (std::string_view name : kVisualLispKeywords) Insert(name, KeywordList::VisualLisp);
}

unsigned KeywordIndex::LookupLong(const char* word, std::size_t size, const char* readable) const noexcept {
    if (size == 0 || size > m_longest) return 0;
    std::uint64_t pieces[kMaxPieces] = {};
    const std::size_t count = (size + 7) / 8;
    for (std::size_t w = 0; w < count; ++w) {
        const std::size_t at = 8 * w;
        pieces[w] = FoldUpper(LoadPiece(word + at, size - at < 8 ? size - at : 8, readable));
    }
    return Find(pieces, count, size);
}

unsigned KeywordIndex::Find(const std::uint64_t* pieces, std::size_t count, std::size_t size) const noexcept {
    const std::uint64_t h = HashLong(pieces, count, size);
    const std::uint32_t want = Want(h, size);
    for (std::size_t s = h >> (64 - kSlotBits);; s = (s + 1) & (kSlots - 1)) {
        const std::uint32_t slot = m_slots[s];
        if (slot == 0) return 0;
        if ((slot & kKeyMask) != want) continue;
        const std::uint64_t* stored = &m_keys[m_offsets[slot & kNumberMask]];
        bool same = true;
        for (std::size_t w = 0; w < count && same; ++w) same = stored[w] == pieces[w];
        if (same) return (slot >> kListsShift) & 3;
    }
}

void KeywordIndex::Insert(std::string_view name, KeywordList list) noexcept {
    const std::size_t size = name.size();
    std::uint64_t pieces[kMaxPieces] = {};
    const std::size_t count = (size + 7) / 8;
    if (size == 0 || count > kMaxPieces) return;  // neither occurs in the two lists
    for (std::size_t w = 0; w < count; ++w) {
        const std::size_t at = 8 * w;
        pieces[w] = FoldUpper(LoadPiece(name.data() + at, size - at < 8 ? size - at : 8, name.data() + size));
    }
    const std::uint64_t h = HashLong(pieces, count, size);
    const std::uint32_t want = Want(h, size);
    for (std::size_t s = h >> (64 - kSlotBits);; s = (s + 1) & (kSlots - 1)) {
        std::uint32_t& slot = m_slots[s];
        if (slot == 0) {
            if (m_used + count > m_keys.size() - 1) return;  // cannot happen with the two lists
            m_offsets[m_names + 1] = static_cast<std::uint16_t>(m_used);
            for (std::size_t w = 0; w < count; ++w) m_keys[m_used++] = pieces[w];
            ++m_names;
            slot = want | static_cast<std::uint32_t>(list) << kListsShift | static_cast<std::uint32_t>(m_names);
            if (size > m_longest) m_longest = size;
            return;
        }
        // The same name again ("read", "line"), or in the other list too.
        if ((slot & kKeyMask) == want) {
            const std::uint64_t* stored = &m_keys[m_offsets[slot & kNumberMask]];
            bool same = true;
            for (std::size_t w = 0; w < count && same; ++w) same = stored[w] == pieces[w];
            if (same) {
                slot |= static_cast<std::uint32_t>(list) << kListsShift;
                return;
            }
        }
    }
}

}  // namespace detail

namespace {

const detail::KeywordIndex& Index() noexcept {
    static const detail::KeywordIndex index;
    return index;
}

}  // namespace

void KeywordTable::Append(KeywordList list) {
    if (list == KeywordList::Lisp) {
        m_entries.insert(m_entries.end(), kLispKeywords.begin(), kLispKeywords.end());
    } else {
        m_entries.insert(m_entries.end(), kVisualLispKeywords.begin(), kVisualLispKeywords.end());
    }
    m_index = &Index();
    m_loaded |= static_cast<unsigned>(list);
}

}  // namespace tarnwick
