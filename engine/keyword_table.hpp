// The keyword table: the ordered entries of the loaded name lists, and a case-folded
// index over all names, built once per process, that answers the keyword test.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tarnwick {

enum class KeywordList : unsigned { Lisp = 1, VisualLisp = 2 };

class KeywordTable {
public:
    // Appends every entry of `list`, in list order, at the end of the table.
    void Append(KeywordList list);

    std::size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }
    std::string_view operator[](std::size_t i) const { return m_entries[i]; }
    const std::vector<std::string_view>& Entries() const noexcept { return m_entries; }

    // Whether some entry equals `word` with the case of ASCII letters ignored.
    bool Contains(std::string_view word) const noexcept;
    // The same test for the scanner: the word's bytes may be read on up to `readable`
    // (at least the word's end), which lets short words be loaded in one piece.
    bool ContainsWord(const char* word, std::size_t size, const char* readable) const noexcept;

private:
    std::vector<std::string_view> m_entries;
    unsigned m_loaded = 0;  // KeywordList bits of the lists appended so far
};

}  // namespace tarnwick
