// The keyword table and its index: one open-addressing hash over the upper-cased names
// of both lists, each slot knowing which list(s) hold the name.
#include "keyword_table.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "byte_classes.hpp"
#include "keyword_lists.hpp"

namespace tarnwick {

namespace {

constexpr std::size_t kMaxKeyLength = 48;  // the longest name has 41 bytes
constexpr std::size_t kSlots = 8192;  // power of two, well above twice the 1,731 names

std::uint64_t HashFolded(const unsigned char* key, std::size_t size) noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, key + i, 8);
        h = (h ^ chunk) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, key + i, size - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

struct Slot {
    unsigned char key[kMaxKeyLength];
    std::uint8_t size;
    std::uint8_t lists;  // 0 when the slot is free
};

class KeywordIndex {
public:
    KeywordIndex() {
        for (std::string_view name : kLispKeywords) Insert(name, KeywordList::Lisp);
        for (std::string_view name : kVisualLispKeywords) Insert(name, KeywordList::VisualLisp);
    }

    // The lists that hold `word`, case ignored; 0 when none does.
    unsigned Lookup(std::string_view word) const noexcept {
        if (word.size() > m_longest || word.empty()) return 0;
        unsigned char folded[kMaxKeyLength];
        for (std::size_t i = 0; i < word.size(); ++i) folded[i] = kUpper[static_cast<unsigned char>(word[i])];
        for (std::size_t s = HashFolded(folded, word.size()) & (kSlots - 1);; s = (s + 1) & (kSlots - 1)) {
            const Slot& slot = m_slots[s];
            if (slot.lists == 0) return 0;
            if (slot.size == word.size() && std::memcmp(slot.key, folded, word.size()) == 0) return slot.lists;
        }
    }

private:
    void Insert(std::string_view name, KeywordList list) {
        unsigned char folded[kMaxKeyLength];
        for (std::size_t i = 0; i < name.size(); ++i) folded[i] = kUpper[static_cast<unsigned char>(name[i])];
        for (std::size_t s = HashFolded(folded, name.size()) & (kSlots - 1);; s = (s + 1) & (kSlots - 1)) {
            Slot& slot = m_slots[s];
            if (slot.lists == 0) {
                std::memcpy(slot.key, folded, name.size());
                slot.size = static_cast<std::uint8_t>(name.size());
                slot.lists = static_cast<std::uint8_t>(list);
                if (name.size() > m_longest) m_longest = name.size();
                return;
            }
            if (slot.size == name.size() && std::memcmp(slot.key, folded, name.size()) == 0) {
                slot.lists |= static_cast<std::uint8_t>(list);
                return;
            }
        }
    }

    std::array<Slot, kSlots> m_slots{};
    std::size_t m_longest = 0;
};

const KeywordIndex& Index() {
    static const KeywordIndex index;
    return index;
}

}  // namespace

void KeywordTable::Append(KeywordList list) {
    if (list == KeywordList::Lisp) {
        m_entries.insert(m_entries.end(), kLispKeywords.begin(), kLispKeywords.end());
    } else {
        m_entries.insert(m_entries.end(), kVisualLispKeywords.begin(), kVisualLispKeywords.end());
    }
    m_loaded |= static_cast<unsigned>(list);
}

bool KeywordTable::Contains(std::string_view word) const noexcept {
    return m_loaded != 0 && (Index().Lookup(word) & m_loaded) != 0;
}

}  // namespace tarnwick
