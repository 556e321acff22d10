/// \file
/// VLXRawColldouble (also VLXListOfDouble): value list of double, positions from 1. See VLXList.h.
#ifndef VLXRawColldouble_h
#define VLXRawColldouble_h

#include "VLXList.h"

/// \class VLXRawColldouble
/// A value list of double (a VLXList: positions from 1, elements copied), the native form of a multi-valued Double attribute.
/// Made empty, with a size hint (room reserved), or as a copy of any VLXList of its element type.

/// \typedef VLXListOfDouble
/// The other name of VLXRawColldouble.

VLX_DECLARE_VALUE_LIST(VLXRawColldouble, double, VLXListOfDouble)

#endif
