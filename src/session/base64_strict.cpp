#include "base64_strict.h"

#include <array>
#include <cstdint>

namespace orlix::session {
namespace {

constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr auto kTable = make_table();

std::uint8_t value_of(char symbol) { return kTable[static_cast<unsigned char>(symbol)]; }
unsigned byte_of(char symbol) { return static_cast<unsigned char>(symbol); }

Error invalid_symbol(std::size_t offset, char symbol) {
    return Error{"Invalid symbol " + std::to_string(byte_of(symbol)) + ", offset " + std::to_string(offset) + "."};
}

Error invalid_last_symbol(std::size_t offset, char symbol) {
    return Error{"Invalid last symbol " + std::to_string(byte_of(symbol)) + ", offset " + std::to_string(offset) +
                 "."};
}

}  // namespace

Result<std::string> decode_base64_strict(std::string_view text) {
    const std::size_t remainder = text.size() % 4;

    // A single symbol past the last full group is reported as a bad byte when
    // it is one (a trailing line break, say) before anything else is looked at.
    if (remainder == 1 && text.back() != kPad && value_of(text.back()) == kInvalid)
        return invalid_symbol(text.size() - 1, text.back());

    // Every full group but the last one, which may carry padding, holds four
    // symbols of the alphabet; "=" is no symbol there.
    const std::size_t body_end = text.size() >= 4 ? text.size() - remainder - (remainder == 0 ? 4 : 0) : 0;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    for (std::size_t group = 0; group < body_end; group += 4) {
        std::uint32_t bits = 0;
        for (std::size_t i = group; i < group + 4; ++i) {
            const std::uint8_t value = value_of(text[i]);
            if (value == kInvalid) return invalid_symbol(i, text[i]);
            bits = (bits << 6) | value;
        }
        out.push_back(static_cast<char>(bits >> 16));
        out.push_back(static_cast<char>(bits >> 8));
        out.push_back(static_cast<char>(bits));
    }

    // The tail: up to four symbols, then padding.
    std::array<std::uint8_t, 4> morsels{};
    std::size_t symbols = 0;
    std::size_t padding = 0;
    std::size_t first_padding = 0;
    char last_symbol = 0;
    for (std::size_t i = body_end; i < text.size(); ++i) {
        const char c = text[i];
        const std::size_t position = i - body_end;
        if (c == kPad) {
            // Padding may only follow two or three symbols of its group.
            if (position < 2) return invalid_symbol(i, c);
            if (padding == 0) first_padding = i;
            ++padding;
            continue;
        }
        // A symbol after padding: the padding was out of place.
        if (padding > 0) return invalid_symbol(first_padding, kPad);
        const std::uint8_t value = value_of(c);
        if (value == kInvalid) return invalid_symbol(i, c);
        last_symbol = c;
        morsels[symbols++] = value;
    }
    if (!text.empty() && symbols < 2) return Error{"Invalid input length: " + std::to_string(body_end + symbols)};
    if ((padding + symbols) % 4 != 0) return Error{"Invalid padding"};

    const std::size_t tail_bytes = symbols * 6 / 8;
    const std::uint32_t tail = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                               (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
    // Bits that the canonical encoding leaves zero must be zero.
    const std::uint32_t unused = ~std::uint32_t{0} >> (tail_bytes * 8);
    if ((tail & unused) != 0) return invalid_last_symbol(body_end + symbols - 1, last_symbol);
    for (std::size_t i = 0; i < tail_bytes; ++i) out.push_back(static_cast<char>(tail >> (24 - 8 * i)));
    return out;
}

}  // namespace orlix::session
