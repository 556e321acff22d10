/// \file
/// corvexa::decimal: an exact decimal number, the value of a Decimal attribute.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "CorvexaExport.h"

namespace corvexa {

/// An exact decimal number held as its canonical text: the digits and scale it was given, written
/// plainly ("-12.50", "0.001", "1000"), as the replica keeps and writes it. Two decimals compare by
/// value: decimal("1.0") == decimal("1.00"), though their texts differ.
class CORVEXA_API decimal {
 public:
  /// Zero ("0").
  decimal() : _text("0") {}
  /// The decimal written in text: an optional sign, digits with at most one decimal point and at
  /// least one digit ("+5", ".5", "007.50", "-0.0"), kept with its scale and written canonically
  /// ("5", "0.5", "7.50", "0.0": zero has no sign). Any other text, an exponent ("1E3") or
  /// surrounding blanks among them, throws ErrorKind::invalid_argument naming the text.
  explicit decimal(std::string_view text);
  /// The integer value (of any C++ integer type), scale 0.
  template <class N, std::enable_if_t<std::is_integral_v<N> && !std::is_same_v<N, bool>, int> = 0>
  explicit decimal(N value) : _text(std::to_string(value))
  {
  }

  /// The canonical text.
  [[nodiscard]] const std::string& to_string() const noexcept { return _text; }
  /// The double nearest to the value (0.1 gives the double nearest to 0.1, which is not exactly
  /// it: a double holds binary fractions). A value beyond a double's range, or a non-zero one so
  /// small that it would become 0, throws ErrorKind::invalid_argument naming it.
  [[nodiscard]] double to_double() const;

  /// -1, 0 or 1 as this value is below, equal to or above other's.
  [[nodiscard]] int compare(const decimal& other) const noexcept;

  /// Comparisons by value: decimal("1.0") == decimal("1.00"), decimal("-2") < decimal("-1.5").
  ///@{
  friend bool operator==(const decimal& a, const decimal& b) noexcept { return a.compare(b) == 0; }
  friend bool operator!=(const decimal& a, const decimal& b) noexcept { return a.compare(b) != 0; }
  friend bool operator<(const decimal& a, const decimal& b) noexcept { return a.compare(b) < 0; }
  friend bool operator<=(const decimal& a, const decimal& b) noexcept { return a.compare(b) <= 0; }
  friend bool operator>(const decimal& a, const decimal& b) noexcept { return a.compare(b) > 0; }
  friend bool operator>=(const decimal& a, const decimal& b) noexcept { return a.compare(b) >= 0; }
  ///@}

 private:
  std::string _text;
};

}  // namespace corvexa
