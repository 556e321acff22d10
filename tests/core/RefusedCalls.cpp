// Calls the frame refuses at build time. As it stands, every call here fits its slot and the file
// builds with the tree; each CORVEXA_REFUSED_* variant makes one call that must not build (its
// ctest builds it and looks for the frame's refusal in the compiler's output).
#include "CallFrame.h"
#include "VLXKDMInstanceSet.h"
#include "VLXKDMModel.h"
#include "VLXKDMReplica.h"

using namespace corvexa;

long RefusedCallsFit(VLXKDMInstanceSet& set, const VLXKDMInstance& instance, const VLXKDMModel& model,
                     VLXKDMReplica& replica, long long& limit)
{
  const VLXUnicodeString name("limit");
#if defined(CORVEXA_REFUSED_WRONG_CLASS)
  // InstanceSet.remove takes an Instance, not a Model.
  return Call(set, "remove", slot<Slot::InstanceSet_remove>).with(model).run();
#elif defined(CORVEXA_REFUSED_STATIC_ON_PROXY)
  // Replica.getLimit is static: it has no proxy to be called through.
  return Call(replica, "getLimit", slot<Slot::Replica_getLimit>).with(name).returning(limit);
#else
  (void)model;
  (void)replica;
  const long removed = Call(set, "remove", slot<Slot::InstanceSet_remove>).with(instance).run();
  return removed < 0 ? removed : CallStatic("getLimit", slot<Slot::Replica_getLimit>).with(name).returning(limit);
#endif
}
