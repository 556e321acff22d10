/// \file
/// VLXListValVLXBoolean (also VLXListOfVLXBoolean): value list of VLXBoolean, positions from 1. See VLXList.h.
#ifndef VLXListValVLXBoolean_h
#define VLXListValVLXBoolean_h

#include "VLXList.h"
#include "VLXResult.h"

/// \class VLXListValVLXBoolean
/// A value list of VLXBoolean (a VLXList: positions from 1, elements copied), the native form of a multi-valued Boolean attribute (each element 0 or 1 when read).
/// Made empty, with a size hint (room reserved), or as a copy of any VLXList of its element type.

/// \typedef VLXListOfVLXBoolean
/// The other name of VLXListValVLXBoolean.

VLX_DECLARE_VALUE_LIST(VLXListValVLXBoolean, VLXBoolean, VLXListOfVLXBoolean)

#endif
