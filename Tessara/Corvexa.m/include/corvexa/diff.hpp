/// \file
/// The differences between two replicas, a (the old) and b (the new).
///
/// \code
/// for (const corvexa::Difference& d : corvexa::diff(before, after)) std::puts(corvexa::to_string(d).c_str());
///
/// // Large replicas: one difference at a time, nothing kept; return false to stop.
/// corvexa::diff(before, after, [&](const corvexa::Difference& d) { return ++seen < 100; });
/// \endcode
///
/// Schema: classes by name (added: only in b; removed: only in a; changed: one difference per
/// property that differs), then the own attributes of each class in both, by name (added, removed,
/// changed: type, valuation or a property). Data: instances are matched by identifier when they have
/// one, else by position in their model (with an instance of b that has none either); the instances
/// of a class only in one replica are all "only in" it. Matched instances are compared on the
/// attributes both classes hold with the same type and valuation; values compare as Model::select
/// compares them: doubles by their bits (NaN equals NaN, -0.0 differs from 0.0), lists element by
/// element, references by the class and identifier of their target (its position when it has none).
/// Order: schema differences, then instances class by class (a's classes in a's order).
#pragma once

#include "corvexa/corvexa.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvexa {

/// One difference between replica a and replica b.
struct CORVEXA_API Difference {
  /// What differs.
  enum class Kind {
    class_added,        ///< a class only in b
    class_removed,      ///< a class only in a
    class_changed,      ///< a property of a class in both (property, a and b say which and how)
    attribute_added,    ///< an own attribute of a class only in b
    attribute_removed,  ///< an own attribute of a class only in a
    attribute_changed,  ///< the type, valuation or a property of an attribute in both
    only_in_a,          ///< an instance that matches none in b
    only_in_b,          ///< an instance that matches none in a
    value_differs,      ///< a value of two matched instances
  };
  /// How an instance was matched.
  enum class Match {
    none,        ///< not an instance difference
    identifier,  ///< by its identifier
    position,    ///< by its position in its model (it has no identifier)
  };

  /// What differs.
  Kind kind = Kind::value_differs;
  /// The class.
  std::string class_name;
  /// The attribute of an attribute or value difference; "" otherwise.
  std::string attribute;
  /// The property of a changed class or attribute ("uuid", "type", "multi-valued"); "" otherwise.
  std::string property;
  /// How the instance was matched.
  Match match = Match::none;
  /// The instance's identifier (a binary one in base64), when it has one.
  std::optional<std::string> identifier;
  /// The instance's position in its model in a; -1 where it has none.
  long long position_a = -1;
  /// The instance's position in its model in b; -1 where it has none.
  long long position_b = -1;
  /// The value in a as the XML writes it (a list as "[e1, e2]", its texts quoted), or a changed
  /// property's value; empty for no value.
  std::optional<std::string> a;
  /// The value in b, likewise.
  std::optional<std::string> b;
};

/// "class added", "value differs", ... for a kind.
CORVEXA_API const char* to_string(Difference::Kind kind) noexcept;
/// One readable line: "value differs: Part.qty id=P-1: 240 -> 250", "instance only in b: Part #3".
CORVEXA_API std::string to_string(const Difference& difference);

/// The differences between a and b, in the order above. Holds them all: for large replicas with
/// many differences, use the streaming form. Throws ErrorKind::invalid_argument for a handle that
/// refers to nothing.
[[nodiscard]] CORVEXA_API std::vector<Difference> diff(const Replica& a, const Replica& b);
/// Hands each difference between a and b to each, one at a time, until each returns false; answers
/// false when it did. The walk holds both replicas' read locks while each runs: each may read or
/// change other replicas, but a call from each into a or b fails at once (the replica is busy)
/// rather than waiting. An exception thrown by each stops the walk and is rethrown here, after the
/// locks are released. Memory: a chunk of differences, not a copy of either replica.
CORVEXA_API bool diff(const Replica& a, const Replica& b, const std::function<bool(const Difference&)>& each);

}  // namespace corvexa
