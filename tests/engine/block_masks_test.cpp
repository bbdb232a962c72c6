// The masks of a block against the byte-class table, and the escaped positions and the
// prefix XOR against plain loops. Built twice: with the vector compare of the compiler
// and with TARNWICK_SCALAR_BLOCKS, so that both ways hold to the same table. The AVX2
// operations, where the processor has them, against the portable ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "block_masks.hpp"
#include "block_masks_avx2.hpp"

#if defined(TARNWICK_SCALAR_BLOCKS) && defined(TARNWICK_VECTOR_MASKS)
#error "the byte loop was asked for, and the vector compare was chosen"
#endif

namespace tarnwick {
namespace {

#if defined(TARNWICK_AVX2_BLOCKS)
// Out-of-line calls of the AVX2 operations, compiled for their instructions.
TARNWICK_AVX2_BEGIN
[[gnu::noinline]] masks::QuietMasks Avx2Quiet(const unsigned char* p) { return masks::avx2::ClassifyQuiet(p); }
[[gnu::noinline]] masks::CodeMasks Avx2Code(const unsigned char* p) { return masks::avx2::ClassifyCode(p); }
// The last argument counts pieces of 16 bytes: the tests fold 96 bytes as 6 parts.
[[gnu::noinline]] void Avx2Fold(const unsigned char* p, unsigned char* out, std::size_t parts) {
    masks::avx2::FoldBlock(p, out, parts);
}
[[gnu::noinline]] void Avx2SelectorWords(const std::uint64_t (&m)[4], const unsigned char* bytes, std::uint16_t* out) {
    masks::avx2::SelectorWords(m, bytes, out);
}
[[gnu::noinline]] std::uint64_t Avx2PrefixXor(std::uint64_t x) { return masks::avx2::PrefixXor(x); }
[[gnu::noinline]] unsigned Avx2BitCount(std::uint64_t x) { return masks::avx2::BitCount(x); }
TARNWICK_AVX2_END
#endif

using masks::kBlock;

// Builds the mask with a plain loop: bit k answers for byte k, the first byte in the lowest bit.
// The answer is widened to 64 bits before the shift, since a shift done in an int could not reach
// the upper lanes.
std::uint64_t Expected(const unsigned char* p, bool (*test)(unsigned char)) {
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < kBlock; ++k) m |= static_cast<std::uint64_t>(test(p[k])) << k;
    return m;
}

TEST(BlockMasks, EveryByteInEveryLaneMatchesTheTable) {
    std::mt19937 rng(4711);
    std::vector<unsigned char> block(kBlock);
    for (int round = 0; round < 2000; ++round) {
        for (std::size_t k = 0; k < kBlock; ++k) {
            // In the first 256 rounds a lane goes through all 256 byte values once: lane 1 holds 7
            // in round 0, 255 in round 248 and 0 in round 249. The factor 7 gives neighbouring
            // lanes different bytes. Later rounds are random from a fixed seed, so a failure can
            // be repeated.
            block[k] = static_cast<unsigned char>(round < 256 ? (round + 7 * k) & 0xFF : rng() & 0xFF);
        }
        const masks::QuietMasks q = masks::ClassifyQuiet(block.data());
        const masks::CodeMasks c = masks::ClassifyCode(block.data());
        EXPECT_EQ(q.quote, Expected(block.data(), [](unsigned char b) { return kByteClass[b] == ByteClass::Quote; }));
        EXPECT_EQ(q.semicolon,
                  Expected(block.data(), [](unsigned char b) { return kByteClass[b] == ByteClass::Semicolon; }));
        EXPECT_EQ(q.backslash, Expected(block.data(), [](unsigned char b) { return b == '\\'; }));
        EXPECT_EQ(q.lf, Expected(block.data(), [](unsigned char b) { return b == '\n'; }));
        EXPECT_EQ(q.cr, Expected(block.data(), [](unsigned char b) { return b == '\r'; }));
        // The quote is also a quiet stop but has a mask of its own, so it is left out here;
        // QuietRunStops below keeps it and takes in the line feed too.
        EXPECT_EQ(q.entity, Expected(block.data(), [](unsigned char b) { return kQuietStop[b] && b != '"'; }));
        EXPECT_EQ(masks::QuietRunStops(block.data()),
                  Expected(block.data(), [](unsigned char b) { return kQuietStop[b] || b == '\n'; }));
        EXPECT_EQ(c.wordRun, Expected(block.data(), [](unsigned char b) { return kWordRun[b]; }));
        EXPECT_EQ(c.digit, Expected(block.data(), [](unsigned char b) { return kByteClass[b] == ByteClass::Digit; }));
        EXPECT_EQ(c.markedByte, Expected(block.data(), [](unsigned char b) {
                      return kByteClass[b] == ByteClass::Operator || kByteClass[b] == ByteClass::Hash;
                  }));
        // The EXPECTs let every wrong mask of a bad round be reported, and this return keeps the
        // following rounds from repeating it.
        if (HasFailure()) return;
    }
}

TEST(BlockMasks, FoldedBlockIsTheKeywordIndexFold) {
    std::vector<unsigned char> block(96);
    std::vector<unsigned char> folded(96);
    for (unsigned round = 0; round < 256; ++round) {
        for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<unsigned char>(round + 11 * k);
        masks::FoldBlock(block.data(), folded.data(), block.size() / 16);
        for (std::size_t k = 0; k < block.size(); ++k) {
            ASSERT_EQ(folded[k], keywords::FoldUpper(block[k]) & 0xFF) << "byte " << unsigned{block[k]} << " at " << k;
        }
    }
}

TEST(BlockMasks, SelectorBytesHoldTheBitsOfTheirPosition) {
    std::mt19937_64 rng(31);
    for (int round = 0; round < 2000; ++round) {
        // Sparse, dense and single-bit masks, and all ones.
        std::uint64_t m[4];
        for (std::uint64_t& x : m) {
            const unsigned kind = rng() % 4;
            // A bit is set with a chance of 1 in 8 in the first kind and 3 in 4 in the second; the
            // third has exactly one bit and the fourth all 64.
            x = kind == 0   ? rng() & rng() & rng()
                : kind == 1 ? rng() | rng()
                : kind == 2 ? std::uint64_t{1} << (rng() % 64)
                            : ~std::uint64_t{0};
        }
        unsigned char out[kBlock];
        masks::SelectorBytes(m, out);
        for (std::size_t k = 0; k < kBlock; ++k) {
            unsigned want = 0;
            // Turns the four masks on their side: bit j of a position's byte is that position's
            // bit in mask j. With bit 5 set in masks 0 and 2 alone, byte 5 is 1 + 4 = 5.
            for (unsigned j = 0; j < 4; ++j) want |= static_cast<unsigned>((m[j] >> k) & 1) << j;
            ASSERT_EQ(out[k], want) << "round " << round << " position " << k;
        }
        for (const std::uint64_t x : m) {
            unsigned bits = 0;
            for (std::size_t k = 0; k < 64; ++k) bits += (x >> k) & 1;
            ASSERT_EQ(masks::BitCount(x), bits);
        }
    }
}

TEST(BlockMasks, EscapedPositionsFollowOddBackslashRunsAcrossBlocks) {
    std::mt19937 rng(99);
    for (int round = 0; round < 20000; ++round) {
        // Four blocks of backslashes and other bytes, dense in long runs.
        const unsigned density = rng() % 4;
        std::vector<bool> backslash(4 * kBlock);
        // A byte is a backslash with a chance of 1 to 4 in 4. At density 3 all four blocks form a
        // single run that crosses each edge between them.
        for (std::size_t k = 0; k < backslash.size(); ++k) backslash[k] = rng() % 4 <= density;
        // Hands on what one block leaves for the first byte of the next, so it is set once per
        // round and not between blocks.
        std::uint64_t carry = 0;
        std::size_t run = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            std::uint64_t mask = 0;
            std::uint64_t want = 0;
            for (std::size_t k = 0; k < kBlock; ++k) {
                const bool isBackslash = backslash[b * kBlock + k];
                // The run counts the backslashes right before position k, so it is read before
                // this byte is added. For three backslashes at 0 to 2 and a quote at 3 it reads 0,
                // 1, 2, 3, so bits 1 and 3 are set and the quote is escaped.
                if (run % 2 == 1) want |= std::uint64_t{1} << k;
                run = isBackslash ? run + 1 : 0;
                mask |= static_cast<std::uint64_t>(isBackslash) << k;
            }
            ASSERT_EQ(masks::Escaped(mask, carry), want) << "round " << round << " block " << b;
        }
    }
}

