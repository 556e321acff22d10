// The binding table's rows and the one loop that resolves them.
#include "ReplicaStubs.h"

#include <cstdio>
#include <string>

#include "corvexa/Version.h"

#include "VLXError.h"
#include "VLXJBXException.h"
#include "VLXJBXJNIConverter.h"
#include "VLXJBXJNIHelper.h"
#include "VLXJBXJNIUtilities.h"
#include "VLXJBXLocalRef.h"
#include "VLXKDMJavaObject.h"
#include "VLXUnicodeString.h"

using namespace corvexa;

namespace {

// Every failure that init and CheckVersion raise or translate is reported under this name,
// whichever row failed.
const char* const kMethodName = "ReplicaStubs::init()";
// The loops in init and the range check in ClassPath both stop at this count, which is one per row
// of kBindingRows.
constexpr int kSlotCount = static_cast<int>(Slot::SlotCount);
// Fixed report path (and lines): callers and their tests match on them; keep them as they are.
const char* const kSourcePath = "Tessara\\Corvexa.m\\src\\ReplicaStubs.cpp";

// The slot resolved at step i: a getter marked SETTER_FIRST swaps places with the setter after it.
int SlotAtStep(int i)
{
  // A SETTER_FIRST row must have a row after it. With row 10 marked SETTER_FIRST and row 11 a
  // method, step 10 resolves slot 11 and step 11 resolves slot 10. Every other step resolves its
  // own slot.
  if (kBindingRows[i].kind == BindingKind::SetterFirst) return i + 1;
  if (i > 0 && kBindingRows[i - 1].kind == BindingKind::SetterFirst) return i - 1;
  return i;
}

}  // namespace

// Stays null until init runs. It is static, so the last init call sets it for all tables.
JNIEnv* ReplicaStubs::_env = nullptr;

// Returns null rather than reading past the table when the slot is below 0 or at or beyond
// kSlotCount. It also returns null when the row is not a class row.
const char* ReplicaStubs::ClassPath(Slot slot)
{
  const int i = static_cast<int>(slot);
  return i >= 0 && i < kSlotCount && kBindingRows[i].kind == BindingKind::Class ? kBindingRows[i].name : nullptr;
}

// Only the state and the first byte of _missing are set here. Callers must not read any slot
// before IsSettled is true.
ReplicaStubs::ReplicaStubs() : _state(kFilling) { _missing[0] = '\0'; }

