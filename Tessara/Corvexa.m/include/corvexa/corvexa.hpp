/// \file
/// The modern C++ interface of Corvexa: value-semantic handles over the proxy API, strings as
/// std::string (UTF-8), typed values through `get<T>`/`try_get<T>`/set, ranges for range-for, and one
/// exception type for every failure.
///
/// \code
/// corvexa::Replica inv = corvexa::Replica::read_xml_file("inventory.xml");
/// for (auto& p : inv.model("Part").instances())
///   if (p.get<int>("quantity") < 10) p.set("quantity", 100);
/// inv.commit();
/// \endcode
///
/// A handle refers to one Java object; copies refer to the same one. A default-constructed handle
/// refers to nothing: every operation on it throws (ErrorKind::state). Every operation that fails
/// throws corvexa::Error, whose kind() says what a program can act on and whose what() says what
/// failed and why; none ends the process. The proxy API (VLXKDM...) stays the lower layer: each
/// handle gives its proxy through proxy().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <ratio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "VLXKDMAttributeDef.h"
#include "VLXKDMClassDef.h"
#include "VLXKDMInstance.h"
#include "VLXKDMInstanceSet.h"
#include "VLXKDMModel.h"
#include "VLXKDMModelSet.h"
#include "VLXKDMReplica.h"
#include "corvexa/decimal.hpp"
#include "corvexa/error.hpp"
#include "corvexa/schema.hpp"

