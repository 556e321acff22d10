/*
 * Converts native values (Unicode strings, string lists, and boolean, byte, int, double and long
 * long collections) to and from Java objects through JNI. Most public conversions first call
 * Enter, which refuses a null environment or a pending Java exception. Conversions to Java build
 * the result under a LocalRef and hand it to the caller only on success. Conversions from Java
 * check the value's class, copy into a temporary and then replace the output, so the output is
 * left as it was on any failure. Failures go through Raise with the operation's signature text;
 * JavaFailed adds the description of any thrown Java exception.
 */
#include "VLXJBXJNIConverter.h"

#include "VLXJBXException.h"
#include "VLXJBXInternal.h"
#include "VLXResult.h"

#include <string>
#include <vector>

using VLXJBXDetail::LocalRef;
using VLXJBXDetail::Raise;

namespace {
// Checks the environment and the pending-exception state shared by every conversion.
long Enter(JNIEnv* env, const char* operation)
{
  // The environment is checked before anything else because ExceptionCheck is itself a call
  // through env.
  if (env == nullptr)
    return Raise(VLX_E_INVALIDARG, VLXJBXMessages::InvalidArgument, {operation, "null environment"}, __FILE__,
                 __LINE__);
  // The conversion refuses to run rather than clearing the pending exception, so the caller still
  // sees the exception from the earlier call.
  if (env->ExceptionCheck())
    return Raise(VLX_E_FAIL, VLXJBXMessages::ExceptionPending, {operation}, __FILE__, __LINE__);
  return VLX_S_OK;
}

// After a JNI call that failed with (or without) a Java exception.
long JavaFailed(JNIEnv* env, const char* operation, const char* step)
{
  // When nothing is pending, the message reads "<step> failed: no exception", so the failing step
  // is still named.
  const std::string exception =
      env->ExceptionCheck() ? VLXJBXDetail::TakeException(env).Describe() : std::string("no exception");
  return Raise(VLX_E_FAIL, VLXJBXMessages::ConversionFailed, {operation, std::string(step) + " failed: " + exception},
               __FILE__, __LINE__);
}

// `input` must be null or an instance of `cls` (when that class could be resolved).
long CheckClass(JNIEnv* env, jobject input, jclass cls, const char* operation, const char* expected)
{
  // A null input is accepted, and so is any input when Lang could not resolve the class;
  // IsInstanceOf runs only when both are present.
  if (input == nullptr || cls == nullptr || env->IsInstanceOf(input, cls)) return VLX_S_OK;
  return Raise(VLX_E_INVALIDARG, VLXJBXMessages::InvalidArgument,
               {operation, std::string("the Java value is not a ") + expected}, __FILE__, __LINE__);
}

// A new Java string from UTF-8 bytes. `what` names the text in error messages ("the text",
// "element 3 of the list").
long NewJavaString(JNIEnv* env, const char* bytes, int length, const char* operation, const std::string& what,
                   jstring& output)
{
  // UTF-16 never needs more units than UTF-8 has bytes.
  jchar small[256];
  // Stays empty unless the text is longer than 256 bytes; for example, 300 bytes resize it to 300
  // units, and `units` then points into it.
  std::vector<jchar> large;
  jchar* units = small;
  if (length > static_cast<int>(sizeof small / sizeof small[0])) {
    large.resize(static_cast<size_t>(length));
    units = large.data();
  }
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  // An ASCII start is copied as it is; the rest, from the first other byte, is checked, then decoded.
  int i = 0;
  // For "abcé" (bytes 61 62 63 C3 A9) the loop copies "abc" and stops at i = 3 with n = 3; only
  // the two remaining bytes are validated and decoded.
  for (; i < length && s[i] < 0x80; ++i) units[i] = s[i];
  jsize n = i;
  if (i < length) {
    const char* reason = nullptr;
    // The offset it returns is relative to bytes + i, so i is added back to report the position
    // within the whole text; a negative result means no malformed byte was found.
    const int bad = VLXUnicodeString::FirstMalformedOffset(bytes + i, length - i, &reason);
    if (bad >= 0)
      return Raise(VLX_E_INVALIDARG, VLXJBXMessages::ConversionFailed,
                   {operation, "the byte at offset " + std::to_string(i + bad) + " of " + what +
                                   " is not valid UTF-8 (" + reason + ")"},
                   __FILE__, __LINE__);
  }
  // Decoded units are written after the n ASCII units already copied, and n grows by the count
  // DecodeUtf8 returns.
  n += VLXUnicodeString::DecodeUtf8(bytes + i, length - i, units + n);
  // NewString fails only with a null result (and an OutOfMemoryError pending).
  jstring result = env->NewString(units, n);
  if (result == nullptr) return JavaFailed(env, operation, "NewString");
  output = result;
  return VLX_S_OK;
}

// BuildFromJavaType and BuildFromJavaString share this name, so errors from either path name the
// same operation.
const char kFromJavaString[] = "VLXJBXJNIConverter::BuildFromJavaType(jobject, VLXUnicodeString&)";

// The text's exact UTF-8 form; a text that UTF-8 cannot carry exactly fails, output untouched.
long StringFromJava(JNIEnv* env, jobject input, VLXUnicodeString& output)
{
  // `output` is assigned only inside the callback, so if WithUtf8 fails before calling it, the
  // output keeps its old value.
  return VLXJBXDetail::WithUtf8(env, static_cast<jstring>(input), kFromJavaString,
                                [&output](const char* bytes, int length) { output = VLXUnicodeString(bytes, length); });
}

// `data` is reinterpreted as JElement, so the native and JNI element types must have the same
// size; the static_assert below enforces this at compile time.
template <class JArray, class JElement, class Element>
long ToJavaArray(JNIEnv* env, const Element* data, int size, JArray (JNIEnv::*make)(jsize),
                 void (JNIEnv::*set)(JArray, jsize, jsize, const JElement*), const char* operation, JArray& output)
{
  static_assert(sizeof(JElement) == sizeof(Element), "element layouts differ");
  const long rc = Enter(env, operation);
  if (VLX_FAILED(rc)) return rc;
  // If a later step returns early, LocalRef deletes the new local reference; release() at the end
  // gives that reference to the caller.
  LocalRef array(env, (env->*make)(size));
  // A null array, or any exception pending after creation (for example an OutOfMemoryError), is
  // reported through JavaFailed.
  if (array.get() == nullptr || env->ExceptionCheck()) return JavaFailed(env, operation, "creating the array");
  // A zero-sized input skips the region copy, so `data` is never read; an empty Java array is
  // still returned.
  if (size > 0) {
    (env->*set)(static_cast<JArray>(array.get()), 0, size, reinterpret_cast<const JElement*>(data));
    if (env->ExceptionCheck()) return JavaFailed(env, operation, "filling the array");
  }
  output = static_cast<JArray>(array.release());
  return VLX_S_OK;
}

// Reads a primitive array into `buffer` (replaced). A null input gives an empty buffer.
template <class JArray, class JElement, class Element>
long FromJavaArray(JNIEnv* env, jobject input, jclass VLXJBXDetail::JavaLang::*cls, const char* javaName,
                   void (JNIEnv::*get)(JArray, jsize, jsize, JElement*), const char* operation,
                   std::vector<Element>& buffer)
{
  static_assert(sizeof(JElement) == sizeof(Element), "element layouts differ");
  long rc = Enter(env, operation);
  // CheckClass runs only after Enter succeeds, since it calls IsInstanceOf through env; the
  // pointer-to-member picks the expected class out of Lang's table.
  if (VLX_SUCCEEDED(rc)) rc = CheckClass(env, input, VLXJBXDetail::Lang(env).*cls, operation, javaName);
  if (VLX_FAILED(rc)) return rc;
  // The buffer is cleared before the null test, so a null Java value gives an empty buffer, and
  // callers then assign an empty collection.
  buffer.clear();
  if (input == nullptr) return VLX_S_OK;
  JArray array = static_cast<JArray>(input);
  const jsize length = env->GetArrayLength(array);
  // A zero-length array leaves the buffer empty without calling the region getter.
  if (length > 0) {
    buffer.resize(static_cast<size_t>(length));
    (env->*get)(array, 0, length, reinterpret_cast<JElement*>(buffer.data()));
    if (env->ExceptionCheck()) return JavaFailed(env, operation, "reading the array");
  }
  return VLX_S_OK;
}
}  // namespace

