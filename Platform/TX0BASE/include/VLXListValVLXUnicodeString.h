/// \file
/// VLXListValVLXUnicodeString (also VLXListOfVLXUnicodeString): value list of VLXUnicodeString, positions from 1. See
/// VLXList.h.
#ifndef VLXListValVLXUnicodeString_h
#define VLXListValVLXUnicodeString_h

#include "VLXList.h"
#include "VLXUnicodeString.h"

/// \class VLXListValVLXUnicodeString
/// A value list of VLXUnicodeString (a VLXList: positions from 1, elements copied), the native form of a multi-valued String attribute, and of lists of names.
/// Made empty, with a size hint (room reserved), or as a copy of any VLXList of its element type.

/// \typedef VLXListOfVLXUnicodeString
/// The other name of VLXListValVLXUnicodeString.

VLX_DECLARE_VALUE_LIST(VLXListValVLXUnicodeString, VLXUnicodeString, VLXListOfVLXUnicodeString)

#endif