TEST(BlockMasks, PrefixXorIsTheParityOfTheBitsUpToEach) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 1000; ++round) {
        const std::uint64_t x = rng() & rng();
        std::uint64_t want = 0;
        unsigned parity = 0;
        for (unsigned k = 0; k < 64; ++k) {
            // Bit k itself counts towards its parity. With bits 2 and 5 set in x, the result has
            // bits 2, 3 and 4: the parity turns to 1 at the first and back to 0 at the second.
            parity ^= (x >> k) & 1;
            want |= std::uint64_t{parity} << k;
        }
        ASSERT_EQ(masks::PrefixXor(x), want);
    }
}

#if defined(TARNWICK_AVX2_BLOCKS)
// Every operation of the AVX2 path gives what the portable one gives: blocks of every byte
// in every lane and random ones, masks sparse and dense.
TEST(BlockMasks, Avx2OperationsMatchThePortableOnes) {
    // The build can hold AVX2 code that this processor cannot run; calling it there would end in
    // an illegal instruction, so the check comes before the first wrapper call.
    if (!masks::avx2::CpuHasAvx2Blocks()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937_64 rng(2027);
    std::vector<unsigned char> bytes(96);
    for (int round = 0; round < 4000; ++round) {
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            bytes[k] = static_cast<unsigned char>(round < 256 ? (round + 7 * k) & 0xFF : rng() & 0xFF);
        }
        // The portable result serves as the expected one. The tests above hold the portable masks
        // to the byte table, so a match here ties the AVX2 ones to the same table.
        const masks::QuietMasks q = masks::ClassifyQuiet(bytes.data());
        const masks::QuietMasks wq = Avx2Quiet(bytes.data());
        EXPECT_EQ(wq.quote, q.quote);
        EXPECT_EQ(wq.backslash, q.backslash);
        EXPECT_EQ(wq.semicolon, q.semicolon);
        EXPECT_EQ(wq.lf, q.lf);
        EXPECT_EQ(wq.cr, q.cr);
        EXPECT_EQ(wq.entity, q.entity);
        const masks::CodeMasks c = masks::ClassifyCode(bytes.data());
        const masks::CodeMasks wc = Avx2Code(bytes.data());
        EXPECT_EQ(wc.wordRun, c.wordRun);
        EXPECT_EQ(wc.digit, c.digit);
        EXPECT_EQ(wc.markedByte, c.markedByte);

        std::vector<unsigned char> folded(96), wideFolded(96);
        masks::FoldBlock(bytes.data(), folded.data(), 6);
        Avx2Fold(bytes.data(), wideFolded.data(), 6);
        EXPECT_EQ(wideFolded, folded);

        std::uint64_t m[4];
        for (std::uint64_t& x : m) {
            const unsigned kind = rng() % 4;
            x = kind == 0 ? rng() & rng() & rng() : kind == 1 ? rng() | rng() : kind == 2 ? rng() : ~std::uint64_t{0};
        }
        // Each word: the selector byte above the block's byte.
        unsigned char selectors[kBlock];
        std::uint16_t words[kBlock];
        masks::SelectorBytes(m, selectors);
        Avx2SelectorWords(m, bytes.data(), words);
        for (std::size_t k = 0; k < kBlock; ++k) {
            // The selector fills the high byte and the text byte the low one: selector 5 with byte
            // 0x28 gives 0x0528.
            ASSERT_EQ(words[k], selectors[k] << 8 | bytes[k]) << "round " << round << " position " << k;
        }
        for (const std::uint64_t x : m) {
            EXPECT_EQ(Avx2PrefixXor(x), masks::PrefixXor(x));
            EXPECT_EQ(Avx2BitCount(x), masks::BitCount(x));
        }
        if (HasFailure()) return;
    }
}
#endif

}  // namespace
}  // namespace tarnwick
