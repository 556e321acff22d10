/// \file
/// The native form of an exact decimal value.
#pragma once

#include "CorvexaExport.h"
#include "VLXUnicodeString.h"

/// An exact decimal number, held as its text: an optional sign, digits with at most one decimal
/// point and at least one digit, no exponent ("-12.50", "0.1", "7"). The text crosses to Java
/// unchanged, where it becomes a java.math.BigDecimal of the same digits and scale; a value read
/// from Java holds the replica's plain text of it ("1.10" stays "1.10", zero has no sign). A text
/// that is not a decimal may be held, but setting it on an attribute fails, naming the text.
class CORVEXA_API VLXKDMDecimal {
 public:
  /// The decimal 0.
  VLXKDMDecimal();
  /// Holds text as it is (see IsWellFormed).
  explicit VLXKDMDecimal(const VLXUnicodeString& text);
  /// Holds the NUL-terminated text as it is; null gives the empty (ill-formed) text.
  explicit VLXKDMDecimal(const char* text);

  /// The text held.
  const VLXUnicodeString& GetText() const { return _text; }
  /// Replaces the text held.
  void SetText(const VLXUnicodeString& text) { _text = text; }
  /// 1 when the text is a decimal (sign, digits, at most one point, no exponent, no blank), else 0.
  int IsWellFormed() const;

  /// Compares the texts (not the numbers: "1.0" and "1.00" differ here).
  ///@{
  bool operator==(const VLXKDMDecimal& other) const { return _text == other._text; }
  bool operator!=(const VLXKDMDecimal& other) const { return !(*this == other); }
  ///@}

 private:
  VLXUnicodeString _text;
};