// Rows are resolved in step order, with a swapped pair as SlotAtStep gives it. The first negative
// status stops the loop, stores kFailed and leaves the later slots as they were.
long ReplicaStubs::init(JNIEnv* env)
{
  _env = env;
  // Class, constant and reserved slots are set to null first. A method slot is written only when
  // its lookup succeeds.
  for (int i = 0; i < kSlotCount; ++i) {
    const BindingKind kind = kBindingRows[i].kind;
    if (kind == BindingKind::Class || kind == BindingKind::Constant || kind == BindingKind::Reserved)
      _slot[i] = nullptr;
  }

  // Member rows are looked up on the most recent class row above them, so each class row must come
  // before its members.
  jclass owner = nullptr;  // the class whose members follow
  const char* ownerPath = nullptr;
  for (int step = 0; step < kSlotCount; ++step) {
    const int slot = SlotAtStep(step);
    const BindingRow& row = kBindingRows[slot];
    long status = VLX_S_OK;
    switch (row.kind) {
      case BindingKind::Class: {
        jclass cls = nullptr;
        status = VLXJBXJNIUtilities::NewGlobalRefForClass(_env, row.name, cls);
        // owner changes only on success, but ownerPath always takes the row's path so that the
        // failure message can name it.
        if (status >= 0) _slot[slot] = owner = cls;
        ownerPath = row.name;
        if (status < 0) snprintf(_missing, sizeof _missing, "the Java class %s", row.name);
        break;
      }
      case BindingKind::Method:
      case BindingKind::SetterFirst:
      case BindingKind::Static: {
        jmethodID method = nullptr;
        // Only Static rows use the static lookup. Method and SETTER_FIRST rows both use the
        // instance lookup.
        status = row.kind == BindingKind::Static
                     ? VLXJBXJNIUtilities::GetStaticMethodID(_env, owner, row.name, row.signature, method)
                     : VLXJBXJNIUtilities::GetMethodID(_env, owner, row.name, row.signature, method);
        if (status >= 0) _slot[slot] = reinterpret_cast<void*>(method);
        if (status < 0)
          snprintf(_missing, sizeof _missing, "the Java %smethod %s.%s%s",
                   row.kind == BindingKind::Static ? "static " : "", ownerPath, row.name, row.signature);
        break;
      }
      case BindingKind::Constant: {
        char signature[256];
        // The constant's field type is its own owner class. An owner path of pkg/Kind gives the
        // signature "Lpkg/Kind;".
        snprintf(signature, sizeof signature, "L%s;", ownerPath);
        jfieldID field = nullptr;
        status = VLXJBXJNIUtilities::GetStaticFieldID(_env, owner, row.name, signature, field);
        if (status >= 0) {
          // The local reference from the static field read is released when constant goes out of
          // scope. The slot keeps only the global reference made from it.
          const VLXJBXLocalRef constant(_env, VLXJBXJNIHelper::GetStaticObjectField(_env, owner, field));
          _slot[slot] = VLXJBXJNIHelper::NewGlobalRef(_env, constant.get());
        } else {
          snprintf(_missing, sizeof _missing, "the Java constant %s.%s", ownerPath, row.name);
        }
        break;
      }
      case BindingKind::Reserved:
        break;
    }
    // Slots resolved before the failing row keep their values. The error is translated once, here,
    // through HandleReplicaError.
    if (status < 0) {
      _state.store(kFailed, std::memory_order_release);
      return VLXKDMJavaObject::HandleReplicaError(_env, status, kMethodName);
    }
  }
  // This check is passed a success status after the last row. A negative answer is recorded as a
  // Java exception raised during binding.
  long result = VLXKDMJavaObject::HandleReplicaError(_env, VLX_S_OK, kMethodName);
  if (result < 0) snprintf(_missing, sizeof _missing, "a Java exception raised while binding");
  // The version check needs the Replica class and method slots, so it runs only once every row has
  // resolved.
  if (result >= 0) result = CheckVersion();
  // The release store pairs with the acquire loads in IsBound and IsSettled. A reader that sees
  // kBound therefore also sees every slot written above.
  _state.store(result < 0 ? kFailed : kBound, std::memory_order_release);
  return result;
}

// The replica package must be of the library's own version: another one is refused at start.
long ReplicaStubs::CheckVersion()
{
  // A pending Java exception, or a failed string conversion, fails the check like a mismatch
  // would. In either case the found version is reported as "unknown".
  const VLXJBXLocalRef version(
      _env, VLXJBXJNIHelper::CallStaticObjectMethod(_env, Class(Slot::Replica), Method(Slot::Replica_getVersion)));
  VLXUnicodeString text;
  long status = VLXJBXJNIHelper::ExceptionCheck(_env) ? VLX_E_FAIL : VLX_S_OK;
  if (status >= 0) status = VLXJBXJNIConverter::BuildFromJavaString(_env, static_cast<jstring>(version.get()), text);
  if (status >= 0 && text.view() == CORVEXA_VERSION) return VLX_S_OK;
  snprintf(_missing, sizeof _missing, "a replica jar of version %s, the library's (the jar on the class path is version %s)",
           CORVEXA_VERSION, status >= 0 ? text.c_str() : "unknown");
  return VLXJBXException::Raise(VLX_E_FAIL, VLXJBXMessages::BindingMissing, {kMethodName, _missing}, kSourcePath,
                                __LINE__);
}

// Raises with the message that init or CheckVersion left in _missing. Nothing is looked up again.
long ReplicaStubs::ReportUnbound(const char* methodName) const
{
  return VLXJBXException::Raise(VLX_E_FAIL, VLXJBXMessages::BindingMissing, {methodName, _missing}, kSourcePath,
                                __LINE__);
}
