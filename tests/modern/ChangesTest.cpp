// Change listeners through the bridge: events of changes made by either C++ layer, by batches and by
// Java code (on a native and on a Java thread) reach both the modern subscription and the proxy
// handler, in order and with their content; listeners that read, write, throw and cancel themselves;
// two changing threads; function objects released, no reference left.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VLXJBXJNIUtilities.h"
#include "corvexa/java.hpp"

using namespace corvexa;

namespace {

// Class name in slash form, passed to java::call_static for the edit and editOnThread cases.
const char kCalls[] = "com/velmora/tessara/testdoubles/JavaCalls";

// "kind id id ... attribute ...", "#" for an instance without identifier.
std::string Describe(ChangeKind kind, const std::vector<std::string>& ids, const std::vector<std::string>& attributes)
{
  // Example: value changed with ids {"p2","p1"} and attributes {"n"} gives "value changed p2 p1
  // .n", the form the expected lists use.
  std::string s = to_string(kind);
  for (const std::string& id : ids) s += " " + id;
  for (const std::string& a : attributes) s += " ." + a;
  return s;
}

std::string Describe(const ChangeEvent& e)
{
  std::vector<std::string> ids;
  // An instance with no identifier yet is written "#", so a fresh instance gives "created #".
  for (const Instance& x : e.instances) ids.push_back(x.id().value_or("#"));
  return Describe(e.kind, ids, e.attributes);
}

void HearByProxy(const VLXKDMChangeEvent& e, void* log)
{
  std::vector<std::string> ids, attributes;
  // The proxy's lists are indexed from 1 through Size() inclusive.
  for (int i = 1; i <= e.instances->Size(); ++i) ids.push_back(Instance((*e.instances)[i]).id().value_or("#"));
  for (int i = 1; i <= e.attributes->Size(); ++i) attributes.push_back((*e.attributes)[i].c_str());
  // log is the pointer given to SetChangeHandler. The kind is cast to ChangeKind so that both
  // layers format through the same Describe and compare equal.
  static_cast<std::vector<std::string>*>(log)->push_back(Describe(static_cast<ChangeKind>(e.kind), ids, attributes));
}

// A replica with class Part, one integer attribute n, and two identified instances. The setup is
// committed in the constructor, before any listener is attached, so its own changes are never
// heard.
struct Parts {
  Replica replica = Replica::create("changes");
  Model model;
  Instance p1, p2;
  Parts()
  {
    replica.define(ClassDeclaration("Part").attribute("n", Type::integer));
    model = replica.model("Part");
    p1 = model.create();
    p2 = model.create();
    p1.set_id("p1");
    p2.set_id("p2");
    replica.commit();
  }
};

}  // namespace

TEST(Changes, EveryLayerBatchesAndJavaCodeGiveOneEventPerOperationToBothLayers)
{
  // Each case has a change and the event descriptions it must produce, in order; both layers must
  // hear exactly this list.
  const struct {
    const char* what;
    std::function<void(Parts&)> change;
    std::vector<std::string> heard;
  } cases[] = {
      {"modern set", [](Parts& s) { s.p1.set("n", 5); }, {"value changed p1 .n"}},
      {"proxy set",
       [](Parts& s) {
         VLXKDMInstance x(s.p1.proxy());
         ASSERT_EQ(0, x.SetValue(VLXUnicodeString("n"), 6));
       },
       {"value changed p1 .n"}},
      {"create, identify", [](Parts& s) { s.model.create().set_id("p3"); }, {"created #", "identifier changed p3"}},
      {"batch create",
       [](Parts& s) {
         // Two rows created in one batch give a single event naming both new instances.
         Columns batch(2);
         batch.set(batch.add_column("n", Type::integer), 1, 7);
         batch.create_in(s.model);
       },
       {"created # #"}},
      {"batch write",
       [](Parts& s) {
         Columns batch(2);
         batch.add_column("n", Type::integer);
         // The write yields one event listing the instances in the order given, p2 then p1.
         batch.write_to({s.p2, s.p1});
       },
       {"value changed p2 p1 .n"}},
      {"remove, commit", [](Parts& s) { s.model.remove(s.p1), s.replica.commit(); }, {"removed p1", "committed"}},
      {"Java code",
       [](Parts& s) { java::call_static(kCalls, "edit", s.replica, s.p2, "n", 8); },
       {"value changed p2 .n", "created #"}},
      {"Java thread",
       [](Parts& s) { java::call_static(kCalls, "editOnThread", s.replica, s.p2, "n", 9); },
       {"value changed p2 .n", "created #"}},
      {"refused", [](Parts& s) { EXPECT_THROW(s.p1.set("n", "text"), Error); }, {}},
  };
  // Global JNI references before the cases; equality at the end shows that handlers and
  // subscriptions left none behind.
  const long globals = VLXJBXJNIUtilities::GetGlobalRefCount();
  for (const auto& c : cases) {
    Parts s;
    std::mutex mutex;  // the Java thread's events arrive while this thread waits
    std::vector<std::string> modern, proxy;
    // A proxy handle on the same replica, so the legacy handler and the modern subscription
    // observe the same changes.
    VLXKDMReplica handle(s.replica.proxy());
    ASSERT_EQ(0, handle.SetChangeHandler(&HearByProxy, &proxy));
    const Subscription subscription = s.replica.on_change([&](const ChangeEvent& e) {
      const std::lock_guard<std::mutex> lock(mutex);
      modern.push_back(Describe(e));
    });
    c.change(s);
    EXPECT_EQ(c.heard, modern) << c.what;
    EXPECT_EQ(c.heard, proxy) << c.what;
    // The handler is cleared while its log vector is still alive. The subscription ends when it is
    // destroyed at the end of the iteration.
    ASSERT_EQ(0, handle.SetChangeHandler(nullptr, nullptr));
  }
  EXPECT_EQ(globals, VLXJBXJNIUtilities::GetGlobalRefCount());
}