// ---- strings ----

namespace {
// ConvertToJavaType and ConvertToJavaString share this name in their messages.
const char kStringOperation[] = "VLXJBXJNIConverter::ConvertToJavaType(const VLXUnicodeString&, jstring&)";
}

long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXUnicodeString& input, jstring& output)
{
  const long rc = Enter(env, kStringOperation);
  if (VLX_FAILED(rc)) return rc;
  // ConvertToJavaString does no Enter checks of its own; this overload adds them before
  // delegating.
  return ConvertToJavaString(env, input, output);
}

long VLXJBXJNIConverter::ConvertToJavaString(JNIEnv* env, const VLXUnicodeString& input, jstring& output)
{
  // The byte length comes from GetLengthInByte, so the conversion does not stop at the first zero
  // byte.
  return NewJavaString(env, input.c_str(), input.GetLengthInByte(), kStringOperation, "the text", output);
}

long VLXJBXJNIConverter::BuildFromJavaType(JNIEnv* env, jobject input, VLXUnicodeString& output)
{
  long rc = Enter(env, kFromJavaString);
  if (VLX_SUCCEEDED(rc))
    rc = CheckClass(env, input, VLXJBXDetail::Lang(env).stringClass, kFromJavaString, "java.lang.String");
  if (VLX_FAILED(rc)) return rc;
  return StringFromJava(env, input, output);
}

