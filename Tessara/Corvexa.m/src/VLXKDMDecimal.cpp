/*
 * Holds a decimal as text, "0" by default, and checks that the text is an optional sign followed
 * by digits with at most one point.
 */
#include "VLXKDMDecimal.h"

VLXKDMDecimal::VLXKDMDecimal() : _text("0") {}

VLXKDMDecimal::VLXKDMDecimal(const VLXUnicodeString& text) : _text(text) {}

VLXKDMDecimal::VLXKDMDecimal(const char* text) : _text(text) {}

int VLXKDMDecimal::IsWellFormed() const
{
  const char* s = _text.c_str();
  const int n = _text.GetLengthInByte();
  int i = n > 0 && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  int digits = 0;
  int points = 0;
  for (; i < n; ++i) {
    if (s[i] >= '0' && s[i] <= '9')
      ++digits;
    else if (s[i] == '.' && points == 0)
      ++points;
    else
      return 0;
  }
  // At least one digit is required, so "", "-" and "." fail while "-.5" and "5." pass; a second
  // point falls to the else branch.
  return digits > 0 ? 1 : 0;
}