/// The modern C++ interface: value handles over the proxies, and corvexa::Error.
namespace corvexa {

/// A date: a time point of the system clock counted in milliseconds since 1970-01-01 00:00 UTC,
/// exactly as the replica keeps it. It holds every date the replica holds (64-bit milliseconds:
/// about 292 million years either side of 1970, years 1 to 9999 among them), so every read gives
/// back the date stored. set, Columns::set and Model::select also take a time point of the system
/// clock with any other integer duration (std::chrono::system_clock::time_point among them):
/// finer parts are dropped toward the past (before 1970 too), and one whose milliseconds 64 bits
/// cannot count is refused (ErrorKind::invalid_argument), never wrapped into another date.
using time_point = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;
/// A binary value.
using bytes = std::vector<std::byte>;

namespace detail {
/// An integer of any other C++ type than int (and bool), for an Integer attribute.
template <class N>
constexpr bool kOtherInteger = std::is_integral_v<N> && !std::is_same_v<N, int> && !std::is_same_v<N, bool>;
/// An integer of any C++ type but bool, whose value goes to an Integer or a Long attribute (the
/// attribute's type decides).
template <class N>
constexpr bool kWhole = std::is_integral_v<N> && !std::is_same_v<N, bool>;
/// An integer of a C++ type other than int, std::int64_t and bool, read through std::int64_t.
template <class N>
constexpr bool kNarrowed = kOtherInteger<N> && !std::is_same_v<N, std::int64_t>;
/// value as 64 bits; one above INT64_MAX throws ErrorKind::invalid_argument naming the operation
/// (never wrapped).
///@{
CORVEXA_API std::int64_t to_long(unsigned long long value, const char* operation);
template <class N>
std::int64_t to_long(N value, const char* operation)
{
  if constexpr (std::is_signed_v<N>)
    return static_cast<std::int64_t>(value);
  else
    return to_long(static_cast<unsigned long long>(value), operation);
}
///@}
/// Throws ErrorKind::invalid_argument: a value read does not fit the integer type asked for.
[[noreturn]] CORVEXA_API void not_held(std::int64_t value, int bits, bool is_signed, const char* operation);
/// A whole number read as N; one that N cannot hold throws ErrorKind::invalid_argument naming the
/// operation (never truncated).
template <class N>
N from_long(std::int64_t value, const char* operation)
{
  using L = std::numeric_limits<N>;
  const bool fits = std::is_signed_v<N> ? value >= static_cast<std::int64_t>(L::min()) &&
                                              value <= static_cast<std::int64_t>(L::max())
                                        : value >= 0 && static_cast<std::uint64_t>(value) <= L::max();
  if (!fits) not_held(value, L::digits + (std::is_signed_v<N> ? 1 : 0), std::is_signed_v<N>, operation);
  return static_cast<N>(value);
}
/// value as an int; one that an int cannot hold throws ErrorKind::invalid_argument naming the
/// operation (never truncated).
///@{
CORVEXA_API int to_int(long long value, const char* operation);
CORVEXA_API int to_int(unsigned long long value, const char* operation);
template <class N>
int to_int(N value, const char* operation)
{
  if constexpr (std::is_signed_v<N>)
    return to_int(static_cast<long long>(value), operation);
  else
    return to_int(static_cast<unsigned long long>(value), operation);
}
///@}

/// Whether T is a time point of the system clock (of any duration).
///@{
template <class T>
struct is_system_time_point : std::false_type {};
template <class D>
struct is_system_time_point<std::chrono::time_point<std::chrono::system_clock, D>> : std::true_type {};
///@}
/// count ticks of num/den milliseconds each as whole milliseconds, floored toward the past; a count
/// whose milliseconds 64 bits cannot hold throws ErrorKind::invalid_argument naming the operation.
///@{
CORVEXA_API long long to_milliseconds(long long count, long long num, long long den, const char* operation);
CORVEXA_API long long to_milliseconds(unsigned long long count, long long num, long long den, const char* operation);
///@}
/// A time point of the system clock with an integer count as a time_point, as to_milliseconds.
template <class Rep, class Period>
time_point to_time_point(std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<Rep, Period>> t,
                         const char* operation)
{
  static_assert(std::is_integral_v<Rep>, "a date is taken from a time point with an integer count");
  using Ms = std::ratio_divide<Period, std::milli>;
  using Wide = std::conditional_t<std::is_signed_v<Rep>, long long, unsigned long long>;
  return time_point(std::chrono::milliseconds(
      to_milliseconds(static_cast<Wide>(t.time_since_epoch().count()), Ms::num, Ms::den, operation)));
}
}  // namespace detail

/// Whether a binary replica is deflated.
enum class Compression {
  off,  ///< plain bytes
  on    ///< deflated
};

class Instance;
class Model;
class Replica;
struct InstanceHandles;
struct ChangeEvent;
class Subscription;

/// An attribute definition of a class.
class CORVEXA_API AttributeDef {
 public:
  /// Refers to nothing.
  AttributeDef() = default;
  /// Refers to the proxy's attribute definition.
  explicit AttributeDef(const VLXKDMAttributeDef& proxy) : _proxy(proxy) {}

  /// The attribute's name.
  [[nodiscard]] std::string name() const;
  /// The value type.
  [[nodiscard]] Type type() const;
  /// Whether the value is a list.
  [[nodiscard]] bool multi_valued() const;
  /// Whether a commit requires a value.
  [[nodiscard]] bool mandatory() const;
  /// Whether a commit requires the values to be unique within the class and its subclasses.
  [[nodiscard]] bool unique() const;
  /// The maximal length of a text (characters) or bytes value; 0: unlimited.
  [[nodiscard]] int length() const;
  /// The classes a reference may point to.
  [[nodiscard]] std::vector<std::string> targets() const;
  /// Whether a reference holds its targets by composition: removing the holder removes them.
  [[nodiscard]] bool composition() const;
  /// The attribute's comment (its documentation in a schema).
  [[nodiscard]] std::string comment() const;

  /// The proxy this handle holds (the lower layer).
  [[nodiscard]] const VLXKDMAttributeDef& proxy() const { return _proxy; }

 private:
  VLXKDMAttributeDef _proxy;
};

/// A class definition. A class reached through a replica lists its layout: the attributes it
/// inherits (from the root class down), then its own.
class CORVEXA_API ClassDef {
 public:
  /// Refers to nothing.
  ClassDef() = default;
  /// Refers to the proxy's class definition, whose super classes are looked up in replica.
  ClassDef(const VLXKDMClassDef& proxy, const VLXKDMReplica& replica) : _proxy(proxy), _replica(replica) {}