long VLXJBXJNIConverter::BuildFromJavaString(JNIEnv* env, jstring input, VLXUnicodeString& output)
{
  // No Enter or class check happens here; the jstring parameter type stands in for the class
  // check.
  return StringFromJava(env, input, output);
}

// ---- string lists ----

long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXListValVLXUnicodeString& input, jobjectArray& output)
{
  static const char kOperation[] =
      "VLXJBXJNIConverter::ConvertToJavaType(const VLXListValVLXUnicodeString&, jobjectArray&)";
  const long rc = Enter(env, kOperation);
  if (VLX_FAILED(rc)) return rc;
  jclass stringClass = VLXJBXDetail::Lang(env).stringClass;
  // Unlike CheckClass, which skips the test when the class is unresolved, this path fails, because
  // NewObjectArray needs the element class.
  if (stringClass == nullptr)
    return Raise(VLX_E_FAIL, VLXJBXMessages::ConversionFailed, {kOperation, "class java.lang.String not found"},
                 __FILE__, __LINE__);
  const int size = input.Size();
  // Every slot starts as null and is filled by the loop below.
  LocalRef array(env, env->NewObjectArray(size, stringClass, nullptr));
  if (array.get() == nullptr || env->ExceptionCheck()) return JavaFailed(env, kOperation, "creating the array");
  jobjectArray result = static_cast<jobjectArray>(array.get());
  // The native list is indexed from 1 and the Java array from 0; with two texts, input[1] goes to
  // slot 0 and input[2] to slot 1, and messages count from 1.
  for (int i = 1; i <= size; ++i) {
    const VLXUnicodeString& text = input[i];
    jstring element = nullptr;
    const long converted = NewJavaString(env, text.c_str(), text.GetLengthInByte(), kOperation,
                                         "element " + std::to_string(i) + " of the list", element);
    // Returning here lets `array` delete the partly filled Java array, so output is not touched.
    if (VLX_FAILED(converted)) return converted;
    // Each element's local reference is deleted after the store, so a long list does not fill the
    // local reference table; the array itself keeps the string reachable.
    const LocalRef owned(env, element);
    env->SetObjectArrayElement(result, i - 1, element);
    if (env->ExceptionCheck()) return JavaFailed(env, kOperation, "storing an element");
  }
  output = static_cast<jobjectArray>(array.release());
  return VLX_S_OK;
}

long VLXJBXJNIConverter::BuildFromJavaType(JNIEnv* env, jobject input, VLXListValVLXUnicodeString& output)
{
  static const char kOperation[] = "VLXJBXJNIConverter::BuildFromJavaType(jobject, VLXListValVLXUnicodeString&)";
  long rc = Enter(env, kOperation);
  if (VLX_FAILED(rc)) return rc;
  const VLXJBXDetail::JavaLang& lang = VLXJBXDetail::Lang(env);
  rc = CheckClass(env, input, lang.objectArrayClass, kOperation, "object array");
  if (VLX_FAILED(rc)) return rc;
  if (input == nullptr) {
    // A null Java array calls RemoveAll on the output instead of converting anything.
    output.RemoveAll(1);
    return VLX_S_OK;
  }
  jobjectArray array = static_cast<jobjectArray>(input);
  const jsize length = env->GetArrayLength(array);
  // The list is built separately and moved into the output only after every element has converted.
  VLXListValVLXUnicodeString result(length);
  for (jsize i = 0; i < length; ++i) {
    LocalRef element(env, env->GetObjectArrayElement(array, i));
    if (env->ExceptionCheck()) return JavaFailed(env, kOperation, "reading an element");
    // Null elements pass this test and go to WithUtf8 as null; error messages here count elements
    // from 0.
    if (element.get() != nullptr && lang.stringClass != nullptr && !env->IsInstanceOf(element.get(), lang.stringClass))
      return Raise(VLX_E_INVALIDARG, VLXJBXMessages::InvalidArgument,
                   {kOperation, "element " + std::to_string(i) + " of the Java array is not a java.lang.String"},
                   __FILE__, __LINE__);
    // Each element's UTF-8 bytes are appended inside the callback, so list order follows the Java
    // array.
    const long converted = VLXJBXDetail::WithUtf8(
        env, static_cast<jstring>(element.get()), kOperation,
        [&result](const char* bytes, int length) { result.Append(VLXUnicodeString(bytes, length)); });
    if (VLX_FAILED(converted)) return converted;
  }
  output = std::move(result);
  return VLX_S_OK;
}

