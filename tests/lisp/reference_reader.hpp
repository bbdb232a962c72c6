// A plain reading of the reader's rules, a byte at a time and with the keyword lists in
// a std::set, against which the tests and the fuzz target compare the fast reader.
#pragma once

#include <string_view>
#include <vector>

#include <tarnwick/lisp/reader.hpp>

namespace tarnwick::lisp::testing {

std::vector<Token> ReferenceTokens(std::string_view text, bool visualLisp);

// All tokens of the fast reader.
std::vector<Token> ReaderTokens(std::string_view text, bool visualLisp);

}  // namespace tarnwick::lisp::testing
