/*
 * Checks the conversions between UTF-8 and Windows' UTF-16. The strict pair has to carry text over
 * exactly or hand back nullopt, while the display variant replaces a bad byte and keeps the rest.
 */
#include "platform/utf16_win32.h"

#include <gtest/gtest.h>

namespace scorebridge::platform {
namespace {

TEST(Utf16, CarriesEveryScriptBothWays) {
  // U+1F3B5 takes four bytes in UTF-8 and the surrogate pair D83C DFB5 in UTF-16.
  const std::string utf8 = "C:\\Users\\Zoë\\曲\\\xf0\x9f\x8e\xb5 scores.db";
  const std::wstring utf16 = L"C:\\Users\\Zo\u00eb\\\u66f2\\\U0001F3B5 scores.db";
  EXPECT_EQ(to_utf16(utf8), utf16);
  EXPECT_EQ(to_utf8(utf16), utf8);
  EXPECT_EQ(to_utf16(""), std::wstring());
  EXPECT_EQ(to_utf8(L""), std::string());
}

TEST(Utf16, RefusesWhatItCannotCarryUnchanged) {
  EXPECT_EQ(to_utf16("ab\xff"), std::nullopt);
  EXPECT_EQ(to_utf16("\xed\xa0\x80"), std::nullopt);  // an encoded surrogate
  // Windows file names may hold unpaired surrogates.
  EXPECT_EQ(to_utf8(std::wstring{L'a', wchar_t{0xd800}, L'b'}), std::nullopt);
  EXPECT_EQ(to_utf8(std::wstring{wchar_t{0xdc00}}), std::nullopt);
}

TEST(Utf16, ShowsBadBytesAsReplacementCharacters) {
  EXPECT_EQ(to_utf16_for_display("ok \xff!\n"), L"ok \ufffd!\n");
  EXPECT_EQ(to_utf16_for_display("\xc3\xa9"), L"\u00e9");
}

}  // namespace
}  // namespace scorebridge::platform