  /// The class's name.
  [[nodiscard]] std::string name() const;
  /// The class this one extends; empty when none.
  [[nodiscard]] std::string super_name() const;
  /// Whether the class is abstract (a commit refuses live instances of it).
  [[nodiscard]] bool is_abstract() const;
  /// The class's comment (its documentation in a schema).
  [[nodiscard]] std::string comment() const;
  /// Inherited attributes first, then the class's own, in order.
  [[nodiscard]] std::vector<AttributeDef> attributes() const;
  /// The class's own attributes.
  [[nodiscard]] std::vector<AttributeDef> own_attributes() const;
  /// The attribute of the layout named name; throws ErrorKind::not_found when there is none.
  [[nodiscard]] AttributeDef attribute(std::string_view name) const;

  /// The proxy this handle holds (the lower layer).
  [[nodiscard]] const VLXKDMClassDef& proxy() const { return _proxy; }

 private:
  VLXKDMClassDef _proxy;
  /// For the super classes; its getters are not const.
  mutable VLXKDMReplica _replica;
};

/// One instance of a class: typed values by attribute name.
///
/// get<T> and try_get<T> read a value of type T: int, double, bool, std::string, time_point (the
/// date as stored, to the millisecond), bytes, Instance, decimal, or a std::vector of one of them
/// for a multi-valued attribute. An Integer or a Long reads as any C++ integer type (std::int64_t
/// holds every one; std::vector<std::int64_t> a list of either), and a value that the type asked
/// for cannot hold throws ErrorKind::invalid_argument. get<T> throws when the attribute has no
/// value; try_get<T> then answers std::nullopt. Both throw for an attribute that does not exist
/// (ErrorKind::not_found) or holds another type (ErrorKind::type_mismatch). set writes one, clear
/// removes it.
class CORVEXA_API Instance {
 public:
  /// Refers to nothing.
  Instance() = default;
  /// Refers to the proxy's instance.
  explicit Instance(const VLXKDMInstance& proxy) : _proxy(proxy) {}
  /// Takes the proxy's global reference over (the proxy is left unattached).
  explicit Instance(VLXKDMInstance&& proxy) noexcept : _proxy(std::move(proxy)) {}

  /// The attribute's value as T; throws when it has none.
  template <class T>
  [[nodiscard]] T get(std::string_view attribute) const
  {
    T value{};
    if (!read(attribute, value)) no_value(attribute);
    return value;
  }
  /// The attribute's value as T; std::nullopt when it has none.
  template <class T>
  [[nodiscard]] std::optional<T> try_get(std::string_view attribute) const
  {
    std::optional<T> value(std::in_place);
    if (!read(attribute, *value)) value.reset();
    return value;
  }
  /// Whether the attribute holds a value.
  [[nodiscard]] bool has_value(std::string_view attribute) const;

