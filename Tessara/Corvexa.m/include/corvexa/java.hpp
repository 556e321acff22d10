/// \file
/// corvexa::java::call_static: calls a static method of the application's own Java class with
/// replicas, models, instances, texts and numbers, and takes its result back as a handle or value.
///
/// \code
/// // public static Replica process(Replica in, String mode, int depth) in class com.acme.Tool
/// corvexa::Replica out = corvexa::java::call_static<corvexa::Replica>(
///     "com/acme/Tool", "process", inv, std::string("x"), 3);
/// \endcode
///
/// The JNI signature follows from the C++ types, at compile time: the call above looks up `process`
/// with `(Lcom/velmora/tessara/kdmreplica/Replica;Ljava/lang/String;I)`
/// `Lcom/velmora/tessara/kdmreplica/Replica;`. A type without a Java form fails to compile.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <jni.h>

#include "corvexa/corvexa.hpp"

namespace corvexa {
/// Calls into the application's own Java code.
namespace java {

/// \cond CORVEXA_DETAIL
// Implementation: how each C++ type crosses to Java. Not for direct use.
namespace detail {

/// The Java form of a value.
enum class Kind : char { Void, Boolean, Int, Long, Double, String, Replica, Model, Instance };

/// One argument on its way: its kind and, for a primitive, its value (value.l holds the handle of a
/// Replica, Model or Instance, null for an empty one); text holds a String's UTF-8 bytes, and
/// null_text says that a null const char* passes a null String.
struct Argument {
  Kind kind = Kind::Void;
  jvalue value{};
  std::string_view text;
  bool null_text = false;
};

/// Crossing<T>: the Java form of the C++ type T, its signature letters, and (for an argument type)
/// pass, which makes its Argument. A type without one stops the build.
template <class T>
struct Crossing {
  static_assert(!std::is_same_v<T, T>,
                "corvexa::java::call_static: this C++ type has no Java form (use bool, int, long long, double, "
                "std::string, corvexa::Replica, corvexa::Model or corvexa::Instance)");
};

#define CORVEXA_JAVA_PRIMITIVE(T, K, letter, field)  \
  template <>                                        \
  struct Crossing<T> {                               \
    static constexpr Kind kind = K;                  \
    static constexpr std::string_view signature = letter; \
    static Argument pass(T v)                        \
    {                                                \
      Argument a{kind, {}, {}};                      \
      a.value.field = v;                             \
      return a;                                      \
    }                                                \
  };
CORVEXA_JAVA_PRIMITIVE(bool, Kind::Boolean, "Z", z)
CORVEXA_JAVA_PRIMITIVE(int, Kind::Int, "I", i)
CORVEXA_JAVA_PRIMITIVE(long, Kind::Long, "J", j)
CORVEXA_JAVA_PRIMITIVE(long long, Kind::Long, "J", j)
CORVEXA_JAVA_PRIMITIVE(double, Kind::Double, "D", d)
#undef CORVEXA_JAVA_PRIMITIVE

template <>
struct Crossing<void> {
  static constexpr Kind kind = Kind::Void;
  static constexpr std::string_view signature = "V";
};

template <>
struct Crossing<std::string_view> {
  static constexpr Kind kind = Kind::String;
  static constexpr std::string_view signature = "Ljava/lang/String;";
  static Argument pass(std::string_view v) { return Argument{kind, {}, v}; }
};
template <>
struct Crossing<std::string> : Crossing<std::string_view> {};
template <>
struct Crossing<const char*> : Crossing<std::string_view> {
  static Argument pass(const char* v) { return v ? Argument{kind, {}, v} : Argument{kind, {}, {}, true}; }
};
template <>
struct Crossing<char*> : Crossing<const char*> {};

#define CORVEXA_JAVA_HANDLE(T)                                                              \
  template <>                                                                               \
  struct Crossing<corvexa::T> {                                                             \
    static constexpr Kind kind = Kind::T;                                                   \
    static constexpr std::string_view signature = "Lcom/velmora/tessara/kdmreplica/" #T ";"; \
    static Argument pass(const corvexa::T& v)                                               \
    {                                                                                       \
      Argument a{kind, {}, {}};                                                             \
      a.value.l = v.proxy().GetHandle();                                                    \
      return a;                                                                             \
    }                                                                                       \
  };
CORVEXA_JAVA_HANDLE(Replica)
CORVEXA_JAVA_HANDLE(Model)
CORVEXA_JAVA_HANDLE(Instance)
#undef CORVEXA_JAVA_HANDLE

/// The types a call may answer.
template <class R>
inline constexpr bool returnable =
    std::is_same_v<R, void> || std::is_same_v<R, bool> || std::is_same_v<R, int> || std::is_same_v<R, long> ||
    std::is_same_v<R, long long> || std::is_same_v<R, double> || std::is_same_v<R, std::string> ||
    std::is_same_v<R, corvexa::Replica> || std::is_same_v<R, corvexa::Model> || std::is_same_v<R, corvexa::Instance>;

/// The JNI method signature "(<arguments>)<result>", NUL-terminated.
template <class R, class... A>
constexpr auto MakeSignature()
{
  constexpr std::size_t size = 2 + (std::size_t{0} + ... + Crossing<A>::signature.size()) + Crossing<R>::signature.size();
  std::array<char, size + 1> out{};
  std::size_t at = 0;
  auto put = [&out, &at](std::string_view part) {
    for (char c : part) out[at++] = c;
  };
  put("(");
  (put(Crossing<A>::signature), ...);
  put(")");
  put(Crossing<R>::signature);
  return out;
}
/// The signature of a method taking A... and answering R.
template <class R, class... A>
inline constexpr auto signature = MakeSignature<R, A...>();

/// A call's answer: value for a primitive, text for a String, the handle of its kind otherwise.
struct Result {
  jvalue value{};
  std::string text;
  corvexa::Replica replica;
  corvexa::Model model;
  corvexa::Instance instance;
};

/// Looks up and calls the method, which answers a value of kind `kind`, into result. Throws
/// corvexa::Error.
CORVEXA_API void InvokeStatic(std::string_view class_name, std::string_view method, const char* signature,
                              const Argument* arguments, std::size_t count, Kind kind, Result& result);

/// The answer as R.
template <class R>
R Take(Result& result)
{
  if constexpr (std::is_same_v<R, bool>) return result.value.z == JNI_TRUE;
  else if constexpr (std::is_same_v<R, int>) return result.value.i;
  else if constexpr (std::is_same_v<R, long> || std::is_same_v<R, long long>) return static_cast<R>(result.value.j);
  else if constexpr (std::is_same_v<R, double>) return result.value.d;
  else if constexpr (std::is_same_v<R, std::string>) return std::move(result.text);
  else if constexpr (std::is_same_v<R, corvexa::Replica>) return std::move(result.replica);
  else if constexpr (std::is_same_v<R, corvexa::Model>) return std::move(result.model);
  else return std::move(result.instance);
}

}  // namespace detail
/// \endcond

/// Calls the static method `method` of the Java class `class_name` ("com/acme/Tool"; dots work as
/// slashes) with `arguments`, and answers its result as R.
///
/// Arguments and R: bool (Java boolean), int (int), long long or long (long), double (double),
/// std::string, std::string_view or const char* (String, null for a null const char*; as R only
/// std::string), corvexa::Replica, Model and Instance (their Java classes); R may also be void. The
/// method must be declared with exactly these Java types.
///
/// The class is found as JNI's FindClass finds it: from a thread of the library (or any native
/// thread), through the system class loader, which sees the JVM's class path (the entries of
/// VLXJBX_CLASSPATH put before the replica jar); from a native method, through the loader of that
/// method's class. Nothing is cached: each call looks up the class and the method again, and
/// releases every local reference it made before it returns or throws.
///
/// Throws corvexa::Error, naming the class, the method and its signature, when an argument is an
/// empty handle or a text that is not UTF-8, the class or method cannot be found, the method throws
/// (the Java exception's class and message are in the cause), or it answers null where R is a
/// Replica, Model or Instance. A null String answers an empty std::string.
template <class R = void, class... A>
R call_static(std::string_view class_name, std::string_view method, const A&... arguments)
{
  static_assert(detail::returnable<R>,
                "corvexa::java::call_static answers void, bool, int, long long, double, std::string, "
                "corvexa::Replica, corvexa::Model or corvexa::Instance");
  constexpr const auto& sig = detail::signature<R, std::decay_t<A>...>;
  const std::array<detail::Argument, sizeof...(A)> list{detail::Crossing<std::decay_t<A>>::pass(arguments)...};
  detail::Result result;
  detail::InvokeStatic(class_name, method, sig.data(), list.data(), list.size(), detail::Crossing<R>::kind, result);
  if constexpr (!std::is_void_v<R>) return detail::Take<R>(result);
}

}  // namespace java
}  // namespace corvexa
