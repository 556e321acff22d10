/*
 * Forwards each operation on a set of instances to its own slot through Call, passing inputs with
 * with() and filling out-parameters through returning(); every method answers the long status of
 * that call.
 */
#include "VLXKDMInstanceSet.h"

#include "CallFrame.h"
#include "ProxyMembers.h"

using namespace corvexa;

VLXKDM_PROXY_DEFINITIONS(VLXKDMInstanceSet)

long VLXKDMInstanceSet::GetCount(int& count) const
{
  return Call(*this, "VLXKDMInstanceSet::GetCount(int&)", slot<Slot::InstanceSet_getCount>).returning(count);
}

long VLXKDMInstanceSet::GetItem(int position, VLXKDMInstance& instance) const
{
  return Call(*this, "VLXKDMInstanceSet::GetItem(int, VLXKDMInstance&)", slot<Slot::InstanceSet_getItem>)
      .with(position)
      .returning(instance);
}

// Looks up in the reverse direction from GetItem: the instance goes in, its position comes back.
long VLXKDMInstanceSet::IndexOf(const VLXKDMInstance& instance, int& position) const
{
  return Call(*this, "VLXKDMInstanceSet::IndexOf(const VLXKDMInstance&, int&)", slot<Slot::InstanceSet_indexOf>)
      .with(instance)
      .returning(position);
}

long VLXKDMInstanceSet::Remove(const VLXKDMInstance& instance)
{
  return Call(*this, "VLXKDMInstanceSet::Remove(const VLXKDMInstance&)", slot<Slot::InstanceSet_remove>)
      .with(instance)
      .run();
}

// The by-position overload uses the removeAt slot, not the remove slot taken by the instance
// overload.
long VLXKDMInstanceSet::Remove(int position)
{
  return Call(*this, "VLXKDMInstanceSet::Remove(int)", slot<Slot::InstanceSet_removeAt>).with(position).run();
}

long VLXKDMInstanceSet::RemoveAll()
{
  return Call(*this, "VLXKDMInstanceSet::RemoveAll()", slot<Slot::InstanceSet_removeAll>).run();
}
