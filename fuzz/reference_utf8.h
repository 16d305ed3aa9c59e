#pragma once

// A second UTF-8 decoder for checking the product's, built the other way
// round: instead of a table of allowed byte ranges it assembles the code
// point and asks, after every byte, whether some completion of the bytes so
// far still encodes a Unicode scalar value in exactly that many bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scorebridge::fuzz {

struct ReferenceFailure {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;  // empty: the text ends inside a sequence
};

// Whether the leading `have` bytes of a `total`-byte sequence, carrying
// `bits`, can still end as a scalar value that needs all `total` bytes.
inline bool completable(std::uint32_t bits, int have, int total) {
  static constexpr std::uint32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
  static constexpr std::uint32_t kHighest[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  const int missing_bits = 6 * (total - have);
  std::uint32_t low = bits << missing_bits;
  std::uint32_t high = low | ((1u << missing_bits) - 1);
  if (low < kLowest[total]) low = kLowest[total];
  if (high > kHighest[total]) high = kHighest[total];
  if (low > high) return false;
  const bool only_surrogates = low >= 0xD800 && high <= 0xDFFF;
  return !only_surrogates;
}

// Sequence length announced by a lead byte by its leading one bits; 0 for a
// continuation byte or a lead of five or more.
inline int announced_length(unsigned char lead) {
  int ones = 0;
  while (ones < 8 && (lead & (0x80u >> ones))) ++ones;
  if (ones == 0) return 1;
  if (ones == 1 || ones > 4) return 0;
  return ones;
}

// The first failure, and `bytes` with each maximal bad part replaced by U+FFFD.
struct ReferenceResult {
  std::optional<ReferenceFailure> failure;
  std::string lossy;
};

inline ReferenceResult reference_decode(std::string_view bytes) {
  ReferenceResult result;
  const auto fail = [&](std::size_t at, std::optional<std::size_t> length) {
    if (!result.failure) result.failure = ReferenceFailure{at, length};
    result.lossy += "\xEF\xBF\xBD";
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int total = announced_length(lead);
    if (total == 1) {
      result.lossy += bytes[i++];
      continue;
    }
    std::uint32_t bits = lead & (0x7Fu >> total);
    if (total == 0 || !completable(bits, 1, total)) {
      fail(i, 1);
      i += 1;
      continue;
    }
    int have = 1;
    bool broken = false;
    for (; have < total; ++have) {
      if (i + static_cast<std::size_t>(have) >= bytes.size()) {
        fail(i, std::nullopt);
        return result;
      }
      const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(have)]);
      if ((next & 0xC0) != 0x80 || !completable((bits << 6) | (next & 0x3Fu), have + 1, total)) {
        broken = true;
        break;
      }
      bits = (bits << 6) | (next & 0x3Fu);
    }
    if (broken) {
      fail(i, static_cast<std::size_t>(have));
      i += static_cast<std::size_t>(have);
      continue;
    }
    result.lossy.append(bytes.substr(i, static_cast<std::size_t>(total)));
    i += static_cast<std::size_t>(total);
  }
  return result;
}

}  // namespace scorebridge::fuzz
