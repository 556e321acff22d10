/// \file
/// The enumerations that describe a replica's schema. Each value stands for one constant of the Java
/// enumeration of the same name. Their underlying type is int, so that any int a caller casts to one
/// of them is a value the library can receive and refuse (rather than undefined behaviour).
#pragma once

/// The value type of an attribute.
struct VLXKDMAttributeType {
  /// Each value stands for the Java constant of the same name (Relationship: Instance values; Long:
  /// 64-bit integers, long long; Decimal: exact decimal numbers, java.math.BigDecimal).
  enum Type : int {
    Integer = 0,
    Double = 1,
    String = 2,
    Date = 3,
    Boolean = 4,
    Binary = 5,
    Relationship = 6,
    Long = 7,
    Decimal = 8
  };
};

/// Whether an attribute's value may be read, written, or both.
struct VLXKDMAccessMode {
  /// Each value stands for the Java constant of the same name.
  enum Mode : int { Read = 0, Write = 1, ReadWrite = 2 };
};

/// How a relationship attribute holds its targets: as parts of its instance, or shared with others.
struct VLXKDMAggregationType {
  /// Each value stands for the Java constant of the same name.
  enum Type : int { Composition = 0, Shared = 1 };
};

/// The kind of a class definition.
struct VLXKDMClassType {
  /// Each value stands for the Java constant of the same name.
  enum Type : int { Class = 0, Extension = 1 };
};

/// The software visibility of a class or attribute definition.
struct VLXKDMVisibility {
  /// Each value stands for the Java constant of the same name.
  enum Mode : int { Public = 0, Protected = 1, Private = 2 };
};
