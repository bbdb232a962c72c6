// The quiet step of every width this build and processor offer against a plain loop over
// the byte-class table: the bytes it copies and the first stop it finds.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "quiet_steps.hpp"
#include "test_support.hpp"

namespace tarnwick {
namespace {

using quiet::kStep;

std::size_t ExpectedStop(const unsigned char* s) {
    std::size_t k = 0;
    while (k < kStep && !kQuietStop[s[k]] && s[k] != '\n') ++k;
    return k;
}

// Steps over `bytes`, with the page bytes around the step's own left as they were.
void CheckStep(quiet::Width width, const std::array<unsigned char, kStep>& bytes, const char* what) {
    std::array<char, kStep + 32> page;
    page.fill('@');
    const std::size_t k = quiet::StepOf(width)(page.data() + 16, bytes.data());
    EXPECT_EQ(k, ExpectedStop(bytes.data())) << quiet::NameOf(width) << ": " << what;
    EXPECT_EQ(std::memcmp(page.data() + 16, bytes.data(), kStep), 0) << quiet::NameOf(width) << ": " << what;
    for (std::size_t at : {std::size_t{0}, std::size_t{15}, kStep + 16, kStep + 31}) {
        EXPECT_EQ(page[at], '@') << quiet::NameOf(width) << ": " << what;
    }
}

TEST(QuietSteps, EveryByteAtEveryPositionOfEveryWidth) {
    for (quiet::Width width : test::OfferedWidths()) {
        std::array<unsigned char, kStep> bytes;
        for (unsigned b = 0; b < 256; ++b) {
            for (std::size_t at = 0; at < kStep; ++at) {
                // Plain bytes before, and a quote later (in the same half or the other).
                bytes.fill('q');
                bytes[at] = static_cast<unsigned char>(b);
                if (at + 9 < kStep) bytes[at + 9] = '"';
                CheckStep(width, bytes, "one byte before a quote");
                if (HasFailure()) return;
            }
        }
        // No stop at all, and only the last byte.
        bytes.fill('q');
        CheckStep(width, bytes, "no stop");
        bytes[kStep - 1] = '\n';
        CheckStep(width, bytes, "the last byte");
    }
}

TEST(QuietSteps, RandomBytesOfEveryWidth) {
    for (quiet::Width width : test::OfferedWidths()) {
        std::mt19937 rng(8128);
        std::array<unsigned char, kStep> bytes;
        for (int round = 0; round < 20000; ++round) {
            // Some rounds of bytes with few stops, so that the stop falls anywhere.
            const bool sparse = round % 2 == 0;
            for (unsigned char& b : bytes) {
                b = static_cast<unsigned char>(rng());
                if (sparse && (kQuietStop[b] || b == '\n') && rng() % 16 != 0) b = 'z';
            }
            CheckStep(width, bytes, sparse ? "sparse random" : "random");
            if (HasFailure()) return;
        }
    }
}

TEST(QuietSteps, TheWidthInUseIsOffered) {
    EXPECT_TRUE(quiet::Offered(quiet::InUse()));
    EXPECT_TRUE(quiet::Offered(quiet::Width::Base));
    const std::vector<quiet::Width> widths = test::OfferedWidths();
    ASSERT_FALSE(widths.empty());
    EXPECT_EQ(widths.front(), quiet::Width::Base);
}

}  // namespace
}  // namespace tarnwick
