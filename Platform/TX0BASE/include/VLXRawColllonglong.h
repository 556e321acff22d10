/// \file
/// VLXRawColllonglong (also VLXListOfLongLong): value list of long long, positions from 1. See VLXList.h.
#ifndef VLXRawColllonglong_h
#define VLXRawColllonglong_h

#include "VLXList.h"

/// \class VLXRawColllonglong
/// A value list of long long (a VLXList: positions from 1, elements copied), the native form of a multi-valued Long attribute.
/// Made empty, with a size hint (room reserved), or as a copy of any VLXList of its element type.

/// \typedef VLXListOfLongLong
/// The other name of VLXRawColllonglong.

VLX_DECLARE_VALUE_LIST(VLXRawColllonglong, long long, VLXListOfLongLong)

#endif
