// The java.lang classes the bridge itself uses, and Java exceptions and texts in native words.
#include "VLXJBXInternal.h"

#include "VLXJBXException.h"
#include "VLXResult.h"

#include <climits>
#include <cstdio>

#include <mutex>

using VLXJBXDetail::LocalRef;

namespace {
// Promotes the class to a global reference so it stays usable after this native frame ends;
// LocalRef releases the local one on return. If the lookup throws, the exception is cleared and
// null is returned, so a field of Lang can be null.
jclass GlobalClass(JNIEnv* env, const char* name)
{
  const LocalRef local(env, env->FindClass(name));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return nullptr;
  }
  return static_cast<jclass>(env->NewGlobalRef(local.get()));
}

// A null class gives a null ID, so a class that failed to load in Lang leaves null method IDs, and
// callers test for them.
jmethodID Method(JNIEnv* env, jclass cls, const char* name, const char* signature)
{
  if (cls == nullptr) return nullptr;
  jmethodID id = env->GetMethodID(cls, name, signature);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return nullptr;
  }
  return id;
}

std::string DescribeClass(JNIEnv* env, jobject object)
{
  std::string name;
  return VLXJBXDetail::ClassName(env, object, name) ? name : "(unknown class)";
}

// Gives placeholder text when getMessage was not found, when it throws, or when it returns null.
// Otherwise the message is converted by JavaToUtf8, which never reports a failure.
std::string DescribeMessage(JNIEnv* env, jobject throwable)
{
  const jmethodID getMessage = VLXJBXDetail::Lang(env).throwableGetMessage;
  if (getMessage == nullptr) return "(message unavailable)";
  VLXJBXDetail::LocalRef message(env, env->CallObjectMethod(throwable, getMessage));
  if (env->ExceptionCheck()) {
    // getMessage may be overridden and throw itself.
    env->ExceptionClear();
    return "(message unavailable: getMessage failed)";
  }
  if (message.get() == nullptr) return "(no message)";
  return VLXJBXDetail::JavaToUtf8(env, static_cast<jstring>(message.get()));
}
}  // namespace

// Filled once per process with the environment of the first caller, and never retried; a failed
// lookup stays null for good. The classes are global references, so later callers on other threads
// can share the table.
const VLXJBXDetail::JavaLang& VLXJBXDetail::Lang(JNIEnv* env)
{
  static JavaLang lang;
  static std::once_flag once;
  std::call_once(once, [env] {
    lang.stringClass = GlobalClass(env, "java/lang/String");
    lang.objectArrayClass = GlobalClass(env, "[Ljava/lang/Object;");
    lang.booleanArrayClass = GlobalClass(env, "[Z");
    lang.byteArrayClass = GlobalClass(env, "[B");
    lang.intArrayClass = GlobalClass(env, "[I");
    lang.doubleArrayClass = GlobalClass(env, "[D");
    lang.longArrayClass = GlobalClass(env, "[J");
    // Only method IDs are kept from Class and Throwable, so a local reference is enough here and
    // is released when the lambda ends.
    const LocalRef classClass(env, env->FindClass("java/lang/Class"));
    if (env->ExceptionCheck()) env->ExceptionClear();
    lang.classGetName = Method(env, static_cast<jclass>(classClass.get()), "getName", "()Ljava/lang/String;");
    const LocalRef throwable(env, env->FindClass("java/lang/Throwable"));
    if (env->ExceptionCheck()) env->ExceptionClear();
    const jclass throwableClass = static_cast<jclass>(throwable.get());
    lang.throwableGetMessage = Method(env, throwableClass, "getMessage", "()Ljava/lang/String;");
    lang.throwableGetCause = Method(env, throwableClass, "getCause", "()Ljava/lang/Throwable;");
  });
  return lang;
}

