// The short class of each kind of token: the one place that names them, for the body
// writer and the stylesheet.
#pragma once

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
inline std::string_view TokenClass(const lisp::Token& token) noexcept {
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

}  // namespace tarnwick::html5::detail
