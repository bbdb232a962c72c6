// The platform's converter and detector on POSIX systems: iconv and uchardet.
#include <iconv.h>
#include <uchardet.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "encodings.hpp"

namespace tarnwick::html5::detail {

std::size_t PlatformDecode(std::string_view bytes, const EncodingInfo& encoding, std::string& out) {
    const std::string from(encoding.iconvName);
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Every name of the table is one that glibc's iconv knows; without it, each
        // byte counts as one that could not be decoded.
        for (std::size_t i = 0; i < bytes.size(); ++i) out += "\xEF\xBF\xBD";
        return bytes.size();
    }
    // Room for a text mostly of ASCII at once: a large text then grows without a copy of
    // itself beside it.
    out.reserve(out.size() + bytes.size() + bytes.size() / 8);
    std::size_t invalid = 0;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[16 * 1024];
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ: a byte that starts no valid sequence; EINVAL: a sequence cut by the
        // text's end. Either way one U+FFFD for its first byte, then on from the next,
        // in the shift state that was reached (ISO-2022-JP stays in its character set).
        out += "\xEF\xBF\xBD";
        ++invalid;
        // Some converters (glibc's CP949) take an invalid last sequence themselves and
        // report it with no byte left.
        if (inLeft == 0) break;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    return invalid;
}

const EncodingInfo* PlatformDetect(std::string_view bytes) {
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                            uchardet_delete);
    if (!detector) return nullptr;
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return nullptr;
    uchardet_data_end(detector.get());
    std::string name = uchardet_get_charset(detector.get());
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return FindEncodingByLabel(name);
}

}  // namespace tarnwick::html5::detail
