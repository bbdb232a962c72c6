// The building of the keyword index from the two name lists (the displacement of each
// bucket found while compiling), and the test of a word over 24 bytes or near the end of
// the readable memory.
#include "tarnwick/keyword_index.hpp"

#include <algorithm>
#include <bit>
#include <string_view>
#include <vector>

#include "tarnwick/keyword_lists.hpp"

namespace tarnwick::keywords {

namespace {

constexpr char Upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool SameFolded(const char* a, const char* b, std::size_t n) noexcept {
    for (std::size_t j = 0; j < n; ++j) {
        if (Upper(a[j]) != Upper(b[j])) return false;
    }
    return true;
}

// The first three pieces of a word, a byte at a time.
constexpr void PiecesOf(const char* word, std::size_t size, std::uint64_t* pieces) noexcept {
    for (std::size_t w = 0; w < 3; ++w) {
        std::uint64_t x = 0;
        for (std::size_t j = 0; j < 8 && 8 * w + j < size; ++j) {
            x |= static_cast<std::uint64_t>(static_cast<unsigned char>(word[8 * w + j])) << (8 * j);
        }
        pieces[w] = FoldUpper(x);
    }
}

// The third piece that a word of over 24 bytes is hashed with: its own, and its last
// eight bytes (two names share their first 24 bytes and their length).
constexpr std::uint64_t HashedThird(const char* word, std::size_t size, const std::uint64_t* pieces) noexcept {
    if (size <= 24) return pieces[2];
    std::uint64_t last = 0;
    for (std::size_t j = 0; j < 8; ++j) {
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(word[size - 8 + j])) << (8 * j);
    }
    return pieces[2] ^ std::rotl(FoldUpper(last), 7);
}

}  // namespace

constexpr KeywordIndex::KeywordIndex() noexcept {
    if (!Build()) {  // no keywords rather than wrong ones (a test of every name checks)
        m_slots.fill(Slot{});
    }
}

unsigned KeywordIndex::LookupOther(const char* word, std::size_t size, const char* readable) const noexcept {
    if (size == 0 || size > 255) return 0;
    std::uint64_t p[3];
    if (size > 24) {
        // A long word (its bytes all readable, eight at a time), as Visual LISP names are.
        for (std::size_t w = 0; w < 3; ++w) p[w] = FoldUpper(Load8(word + 8 * w));
        const std::uint64_t third = p[2] ^ std::rotl(FoldUpper(Load8(word + size - 8)), 7);
        const Slot& s = m_slots[SlotIndex(Hash(p[0], p[1], third, size))];
        if (s.size != size || s.key[0] != p[0] || s.key[1] != p[1] || s.key[2] != p[2]) return 0;
        const char* name = m_text[s.number];
        for (std::size_t j = 24;; j += 8) {
            const std::size_t at = j + 8 <= size ? j : size - 8;  // the last piece overlaps
            if (FoldUpper(Load8(word + at)) != FoldUpper(Load8(name + at))) return 0;
            if (j + 8 >= size) return s.bits;
        }
    }
    (void)readable;  // near the end of the readable memory: a byte at a time, within the word
    PiecesOf(word, size, p);
    return Find(p[0], p[1], p[2], size);
}

constexpr bool KeywordIndex::Build() noexcept {
    struct Name {
        std::uint64_t pieces[3];
        std::uint64_t hash;
        std::string_view text;
        unsigned bits;
        std::size_t order;
    };
    // Both lists, each name once with the bits of the lists that hold it: the names in
    // the order of their hashes, in which the same name twice ("read", "line", or in both
    // lists) stands side by side. The hash must tell every two names apart.
    std::vector<Name> all;
    all.reserve(kLispKeywords.size() + kVisualLispKeywords.size() + 2);
    const auto add = [&](std::string_view text, unsigned bit) {
        if (text.empty() || text.size() > 255) return;  // neither occurs in the two lists
        Name n{};
        PiecesOf(text.data(), text.size(), n.pieces);
        n.hash = Hash(n.pieces[0], n.pieces[1], HashedThird(text.data(), text.size(), n.pieces), text.size());
        n.text = text;
        n.bits = bit;
        all.push_back(n);
    };
    for (std::string_view name : kLispKeywords) add(name, kInAutoLisp);
    for (std::string_view name : kVisualLispKeywords) add(name, kInVisualLisp);
    add("defun", kDefun);
    add("defun-q", kDefun);
    // By hash, and in list order among equal hashes (a stable sort, which is no constant
    // expression).
    for (std::size_t i = 0; i < all.size(); ++i) all[i].order = i;
    std::sort(all.begin(), all.end(),
              [](const Name& a, const Name& b) { return a.hash != b.hash ? a.hash < b.hash : a.order < b.order; });
    std::vector<Name> names;
    names.reserve(all.size());
    for (const Name& n : all) {
        if (!names.empty() && names.back().hash == n.hash) {
            const Name& same = names.back();
            if (same.text.size() != n.text.size() || !SameFolded(same.text.data(), n.text.data(), n.text.size())) {
                return false;
            }
            names.back().bits |= n.bits;
            continue;
        }
        names.push_back(n);
    }
    if (names.size() > kNames) return false;

    const std::size_t slots = m_slots.size();
    m_slots.fill(Slot{});
    m_displace.fill(0);
    // The fullest buckets first, each with the first displacement that puts all its
    // names in free slots, apart.
    std::vector<std::vector<std::size_t>> buckets(m_displace.size());
    for (std::size_t i = 0; i < names.size(); ++i) buckets[Bucket(names[i].hash)].push_back(i);
    std::vector<std::size_t> order(buckets.size());
    for (std::size_t b = 0; b < order.size(); ++b) order[b] = b;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return buckets[a].size() != buckets[b].size() ? buckets[a].size() > buckets[b].size() : a < b;
    });
    std::vector<bool> used(slots, false);
    std::vector<std::size_t> taken;
    std::size_t number = 0;
    for (std::size_t b : order) {
        if (buckets[b].empty()) break;
        bool placed = false;
        for (std::uint32_t d = 0; d < slots && !placed; ++d) {
            taken.clear();
            placed = true;
            for (std::size_t i : buckets[b]) {
                const std::size_t s = SlotOf(SlotHash(names[i].hash), d);
                if (used[s] || std::find(taken.begin(), taken.end(), s) != taken.end()) {
                    placed = false;
                    break;
                }
                taken.push_back(s);
            }
            if (!placed) continue;
            m_displace[b] = static_cast<std::uint16_t>(d);
            for (std::size_t k = 0; k < taken.size(); ++k) {
                const Name& n = names[buckets[b][k]];
                ++number;
                used[taken[k]] = true;
                Slot& slot = m_slots[taken[k]];
                for (std::size_t w = 0; w < 3; ++w) slot.key[w] = n.pieces[w];
                slot.size = static_cast<std::uint32_t>(n.text.size());
                slot.bits = static_cast<std::uint16_t>(n.bits);
                slot.number = static_cast<std::uint16_t>(number);
                m_text[number] = n.text.data();
            }
        }
        if (!placed) return false;
    }
    return true;
}

const KeywordIndex& KeywordIndex::Get() noexcept {
    // Built while compiling: a run starts without the half millisecond it took. Clang
    // over GCC's standard library cannot evaluate the build's vectors as constants
    // (they are filled outside their objects' lifetimes to it): built at first use there.
#if defined(__clang__)
    static const KeywordIndex index;
#else
    static constexpr KeywordIndex index;
#endif
    return index;
}

}  // namespace tarnwick::keywords
