/*
 * Turns padded base64 text into bytes, four symbols at a time. Each symbol gives six bits, the
 * four are joined into a 24-bit group, and one to three bytes are taken from it, depending on the
 * padding. A fault throws at once, so partial output is not returned; empty text gives an empty
 * string.
 */
#include "main/base64.h"

#include <array>
#include <cstdint>

namespace tavrin::app {
namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) throw Base64Error("Invalid input length.");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::array<int, 4> values{};
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      // Padding counts only in the last two places of the last group. After one "=" any other
      // symbol is refused, so "QQ=A" fails, as does "Q===".
      if (c == '=' && last && k >= 2) {
        ++padding;
        values[k] = 0;
        continue;
      }
      if (padding > 0 || c == '=') throw Base64Error("Invalid padding");
      values[k] = base64_value(c);
      if (values[k] < 0) {
        throw Base64Error("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
                                    std::to_string(i + k) + ".");
      }
    }
    std::uint32_t group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    // Bits that reach no output byte must be zero. "QQ==" has the second value 16, whose low four
    // bits are 0, and gives "A"; "QR==" has 17 and is refused at offset 1.
    if ((padding == 1 && (values[2] & 0x03)) || (padding == 2 && (values[1] & 0x0f))) {
      throw Base64Error("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[i + 3 - padding])) +
                                  ", offset " + std::to_string(i + 3 - padding) + ".");
    }
    out.push_back(static_cast<char>(group >> 16));
    if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xff));
    if (padding < 1) out.push_back(static_cast<char>(group & 0xff));
  }
  return out;
}

}  // namespace tavrin::app
