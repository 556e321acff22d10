/*
 * Wraps a Java attribute definition object so its properties can be read and set from C++. Every
 * method builds a call frame, with Construct for Build and Call for the rest. The frame carries
 * the method's own signature text, for error reports, and the binding-table slot of the Java
 * member. Arguments are added with with. A frame ends with returning, which lands the Java answer
 * in the out parameter, or with run for setters. The long the frame gives back is the method's
 * result. Enum setters add a report tuple with an assertion text, this file's fixed path and a
 * fixed line.
 */
#include "VLXKDMAttributeDef.h"

#include "CallFrame.h"
#include "ProxyMembers.h"
#include "VLXKDMClassDef.h"
#include "Variadic.h"

using namespace corvexa;

namespace {
// Fixed report path (and lines): callers and their tests match on them; keep them as they are.
const char* const kSource = "Tessara\\Corvexa.m\\src\\VLXKDMAttributeDef.cpp";
}  // namespace

// Gives this proxy its defaulted copy, move and destructor members and an AcceptObject that checks
// a Java object against the AttributeDef class slot.
VLXKDM_PROXY_DEFINITIONS(VLXKDMAttributeDef)

long VLXKDMAttributeDef::Build(const VLXUnicodeString& name, VLXKDMAttributeType::Type type)
{
  // Uses the two-argument constructor slot: the name, then the type converted through Enum. The
  // tuple {"AssertionFailed:type != NULL", kSource, 41} is the report data used for the type. Its
  // line number is kept as it is, like the path.
  return Construct(*this, "VLXKDMAttributeDef::Build(const VLXUnicodeString&, VLXKDMAttributeType::Type)",
                   slot<Slot::AttributeDef_new_name_type>)
      .rawConversionCode()
      .with(name, Enum(type, {"AssertionFailed:type != NULL", kSource, 41}))
      .construct();
}

// The Java string answer is converted into name by returning.
long VLXKDMAttributeDef::GetAttributeName(VLXUnicodeString& name) const
{
  return Call(*this, "VLXKDMAttributeDef::GetAttributeName(VLXUnicodeString&)",
              slot<Slot::AttributeDef_getAttributeName>)
      .returning(name);
}

// Wrapping the out parameter in Enum makes returning convert the Java answer into
// VLXKDMAttributeType::Type.
long VLXKDMAttributeDef::GetAttributeType(VLXKDMAttributeType::Type& type) const
{
  return Call(*this, "VLXKDMAttributeDef::GetAttributeType(VLXKDMAttributeType::Type&)",
              slot<Slot::AttributeDef_getAttributeType>)
      .returning(Enum(type));
}

long VLXKDMAttributeDef::GetUuid(VLXUnicodeString& uuid) const
{
  return Call(*this, "VLXKDMAttributeDef::GetUuid(VLXUnicodeString&)", slot<Slot::AttributeDef_getUuid>)
      .returning(uuid);
}

// Sends uuid to the setUuid slot. Unlike SetQKAComment, this frame does not use rawConversionCode.
long VLXKDMAttributeDef::SetUuid(const VLXUnicodeString& uuid)
{
  return Call(*this, "VLXKDMAttributeDef::SetUuid(const VLXUnicodeString&)", slot<Slot::AttributeDef_setUuid>)
      .with(uuid)
      .run();
}

long VLXKDMAttributeDef::GetQKAComment(VLXUnicodeString& comment) const
{
  return Call(*this, "VLXKDMAttributeDef::GetQKAComment(VLXUnicodeString&)", slot<Slot::AttributeDef_getQKAComment>)
      .returning(comment);
}

// This frame is switched to rawConversionCode before the comment is added, as Build and the list
// overload of SetTargetNames also do.
long VLXKDMAttributeDef::SetQKAComment(const VLXUnicodeString& comment)
{
  return Call(*this, "VLXKDMAttributeDef::SetQKAComment(const VLXUnicodeString&)",
              slot<Slot::AttributeDef_setQKAComment>)
      .rawConversionCode()
      .with(comment)
      .run();
}

