/// \file
/// The proxy of an attribute definition.
#pragma once

#include "VLXKDMJavaObject.h"
#include "VLXKDMSchemaTypes.h"
#include "VLXListValVLXUnicodeString.h"
#include "VLXUnicodeString.h"

class VLXKDMClassDef;

/// An attribute definition: its name and value type (fixed when it is built), uuid, comment, target
/// names and references, aggregation, access mode, visibility, length and flags. Every operation but
/// Build needs a built proxy; on failure, out-parameters are left as they were.
class CORVEXA_API VLXKDMAttributeDef : public VLXKDMJavaObject {
  VLXKDM_PROXY_SPECIAL_MEMBERS(VLXKDMAttributeDef)

 public:
  /// Attaches this proxy to a new Java attribute definition, owned by no class yet (see
  /// VLXKDMAttributeDefList::Add). A type that is not an enumerator is reported through
  /// VLXFatalError before the name is looked at; a name that is not well-formed UTF-8 returns the
  /// converter's own code and creates nothing.
  long Build(const VLXUnicodeString& name, VLXKDMAttributeType::Type type);

  /// The attribute's name.
  long GetAttributeName(VLXUnicodeString& name) const;
  /// The attribute's value type. Writes VLXKDMAttributeType::String when the Java side answers null
  /// or an unknown object.
  long GetAttributeType(VLXKDMAttributeType::Type& type) const;
  /// The definition's uuid, and its setter.
  ///@{
  long GetUuid(VLXUnicodeString& uuid) const;
  long SetUuid(const VLXUnicodeString& uuid);
  ///@}
  /// The definition's comment (the documentation of a schema's element).
  long GetQKAComment(VLXUnicodeString& comment) const;
  /// Sets the comment. A comment that is not well-formed UTF-8 returns the converter's own code.
  long SetQKAComment(const VLXUnicodeString& comment);

  /// The classes a relationship may point to.
  long GetTargetNames(VLXListOfVLXUnicodeString& names) const;
  /// Sets the target class names. Names that are not well-formed UTF-8 return the converter's own
  /// code. For an attribute of a class of a replica, each name must be a class of that replica (else
  /// it fails, naming it, and changes nothing); names set before their classes exist are checked by
  /// the replica's Commit.
  long SetTargetNames(const VLXListOfVLXUnicodeString& names);
  /// As the list form: exactly count NUL-terminated texts (const char*) must follow (a null one is
  /// the empty text); 0 sets none; a negative count fails with VLX_E_INVALIDARG, changing nothing.
  long SetTargetNames(int count, ...);
  /// The target references of a relationship (names of what it refers to, kept as given), and the
  /// list setter.
  ///@{
  long GetTargetRefs(VLXListOfVLXUnicodeString& refs) const;
  long SetTargetRefs(const VLXListOfVLXUnicodeString& refs);
  ///@}
  /// As the list form: exactly count NUL-terminated texts (const char*) must follow (a null one is
  /// the empty text); 0 sets none; a negative count fails with VLX_E_INVALIDARG, changing nothing.
  long SetTargetRefs(int count, ...);

  /// How a relationship holds its targets. Leaves type as the caller set it when the Java side
  /// answers null or an unknown object.
  long GetAggregationType(VLXKDMAggregationType::Type& type) const;
  /// Sets the aggregation; a value that is not an enumerator is reported through VLXFatalError.
  long SetAggregationType(VLXKDMAggregationType::Type type);
  /// The access mode. Writes VLXKDMAccessMode::Read when the Java side answers null or an unknown
  /// object.
  long GetAccessMode(VLXKDMAccessMode::Mode& mode) const;
  /// Sets the access mode; a value that is not an enumerator is reported through VLXFatalError.
  long SetAccessMode(VLXKDMAccessMode::Mode mode);
  /// The software visibility. Writes VLXKDMVisibility::Public when the Java side answers null or an
  /// unknown object.
  long GetSoftwareVisibility(VLXKDMVisibility::Mode& visibility) const;
  /// Sets the visibility; a value that is not an enumerator is reported through VLXFatalError.
  long SetSoftwareVisibility(VLXKDMVisibility::Mode visibility);

  /// The maximal length of a String (characters) or Binary (bytes) value; 0: unlimited. A negative
  /// length fails, changing nothing.
  ///@{
  long GetLength(int& length) const;
  long SetLength(int length);
  ///@}
  /// The flags: mandatory (a value is required at commit), multi-valued (the value is a list),
  /// unique (no two live instances of the class and its subclasses share a value, checked at commit). A flag is sent
  /// to Java as true for any non-zero byte; it is read back as 0 or 1.
  ///@{
  long IsMandatory(VLXBoolean& isMandatory) const;
  long SetMandatory(VLXBoolean isMandatory);
  long IsMultiValuated(VLXBoolean& isMultiValuated) const;
  long SetMultiValuation(VLXBoolean isMultiValuated);
  long IsUnique(VLXBoolean& isUnique) const;
  long SetUnicity(VLXBoolean isUnique);
  ///@}

  /// Attaches classDef to the class that holds this attribute (to nothing when none does).
  long GetClassDef(VLXKDMClassDef& classDef) const;
  /// A readable text form of the definition.
  long ToString(VLXUnicodeString& text) const;
};
