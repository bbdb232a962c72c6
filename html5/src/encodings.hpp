// The encodings that a page's source may be decoded from: WHATWG names and labels, with
// the platform converters' names for them.
#pragma once

#include <string_view>

namespace tarnwick::html5::detail {

struct EncodingInfo {
    std::string_view name;         // WHATWG name
    std::string_view iconvName;    // for iconv
    unsigned codePage;             // for MultiByteToWideChar; 0: UTF-16 (decoded without it),
                                   // else an encoding that Windows does not decode
    std::string_view labels;       // WHATWG labels, separated by spaces
};

// The encoding of a WHATWG name; null for none.
const EncodingInfo* FindEncodingByName(std::string_view name) noexcept;
// The encoding that a label (lower case, trimmed) names; null for none.
const EncodingInfo* FindEncodingByLabel(std::string_view label) noexcept;
// The encoding of a Windows code page; null for none.
const EncodingInfo* FindEncodingByCodePage(unsigned codePage) noexcept;

// The platform's converter: appends `bytes` decoded into UTF-8 to `out`; each byte
// sequence not valid in the encoding becomes U+FFFD. Returns how many there were.
std::size_t PlatformDecode(std::string_view bytes, const EncodingInfo& encoding, std::string& out);

// The platform's guess at the encoding of bytes that are not UTF-8; null when it has none.
const EncodingInfo* PlatformDetect(std::string_view bytes);

}  // namespace tarnwick::html5::detail