  /// Sets the attribute's value; the Java side checks it against the attribute's type, kind and
  /// length, and a refused value throws, leaving the attribute as it was: ErrorKind::not_found for
  /// an unknown attribute, invalid_argument for a value of the wrong type or form, constraint for
  /// one the schema refuses (too long, outside the targets, read-only), state on a deleted instance.
  /// Texts are UTF-8; a bool sets a Boolean; an empty vector sets an empty list (not the same as no
  /// value).
  ///@{
  /// An integer of any C++ type: the attribute's type decides. A Long takes any value of 64 bits,
  /// an Integer one that fits an int; a value beyond that is refused (invalid_argument), never
  /// truncated, and so is an unsigned value above INT64_MAX.
  void set(std::string_view attribute, int value);
  template <class N, std::enable_if_t<detail::kOtherInteger<N>, int> = 0>
  void set(std::string_view attribute, N value)
  {
    set_whole(attribute, detail::to_long(value, "corvexa::Instance::set"), "corvexa::Instance::set(std::int64_t)");
  }
  void set(std::string_view attribute, double value);
  void set(std::string_view attribute, bool value);
  void set(std::string_view attribute, std::string_view value);
  void set(std::string_view attribute, const std::string& value) { set(attribute, std::string_view(value)); }
  void set(std::string_view attribute, const char* value) { set(attribute, std::string_view(value)); }
  void set(std::string_view attribute, time_point value);
  /// A time point of the system clock with another integer duration (system_clock::time_point
  /// among them) sets a Date floored to the millisecond; one beyond 64-bit milliseconds is refused.
  template <class D>
  void set(std::string_view attribute, std::chrono::time_point<std::chrono::system_clock, D> value)
  {
    set(attribute, detail::to_time_point(value, "corvexa::Instance::set"));
  }
  void set(std::string_view attribute, const bytes& value);
  void set(std::string_view attribute, const Instance& value);
  void set(std::string_view attribute, const std::vector<int>& values);
  void set(std::string_view attribute, const std::vector<double>& values);
  void set(std::string_view attribute, const std::vector<bool>& values);
  void set(std::string_view attribute, const std::vector<std::string>& values);
  void set(std::string_view attribute, const std::vector<time_point>& values);
  void set(std::string_view attribute, const std::vector<bytes>& values);
  void set(std::string_view attribute, const std::vector<Instance>& values);
  /// A list of 64-bit integers sets a multi-valued Long.
  void set(std::string_view attribute, const std::vector<std::int64_t>& values);
  /// A Decimal's value, digits and scale as the decimal holds them.
  void set(std::string_view attribute, const decimal& value);
  void set(std::string_view attribute, const std::vector<decimal>& values);
  /// A list of texts written in place, as set("tags", {"a", "b"}); a null pointer among them throws.
  void set(std::string_view attribute, std::initializer_list<const char*> values);
  ///@}
  /// Removes the attribute's value.
  void clear(std::string_view attribute);

  /// The identifier: a text, or bytes (bytes_id); empty when the instance has none of that kind.
  ///@{
  [[nodiscard]] std::optional<std::string> id() const;
  [[nodiscard]] std::optional<bytes> bytes_id() const;
  ///@}
  /// Sets the identifier, a text or bytes; identifiers are unique among the live instances of a
  /// model (a duplicate throws ErrorKind::constraint).
  ///@{
  void set_id(std::string_view id);
  void set_id(const bytes& id);
  ///@}

  /// The states kept until the next commit: created, modified, removed.
  ///@{
  [[nodiscard]] bool is_created() const;
  [[nodiscard]] bool is_modified() const;
  [[nodiscard]] bool is_deleted() const;
  ///@}

  /// The name of the instance's class.
  [[nodiscard]] std::string class_name() const;
  /// A readable text form of the instance; with_values adds its values.
  [[nodiscard]] std::string to_string(bool with_values = false) const;

  /// Whether the handle refers to an instance.
  explicit operator bool() const { return _proxy.GetHandle() != nullptr; }
  /// Whether both refer to the same Java instance (or both to none); operator!= answers the opposite.
  ///@{
  bool operator==(const Instance& other) const { return _proxy == other._proxy; }
  bool operator!=(const Instance& other) const { return !(*this == other); }
  ///@}

  /// The proxy this handle holds (the lower layer).
  [[nodiscard]] const VLXKDMInstance& proxy() const { return _proxy; }