// ---- primitive arrays ----

long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXListValVLXBoolean& input, jbooleanArray& output)
{
  // Any non-zero byte is true: Java sees only 0 or 1.
  const int size = input.Size();
  std::vector<VLXBoolean> normalised(static_cast<size_t>(size));
  // A native value of 2, for example, is stored as 1.
  for (int i = 0; i < size; ++i) normalised[static_cast<size_t>(i)] = input.Data()[i] != 0;
  return ToJavaArray<jbooleanArray, jboolean>(
      env, normalised.data(), size, &JNIEnv::NewBooleanArray, &JNIEnv::SetBooleanArrayRegion,
      "VLXJBXJNIConverter::ConvertToJavaType(const VLXListValVLXBoolean&, jbooleanArray&)", output);
}

long VLXJBXJNIConverter::BuildFromJavaType(JNIEnv* env, jobject input, VLXListValVLXBoolean& output)
{
  std::vector<VLXBoolean> buffer;
  const long rc = FromJavaArray<jbooleanArray, jboolean>(
      env, input, &VLXJBXDetail::JavaLang::booleanArrayClass, "boolean[]", &JNIEnv::GetBooleanArrayRegion,
      "VLXJBXJNIConverter::BuildFromJavaType(jobject, VLXListValVLXBoolean&)", buffer);
  // On failure the output keeps its old contents, because Assign runs only when rc succeeded.
  if (VLX_SUCCEEDED(rc)) output.Assign(buffer.data(), static_cast<int>(buffer.size()));
  return rc;
}

long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXBinary& input, jbyteArray& output)
{
  // The binary's bytes are copied as jbyte values; a zero length produces an empty byte[].
  return ToJavaArray<jbyteArray, jbyte>(env, input.getData(), input.getLength(), &JNIEnv::NewByteArray,
                                        &JNIEnv::SetByteArrayRegion,
                                        "VLXJBXJNIConverter::ConvertToJavaType(const VLXBinary&, jbyteArray&)", output);
}

long VLXJBXJNIConverter::BuildFromJavaType(JNIEnv* env, jobject input, VLXBinary& output)
{
  std::vector<unsigned char> buffer;
  const long rc = FromJavaArray<jbyteArray, jbyte>(
      env, input, &VLXJBXDetail::JavaLang::byteArrayClass, "byte[]", &JNIEnv::GetByteArrayRegion,
      "VLXJBXJNIConverter::BuildFromJavaType(jobject, VLXBinary&)", buffer);
  // The whole VLXBinary is replaced by a new one built from the copied bytes.
  if (VLX_SUCCEEDED(rc)) output = VLXBinary(buffer.data(), static_cast<int>(buffer.size()));
  return rc;
}

long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXRawCollint& input, jintArray& output)
{
  // The int collection's storage is passed straight to SetIntArrayRegion, which relies on int and
  // jint having the same size.
  return ToJavaArray<jintArray, jint>(env, input.Data(), input.Size(), &JNIEnv::NewIntArray, &JNIEnv::SetIntArrayRegion,
                                      "VLXJBXJNIConverter::ConvertToJavaType(const VLXRawCollint&, jintArray&)",
                                      output);
}

