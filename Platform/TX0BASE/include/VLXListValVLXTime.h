/// \file
/// VLXListValVLXTime (also VLXListOfVLXTime): value list of VLXTime, positions from 1. See VLXList.h.
#ifndef VLXListValVLXTime_h
#define VLXListValVLXTime_h

#include "VLXList.h"
#include "VLXTime.h"

/// \class VLXListValVLXTime
/// A value list of VLXTime (a VLXList: positions from 1, elements copied), the native form of a multi-valued Date attribute.
/// Made empty, with a size hint (room reserved), or as a copy of any VLXList of its element type.

/// \typedef VLXListOfVLXTime
/// The other name of VLXListValVLXTime.

VLX_DECLARE_VALUE_LIST(VLXListValVLXTime, VLXTime, VLXListOfVLXTime)

#endif
