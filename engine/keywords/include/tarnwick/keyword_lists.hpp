// The two fixed name lists, in table order: the classic keyword table and the AutoLISP
// reader take their keywords from them. Built from engine/keywords/*_names.txt.
#pragma once

#include <array>
#include <string_view>

// kLispKeywords (178 names) and kVisualLispKeywords (1,556 names), generated.
#include "keyword_lists.inc"

static_assert(tarnwick::kLispKeywords.size() == 178 && tarnwick::kVisualLispKeywords.size() == 1556);
