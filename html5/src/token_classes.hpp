// The short class of each kind of token: the one place that names them, for the body
// writer and the stylesheet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarnwick/lisp/reader.hpp"

namespace tarnwick::html5::detail {

inline constexpr std::string_view kComment = "c";
inline constexpr std::string_view kString = "s";
inline constexpr std::string_view kEscape = "se";       // an escape inside a string
inline constexpr std::string_view kInteger = "mi";
inline constexpr std::string_view kReal = "mf";
inline constexpr std::string_view kAutoLisp = "k";      // an AutoLISP name
inline constexpr std::string_view kVisualLisp = "kv";   // a Visual LISP name
inline constexpr std::string_view kFunction = "nf";     // the name a defun defines
inline constexpr std::string_view kCommand = "nc";      // ... when it is a c: command
inline constexpr std::string_view kOperator = "o";      // quote, and the dot of a pair

// The longest class name.
inline constexpr std::size_t kMaxClassSize = 2;

// The class of a token; empty for those written without a tag (blanks, parentheses,
// symbols of no list).
constexpr std::string_view TokenClass(const lisp::Token& token) noexcept {
    using lisp::TokenKind;
    switch (token.kind) {
        case TokenKind::Comment: return kComment;
        case TokenKind::String: return kString;
        case TokenKind::StringEscape: return kEscape;
        case TokenKind::Integer: return kInteger;
        case TokenKind::Real: return kReal;
        case TokenKind::Quote:
        case TokenKind::Dot: return kOperator;
        case TokenKind::Symbol:
            if (token.role == lisp::Role::DefinesCommand) return kCommand;
            if (token.role == lisp::Role::DefinesFunction) return kFunction;
            if (token.keyword == lisp::Keyword::AutoLisp) return kAutoLisp;
            if (token.keyword == lisp::Keyword::VisualLisp) return kVisualLisp;
            return {};
        default: return {};
    }
}

// The opening tag of each token's class, looked up without a branch on the kind: the
// body writer copies kTagRoom bytes and keeps `openSize` of them, and closes with
// `closeSize` bytes of "</span>" (both 0 for a token without a class).
inline constexpr std::size_t kTagRoom = 24;

// Thirty-two bytes, so that an entry is found by a shift.
struct alignas(32) ClassTag {
    char open[kTagRoom] = {};
    std::uint8_t openSize = 0;
    std::uint8_t closeSize = 0;
};
static_assert(sizeof(ClassTag) == 32);

constexpr std::size_t TagIndex(const lisp::Token& token) noexcept {
    return static_cast<std::size_t>(token.kind) | static_cast<std::size_t>(token.keyword) << 4 |
           static_cast<std::size_t>(token.role) << 6;
}

inline constexpr auto kClassTags = [] {
    std::array<ClassTag, 256> tags{};
    for (int kind = 0; kind <= static_cast<int>(lisp::TokenKind::Close); ++kind) {
        for (int keyword = 0; keyword < 3; ++keyword) {
            for (int role = 0; role < 3; ++role) {
                lisp::Token token;
                token.kind = static_cast<lisp::TokenKind>(kind);
                token.keyword = static_cast<lisp::Keyword>(keyword);
                token.role = static_cast<lisp::Role>(role);
                const std::string_view cls = TokenClass(token);
                if (cls.empty()) continue;
                ClassTag& tag = tags[TagIndex(token)];
                std::size_t n = 0;
                for (char c : std::string_view("<span class=\"")) tag.open[n++] = c;
                for (char c : cls) tag.open[n++] = c;
                tag.open[n++] = '"';
                tag.open[n++] = '>';
                tag.openSize = static_cast<std::uint8_t>(n);
                tag.closeSize = 7;
            }
        }
    }
    return tags;
}();

}  // namespace tarnwick::html5::detail
