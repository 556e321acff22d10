/// \file
/// corvexa::Error: the one exception of the modern interface, and corvexa::ErrorKind, what a
/// program can act on.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "CorvexaExport.h"

namespace corvexa {

/// What kind of failure an Error is: the part of a failure a program can act on. The kind comes
/// from the failure's source (the exception type the Java replica threw, the refusal the library
/// made), never from its wording.
enum class ErrorKind {
  not_found,         ///< an unknown class or attribute (or Java method), a position past the end, no value
  invalid_argument,  ///< an argument the operation cannot take (an empty handle as a value, text that is not UTF-8)
  type_mismatch,     ///< get<T> of an attribute that holds another type
  constraint,        ///< a commit or a value refused by the schema: length, target, read-only, duplicate identifier
  document,          ///< an XML, XSD or binary document that is malformed or does not fit the schema
  io,                ///< a file that is missing, cannot be opened or cannot be written, or a folder that does not exist
  limit,             ///< an input past one of the process-wide limits (document size, depth, text length, inflation)
  cancelled,         ///< an operation that the progress handler stopped
  state,             ///< a handle that refers to nothing, or an object that cannot do this now (a deleted instance)
  out_of_memory,     ///< the Java heap or the native side ran out of memory
  java               ///< the Java side failed otherwise: it could not start or be bound, or threw unexpectedly
};

/// The kind's name as written in the enumeration: "not_found", "io", ...
CORVEXA_API const char* to_string(ErrorKind kind) noexcept;

/// A failed operation: its kind, result code, a sentence saying what failed and why (what()), and
/// the full chain (detail()): the operation, the thread's last error with its message id and
/// parameters.
class CORVEXA_API Error : public std::runtime_error {
 public:
  /// An error with its parts; what() is cause.
  /// \param kind what a program can act on
  /// \param code the result code (negative)
  /// \param operation the operation that failed, e.g. "corvexa::Instance::get<int>(\"quantity\")"
  /// \param cause one sentence a person can read: what failed and why
  /// \param id the last error's message id, or empty
  /// \param parameters the last error's text parameters
  /// \param chain the last error's full message text (Java exception class, operation signature, cause)
  Error(ErrorKind kind, long code, std::string operation, std::string cause, std::string id,
        std::vector<std::string> parameters, std::string chain);

  /// What a program can act on.
  [[nodiscard]] ErrorKind kind() const noexcept { return _kind; }
  /// The result code of the failure (negative).
  [[nodiscard]] long code() const noexcept { return _code; }
  /// The operation that failed, e.g. "corvexa::Instance::get<int>(\"quantity\")".
  [[nodiscard]] const std::string& operation() const noexcept { return _operation; }
  /// What failed and why, in one sentence without C++ signatures or Java class names; what()
  /// answers the same text.
  [[nodiscard]] const std::string& cause() const noexcept { return _cause; }
  /// The last error's message id ("VLXJBXInfraERR_1005"), or empty when none was recorded.
  [[nodiscard]] const std::string& id() const noexcept { return _id; }
  /// The last error's text parameters, in order (for a Java exception: the operation, the Java
  /// exception class, its message and its cause).
  [[nodiscard]] const std::vector<std::string>& parameters() const noexcept { return _parameters; }
  /// The full chain for a log or a bug report: "<operation> [<kind>]: <the last error's message
  /// text> [<id>]", with the proxy operation's signature, the Java exception class and its cause.
  [[nodiscard]] std::string detail() const;

 private:
  ErrorKind _kind;
  long _code;
  std::string _operation;
  std::string _cause;
  std::string _id;
  std::vector<std::string> _parameters;
  std::string _chain;
};

}  // namespace corvexa
