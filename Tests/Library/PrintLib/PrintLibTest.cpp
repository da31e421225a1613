/*
 * Runs AsciiSPrint against exact expected text. Most tests go through one helper, which prints
 * into a 256-byte stack buffer, checks the returned length against the stored string and hands
 * back a copy. The test of missing and tiny buffers calls the function directly, since it needs
 * its own pointer and size. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <Library/PrintLib.h>

namespace test {
namespace {

// The arguments pass through a C variable argument list, so callers give c_str() and not a
// std::string. The length check also catches a NUL stored in mid-text, where the string would end
// early.
template <class... Args> std::string Format(const char *format, Args... args) {
  char buffer[256];
  UINTN length = AsciiSPrint(buffer, sizeof buffer, format, args...);
  EXPECT_EQ(length, std::char_traits<char>::length(buffer));
  return buffer;
}

TEST(PrintLib, Conversions) {
  EXPECT_EQ(Format("%a|%d|%d|%u", "text", 42, -7, 4000000000u), "text|42|-7|4000000000");
  // Both %x and %X print capital digits. A width pads on the left: 0x3c at width 4 gives 003C.
  EXPECT_EQ(Format("%x|%X|%02x|%04x|%08x", 0xbeefu, 0xbeefu, 5u, 0x3cu, 0x1234u),
            "BEEF|BEEF|05|003C|00001234");
  EXPECT_EQ(Format("%lx|%ld", 0x123456789abcULL, -5LL), "123456789ABC|-5");
  // The width counts the sign, and zero padding goes after it: -42 at width 5 is -0042.
  EXPECT_EQ(Format("%05d|%5d|%c|100%%", -42, 42, 'Z'), "-0042|   42|Z|100%");
  EXPECT_EQ(Format("%04x", 0x12345u), "12345") << "a width never cuts digits";
}

TEST(PrintLib, ConversionEdges) {
  struct Case {
    std::string formatted;
    const char *expected;
  };
  // Each string is formatted while the array is built. A letter or sign that is no conversion
  // prints as itself and takes no argument, so %-3d leaves -3d. %p gives 16 digits whatever the
  // width, %r ignores width and zero flag, and a format ending inside a conversion adds nothing.
  const Case cases[] = {
      {Format("%d|%d|%ld", INT32_MIN, 0, INT64_MIN), "-2147483648|0|-9223372036854775808"},
      {Format("%5d|%-3d", -42, 7), "  -42|-3d"},
      {Format("%x|%u", 0xFFFFFFFFu, 0u), "FFFFFFFF|0"},
      // A 32-bit conversion takes the low half of its argument's slot.
      {Format("%x|%d", 0x1234567890ULL, 0x1FFFFFFFFULL), "34567890|-1"},
      {Format("%lu|%lx", UINT64_MAX, UINT64_MAX), "18446744073709551615|FFFFFFFFFFFFFFFF"},
      {Format("%p", reinterpret_cast<void *>(0xABCDULL)), "000000000000ABCD"},
      {Format("%20p", reinterpret_cast<void *>(0x1ULL)), "0000000000000001"},
      {Format("%12r|%012r", EFI_NOT_FOUND, ENCODE_ERROR(0x64)), "Not Found|80000064"},
      {Format("%a|%a", "two\nlines", static_cast<const char *>(nullptr)),
       "two\r\nlines|<null string>"},
      {Format("[%c%c%c]", 'a', '\n', 0), "[a\r\n]"},
      {Format("%q|%%|%5%"), "q|%|%"},
      {Format("end%"), "end"},
      {Format("end%0"), "end"},
      {Format("end%l"), "end"},
      {Format("end%08l"), "end"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.formatted, c.expected);
}

TEST(PrintLib, RefusesAMissingOrEmptyBuffer) {
  char buffer[4] = {'k', 'e', 'e', 'p'};
  EXPECT_EQ(AsciiSPrint(nullptr, 16, "text"), 0u);
  EXPECT_EQ(AsciiSPrint(buffer, 0, "text"), 0u);
  // The array has no terminator, so the length is given explicitly.
  EXPECT_EQ(std::string(buffer, 4), "keep");
  EXPECT_EQ(AsciiSPrint(buffer, 1, "text"), 0u);
  EXPECT_EQ(buffer[0], '\0') << "a one-byte buffer holds the terminator alone";
}

TEST(PrintLib, NewlineBecomesCrLf) {
  EXPECT_EQ(Format("\nASSERT_EFI_ERROR (Status = %r)\n", EFI_NOT_FOUND),
            "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n");
}

TEST(PrintLib, StatusNames) {
  struct Case {
    RETURN_STATUS status;
    const char *text;
  };
  const Case cases[] = {
      {EFI_SUCCESS, "Success"},
      {EFI_DEVICE_ERROR, "Device Error"},
      {EFI_OUT_OF_RESOURCES, "Out of Resources"},
      {RETURN_WARN_STALE_DATA, "Warning Stale Data"},
      // The ends of each range of names and both sides of the gap in the
      // error codes (29 and 30 have no name).
      {RETURN_LOAD_ERROR, "Load Error"},
      {RETURN_END_OF_MEDIA, "End of Media"},
      {RETURN_END_OF_FILE, "End of File"},
      {RETURN_COMPROMISED_DATA, "Compromised Data"},
      {RETURN_WARN_UNKNOWN_GLYPH, "Warning Unknown Glyph"},
      // Without a name: error bit in bit 31, then the code's low 31 bits.
      {ENCODE_ERROR(0), "80000000"},
      {ENCODE_ERROR(29), "8000001D"},
      {ENCODE_ERROR(30), "8000001E"},
      {ENCODE_ERROR(34), "80000022"},
      {ENCODE_WARNING(6), "00000006"},
      {ENCODE_ERROR(0x64), "80000064"},
      {ENCODE_ERROR(0x1234567890ULL), "B4567890"},
      {0x7ULL << 32 | 0x99, "00000099"},
      // A named code with more bits set is another code: the whole status
      // is matched, not its low bits.
      {ENCODE_ERROR(7ULL << 32 | 7), "80000007"},
      {1ULL << 32, "00000000"},
      {~0ULL, "FFFFFFFF"},
  };
  for (const Case &c : cases) {
    // The status is streamed in hex to tell which case failed.
    EXPECT_EQ(Format("%r", c.status), c.text) << std::hex << c.status;
  }
}

TEST(PrintLib, StopsAt255CharactersCountingCarriageReturns) {
  std::string longText(300, 'x');
  std::string formatted = Format("%a", longText.c_str());
  EXPECT_EQ(formatted, std::string(255, 'x'));

  // 253 characters, then "\n" needs two: only the CR fits.
  std::string nearlyFull(253, 'y');
  // 253 + 2 fills all 255 places, so the second newline adds nothing.
  EXPECT_EQ(Format("%a\n\n", nearlyFull.c_str()), nearlyFull + "\r\n");
  // 254 characters leave one place: the CR is stored and its LF dropped. The returned length
  // counts what was stored, or the helper's check would fail.
  EXPECT_EQ(Format("%a\n", (nearlyFull + "z").c_str()), nearlyFull + "z\r");
}

} // namespace
} // namespace test