 private:
  /// The typed reads: false when the attribute has no value (value is then untouched).
  bool read(std::string_view attribute, int& value) const;
  bool read(std::string_view attribute, std::int64_t& value) const;
  bool read(std::string_view attribute, std::vector<std::int64_t>& value) const;
  /// The other integer types: read as 64 bits, then checked against N.
  template <class N, std::enable_if_t<detail::kNarrowed<N>, int> = 0>
  bool read(std::string_view attribute, N& value) const
  {
    std::int64_t wide = 0;
    if (!read(attribute, wide)) return false;
    value = detail::from_long<N>(wide, "corvexa::Instance::get");
    return true;
  }
  /// Writes a whole number whose attribute's type decides (Integer or Long).
  void set_whole(std::string_view attribute, std::int64_t value, const char* operation);
  bool read(std::string_view attribute, double& value) const;
  bool read(std::string_view attribute, bool& value) const;
  bool read(std::string_view attribute, std::string& value) const;
  bool read(std::string_view attribute, time_point& value) const;
  bool read(std::string_view attribute, bytes& value) const;
  bool read(std::string_view attribute, Instance& value) const;
  bool read(std::string_view attribute, std::vector<int>& value) const;
  bool read(std::string_view attribute, std::vector<double>& value) const;
  bool read(std::string_view attribute, std::vector<bool>& value) const;
  bool read(std::string_view attribute, std::vector<std::string>& value) const;
  bool read(std::string_view attribute, std::vector<time_point>& value) const;
  bool read(std::string_view attribute, std::vector<bytes>& value) const;
  bool read(std::string_view attribute, std::vector<Instance>& value) const;
  bool read(std::string_view attribute, decimal& value) const;
  bool read(std::string_view attribute, std::vector<decimal>& value) const;
  [[noreturn]] void no_value(std::string_view attribute) const;

  friend class Model;
  friend class Instances;
  friend class Columns;
  friend struct InstanceHandles;
  VLXKDMInstance _proxy;
};

/// The live instances of a model, in creation order. Positions count from 0.
class CORVEXA_API Instances {
 public:
  /// An input iterator over the positions of the range. Dereferencing makes the handle of the
  /// instance at the position, held by the iterator until it moves: `for (auto& p : instances)` and
  /// `for (const auto& p : instances)` use it in place, `for (Instance p : instances)` copies it
  /// (one more Java reference per step).
  class iterator {
   public:
    /// The standard iterator types.
    ///@{
    using iterator_category = std::input_iterator_tag;
    using value_type = Instance;
    using difference_type = std::ptrdiff_t;
    using pointer = Instance*;
    using reference = Instance&;
    ///@}

    /// An iterator of no range.
    iterator() = default;
    /// The instance at the iterator's position (throws past the end), valid until the iterator moves.
    ///@{
    Instance& operator*() const
    {
      _set->fill(_position, _current);
      return _current;
    }
    Instance* operator->() const { return &**this; }
    ///@}
    /// The next position.
    ///@{
    iterator& operator++()
    {
      ++_position;
      return *this;
    }
    iterator operator++(int)
    {
      iterator before = *this;
      ++_position;
      return before;
    }
    ///@}
    /// Compares positions.
    ///@{
    bool operator==(const iterator& other) const { return _position == other._position; }
    bool operator!=(const iterator& other) const { return _position != other._position; }
    ///@}

   private:
    friend class Instances;
    iterator(const Instances* set, std::size_t position) : _set(set), _position(position) {}
    const Instances* _set = nullptr;
    std::size_t _position = 0;
    /// The handle of the last dereference.
    mutable Instance _current;
  };

  /// An empty range.
  Instances() = default;
  /// The instances of the proxy's set; reads their count (throws when that fails).
  explicit Instances(const VLXKDMInstanceSet& proxy);

  /// The count when the range was made; iteration stops there.
  [[nodiscard]] std::size_t size() const { return _size; }
  /// Whether size() is 0.
  [[nodiscard]] bool empty() const { return _size == 0; }
  /// The first and past-the-end positions.
  ///@{
  [[nodiscard]] iterator begin() const { return iterator(this, 0); }
  [[nodiscard]] iterator end() const { return iterator(this, _size); }
  ///@}
  /// The instance at position; throws ErrorKind::not_found when it is out of range.
  [[nodiscard]] Instance at(std::size_t position) const;
  /// As at.
  [[nodiscard]] Instance operator[](std::size_t position) const { return at(position); }

