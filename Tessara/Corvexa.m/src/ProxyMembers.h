// The special members of a proxy class: the base's, and the check of the Java class it attaches to.
#pragma once

// Defines, for the proxy class Class, the defaulted copy, move and destructor members and
// AcceptObject. AcceptObject hands the object to CheckJavaClass with the slot from
// ProxyClass<Class>::kSlot and a report name made by joining string literals: for VLXKDMClassDef
// that name is "VLXKDMClassDef::SetHandle(JNIEnv*, jobject)". Expand it once per proxy, in that
// proxy's .cpp file.
#define VLXKDM_PROXY_DEFINITIONS(Class)                                                     \
  Class::Class() = default;                                                                 \
  Class::Class(const Class& other) = default;                                               \
  Class& Class::operator=(const Class& other) = default;                                    \
  Class::Class(Class&& other) noexcept = default;                                           \
  Class& Class::operator=(Class&& other) noexcept = default;                                \
  Class::~Class() = default;                                                                \
  long Class::AcceptObject(JNIEnv* env, jobject object)                                     \
  {                                                                                         \
    return CheckJavaClass(env, object, static_cast<int>(corvexa::ProxyClass<Class>::kSlot), \
                          #Class "::SetHandle(JNIEnv*, jobject)");                          \
  }
