/*
 * Validates, repairs and decodes UTF-8. decode_at classifies the sequence at one offset and says
 * how many bytes it takes; find_utf8_failure and utf8_lossy both walk the text by that length, so
 * they agree on where a bad sequence ends. next_code_point checks nothing and is for text that has
 * already passed validation.
 */
#include "text/utf8.h"

namespace scorebridge::text {
namespace {

// Written by hand: no library on both target platforms reports the failure's
// offset and the length of the maximal bad subsequence, which our messages need.

struct Decoded {
  enum class Kind { Valid, Invalid, Incomplete } kind;
  std::size_t length;  // bytes taken: the sequence, or the bad subsequence
};

// Decodes the sequence that starts at `pos`, following the well-formed byte
// table of the Unicode standard (no overlongs, no surrogates, nothing past U+10FFFF).
Decoded decode_at(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {Decoded::Kind::Valid, 1};

  std::size_t need = 0;
  // These bounds hold for the second byte only; later ones take the full 0x80..0xBF. Narrowing
  // them is what rejects overlongs (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2, low = 0xA0;
  } else if (lead >= 0xE1 && lead <= 0xEC) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2, high = 0x9F;
  } else if (lead >= 0xEE && lead <= 0xEF) {
    need = 2;
  } else if (lead == 0xF0) {
    need = 3, low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3, high = 0x8F;
  } else {
    // 0x80..0xC1 and 0xF5..0xFF can start no sequence.
    return {Decoded::Kind::Invalid, 1};
  }

  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= bytes.size()) return {Decoded::Kind::Incomplete, i};
    const unsigned char next = byte(pos + i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    // The offending byte is not counted, so a scan can resume on it: in C2 C2 9B the first C2 is
    // bad with length 1, and C2 9B then decodes as valid.
    if (next < lo || next > hi) return {Decoded::Kind::Invalid, i};
  }
  return {Decoded::Kind::Valid, need + 1};
}

}  // namespace

std::string Utf8Failure::message() const {
  if (error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Failure> find_utf8_failure(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Decoded d = decode_at(bytes, pos);
    switch (d.kind) {
      case Decoded::Kind::Valid:
        pos += d.length;
        break;
      case Decoded::Kind::Invalid:
        return Utf8Failure{pos, d.length};
      case Decoded::Kind::Incomplete:
        // The length is dropped here, since the bad part runs to the end of the text.
        return Utf8Failure{pos, std::nullopt};
    }
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Decoded d = decode_at(bytes, pos);
    if (d.kind == Decoded::Kind::Valid) {
      out.append(bytes.substr(pos, d.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    // The length is at least 1 for each kind, so the loop moves on; a truncated E2 82 at the end
    // gives one U+FFFD, not two.
    pos += d.length;
  }
  return out;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  const int continuations = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  // The shift leaves the lead's payload bits: masks 0x1F, 0x0F and 0x07 for one, two and three
  // continuations. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  char32_t code_point = lead & (0x3Fu >> continuations);
  for (int i = 0; i < continuations; ++i) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3Fu);
  }
  return code_point;
}

}  // namespace scorebridge::text