  /// The proxy this handle holds (the lower layer).
  [[nodiscard]] const VLXKDMInstanceSet& proxy() const { return _proxy; }

 private:
  /// Makes out refer to the instance at position (throws when it is out of range).
  void fill(std::size_t position, Instance& out) const;

  VLXKDMInstanceSet _proxy;
  std::size_t _size = 0;
};

/// The data of one class: its instances.
class CORVEXA_API Model {
 public:
  /// Refers to nothing.
  Model() = default;
  /// Refers to the proxy's model.
  explicit Model(const VLXKDMModel& proxy) : _proxy(proxy) {}

  /// The class the model holds the data of.
  [[nodiscard]] ClassDef class_def() const;
  /// The name of the class.
  [[nodiscard]] std::string name() const;
  /// The live instances, in creation order.
  [[nodiscard]] Instances instances() const;
  /// A new instance, marked created.
  [[nodiscard]] Instance create();
  /// Removes an instance (marked deleted until the next commit; one created since the last commit
  /// simply disappears), with the instances it holds by composition.
  void remove(const Instance& instance);
  /// The live instance with this identifier (a text or bytes), through the model's identifier
  /// index; empty when none has it. Identifiers compare exactly, byte for byte: no floating value
  /// takes part, so NaN and -0.0 play no role (to find by a double, use select).
  ///@{
  [[nodiscard]] std::optional<Instance> find(std::string_view id) const;
  [[nodiscard]] std::optional<Instance> find(const bytes& id) const;
  ///@}
  /// The live instances whose attribute holds value: one of int, double, bool, a text, a date
  /// (time_point, to the millisecond; another time point of the system clock floored as set floors
  /// it), bytes or an Instance (by identity), or for a multi-valued attribute a std::vector of them,
  /// compared element by element. An integer of any C++ type looks in an Integer or a Long
  /// attribute (a value an Integer cannot hold finds nothing there; an unsigned one above INT64_MAX
  /// throws). with_subclasses also searches the models of the subclasses. Doubles compare as stored
  /// values, not by ==: NaN finds the values that are NaN, and -0.0 and 0.0 are different values
  /// (-0.0 does not find 0.0, nor 0.0 -0.0). Decimals compare by value: 1.0 finds 1.00.
  template <class T>
  [[nodiscard]] std::vector<Instance> select(std::string_view attribute, const T& value,
                                             bool with_subclasses = false) const
  {
    if constexpr (detail::kWhole<T>)
      return select_whole(attribute, detail::to_long(value, "corvexa::Model::select"), with_subclasses);
    else if constexpr (std::is_same_v<T, time_point>)
      return select_dates(attribute, {value}, false, with_subclasses);
    else if constexpr (detail::is_system_time_point<T>::value)
      return select_dates(attribute, {detail::to_time_point(value, "corvexa::Model::select")}, false, with_subclasses);
    else if constexpr (std::is_same_v<T, std::vector<time_point>>)
      return select_dates(attribute, value, true, with_subclasses);
    else
      return select_value(attribute, Value::of(value), with_subclasses);
  }
  /// The live instances whose attribute has no value.
  [[nodiscard]] std::vector<Instance> select_without_value(std::string_view attribute,
                                                           bool with_subclasses = false) const;

  /// Creates an index on the attribute (one of the class's layout, inherited ones included) for
  /// this model's own instances: select then finds the instances holding a value through it
  /// instead of looking at each instance (select_without_value still looks at each), and every
  /// write keeps it up to date. The index follows the attribute through schema changes. Creating
  /// an index that exists does nothing. Throws ErrorKind::not_found for an attribute the class
  /// does not have.
  void create_index(std::string_view attribute);
  /// Drops the index on the attribute; does nothing when it has none. Throws
  /// ErrorKind::not_found for an attribute the class does not have.
  void drop_index(std::string_view attribute);
  /// Whether the attribute has an index in this model. Throws ErrorKind::not_found for an
  /// attribute the class does not have.
  [[nodiscard]] bool has_index(std::string_view attribute) const;

