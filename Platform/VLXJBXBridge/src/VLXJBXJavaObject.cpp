/*
 * Holds one Java object as a JNI global reference that each wrapper owns. Copies make their own
 * global reference, and moves hand it over. The environment for copying, destruction and
 * comparison comes from CurrentEnv; without one, the handle is left as it is. Subclasses limit
 * what they hold through AcceptObject, which SetGlobalRef and cross-type assignment consult before
 * ReplaceGlobalRef swaps in a new reference and deletes the old one.
 */
#include "VLXJBXJavaObject.h"

#include "VLXJBXException.h"
#include "VLXJBXInternal.h"
#include "VLXJBXJNIHelper.h"
#include "VLXResult.h"

#include <typeinfo>

VLXJBXJavaObject::VLXJBXJavaObject() : exchangedWithJava(0), _handle(nullptr) {}

// Without an environment, the copy starts with a null handle while `other` keeps its own.
VLXJBXJavaObject::VLXJBXJavaObject(const VLXJBXJavaObject& other)
    : VLXBaseUnknown(other), exchangedWithJava(other.exchangedWithJava), _handle(nullptr)
{
  if (other._handle != nullptr)
    if (JNIEnv* env = VLXJBXDetail::CurrentEnv()) _handle = VLXJBXJNIHelper::NewGlobalRef(env, other._handle);
}

// When no environment exists or AcceptObject refuses, the base part and exchangedWithJava are
// still copied, but the handle is left unchanged.
VLXJBXJavaObject& VLXJBXJavaObject::operator=(const VLXJBXJavaObject& other)
{
  if (this == &other) return *this;
  VLXBaseUnknown::operator=(other);
  exchangedWithJava = other.exchangedWithJava;
  if (_handle == nullptr && other._handle == nullptr) return *this;
  JNIEnv* env = VLXJBXDetail::CurrentEnv();
  if (env == nullptr) return *this;  // a handle exists, so a JVM does: only an attach failure leads here
  // An object of the same dynamic type holds only what this one may hold.
  if (other._handle != nullptr && typeid(*this) != typeid(other) && AcceptObject(env, other._handle) < 0) return *this;
  // The new reference first: `other` may share the Java object with this.
  jobject replacement = other._handle != nullptr ? VLXJBXJNIHelper::NewGlobalRef(env, other._handle) : nullptr;
  VLXJBXJNIHelper::DeleteGlobalRef(env, _handle);
  _handle = replacement;
  return *this;
}

VLXJBXJavaObject::VLXJBXJavaObject(VLXJBXJavaObject&& other) noexcept
    : VLXBaseUnknown(other), exchangedWithJava(other.exchangedWithJava), _handle(other._handle)
{
  other._handle = nullptr;
}

VLXJBXJavaObject& VLXJBXJavaObject::operator=(VLXJBXJavaObject&& other) noexcept
{
  if (this == &other) return *this;
  // A different dynamic type falls back to copy assignment so that AcceptObject is consulted;
  // `other` then keeps its handle.
  if (typeid(*this) != typeid(other)) return *this = static_cast<const VLXJBXJavaObject&>(other);
  VLXBaseUnknown::operator=(other);
  exchangedWithJava = other.exchangedWithJava;
  if (_handle != nullptr)
    if (JNIEnv* env = VLXJBXDetail::CurrentEnv()) VLXJBXJNIHelper::DeleteGlobalRef(env, _handle);
  _handle = other._handle;
  other._handle = nullptr;
  return *this;
}

// The base class accepts any object.
long VLXJBXJavaObject::AcceptObject(JNIEnv*, jobject) { return VLX_S_OK; }

VLXJBXJavaObject::~VLXJBXJavaObject()
{
  // No handle without a JVM; the environment comes from the calling thread's cache.
  if (_handle != nullptr)
    if (JNIEnv* env = VLXJBXDetail::CurrentEnv()) VLXJBXJNIHelper::DeleteGlobalRef(env, _handle);
}

// A null environment with nothing to set and nothing to clear returns at once without asking
// CurrentEnv. A null object clears the handle.
long VLXJBXJavaObject::SetGlobalRef(JNIEnv* env, jobject object)
{
  if (env == nullptr) {
    if (object == nullptr && _handle == nullptr) return VLX_S_OK;
    env = VLXJBXDetail::CurrentEnv();
    if (env == nullptr) return VLX_E_FAIL;  // the last error says why
  }
  if (object != nullptr) {
    const long accepted = AcceptObject(env, object);
    if (VLX_FAILED(accepted)) return accepted;
  }
  return ReplaceGlobalRef(env, object);
}

long VLXJBXJavaObject::ReplaceGlobalRef(JNIEnv* env, jobject object)
{
  static const char kOperation[] = "VLXJBXJavaObject::SetGlobalRef";
  jobject replacement = nullptr;
  if (object != nullptr) {
    // The new reference is made before the old one is deleted, so passing the object already held
    // keeps it referenced throughout.
    replacement = VLXJBXJNIHelper::NewGlobalRef(env, object);
    if (replacement == nullptr)
      return VLXJBXDetail::Raise(VLX_E_FAIL, VLXJBXMessages::OperationFailed,
                                 {kOperation,
                                  "no global reference could be made; the object may be a cleared weak "
                                  "reference or memory is exhausted"},
                                 __FILE__, __LINE__);
  }
  VLXJBXJNIHelper::DeleteGlobalRef(env, _handle);
  _handle = replacement;
  return VLX_S_OK;
}

// Two null handles are equal, and one null handle is not. Otherwise identical references give 1,
// and other cases go to IsSameObject, giving 0 when no environment is available.
int VLXJBXJavaObject::operator==(const VLXJBXJavaObject& other) const
{
  if (_handle == nullptr || other._handle == nullptr) return _handle == other._handle;
  if (_handle == other._handle) return 1;
  JNIEnv* env = VLXJBXDetail::CurrentEnv();
  return env != nullptr && env->IsSameObject(_handle, other._handle) == JNI_TRUE;
}
