// The scanner's byte classes: one 256-entry table, decided by byte value alone.
#pragma once

#include <array>
#include <cstdint>

#include "body_markup.hpp"

namespace tarnwick {

enum class ByteClass : std::uint8_t { Other, Quote, Hash, Operator, Word, Digit, Semicolon };

namespace detail {
constexpr std::array<ByteClass, 256> MakeByteClasses() {
    std::array<ByteClass, 256> t{};
    for (auto& c : t) c = ByteClass::Other;
    t['"'] = ByteClass::Quote;
    t['#'] = ByteClass::Hash;
    for (unsigned char c : {'(', ')', '*', '+', '<', '=', '>', '^', '&'}) t[c] = ByteClass::Operator;
    for (unsigned char c : {'-', ':', '_'}) t[c] = ByteClass::Word;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = ByteClass::Word;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = ByteClass::Word;
    for (int c = '0'; c <= '9'; ++c) t[c] = ByteClass::Digit;
    t[';'] = ByteClass::Semicolon;
    return t;
}
}  // namespace detail

//        0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
// 0x00   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .
// 0x20   .   .   Q   H   .   .   &   .   (   )   *   +   .   W   .   .     Q quote, H hash
// 0x30   D   D   D   D   D   D   D   D   D   D   W   ;   <   =   >   .     ( ... operators
// 0x40   .   W   W   W   W   W   W   W   W   W   W   W   W   W   W   W     W word, D digit
// 0x50   W   W   W   W   W   W   W   W   W   W   W   .   .   .   ^   W
// 0x60   .   W   W   W   W   W   W   W   W   W   W   W   W   W   W   W
// 0x70   W   W   W   W   W   W   W   W   W   W   W   .   .   .   .   .
// Rows 0x00-0x1F and 0x80-0xFF are all Other (.).
inline constexpr std::array<ByteClass, 256> kByteClass = detail::MakeByteClasses();

// Bytes that let an open number go on: hex digits and the letters x and X.
inline constexpr std::array<bool, 256> kNumberGoesOn = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (int c = 'A'; c <= 'F'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'f'; ++c) t[c] = true;
    t['x'] = t['X'] = true;
    return t;
}();

// Bytes that a word run takes: the word and digit classes.
inline constexpr std::array<bool, 256> kWordRun = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = kByteClass[c] == ByteClass::Word || kByteClass[c] == ByteClass::Digit;
    return t;
}();

// Bytes that need work inside a string or comment: the quote, and the bytes that are
// written as entities. All others are copied as they are.
inline constexpr std::array<bool, 256> kQuietStop = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) {
        t[c] = kByteClass[c] == ByteClass::Quote || !markup::EntityOf(static_cast<unsigned char>(c)).empty();
    }
    return t;
}();

}  // namespace tarnwick