// The Java list answer lands in names, a VLXListOfVLXUnicodeString.
long VLXKDMAttributeDef::GetTargetNames(VLXListOfVLXUnicodeString& names) const
{
  return Call(*this, "VLXKDMAttributeDef::GetTargetNames(VLXListOfVLXUnicodeString&)",
              slot<Slot::AttributeDef_getTargetNames>)
      .returning(names);
}

long VLXKDMAttributeDef::SetTargetNames(const VLXListOfVLXUnicodeString& names)
{
  return Call(*this, "VLXKDMAttributeDef::SetTargetNames(const VLXListOfVLXUnicodeString&)",
              slot<Slot::AttributeDef_setTargetNames>)
      .rawConversionCode()
      .with(names)
      .run();
}

// The count trailing texts are gathered by VLXKDM_GATHER_THEN, through GatherTexts, into a
// VLXListValVLXUnicodeString. The macro hands them to SetTargetNames, and the report name given is
// that of this variadic form.
long VLXKDMAttributeDef::SetTargetNames(int count, ...)
{
  VLXKDM_GATHER_THEN(VLXListValVLXUnicodeString, GatherTexts, "VLXKDMAttributeDef::SetTargetNames(int, ...)",
                     SetTargetNames);
}

long VLXKDMAttributeDef::GetTargetRefs(VLXListOfVLXUnicodeString& refs) const
{
  return Call(*this, "VLXKDMAttributeDef::GetTargetRefs(VLXListOfVLXUnicodeString&)",
              slot<Slot::AttributeDef_getTargetRefs>)
      .returning(refs);
}

// Unlike SetTargetNames, this setter's frame does not use rawConversionCode.
long VLXKDMAttributeDef::SetTargetRefs(const VLXListOfVLXUnicodeString& refs)
{
  return Call(*this, "VLXKDMAttributeDef::SetTargetRefs(const VLXListOfVLXUnicodeString&)",
              slot<Slot::AttributeDef_setTargetRefs>)
      .with(refs)
      .run();
}

// Works like the variadic SetTargetNames, but passes the gathered texts to SetTargetRefs.
long VLXKDMAttributeDef::SetTargetRefs(int count, ...)
{
  VLXKDM_GATHER_THEN(VLXListValVLXUnicodeString, GatherTexts, "VLXKDMAttributeDef::SetTargetRefs(int, ...)",
                     SetTargetRefs);
}

long VLXKDMAttributeDef::GetAggregationType(VLXKDMAggregationType::Type& type) const
{
  return Call(*this, "VLXKDMAttributeDef::GetAggregationType(VLXKDMAggregationType::Type&)",
              slot<Slot::AttributeDef_getAggregationType>)
      .returning(Enum(type));
}

long VLXKDMAttributeDef::SetAggregationType(VLXKDMAggregationType::Type type)
{
  return Call(*this, "VLXKDMAttributeDef::SetAggregationType(VLXKDMAggregationType::Type)",
              slot<Slot::AttributeDef_setAggregationType>)
      .with(Enum(type, {"AssertionFailed:agg != NULL", kSource, 139}))
      .run();
}

long VLXKDMAttributeDef::GetAccessMode(VLXKDMAccessMode::Mode& mode) const
{
  return Call(*this, "VLXKDMAttributeDef::GetAccessMode(VLXKDMAccessMode::Mode&)",
              slot<Slot::AttributeDef_getAccessMode>)
      .returning(Enum(mode));
}

long VLXKDMAttributeDef::SetAccessMode(VLXKDMAccessMode::Mode mode)
{
  return Call(*this, "VLXKDMAttributeDef::SetAccessMode(VLXKDMAccessMode::Mode)",
              slot<Slot::AttributeDef_setAccessMode>)
      .with(Enum(mode, {"AssertionFailed:mode != NULL", kSource, 245}))
      .run();
}

