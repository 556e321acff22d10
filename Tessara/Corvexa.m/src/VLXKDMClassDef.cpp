/*
 * Wraps a Java class definition object so its names, flags, enums and attribute list can be read
 * and set from C++. The Build overloads use Construct frames with a constructor slot, and every
 * other method uses a Call frame. Each frame carries the method's signature text for reports and a
 * binding-table slot. Arguments are added with with, answers land in out parameters through
 * returning, and setters end with run. Enum setters attach report tuples holding this file's fixed
 * path and fixed lines.
 */
#include "VLXKDMClassDef.h"

#include "CallFrame.h"
#include "ProxyMembers.h"
#include "Variadic.h"

using namespace corvexa;

namespace {
// Fixed report path (and lines): callers and their tests match on them; keep them as they are.
const char* const kSource = "Tessara\\Corvexa.m\\src\\VLXKDMClassDef.cpp";
}  // namespace

// Gives this proxy its defaulted special members and an AcceptObject that checks Java objects
// against the ClassDef class slot.
VLXKDM_PROXY_DEFINITIONS(VLXKDMClassDef)

long VLXKDMClassDef::Build(const VLXUnicodeString& name)
{
  // Uses the constructor slot that takes a name. The overload below uses a constructor slot with
  // no argument.
  return Construct(*this, "VLXKDMClassDef::Build(const VLXUnicodeString&)", slot<Slot::ClassDef_new_name>)
      .with(name)
      .construct();
}

// Construct with no with step calls the no-argument constructor slot.
long VLXKDMClassDef::Build()
{
  return Construct(*this, "VLXKDMClassDef::Build()", slot<Slot::ClassDef_new>).construct();
}

long VLXKDMClassDef::GetClassName(VLXUnicodeString& name) const
{
  return Call(*this, "VLXKDMClassDef::GetClassName(VLXUnicodeString&)", slot<Slot::ClassDef_getClassName>)
      .returning(name);
}

long VLXKDMClassDef::SetClassName(const VLXUnicodeString& name)
{
  return Call(*this, "VLXKDMClassDef::SetClassName(const VLXUnicodeString&)", slot<Slot::ClassDef_setClassName>)
      .with(name)
      .run();
}

long VLXKDMClassDef::GetSuperName(VLXUnicodeString& name) const
{
  return Call(*this, "VLXKDMClassDef::GetSuperName(VLXUnicodeString&)", slot<Slot::ClassDef_getSuperName>)
      .returning(name);
}

long VLXKDMClassDef::SetSuperName(const VLXUnicodeString& name)
{
  return Call(*this, "VLXKDMClassDef::SetSuperName(const VLXUnicodeString&)", slot<Slot::ClassDef_setSuperName>)
      .with(name)
      .run();
}

long VLXKDMClassDef::GetUuid(VLXUnicodeString& uuid) const
{
  return Call(*this, "VLXKDMClassDef::GetUuid(VLXUnicodeString&)", slot<Slot::ClassDef_getUuid>).returning(uuid);
}

long VLXKDMClassDef::SetUuid(const VLXUnicodeString& uuid)
{
  return Call(*this, "VLXKDMClassDef::SetUuid(const VLXUnicodeString&)", slot<Slot::ClassDef_setUuid>).with(uuid).run();
}

long VLXKDMClassDef::GetQKAComment(VLXUnicodeString& comment) const
{
  return Call(*this, "VLXKDMClassDef::GetQKAComment(VLXUnicodeString&)", slot<Slot::ClassDef_getQKAComment>)
      .returning(comment);
}

long VLXKDMClassDef::SetQKAComment(const VLXUnicodeString& comment)
{
  return Call(*this, "VLXKDMClassDef::SetQKAComment(const VLXUnicodeString&)", slot<Slot::ClassDef_setQKAComment>)
      .with(comment)
      .run();
}

long VLXKDMClassDef::GetQKADerivability(VLXUnicodeString& derivability) const
{
  return Call(*this, "VLXKDMClassDef::GetQKADerivability(VLXUnicodeString&)", slot<Slot::ClassDef_getQKADerivability>)
      .returning(derivability);
}

long VLXKDMClassDef::SetQKADerivability(const VLXUnicodeString& derivability)
{
  return Call(*this, "VLXKDMClassDef::SetQKADerivability(const VLXUnicodeString&)",
              slot<Slot::ClassDef_setQKADerivability>)
      .with(derivability)
      .run();
}

// The scope names land in a VLXListOfVLXUnicodeString.
long VLXKDMClassDef::GetScopeNames(VLXListOfVLXUnicodeString& names) const
{
  return Call(*this, "VLXKDMClassDef::GetScopeNames(VLXListOfVLXUnicodeString&)", slot<Slot::ClassDef_getScopeNames>)
      .returning(names);
}

