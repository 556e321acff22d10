// Replica::on_change: each subscription is a native listener of the Java replica
// (NativeChangeListener), whose context is a record holding the caller's function. The Java side
// owns the record from the subscription on: it releases it (ReleaseRecord) once the listener is
// removed and its last delivery has returned, so that a listener may cancel itself, or be
// cancelled from another thread, while it runs.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "ModernSupport.h"
#include "corvexa/changes.hpp"

namespace corvexa {

namespace {

constexpr const char* kOnChange = "corvexa::Replica::on_change";

// The handler of listeners' exceptions (made at its first use: the library has one static initialiser).
struct ErrorHook {
  std::mutex mutex;
  ListenerErrorHandler handler;
};
ErrorHook& Hook()
{
  static ErrorHook hook;
  return hook;
}

void ReportListenerError(std::exception_ptr error) noexcept
{
  try {
    ListenerErrorHandler handler;
    {
      const std::lock_guard<std::mutex> lock(Hook().mutex);
      handler = Hook().handler;
    }
    if (handler) {
      handler(error);
      return;
    }
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "corvexa: a change listener threw: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "corvexa: a change listener threw an exception that is not a std::exception\n");
    }
  } catch (...) {  // the handler's own exception has nobody left to go to
  }
}

// The proxy API's handler of every subscription: the event in modern form, to the record's function.
void HearChange(const VLXKDMChangeEvent& event, void* record)
{
  try {
    ChangeEvent e;
    e.kind = static_cast<ChangeKind>(event.kind);
    e.instances.reserve(static_cast<std::size_t>(event.instances->Size()));
    for (int i = 1; i <= event.instances->Size(); ++i) e.instances.emplace_back((*event.instances)[i]);
    e.attributes.reserve(static_cast<std::size_t>(event.attributes->Size()));
    for (int i = 1; i <= event.attributes->Size(); ++i) {
      const VLXUnicodeString& name = (*event.attributes)[i];
      e.attributes.emplace_back(name.c_str(), static_cast<std::size_t>(name.GetLengthInByte()));
    }
    (*static_cast<Replica::ChangeListener*>(record))(e);
  } catch (...) {
    ReportListenerError(std::current_exception());
  }
}

void ReleaseRecord(void* record) { delete static_cast<Replica::ChangeListener*>(record); }

template <class Pointer>
long long AsNumber(Pointer p)
{
  return static_cast<long long>(reinterpret_cast<std::intptr_t>(p));
}

}  // namespace

const char* to_string(ChangeKind kind) noexcept
{
  switch (kind) {
    case ChangeKind::created:
      return "created";
    case ChangeKind::value_changed:
      return "value changed";
    case ChangeKind::removed:
      return "removed";
    case ChangeKind::identifier_changed:
      return "identifier changed";
    case ChangeKind::committed:
      return "committed";
    case ChangeKind::rolled_back:
      return "rolled back";
    case ChangeKind::document_read:
      return "document read";
  }
  return "unknown change";
}

void set_listener_error_handler(ListenerErrorHandler handler)
{
  const std::lock_guard<std::mutex> lock(Hook().mutex);
  Hook().handler = std::move(handler);
}

Subscription Replica::on_change(ChangeListener listener)
{
  if (!_proxy.GetHandle()) Refuse(kOnChange, {}, "the replica is an empty handle: it has no changes to hear");
  if (!listener) Refuse(kOnChange, {}, "the listener is empty");
  auto record = std::make_unique<ChangeListener>(std::move(listener));
  const VLXKDMChangeHandler hear = &HearChange;
  Check(CallStatic(kOnChange, slot<Slot::NativeChangeListener_add>)
            .with(_proxy, AsNumber(hear), AsNumber(&ReleaseRecord), AsNumber(record.get()))
            .run(),
        kOnChange);
  return Subscription(_proxy, record.release());  // the Java listener owns it now
}

Subscription::Subscription(Subscription&& other) noexcept
    : _replica(std::move(other._replica)), _record(std::exchange(other._record, nullptr))
{
}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
  if (this != &other) {
    cancel();
    _replica = std::move(other._replica);
    _record = std::exchange(other._record, nullptr);
  }
  return *this;
}

void Subscription::cancel() noexcept
{
  void* record = std::exchange(_record, nullptr);
  if (!record) return;
  // Fails only when Java cannot be reached; the record then stays with the Java listener.
  CallStatic("corvexa::Subscription::cancel", slot<Slot::NativeChangeListener_remove>)
      .with(_replica, AsNumber(record))
      .run();
  _replica = VLXKDMReplica();
}

}  // namespace corvexa