long VLXJBXJNIConverter::BuildFromJavaType(JNIEnv* env, jobject input, VLXRawCollint& output)
{
  std::vector<int> buffer;
  const long rc = FromJavaArray<jintArray, jint>(
      env, input, &VLXJBXDetail::JavaLang::intArrayClass, "int[]", &JNIEnv::GetIntArrayRegion,
      "VLXJBXJNIConverter::BuildFromJavaType(jobject, VLXRawCollint&)", buffer);
  // Assign runs only on success, with the buffer size narrowed to int.
  if (VLX_SUCCEEDED(rc)) output.Assign(buffer.data(), static_cast<int>(buffer.size()));
  return rc;
}

long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXRawColldouble& input, jdoubleArray& output)
{
  // The doubles are copied to Java as they are, with no conversion.
  return ToJavaArray<jdoubleArray, jdouble>(
      env, input.Data(), input.Size(), &JNIEnv::NewDoubleArray, &JNIEnv::SetDoubleArrayRegion,
      "VLXJBXJNIConverter::ConvertToJavaType(const VLXRawColldouble&, jdoubleArray&)", output);
}

long VLXJBXJNIConverter::BuildFromJavaType(JNIEnv* env, jobject input, VLXRawColldouble& output)
{
  std::vector<double> buffer;
  const long rc = FromJavaArray<jdoubleArray, jdouble>(
      env, input, &VLXJBXDetail::JavaLang::doubleArrayClass, "double[]", &JNIEnv::GetDoubleArrayRegion,
      "VLXJBXJNIConverter::BuildFromJavaType(jobject, VLXRawColldouble&)", buffer);
  // A null Java value gives an empty collection here, because the buffer was cleared.
  if (VLX_SUCCEEDED(rc)) output.Assign(buffer.data(), static_cast<int>(buffer.size()));
  return rc;
}

long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXRawColllonglong& input, jlongArray& output)
{
  // Each long long is copied into a jlong through the shared template.
  return ToJavaArray<jlongArray, jlong>(env, input.Data(), input.Size(), &JNIEnv::NewLongArray,
                                        &JNIEnv::SetLongArrayRegion,
                                        "VLXJBXJNIConverter::ConvertToJavaType(const VLXRawColllonglong&, jlongArray&)",
                                        output);
}

long VLXJBXJNIConverter::BuildFromJavaType(JNIEnv* env, jobject input, VLXRawColllonglong& output)
{
  std::vector<long long> buffer;
  const long rc = FromJavaArray<jlongArray, jlong>(
      env, input, &VLXJBXDetail::JavaLang::longArrayClass, "long[]", &JNIEnv::GetLongArrayRegion,
      "VLXJBXJNIConverter::BuildFromJavaType(jobject, VLXRawColllonglong&)", buffer);
  // The same rule holds as for the other arrays: the output is replaced only on success.
  if (VLX_SUCCEEDED(rc)) output.Assign(buffer.data(), static_cast<int>(buffer.size()));
  return rc;
}

// ---- jobject forms ----

namespace {
// The typed result starts as null and is copied into the jobject only on success, so a failure
// leaves `output` unchanged.
template <class Native, class JOut>
long AsObject(JNIEnv* env, const Native& input, jobject& output)
{
  JOut typed = nullptr;
  // JOut picks which typed ConvertToJavaType overload is called; with jstring, for example, the
  // Enter-checked string overload runs.
  const long rc = VLXJBXJNIConverter::ConvertToJavaType(env, input, typed);
  if (VLX_SUCCEEDED(rc)) output = typed;
  return rc;
}
}  // namespace

long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXUnicodeString& input, jobject& output)
{
  return AsObject<VLXUnicodeString, jstring>(env, input, output);
}
long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXListValVLXUnicodeString& input, jobject& output)
{
  return AsObject<VLXListValVLXUnicodeString, jobjectArray>(env, input, output);
}
long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXListValVLXBoolean& input, jobject& output)
{
  return AsObject<VLXListValVLXBoolean, jbooleanArray>(env, input, output);
}
long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXBinary& input, jobject& output)
{
  return AsObject<VLXBinary, jbyteArray>(env, input, output);
}
long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXRawCollint& input, jobject& output)
{
  return AsObject<VLXRawCollint, jintArray>(env, input, output);
}
long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXRawColldouble& input, jobject& output)
{
  return AsObject<VLXRawColldouble, jdoubleArray>(env, input, output);
}
long VLXJBXJNIConverter::ConvertToJavaType(JNIEnv* env, const VLXRawColllonglong& input, jobject& output)
{
  return AsObject<VLXRawColllonglong, jlongArray>(env, input, output);
}
