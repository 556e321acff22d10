/// \file
/// VLXListValVLXBinary (also VLXListOfVLXBinary): value list of VLXBinary, positions from 1. See VLXList.h.
#ifndef VLXListValVLXBinary_h
#define VLXListValVLXBinary_h

#include "VLXList.h"
#include "VLXBinary.h"

/// \class VLXListValVLXBinary
/// A value list of VLXBinary (a VLXList: positions from 1, elements copied), the native form of a multi-valued Binary attribute.
/// Made empty, with a size hint (room reserved), or as a copy of any VLXList of its element type.

/// \typedef VLXListOfVLXBinary
/// The other name of VLXListValVLXBinary.

VLX_DECLARE_VALUE_LIST(VLXListValVLXBinary, VLXBinary, VLXListOfVLXBinary)

#endif
