#pragma once
// Text that came from outside (names from the FZ, paths, port names) printed so that it
// can neither move the terminal's cursor nor split a line of the output.

#include <cstdio>
#include <string>

namespace morvadel::cli {

//! text with every control character (C0 except tab, and "\n" unless keepNewlines; DEL;
//! C1) and every byte that is not part of valid UTF-8 written as \xNN.
inline std::string TerminalSafe(const std::string& text, bool keepNewlines = false) {
    auto escaped = [](unsigned char byte) {
        char buffer[5];
        std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
        return std::string(buffer);
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            bool plain = (c >= 0x20 && c != 0x7F) || c == '\t' || (c == '\n' && keepNewlines);
            out += plain ? std::string(1, static_cast<char>(c)) : escaped(c);
            ++i;
            continue;
        }
        // A whole, shortest-form UTF-8 sequence outside C1 goes through as it is.
        std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool valid = length > 0 && i + length <= text.size();
        unsigned int code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        valid = valid && !(length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) &&
                !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) && !(code >= 0x80 && code <= 0x9F);
        if (!valid) {
            out += escaped(c);
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

} // namespace morvadel::cli
