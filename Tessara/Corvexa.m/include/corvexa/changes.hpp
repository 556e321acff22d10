/// \file
/// Change listeners of a replica.
///
/// \code
/// corvexa::Subscription s = replica.on_change([](const corvexa::ChangeEvent& e) {
///   if (e.kind == corvexa::ChangeKind::value_changed) std::printf("%s\n", e.attributes.front().c_str());
/// });
/// // ... changes of replica, from C++, batches or Java code, are heard until s is cancelled or destroyed
/// \endcode
///
/// One event per operation: a batch gives one event with all its rows, a removal one event with
/// every instance it took along by composition. A listener runs on the thread that made the change,
/// once the change is complete and the replica unlocked, after the listeners subscribed before it.
/// It may read the replica; an operation of it that would change that replica throws a
/// corvexa::Error saying that a change listener cannot change the replica it listens to. An exception
/// it throws goes to the listener error handler (set_listener_error_handler), never to the code that
/// made the change.
#pragma once

#include "corvexa/corvexa.hpp"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace corvexa {

/// What a change was.
enum class ChangeKind {
  created,             ///< instances were created (one, or the rows of a batch)
  value_changed,       ///< values were set or cleared: attributes names them
  removed,             ///< instances were removed, with what they held by composition
  identifier_changed,  ///< an instance's identifier was set or removed
  committed,           ///< the pending changes were made permanent
  rolled_back,         ///< the pending changes were undone
  document_read        ///< a document's instances were read into the replica
};

/// "created", "value changed", ...
CORVEXA_API const char* to_string(ChangeKind kind) noexcept;

/// One change of a replica.
struct CORVEXA_API ChangeEvent {
  /// What the change was.
  ChangeKind kind = ChangeKind::created;
  /// The instances concerned, in the order the operation handled them (none for a commit, a
  /// rollback or a document read).
  std::vector<Instance> instances;
  /// The names of the changed attributes (none unless values changed).
  std::vector<std::string> attributes;
};

/// A listener's subscription to the changes of a replica (Replica::on_change). Movable, not
/// copyable. Destroying it or calling cancel() ends the subscription: the listener then hears
/// nothing more, except a delivery already running on another thread; both are safe from inside
/// the listener itself, whose function object is destroyed once its last delivery has returned.
class CORVEXA_API Subscription {
 public:
  /// No subscription.
  Subscription() noexcept = default;
  /// Takes over other's subscription; other holds none afterwards.
  Subscription(Subscription&& other) noexcept;
  /// Cancels this subscription, then takes over other's.
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  /// Ends the subscription (nothing when there is none).
  void cancel() noexcept;
  /// Whether this handle holds a subscription that was not cancelled.
  [[nodiscard]] bool active() const noexcept { return _record != nullptr; }

 private:
  friend class Replica;
  Subscription(const VLXKDMReplica& replica, void* record) : _replica(replica), _record(record) {}
  VLXKDMReplica _replica;
  void* _record = nullptr;  // the listener's record, owned by the Java side; a key here
};

/// A handler of the exceptions that change listeners throw.
using ListenerErrorHandler = std::function<void(std::exception_ptr error)>;
/// Sets the process-wide handler of the exceptions that change listeners throw (an empty one
/// restores the default, which writes the exception's message to standard error). It runs on the
/// listener's thread, right after the listener; an exception it throws itself is dropped.
CORVEXA_API void set_listener_error_handler(ListenerErrorHandler handler);

}  // namespace corvexa
