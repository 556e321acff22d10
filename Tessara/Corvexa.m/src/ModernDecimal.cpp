// corvexa::decimal: the canonical text of a decimal, its comparison by value, and its double.
#include <cerrno>
#include <charconv>
#include <cmath>

#include "ModernSupport.h"

namespace corvexa {

namespace {

// The parts of a canonical text: sign, integer digits (no leading zero but for "0"), fraction digits.
struct Parts {
  bool negative;
  // These views point into the string given to Split and are valid only while it lives.
  std::string_view integer;
  std::string_view fraction;
};

Parts Split(const std::string& text)
{
  std::string_view t(text);
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) t.remove_prefix(1);
  const std::size_t point = t.find('.');
  // Only '-' is taken as a sign here, since canonical texts carry no '+'; with no point the
  // fraction is empty. For example, "-12.50" splits into negative, "12" and "50".
  return {negative, t.substr(0, point), point == std::string_view::npos ? std::string_view() : t.substr(point + 1)};
}

// True for an empty view as well, so a missing fraction counts as zero.
bool AllZero(std::string_view digits) { return digits.find_first_not_of('0') == std::string_view::npos; }

// -1, 0 or 1 for the magnitudes of two canonical texts.
int CompareMagnitudes(const Parts& a, const Parts& b)
{
  // Canonical integers have no leading zeros, so the longer integer part has the larger magnitude,
  // e.g. 100 against 99.
  if (a.integer.size() != b.integer.size()) return a.integer.size() < b.integer.size() ? -1 : 1;
  if (const int c = a.integer.compare(b.integer)) return c < 0 ? -1 : 1;
  const std::size_t n = std::max(a.fraction.size(), b.fraction.size());
  // The shorter fraction is padded with '0', so 1.5 and 1.50 compare equal.
  for (std::size_t i = 0; i < n; ++i) {
    const char x = i < a.fraction.size() ? a.fraction[i] : '0';
    const char y = i < b.fraction.size() ? b.fraction[i] : '0';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

decimal::decimal(std::string_view text)
{
  std::string_view t = text;
  const bool negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  const std::size_t point = t.find('.');
  std::string_view integer = t.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
  const auto digits = [](std::string_view d) { return d.find_first_not_of("0123456789") == std::string_view::npos; };
  // Refuses texts with no digits, such as "", "-" and ".", any other character, and a second
  // point, which lands in the fraction and fails the digit test, as in "1.2.3".
  if (integer.size() + fraction.size() == 0 || !digits(integer) || !digits(fraction)) {
    const bool exponent = t.find_first_of("eE") != std::string_view::npos;
    Refuse("corvexa::decimal", {}, "the text '" + std::string(text) + "' is not a decimal" +
                                      (exponent ? " (a decimal is written without an exponent, as in 1000 or 0.001)"
                                                : " (a sign, digits with at most one point)"));
  }
  while (integer.size() > 1 && integer[0] == '0') integer.remove_prefix(1);
  // Zero drops its sign, so "-0.00" becomes "0.00", and trailing fraction zeros are kept as
  // written.
  const bool zero = AllZero(integer) && AllZero(fraction);
  _text.reserve(integer.size() + fraction.size() + 3);
  if (negative && !zero) _text += '-';
  // An empty integer part becomes "0", so ".5" gives "0.5"; "5." gives "5".
  _text += integer.empty() ? "0" : std::string(integer);
  if (!fraction.empty()) _text.append(".").append(fraction);
}

int decimal::compare(const decimal& other) const noexcept
{
  const Parts a = Split(_text);
  const Parts b = Split(other._text);
  const bool aZero = AllZero(a.integer) && AllZero(a.fraction);
  const bool bZero = AllZero(b.integer) && AllZero(b.fraction);
  // Zero has sign 0 whatever its text, so "0" and "-0.0" compare equal.
  const int aSign = aZero ? 0 : a.negative ? -1 : 1;
  const int bSign = bZero ? 0 : b.negative ? -1 : 1;
  if (aSign != bSign) return aSign < bSign ? -1 : 1;
  const int magnitude = CompareMagnitudes(a, b);
  // For negatives a larger magnitude is the smaller number, so the result is flipped; -2 against
  // -1.5 gives magnitude 1 and result -1.
  return aSign < 0 ? -magnitude : magnitude;
}

double decimal::to_double() const
{
  double value = 0;
  const char* const end = _text.data() + _text.size();
  // The canonical text is plain digits with an optional sign and point, which the fixed format
  // parses; at must reach end.
  const auto [at, error] = std::from_chars(_text.data(), end, value, std::chars_format::fixed);
  const Parts p = Split(_text);
  const bool zero = AllZero(p.integer) && AllZero(p.fraction);
  // A nonzero text that parses to 0 has underflowed, so it is refused just like an overflow to
  // infinity.
  if (error == std::errc::result_out_of_range || at != end || std::isinf(value) || (value == 0 && !zero))
    Refuse("corvexa::decimal::to_double", {},
           "the decimal " + _text + " lies beyond what a double holds (about 4.9E-324 to 1.8E308 in magnitude)");
  return value;
}

}  // namespace corvexa