TEST(Changes, ListenersReadRefuseToWriteTheirReplicaThrowAndCancelThemselves)
{
  Parts s;
  std::vector<std::string> heard, errors;
  // Collects what listeners throw; cleared again once both changes are made.
  set_listener_error_handler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  });
  // alive is captured by copy, so use_count is 2 while the listener's function exists and 1 once
  // it is destroyed.
  const auto alive = std::make_shared<int>(0);
  Subscription self;
  // self is assigned only after on_change returns. The listener cancels itself on its first
  // delivery, so it hears only "read 1".
  self = s.replica.on_change([&, alive](const ChangeEvent& e) {
    heard.push_back("read " + std::to_string(e.instances.at(0).get<int>("n")));
    self.cancel();
    EXPECT_EQ(2, alive.use_count()) << "the function lives until its delivery returns";
  });
  // Writing the replica from inside its own listener is refused each time. The listener then
  // throws; the error goes to the handler and the set still completes.
  const Subscription writer = s.replica.on_change([&](const ChangeEvent& e) {
    try {
      Instance(e.instances.at(0)).set("n", 0);
      heard.push_back("wrote");
    } catch (const Error& refused) {
      heard.push_back(std::string(refused.what()).find("cannot be changed by its own change listener") !=
                              std::string::npos
                          ? "refused"
                          : refused.what());
    }
    throw std::runtime_error("listener fails");
  });
  s.p1.set("n", 1);
  s.p1.set("n", 2);
  set_listener_error_handler(nullptr);
  EXPECT_EQ((std::vector<std::string>{"read 1", "refused", "refused"}), heard);
  EXPECT_EQ((std::vector<std::string>{"listener fails", "listener fails"}), errors);
  // Both listener writes were refused, so the value from the second set stands.
  EXPECT_EQ(2, s.p1.get<int>("n"));
  EXPECT_FALSE(self.active());
  EXPECT_EQ(1, alive.use_count()) << "a cancelled listener's function is destroyed";
}

TEST(Changes, TwoChangingThreadsLoseAndRepeatNoEvent)
{
  Parts s;
  std::mutex mutex;
  std::multiset<std::string> heard;
  const Subscription counting = s.replica.on_change([&](const ChangeEvent& e) {
    const std::string key = *e.instances.at(0).id() + " " + std::to_string(e.instances.at(0).get<int>("n"));
    const std::lock_guard<std::mutex> lock(mutex);
    heard.insert(key);
  });
  // Each thread sets its own instance to 0..999. The keys are distinct only if each delivery reads
  // the value its own change set. 2000 keys means none was lost; a set of equal size means none
  // was heard twice.
  constexpr int kEach = 1000;
  std::vector<std::thread> threads;
  for (Instance* x : {&s.p1, &s.p2})
    threads.emplace_back([x] {
      for (int i = 0; i < kEach; ++i) x->set("n", i);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(2u * kEach, heard.size());
  EXPECT_EQ(2u * kEach, std::set<std::string>(heard.begin(), heard.end()).size()) << "an event heard twice";
}

TEST(Changes, CancelledFromAnotherThreadDuringADeliveryTheListenerLivesUntilItReturns)
{
  Parts s;
  const auto alive = std::make_shared<int>(0);
  std::atomic<int> calls{0};
  std::promise<void> entered, cancelled;
  std::shared_future<void> go = cancelled.get_future().share();
  // Only the first delivery blocks, waiting for go; later calls return at once.
  auto subscription = std::make_unique<Subscription>(s.replica.on_change([&, alive, go](const ChangeEvent&) {
    if (++calls > 1) return;
    entered.set_value();
    go.wait();
  }));
  // This set stays inside the listener until cancelled is fulfilled.
  std::thread changer([&] { s.p1.set("n", 1); });
  entered.get_future().wait();
  subscription.reset();  // on this thread, while the listener runs on the other
  EXPECT_EQ(2, alive.use_count()) << "a running listener's function is kept";
  cancelled.set_value();
  changer.join();
  // Once the delivery returns, the cancelled listener's function is destroyed.
  EXPECT_EQ(1, alive.use_count());
  s.p1.set("n", 2);
  EXPECT_EQ(1, calls.load()) << "a cancelled listener hears nothing more";
}
