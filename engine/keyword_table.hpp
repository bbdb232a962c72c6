// The keyword table: the ordered entries of the loaded name lists; the keyword test is
// answered by the case-folded index over both lists (the reader's too), for the lists
// loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tarnwick/keyword_index.hpp"

namespace tarnwick {

// The lists by the bits that the index answers with.
enum class KeywordList : unsigned { Lisp = keywords::kInAutoLisp, VisualLisp = keywords::kInVisualLisp };

class KeywordTable {
public:
    // Appends every entry of `list`, in list order, at the end of the table.
    void Append(KeywordList list);

    std::size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }
    std::string_view operator[](std::size_t i) const { return m_entries[i]; }
    const std::vector<std::string_view>& Entries() const noexcept { return m_entries; }

    // Whether some entry equals `word` with the case of ASCII letters ignored.
    bool Contains(std::string_view word) const noexcept {
        return ContainsWord(word.data(), word.size(), word.data() + word.size());
    }
    // The same test for the scanner: the word's bytes may be read on up to `readable`
    // (at least the word's end), which lets short words be loaded in one piece.
    bool ContainsWord(const char* word, std::size_t size, const char* readable) const noexcept {
        return m_loaded != 0 && (m_index->Lookup(word, size, readable) & m_loaded) != 0;
    }

    // The same test for a word of 1 to 24 bytes of which 24 bytes may be read, as all
    // ones or zero, so that a caller can use the answer without a branch. Only for a
    // table with at least one list (Loaded()).
    std::uint64_t ShortWordMask(const char* word, std::size_t size) const noexcept {
        return std::uint64_t{0} - static_cast<std::uint64_t>((m_index->LookupUpTo24(word, size) & m_loaded) != 0);
    }
    // The same for a word whose bytes are folded already, as keywords::FoldUpper folds them.
    std::uint64_t ShortFoldedWordMask(const char* folded, std::size_t size) const noexcept {
        return std::uint64_t{0} - static_cast<std::uint64_t>((m_index->LookupFoldedUpTo24(folded, size) & m_loaded) != 0);
    }
    // The same answer as ShortFoldedWordMask, as zero or not.
    unsigned ShortFoldedWordBits(const char* folded, std::size_t size) const noexcept {
        return m_index->LookupFoldedUpTo24(folded, size) & m_loaded;
    }
    // The same answer for a folded word of 1 to 8 bytes of which 8 bytes may be read.
    unsigned TinyFoldedWordBits(const char* folded, std::size_t size) const noexcept {
        return m_index->LookupFoldedUpTo8(folded, size) & m_loaded;
    }
    bool Loaded() const noexcept { return m_loaded != 0; }

private:
    std::vector<std::string_view> m_entries;
    unsigned m_loaded = 0;  // KeywordList bits of the lists appended so far
    const keywords::KeywordIndex* m_index = nullptr;  // set with the first list
};

}  // namespace tarnwick
