// What the modern interface's units share: texts between std::string and VLXUnicodeString, the
// checks that turn a failed operation into corvexa::Error, and the call frame.
#pragma once

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VLXUnicodeString.h"
#include "corvexa/corvexa.hpp"

#include "CallFrame.h"

namespace corvexa {

// Records the refusal of an argument as the thread's last error and throws it as kind; why is one
// sentence naming the object and the bad value.
[[noreturn]] void Refuse(const char* operation, std::string_view argument, const std::string& why,
                         ErrorKind kind = ErrorKind::invalid_argument);

// A count of bytes or values as the platform's int; beyond it (2 GiB) the value is refused.
inline int Length(std::size_t count)
{
  if (count > static_cast<std::size_t>(INT_MAX))
    Refuse("corvexa", {}, std::to_string(count) + " bytes or values are more than one value may hold");
  return static_cast<int>(count);
}
inline VLXUnicodeString Text(std::string_view text) { return VLXUnicodeString(text.data(), Length(text.size())); }
inline VLXBinary Binary(const bytes& data) { return VLXBinary(data.data(), Length(data.size())); }
inline bytes Bytes(const VLXBinary& data)
{
  const auto* begin = reinterpret_cast<const std::byte*>(data.getData());
  return bytes(begin, begin + data.getLength());
}

// ---- Crossings of the modern layer's own forms ------------------------------------------------

// A text crossing as its UTF-8 bytes (a byte[]) instead of a String: checked as the text converter
// checks one, so that a malformed text is refused with the same sentence and no Java call.
struct Utf8Bytes {
  std::string_view text;
};
template <>
struct ArgOf<Utf8Bytes> {
  using J = jbyteArray;
  static constexpr bool kOwnsRef = true;
  static constexpr bool kEarly = false;
  static long To(JNIEnv* env, const Utf8Bytes& arg, J& out);
};

// An Instance[] landing straight in modern handles (out is replaced): one global reference per
// element, and no class test, since the array's own class admits nothing but instances.
struct InstanceHandles {
  std::vector<Instance>& out;
  // The proxy of a handle (InstanceHandles is a friend of Instance).
  static VLXKDMInstance& ProxyOf(Instance& handle) { return handle._proxy; }
};
template <>
struct ResultOf<InstanceHandles> {
  using Raw = jobject;
  static constexpr Slot kJavaClass = Slot::InstanceArray;
  static long Land(JNIEnv* env, jobject result, InstanceHandles& to, long status);
};

// A date sent as a java.util.Date of its milliseconds, a list of them as a Date[].
struct Millis {
  long long ms;
};
struct MillisList {
  const std::vector<time_point>& dates;
};
template <>
struct ArgOf<Millis> {
  using J = jobject;
  static constexpr bool kOwnsRef = true;
  static constexpr bool kEarly = false;
  static long To(JNIEnv* env, const Millis& arg, J& out);
};
template <>
struct ArgOf<MillisList> {
  using J = jobject;
  static constexpr bool kOwnsRef = true;
  static constexpr bool kEarly = false;
  static long To(JNIEnv* env, const MillisList& arg, J& out);
};

// The native form through which each value of the modern layer is read (by the value converters
// and the batches), and how it becomes the modern value. Dates are read apart, as milliseconds (the
// class of their native form names what an attribute holds).
template <class T>
struct Through;
#define CORVEXA_THROUGH(T, Native) \
  template <>                      \
  struct Through<T> {              \
    using type = Native;           \
  };
CORVEXA_THROUGH(int, int)
CORVEXA_THROUGH(std::int64_t, long long)
CORVEXA_THROUGH(std::vector<std::int64_t>, VLXRawColllonglong)
CORVEXA_THROUGH(double, double)
CORVEXA_THROUGH(bool, VLXBoolean)
CORVEXA_THROUGH(std::string, VLXUnicodeString)
CORVEXA_THROUGH(bytes, VLXBinary)
CORVEXA_THROUGH(Instance, VLXKDMInstance)
CORVEXA_THROUGH(std::vector<int>, VLXRawCollint)
CORVEXA_THROUGH(std::vector<double>, VLXRawColldouble)
CORVEXA_THROUGH(std::vector<bool>, VLXListValVLXBoolean)
CORVEXA_THROUGH(std::vector<std::string>, VLXListValVLXUnicodeString)
CORVEXA_THROUGH(std::vector<bytes>, VLXListValVLXBinary)
CORVEXA_THROUGH(std::vector<Instance>, VLXListValVLXKDMInstance)
CORVEXA_THROUGH(time_point, VLXTime)
CORVEXA_THROUGH(std::vector<time_point>, VLXListValVLXTime)
CORVEXA_THROUGH(decimal, VLXKDMDecimal)
CORVEXA_THROUGH(std::vector<decimal>, VLXListValVLXKDMDecimal)
#undef CORVEXA_THROUGH

inline void Assign(int value, int& out) { out = value; }
inline void Assign(long long value, std::int64_t& out) { out = value; }
inline void Assign(double value, double& out) { out = value; }
inline void Assign(VLXBoolean value, bool& out) { out = value != 0; }
inline void Assign(const VLXUnicodeString& value, std::string& out) { out.assign(value.view()); }
inline void Assign(const VLXBinary& value, bytes& out) { out = Bytes(value); }
inline void Assign(const VLXKDMInstance& value, Instance& out) { out = Instance(value); }
inline void Assign(const VLXKDMDecimal& value, decimal& out) { out = decimal(value.GetText().view()); }
inline VLXKDMDecimal Native(const decimal& value) { return VLXKDMDecimal(Text(value.to_string())); }
// A date's milliseconds as a time_point: every one the replica holds fits.
inline time_point TimeOf(long long ms) { return time_point(std::chrono::milliseconds(ms)); }
inline long long MillisecondsOf(time_point t) { return t.time_since_epoch().count(); }
template <class List, class T>
inline void Assign(const List& list, std::vector<T>& out)
{
  std::vector<T> read(static_cast<std::size_t>(list.Size()));
  std::size_t i = 0;
  for (const auto& item : list) {
    T value{};
    Assign(item, value);
    read[i++] = std::move(value);
  }
  out.swap(read);
}

// Throws the Error of a failed operation: its code, and the last error the operation recorded,
// whose source gives the kind unless the caller knows it.
[[noreturn]] void Throw(long code, const std::string& operation, std::optional<ErrorKind> kind = std::nullopt);
// The operation's name for a message: "corvexa::Instance::get<int>(\"quantity\")".
std::string Named(const char* operation, std::string_view argument);

inline void Check(long code, const char* operation)
{
  if (code < 0) Throw(code, operation);
}
inline void Check(long code, const char* operation, std::string_view argument)
{
  if (code < 0) Throw(code, Named(operation, argument));
}

}  // namespace corvexa