long VLXKDMAttributeDef::GetSoftwareVisibility(VLXKDMVisibility::Mode& visibility) const
{
  return Call(*this, "VLXKDMAttributeDef::GetSoftwareVisibility(VLXKDMVisibility::Mode&)",
              slot<Slot::AttributeDef_getSoftwareVisibility>)
      .returning(Enum(visibility));
}

long VLXKDMAttributeDef::SetSoftwareVisibility(VLXKDMVisibility::Mode visibility)
{
  return Call(*this, "VLXKDMAttributeDef::SetSoftwareVisibility(VLXKDMVisibility::Mode)",
              slot<Slot::AttributeDef_setSoftwareVisibility>)
      .with(Enum(visibility, {"AssertionFailed:vis != NULL", kSource, 290}))
      .run();
}

// Returns the int answer of the getLength slot into length, with no conversion wrapper.
long VLXKDMAttributeDef::GetLength(int& length) const
{
  return Call(*this, "VLXKDMAttributeDef::GetLength(int&)", slot<Slot::AttributeDef_getLength>).returning(length);
}

long VLXKDMAttributeDef::SetLength(int length)
{
  return Call(*this, "VLXKDMAttributeDef::SetLength(int)", slot<Slot::AttributeDef_setLength>).with(length).run();
}

// Like the other Is* getters, this lands a VLXBoolean. The setters pass a VLXBoolean back the same
// way.
long VLXKDMAttributeDef::IsMandatory(VLXBoolean& isMandatory) const
{
  return Call(*this, "VLXKDMAttributeDef::IsMandatory(VLXBoolean&)", slot<Slot::AttributeDef_isMandatory>)
      .returning(isMandatory);
}

long VLXKDMAttributeDef::SetMandatory(VLXBoolean isMandatory)
{
  return Call(*this, "VLXKDMAttributeDef::SetMandatory(VLXBoolean)", slot<Slot::AttributeDef_setMandatory>)
      .with(isMandatory)
      .run();
}

long VLXKDMAttributeDef::IsMultiValuated(VLXBoolean& isMultiValuated) const
{
  return Call(*this, "VLXKDMAttributeDef::IsMultiValuated(VLXBoolean&)", slot<Slot::AttributeDef_isMultiValuated>)
      .returning(isMultiValuated);
}

long VLXKDMAttributeDef::SetMultiValuation(VLXBoolean isMultiValuated)
{
  return Call(*this, "VLXKDMAttributeDef::SetMultiValuation(VLXBoolean)", slot<Slot::AttributeDef_setMultiValuation>)
      .with(isMultiValuated)
      .run();
}

long VLXKDMAttributeDef::IsUnique(VLXBoolean& isUnique) const
{
  return Call(*this, "VLXKDMAttributeDef::IsUnique(VLXBoolean&)", slot<Slot::AttributeDef_isUnique>)
      .returning(isUnique);
}

long VLXKDMAttributeDef::SetUnicity(VLXBoolean isUnique)
{
  return Call(*this, "VLXKDMAttributeDef::SetUnicity(VLXBoolean)", slot<Slot::AttributeDef_setUnicity>)
      .with(isUnique)
      .run();
}

// The answer lands in a VLXKDMClassDef proxy, the type declared in VLXKDMClassDef.cpp.
long VLXKDMAttributeDef::GetClassDef(VLXKDMClassDef& classDef) const
{
  return Call(*this, "VLXKDMAttributeDef::GetClassDef(VLXKDMClassDef&)", slot<Slot::AttributeDef_getClassDef>)
      .returning(classDef);
}

// Returns the Java object's toString text in text.
long VLXKDMAttributeDef::ToString(VLXUnicodeString& text) const
{
  return Call(*this, "VLXKDMAttributeDef::ToString(VLXUnicodeString&)", slot<Slot::AttributeDef_toString>)
      .returning(text);
}
