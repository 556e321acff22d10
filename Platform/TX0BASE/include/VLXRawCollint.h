/// \file
/// VLXRawCollint (also VLXListOfInt): value list of int, positions from 1. See VLXList.h.
#ifndef VLXRawCollint_h
#define VLXRawCollint_h

#include "VLXList.h"

/// \class VLXRawCollint
/// A value list of int (a VLXList: positions from 1, elements copied), the native form of a multi-valued Integer attribute.
/// Made empty, with a size hint (room reserved), or as a copy of any VLXList of its element type.

/// \typedef VLXListOfInt
/// The other name of VLXRawCollint.

VLX_DECLARE_VALUE_LIST(VLXRawCollint, int, VLXListOfInt)

#endif
