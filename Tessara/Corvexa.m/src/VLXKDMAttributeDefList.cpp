/*
 * Wraps a Java list of attribute definitions. Each method builds a Call frame with its signature
 * text and one binding-table slot, adds any position, name or item with with, and either lands the
 * answer with returning or ends with run. Overloads that share a C++ name map to different Java
 * members: by position or by name, by item or by name.
 */
#include "VLXKDMAttributeDefList.h"

#include "CallFrame.h"
#include "ProxyMembers.h"

using namespace corvexa;

// Gives this proxy its defaulted special members and an AcceptObject that checks objects against
// the AttributeDefList class slot.
VLXKDM_PROXY_DEFINITIONS(VLXKDMAttributeDefList)

long VLXKDMAttributeDefList::GetCount(int& count) const
{
  return Call(*this, "VLXKDMAttributeDefList::GetCount(int&)", slot<Slot::AttributeDefList_getCount>).returning(count);
}

// The position is passed to the getItemAt slot as it is. The name overload below uses
// getItemNamed.
long VLXKDMAttributeDefList::GetItem(int position, VLXKDMAttributeDef& item) const
{
  return Call(*this, "VLXKDMAttributeDefList::GetItem(int, VLXKDMAttributeDef&)",
              slot<Slot::AttributeDefList_getItemAt>)
      .with(position)
      .returning(item);
}

long VLXKDMAttributeDefList::GetItem(const VLXUnicodeString& name, VLXKDMAttributeDef& item) const
{
  return Call(*this, "VLXKDMAttributeDefList::GetItem(const VLXUnicodeString&, VLXKDMAttributeDef&)",
              slot<Slot::AttributeDefList_getItemNamed>)
      .with(name)
      .returning(item);
}

long VLXKDMAttributeDefList::Includes(const VLXUnicodeString& name, VLXBoolean& included) const
{
  return Call(*this, "VLXKDMAttributeDefList::Includes(const VLXUnicodeString&, VLXBoolean&)",
              slot<Slot::AttributeDefList_includes>)
      .with(name)
      .returning(included);
}

// Finds the position of an attribute definition proxy. The next overload finds it by name through
// a separate slot.
long VLXKDMAttributeDefList::IndexOf(const VLXKDMAttributeDef& item, int& position) const
{
  return Call(*this, "VLXKDMAttributeDefList::IndexOf(const VLXKDMAttributeDef&, int&)",
              slot<Slot::AttributeDefList_indexOf>)
      .with(item)
      .returning(position);
}

long VLXKDMAttributeDefList::IndexOf(const VLXUnicodeString& name, int& position) const
{
  return Call(*this, "VLXKDMAttributeDefList::IndexOf(const VLXUnicodeString&, int&)",
              slot<Slot::AttributeDefList_indexOfNamed>)
      .with(name)
      .returning(position);
}

long VLXKDMAttributeDefList::Add(const VLXKDMAttributeDef& item)
{
  return Call(*this, "VLXKDMAttributeDefList::Add(const VLXKDMAttributeDef&)", slot<Slot::AttributeDefList_add>)
      .with(item)
      .run();
}

long VLXKDMAttributeDefList::Remove(const VLXKDMAttributeDef& item)
{
  return Call(*this, "VLXKDMAttributeDefList::Remove(const VLXKDMAttributeDef&)", slot<Slot::AttributeDefList_remove>)
      .with(item)
      .run();
}

long VLXKDMAttributeDefList::Remove(const VLXUnicodeString& name)
{
  return Call(*this, "VLXKDMAttributeDefList::Remove(const VLXUnicodeString&)",
              slot<Slot::AttributeDefList_removeNamed>)
      .with(name)
      .run();
}

// Removal by position uses the removeAt slot. The two overloads above use remove and removeNamed.
long VLXKDMAttributeDefList::Remove(int position)
{
  return Call(*this, "VLXKDMAttributeDefList::Remove(int)", slot<Slot::AttributeDefList_removeAt>).with(position).run();
}
