// find_utf8_failure and utf8_lossy against a decoder that works the other way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "reference_utf8.h"
#include "text/utf8.h"

// Decodes the input with both decoders and aborts if they differ on whether it fails, on the
// replaced text, or on the place and length of the first failure. The failure's own limits and its
// message are then checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto want = scorebridge::fuzz::reference_decode(bytes);
  const auto got = scorebridge::text::find_utf8_failure(bytes);

  FUZZ_CHECK(got.has_value() == want.failure.has_value());
  FUZZ_CHECK(scorebridge::text::utf8_lossy(bytes) == want.lossy);
  if (!got) return 0;
  FUZZ_CHECK(got->valid_up_to == want.failure->valid_up_to);
  FUZZ_CHECK(got->error_len == want.failure->error_len);
  // Everything before the failure is valid, and the failure lies inside the text.
  FUZZ_CHECK(!scorebridge::text::find_utf8_failure(bytes.substr(0, got->valid_up_to)));
  FUZZ_CHECK(got->valid_up_to < size);
  if (got->error_len) {
    // A sequence has at most four bytes and a bad part stops short of a whole one, so three is the
    // most: F0 9F 98 41 fails with length 3, as 41 is no continuation byte.
    FUZZ_CHECK(*got->error_len >= 1 && *got->error_len <= 3);
    FUZZ_CHECK(got->valid_up_to + *got->error_len <= size);
  }
  const std::string message = got->message();
  const std::string index = std::to_string(got->valid_up_to);
  FUZZ_CHECK(message == (got->error_len
                             ? "invalid utf-8 sequence of " + std::to_string(*got->error_len) +
                                   " bytes from index " + index
                             : "incomplete utf-8 byte sequence from index " + index));
  return 0;
}
