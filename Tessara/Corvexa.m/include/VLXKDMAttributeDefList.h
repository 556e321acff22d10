/// \file
/// The proxy of a class definition's attribute list.
#pragma once

#include "VLXKDMAttributeDef.h"
#include "VLXKDMJavaObject.h"
#include "VLXUnicodeString.h"

/// The attribute definitions of one class definition, reached through VLXKDMClassDef::GetAttributes.
/// Positions pass to Java unchanged and count from 0; IndexOf answers -1 for an absent item, GetItem
/// by name detaches the out-proxy; a position out of range fails with the Java side's error.
class CORVEXA_API VLXKDMAttributeDefList : public VLXKDMJavaObject {
  VLXKDM_PROXY_SPECIAL_MEMBERS(VLXKDMAttributeDefList)

 public:
  /// The number of attribute definitions.
  long GetCount(int& count) const;
  /// Attaches item to the definition at position (from 0), or to the one named name.
  ///@{
  long GetItem(int position, VLXKDMAttributeDef& item) const;
  long GetItem(const VLXUnicodeString& name, VLXKDMAttributeDef& item) const;
  ///@}
  /// Whether the class has an attribute named name.
  long Includes(const VLXUnicodeString& name, VLXBoolean& included) const;
  /// The position (from 0) of item (by identity) or of the attribute named name; -1 when absent.
  ///@{
  long IndexOf(const VLXKDMAttributeDef& item, int& position) const;
  long IndexOf(const VLXUnicodeString& name, int& position) const;
  ///@}
  /// Adds item (built with VLXKDMAttributeDef::Build) to the class.
  long Add(const VLXKDMAttributeDef& item);
  /// Removes an attribute definition from the class: item, the one named name, or the one at
  /// position.
  ///@{
  long Remove(const VLXKDMAttributeDef& item);
  long Remove(const VLXUnicodeString& name);
  long Remove(int position);
  ///@}
};
