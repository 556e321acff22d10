// corvexa::java::call_static: a static method of the application's own Java class, found by its
// name and the signature its C++ types give, called with JNI's array form of arguments.
#include <algorithm>
#include <string>
#include <vector>

// Before ModernSupport.h, whose binding-table slots hide the handle class names.
#include "corvexa/java.hpp"

#include "ModernSupport.h"

namespace corvexa::java::detail {

namespace {

const char* HandleName(Kind kind)
{
  switch (kind) {
    case Kind::Replica: return "corvexa::Replica";
    case Kind::Model: return "corvexa::Model";
    case Kind::Instance: return "corvexa::Instance";
    case Kind::Void:
    case Kind::Boolean:
    case Kind::Int:
    case Kind::Long:
    case Kind::Double:
    case Kind::String: break;
  }
  return nullptr;
}

// The method's value, called as its kind says.
jvalue CallAs(JNIEnv* env, Kind kind, jclass cls, jmethodID id, const jvalue* args)
{
  jvalue answer{};
  switch (kind) {
    case Kind::Void: env->CallStaticVoidMethodA(cls, id, args); break;
    case Kind::Boolean: answer.z = env->CallStaticBooleanMethodA(cls, id, args); break;
    case Kind::Int: answer.i = env->CallStaticIntMethodA(cls, id, args); break;
    case Kind::Long: answer.j = env->CallStaticLongMethodA(cls, id, args); break;
    case Kind::Double: answer.d = env->CallStaticDoubleMethodA(cls, id, args); break;
    case Kind::String:
    case Kind::Replica:
    case Kind::Model:
    case Kind::Instance: answer.l = env->CallStaticObjectMethodA(cls, id, args); break;
  }
  return answer;
}

// Attaches handle to object, a Java object of its class.
template <class Proxy, class Handle>
void Attach(Handle& handle, JNIEnv* env, jobject object, const std::string& operation)
{
  Proxy proxy;
  Check(FrameAccess::Attach(proxy, env, object), operation.c_str());
  handle = Handle(proxy);
}

}  // namespace

void InvokeStatic(std::string_view class_name, std::string_view method, const char* signature,
                  const Argument* arguments, std::size_t count, Kind kind, Result& result)
{
  // FindClass wants slashes; a NUL would end the names early and find another class or method.
  std::string path(class_name);
  std::replace(path.begin(), path.end(), '.', '/');
  const std::string target = path + "." + std::string(method) + signature;
  const char* const name = "corvexa::java::call_static";
  if (path.empty() || method.empty() || target.find('\0') != std::string::npos) {
    std::string shown;  // a NUL as \0
    for (char c : target) shown += c ? std::string(1, c) : std::string("\\0");
    Refuse(name, shown, "the class and method names must be non-empty and hold no NUL byte");
  }
  const std::string operation = Named(name, target);
  for (std::size_t i = 0; i < count; ++i) {
    if (HandleName(arguments[i].kind) && !arguments[i].value.l)
      Refuse(name, target,
             "argument " + std::to_string(i + 1) + " is an empty " + HandleName(arguments[i].kind) + " handle");
  }

  JNIEnv* env = nullptr;
  Check(FrameAccess::Start(nullptr, env, operation.c_str()), operation.c_str());
  // Room for the texts, the class and the answer, under -Xcheck:jni's count of local references.
  if (env->EnsureLocalCapacity(static_cast<jint>(count) + 2) != 0)
    Throw(VLXJBXJNIUtilities::HandleJavaError(env, VLX_E_OUTOFMEMORY, operation.c_str(), nullptr, 0), operation);

  std::vector<jvalue> values(count);
  std::vector<LocalRef> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    values[i] = arguments[i].value;
    if (arguments[i].kind != Kind::String || arguments[i].null_text) continue;
    jstring text = nullptr;
    Check(VLXJBXJNIConverter::ConvertToJavaType(env, Text(arguments[i].text), text), operation.c_str());
    texts.emplace_back(env, text);
    values[i].l = text;
  }

  const LocalRef cls(env, env->FindClass(path.c_str()));
  if (!cls.get()) Throw(VLXJBXJNIUtilities::HandleJavaError(env, VLX_E_FAIL, operation.c_str(), nullptr, 0), operation);
  jmethodID id = nullptr;
  Check(VLXJBXJNIUtilities::GetStaticMethodID(env, static_cast<jclass>(cls.get()), std::string(method).c_str(),
                                               signature, id),
        operation.c_str());

  result.value = CallAs(env, kind, static_cast<jclass>(cls.get()), id, values.data());
  const bool object = kind == Kind::String || HandleName(kind) != nullptr;
  const LocalRef answer(env, object ? result.value.l : nullptr);
  Check(VLXJBXJNIUtilities::HandleJavaError(env, VLX_S_OK, operation.c_str(), nullptr, 0), operation.c_str());
  if (!object) return;
  result.value.l = nullptr;

  if (kind == Kind::String) {
    VLXUnicodeString text;
    Check(VLXJBXJNIConverter::BuildFromJavaString(env, static_cast<jstring>(answer.get()), text), operation.c_str());
    result.text = std::string(text.view());
    return;
  }
  if (!answer.get()) {
    const std::string why = std::string("the method answered null, not a ") + HandleName(kind);
    Throw(VLXJBXException::Raise(VLX_E_FAIL, VLXJBXMessages::OperationFailed, {operation, why}, __FILE__, __LINE__),
          operation);
  }
  // The signature establishes the answer's Java class.
  if (kind == Kind::Replica) Attach<VLXKDMReplica>(result.replica, env, answer.get(), operation);
  if (kind == Kind::Model) Attach<VLXKDMModel>(result.model, env, answer.get(), operation);
  if (kind == Kind::Instance) Attach<VLXKDMInstance>(result.instance, env, answer.get(), operation);
}

}  // namespace corvexa::java::detail
