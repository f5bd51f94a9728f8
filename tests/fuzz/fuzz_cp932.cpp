// The CP932 codec must give back every byte it was given: any bytes decode to valid
// UTF-8 that encodes to the same bytes (undefined bytes and duplicate codes included).
// Any text, UTF-8 or not, encodes without harm, and what encodes is stable: its bytes
// decode and encode to themselves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/cp932.h"
#include "fuzz_support.h"

namespace {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (i + len > s.size()) {
            return false;
        }
        for (std::size_t j = 1; j < len; ++j) {
            const auto t = static_cast<unsigned char>(s[i + j]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            cp = cp << 6 | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

void checkBytesComeBack(std::string_view bytes, const char* what) {
    const std::string text = cp932::decode(bytes);
    if (!isUtf8(text)) {
        fuzz::fail("decoding gave text that is not UTF-8", {{"bytes", bytes}, {"text", text}});
    }
    const std::optional<std::string> again = cp932::encode(text);
    if (!again || *again != bytes) {
        fuzz::fail(what,
                   {{"bytes", bytes}, {"text", text}, {"encoded", again ? *again : "(refused)"}});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkBytesComeBack(input, "bytes do not come back from decode and encode");

    const std::optional<std::string> encoded = cp932::encode(input);
    if (cp932::canEncode(input) != encoded.has_value()) {
        fuzz::fail("canEncode and encode disagree", {{"text", input}});
    }
    if (encoded) {
        checkBytesComeBack(*encoded, "encoded text is not stable through decode and encode");
    }
    return 0;
}