// Takes whatever exception is pending and clears it before anything else, because getMessage and
// getCause cannot be called while one is pending. If no exception is pending, placeholder texts
// are returned.
VLXJBXDetail::JavaExceptionText VLXJBXDetail::TakeException(JNIEnv* env)
{
  JavaExceptionText text;
  LocalRef throwable(env, env->ExceptionOccurred());
  // No JNI call but the exception functions may run while it is pending.
  env->ExceptionClear();
  if (throwable.get() == nullptr) {
    text.className = "(unknown exception)";
    text.message = "(no message)";
    return text;
  }
  text.className = DescribeClass(env, throwable.get());
  text.message = DescribeMessage(env, throwable.get());
  const jmethodID getCause = Lang(env).throwableGetCause;
  if (getCause != nullptr) {
    // A throwable that is its own cause is skipped by IsSameObject. A cause whose message is
    // already quoted adds nothing: for a message "java.io.IOException: disk full" with a cause
    // message "disk full", text.cause stays unset.
    LocalRef cause(env, env->CallObjectMethod(throwable.get(), getCause));
    if (env->ExceptionCheck())
      env->ExceptionClear();
    else if (cause.get() != nullptr && !env->IsSameObject(cause.get(), throwable.get())) {
      // A cause whose message the exception already quotes adds nothing but its class.
      const std::string causeMessage = DescribeMessage(env, cause.get());
      if (text.message.find(causeMessage) == std::string::npos)
        text.cause = "; caused by " + DescribeClass(env, cause.get()) + ": " + causeMessage;
    }
  }
  return text;
}

// Returns false and leaves `name` untouched when getName is unavailable or throws; on success
// `name` holds the lossy UTF-8 form.
bool VLXJBXDetail::ClassName(JNIEnv* env, jobject object, std::string& name)
{
  const jmethodID getName = Lang(env).classGetName;
  if (getName == nullptr) return false;
  LocalRef cls(env, env->GetObjectClass(object));
  LocalRef text(env, env->CallObjectMethod(cls.get(), getName));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return false;
  }
  name = JavaToUtf8(env, static_cast<jstring>(text.get()));
  return true;
}

// A negative result marks the position of an unpaired surrogate as -1 - index within `units`,
// which LongTextToUtf8 decodes.
long VLXJBXDetail::Utf16ToUtf8(const jchar* units, jsize count, char* out, bool lossy)
{
  return VLXUnicodeString::EncodeUtf16(units, count, out, lossy);
}

long VLXJBXDetail::RejectUnpairedSurrogate(const char* operation, jsize index, jchar unit)
{
  // A jchar is at most FFFF, so four hex digits and the terminator fit; for example, unit 0xDC00
  // prints as "DC00".
  char code[8];
  std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(unit));
  return Raise(VLX_E_FAIL, VLXJBXMessages::ConversionFailed,
               {operation, std::string("the Java text holds an unpaired surrogate (U+") + code + ") at index " +
                               std::to_string(index) + ", which UTF-8 cannot carry"},
               __FILE__, __LINE__);
}

// Copies the text in pieces of 8192 UTF-16 units. Each unit becomes at most three UTF-8 bytes,
// because a pair's four bytes come from two units, so `encoded` cannot overflow. The output is
// capped at INT_MAX bytes.
long VLXJBXDetail::LongTextToUtf8(JNIEnv* env, jstring text, jsize count, const char* operation, bool lossy,
                                  std::string& bytes)
{
  const size_t kMax = static_cast<size_t>(INT_MAX);
  const jsize kPiece = 8192;
  jchar units[kPiece];
  char encoded[3 * kPiece];
  bytes.clear();
  bytes.reserve(static_cast<size_t>(count) < kMax ? static_cast<size_t>(count) : kMax);
  for (jsize start = 0; start < count;) {
    jsize n = count - start < kPiece ? count - start : kPiece;
    env->GetStringRegion(text, start, n, units);
    // A high surrogate ending a piece is encoded with the unit after it, in the next piece.
    if (start + n < count && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
    const long length = Utf16ToUtf8(units, n, encoded, lossy);
    if (length < 0)
      return RejectUnpairedSurrogate(operation, start + static_cast<jsize>(-1 - length), units[-1 - length]);
    if (bytes.size() + static_cast<size_t>(length) > kMax) {
      // In lossy mode the text ends at the last whole piece that still fits under INT_MAX.
      if (lossy) return VLX_S_OK;
      return Raise(VLX_E_FAIL, VLXJBXMessages::ConversionFailed,
                   {operation, "the Java text of " + std::to_string(count) +
                                   " characters is longer than 2147483647 bytes in UTF-8"},
                   __FILE__, __LINE__);
    }
    bytes.append(encoded, static_cast<size_t>(length));
    start += n;
  }
  return VLX_S_OK;
}

// Null and empty texts give an empty string. The conversion is lossy and its result code is
// dropped, so the text may be cut short instead of reported.
std::string VLXJBXDetail::JavaToUtf8(JNIEnv* env, jstring text)
{
  const jsize count = text == nullptr ? 0 : env->GetStringLength(text);
  std::string bytes;
  if (count <= 0) return bytes;
  LongTextToUtf8(env, text, count, "VLXJBXDetail::JavaToUtf8", true, bytes);
  return bytes;
}