long VLXKDMClassDef::SetScopeNames(const VLXListOfVLXUnicodeString& names)
{
  return Call(*this, "VLXKDMClassDef::SetScopeNames(const VLXListOfVLXUnicodeString&)",
              slot<Slot::ClassDef_setScopeNames>)
      .with(names)
      .run();
}

// Gathers the count trailing texts, through GatherTexts, into a VLXListValVLXUnicodeString, and
// the macro passes them to the list overload of SetScopeNames.
long VLXKDMClassDef::SetScopeNames(int count, ...)
{
  VLXKDM_GATHER_THEN(VLXListValVLXUnicodeString, GatherTexts, "VLXKDMClassDef::SetScopeNames(int, ...)", SetScopeNames);
}

long VLXKDMClassDef::IsAbstract(VLXBoolean& isAbstract) const
{
  return Call(*this, "VLXKDMClassDef::IsAbstract(VLXBoolean&)", slot<Slot::ClassDef_isAbstract>).returning(isAbstract);
}

long VLXKDMClassDef::SetAbstract(VLXBoolean isAbstract)
{
  return Call(*this, "VLXKDMClassDef::SetAbstract(VLXBoolean)", slot<Slot::ClassDef_setAbstract>)
      .with(isAbstract)
      .run();
}

long VLXKDMClassDef::IsExtensible(VLXBoolean& isExtensible) const
{
  return Call(*this, "VLXKDMClassDef::IsExtensible(VLXBoolean&)", slot<Slot::ClassDef_isExtensible>)
      .returning(isExtensible);
}

long VLXKDMClassDef::SetExtensibility(VLXBoolean isExtensible)
{
  return Call(*this, "VLXKDMClassDef::SetExtensibility(VLXBoolean)", slot<Slot::ClassDef_setExtensibility>)
      .with(isExtensible)
      .run();
}

long VLXKDMClassDef::IsPersistent(VLXBoolean& isPersistent) const
{
  return Call(*this, "VLXKDMClassDef::IsPersistent(VLXBoolean&)", slot<Slot::ClassDef_isPersistent>)
      .returning(isPersistent);
}

long VLXKDMClassDef::SetPersistency(VLXBoolean isPersistent)
{
  return Call(*this, "VLXKDMClassDef::SetPersistency(VLXBoolean)", slot<Slot::ClassDef_setPersistency>)
      .with(isPersistent)
      .run();
}

long VLXKDMClassDef::GetClassType(VLXKDMClassType::Type& type) const
{
  return Call(*this, "VLXKDMClassDef::GetClassType(VLXKDMClassType::Type&)", slot<Slot::ClassDef_getClassType>)
      .returning(Enum(type));
}

long VLXKDMClassDef::SetClassType(VLXKDMClassType::Type type)
{
  return Call(*this, "VLXKDMClassDef::SetClassType(VLXKDMClassType::Type)", slot<Slot::ClassDef_setClassType>)
      .with(Enum(type, {"AssertionFailed:type != NULL", kSource, 341}))
      .run();
}

long VLXKDMClassDef::GetSoftwareVisibility(VLXKDMVisibility::Mode& visibility) const
{
  return Call(*this, "VLXKDMClassDef::GetSoftwareVisibility(VLXKDMVisibility::Mode&)",
              slot<Slot::ClassDef_getSoftwareVisibility>)
      .returning(Enum(visibility));
}

// Passes the visibility through Enum together with its fixed report tuple.
long VLXKDMClassDef::SetSoftwareVisibility(VLXKDMVisibility::Mode visibility)
{
  return Call(*this, "VLXKDMClassDef::SetSoftwareVisibility(VLXKDMVisibility::Mode)",
              slot<Slot::ClassDef_setSoftwareVisibility>)
      .with(Enum(visibility, {"AssertionFailed:vis != NULL", kSource, 211}))
      .run();
}

// The answer lands in a VLXKDMAttributeDefList proxy, whose own calls are defined in
// VLXKDMAttributeDefList.cpp.
long VLXKDMClassDef::GetAttributes(VLXKDMAttributeDefList& attributes) const
{
  return Call(*this, "VLXKDMClassDef::GetAttributes(VLXKDMAttributeDefList&)", slot<Slot::ClassDef_getAttributes>)
      .returning(attributes);
}

// Returns the Java object's toString text in text, like the ToString of the attribute definition.
long VLXKDMClassDef::ToString(VLXUnicodeString& text) const
{
  return Call(*this, "VLXKDMClassDef::ToString(VLXUnicodeString&)", slot<Slot::ClassDef_toString>).returning(text);
}