  /// The proxy this handle holds (the lower layer).
  [[nodiscard]] const VLXKDMModel& proxy() const { return _proxy; }

 private:
  /// A value to select by, in the value holder's form.
  struct CORVEXA_API Value {
    VLXKDMInstanceValue holder;
    static Value of(double v);
    static Value of(bool v);
    static Value of(std::string_view v);
    static Value of(const std::string& v) { return of(std::string_view(v)); }
    static Value of(const char* v) { return of(std::string_view(v)); }
    static Value of(const bytes& v);
    static Value of(const Instance& v);
    static Value of(const std::vector<int>& v);
    static Value of(const std::vector<std::int64_t>& v);
    static Value of(const std::vector<double>& v);
    static Value of(const std::vector<bool>& v);
    static Value of(const std::vector<std::string>& v);
    static Value of(const std::vector<bytes>& v);
    static Value of(const std::vector<Instance>& v);
    static Value of(const decimal& v);
    static Value of(const std::vector<decimal>& v);
  };
  std::vector<Instance> select_value(std::string_view attribute, const Value& value, bool with_subclasses) const;
  /// select for an integer, which crosses without a value holder (the attribute's type decides).
  std::vector<Instance> select_whole(std::string_view attribute, std::int64_t value, bool with_subclasses) const;
  /// select for a date (the first of dates) or a list of dates, which cross as their milliseconds.
  std::vector<Instance> select_dates(std::string_view attribute, const std::vector<time_point>& dates, bool list,
                                     bool with_subclasses) const;

  friend class Replica;
  friend class Columns;
  VLXKDMModel _proxy;
};

/// A replica: a schema (classes) and its data (one model per class).
class CORVEXA_API Replica {
 public:
  /// Refers to nothing: use create or one of the readers.
  Replica() = default;
  /// Refers to the proxy's replica.
  explicit Replica(const VLXKDMReplica& proxy) : _proxy(proxy) {}

  /// A new, empty replica, named name when it is not empty.
  [[nodiscard]] static Replica create(std::string_view name = {});

  // ---- Documents in
  // Each makes a new replica, schema and data; a malformed document throws ErrorKind::document
  // naming the fault, a file that cannot be read ErrorKind::io, an input past a limit
  // ErrorKind::limit, a read the progress handler stopped ErrorKind::cancelled.
  /// A replica read from an XML file or text, with the schema embedded in the document or found at
  /// its schema location.
  ///@{
  [[nodiscard]] static Replica read_xml_file(const std::string& path);
  [[nodiscard]] static Replica read_xml_string(std::string_view xml);
  ///@}
  /// A replica read from a binary file or bytes; the compression is read from the bytes.
  ///@{
  [[nodiscard]] static Replica read_binary_file(const std::string& path);
  [[nodiscard]] static Replica from_binary(const bytes& data);
  ///@}

  // ---- Documents into this replica
  /// Adds the classes of an XSD file or text, each with an empty model.
  ///@{
  void insert_schema_file(const std::string& path);
  void insert_schema_string(std::string_view xsd);
  ///@}
  /// Adds the instances of an XML file or text, all or nothing; the schema must know their classes.
  ///@{
  void populate_from_xml_file(const std::string& path);
  void populate_from_xml_string(std::string_view xml);
  ///@}

  // ---- Documents out
  // A file is written whole or not at all (a temporary file beside it, renamed into place when
  // complete).
  /// The replica as XML; with_schema embeds its XSD, with_state also writes the pending changes
  /// (states, deleted instances) so that reading the document back restores them.
  [[nodiscard]] std::string xml(bool with_schema = true, bool with_state = false) const;
  /// The schema as an XSD that validates the replica's own XML.
  [[nodiscard]] std::string xsd() const;
  /// The replica as bytes, deflated or not.
  [[nodiscard]] bytes binary(Compression compression = Compression::off) const;
  /// As xml, xsd and binary, streamed into a file.
  ///@{
  void write_xml_file(const std::string& path, bool with_schema = true, bool with_state = false) const;
  void write_xsd_file(const std::string& path) const;
  void write_binary_file(const std::string& path, Compression compression = Compression::off) const;
  ///@}

