/*
 * Proxy methods for a set of models forward each operation to the Java set as a single Call on
 * this object and return a long status, with any result in an out parameter. Models are reached by
 * position or by class name, and each overload has its own slot. Add and every Remove overload end
 * with run() because they only change the set.
 */
#include "VLXKDMModelSet.h"

#include "CallFrame.h"
#include "ProxyMembers.h"

using namespace corvexa;

VLXKDM_PROXY_DEFINITIONS(VLXKDMModelSet)

long VLXKDMModelSet::GetCount(int& count) const
{
  return Call(*this, "VLXKDMModelSet::GetCount(int&)", slot<Slot::ModelSet_getCount>).returning(count);
}

// By position, through the getItemAt slot; the name overload below uses a different slot.
long VLXKDMModelSet::GetItem(int position, VLXKDMModel& model) const
{
  return Call(*this, "VLXKDMModelSet::GetItem(int, VLXKDMModel&)", slot<Slot::ModelSet_getItemAt>)
      .with(position)
      .returning(model);
}

long VLXKDMModelSet::GetItem(const VLXUnicodeString& className, VLXKDMModel& model) const
{
  return Call(*this, "VLXKDMModelSet::GetItem(const VLXUnicodeString&, VLXKDMModel&)",
              slot<Slot::ModelSet_getItemNamed>)
      .with(className)
      .returning(model);
}

long VLXKDMModelSet::Includes(const VLXUnicodeString& className, VLXBoolean& included) const
{
  // Includes is the only method in this file that asks the builder for rawConversionCode before
  // its argument is added.
  return Call(*this, "VLXKDMModelSet::Includes(const VLXUnicodeString&, VLXBoolean&)", slot<Slot::ModelSet_includes>)
      .rawConversionCode()
      .with(className)
      .returning(included);
}

// IndexOf has two overloads, one for a class definition and one for a class name, each with its
// own slot.
long VLXKDMModelSet::IndexOf(const VLXKDMClassDef& classDef, int& position) const
{
  return Call(*this, "VLXKDMModelSet::IndexOf(const VLXKDMClassDef&, int&)", slot<Slot::ModelSet_indexOf>)
      .with(classDef)
      .returning(position);
}

long VLXKDMModelSet::IndexOf(const VLXUnicodeString& className, int& position) const
{
  return Call(*this, "VLXKDMModelSet::IndexOf(const VLXUnicodeString&, int&)", slot<Slot::ModelSet_indexOfNamed>)
      .with(className)
      .returning(position);
}

long VLXKDMModelSet::Add(const VLXKDMModel& model)
{
  return Call(*this, "VLXKDMModelSet::Add(const VLXKDMModel&)", slot<Slot::ModelSet_add>).with(model).run();
}

// Remove has three overloads, by class definition, by name or by position, and each maps to its
// own slot.
long VLXKDMModelSet::Remove(const VLXKDMClassDef& classDef)
{
  return Call(*this, "VLXKDMModelSet::Remove(const VLXKDMClassDef&)", slot<Slot::ModelSet_remove>).with(classDef).run();
}

long VLXKDMModelSet::Remove(const VLXUnicodeString& className)
{
  return Call(*this, "VLXKDMModelSet::Remove(const VLXUnicodeString&)", slot<Slot::ModelSet_removeNamed>)
      .with(className)
      .run();
}

long VLXKDMModelSet::Remove(int position)
{
  return Call(*this, "VLXKDMModelSet::Remove(int)", slot<Slot::ModelSet_removeAt>).with(position).run();
}