  // ---- Schema and data
  /// The replica's name, and its setter.
  ///@{
  [[nodiscard]] std::string name() const;
  void set_name(std::string_view name);
  ///@}
  /// Every class, in the order of their models.
  [[nodiscard]] std::vector<ClassDef> classes() const;
  /// The class named name; throws ErrorKind::not_found when there is none.
  [[nodiscard]] ClassDef class_def(std::string_view name) const;
  /// Adds a class (with an empty model) as declared; answers it.
  ClassDef define(const ClassDeclaration& declaration);
  /// Every model (one per class).
  [[nodiscard]] std::vector<Model> models() const;
  /// The model of the class named class_name; throws ErrorKind::not_found when there is none.
  [[nodiscard]] Model model(std::string_view class_name) const;
  /// The live instance with this identifier (a text or bytes), models in order; empty when none
  /// has it. Identifiers compare exactly, byte for byte, as in Model::find (NaN and -0.0 play no role).
  ///@{
  [[nodiscard]] std::optional<Instance> find(std::string_view id) const;
  [[nodiscard]] std::optional<Instance> find(const bytes& id) const;
  ///@}

  /// Checks the whole replica and makes its pending changes permanent; throws
  /// ErrorKind::constraint, changing nothing, with every violation in the message.
  void commit();
  /// A readable summary: the replica's name, its classes and how many instances each holds.
  [[nodiscard]] std::string to_string() const;

  // ---- Process-wide settings and the thread's progress
  /// Turns a feature of the replica on or off for the whole process: "validate" (XML input is
  /// validated against the replica's schema; default off), "indent" (XML output is indented;
  /// default on), "parallelFiles" (large XML files read and written with threads of their own;
  /// default on). An unknown name throws ErrorKind::invalid_argument, listing the known ones.
  static void set_feature(std::string_view name, bool on);
  /// Hears the work done and the total of the calling thread's document and file operations (reads,
  /// writes, populates), at most about ten times a second and once at the end with the total.
  /// Answering false stops the operation, which then throws ErrorKind::cancelled (a read leaves the
  /// replica as it was, a write leaves no file).
  using ProgressHandler = std::function<bool(long long done, long long total)>;
  /// Sets the calling thread's progress handler (an empty one removes it). The handler runs inside
  /// the operation: it must not change the replica; an exception it throws stops the operation.
  static void set_progress_handler(ProgressHandler handler);

  // ---- Changes
  /// A listener of a replica's changes (see changes.hpp).
  using ChangeListener = std::function<void(const ChangeEvent& event)>;
  /// Subscribes listener to each change of the replica (see changes.hpp): instances created,
  /// values set or cleared, identifiers set, instances removed, commits, documents read into it,
  /// made through either C++ layer, batches or Java code, until the answered subscription ends. An
  /// empty listener or replica handle throws ErrorKind::invalid_argument.
  [[nodiscard]] Subscription on_change(ChangeListener listener);

  // ---- Exchange with Java code that calls into native code
  /// The replica a Java object refers to (a com.velmora.tessara.kdmreplica.Replica).
  [[nodiscard]] static Replica from_java(JNIEnv* env, jobject replica);
  /// A new local reference to the Java replica, owned by the calling Java frame.
  [[nodiscard]] jobject to_java(JNIEnv* env) const;

  /// The proxy this handle holds (the lower layer).
  [[nodiscard]] const VLXKDMReplica& proxy() const { return _proxy; }

 private:
  /// The replica proxy's getters are not const.
  mutable VLXKDMReplica _proxy;
};

}  // namespace corvexa

#include "corvexa/changes.hpp"
#include "corvexa/columns.hpp"
#include "corvexa/diff.hpp"
