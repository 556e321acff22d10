/// \file
/// VLXListValVLXKDMDecimal (also VLXListOfVLXKDMDecimal): value list of VLXKDMDecimal, positions from 1. See VLXList.h.
#pragma once

#include "VLXKDMDecimal.h"
#include "VLXList.h"

/// \class VLXListValVLXKDMDecimal
/// A value list of VLXKDMDecimal (a VLXList: positions from 1, elements copied), the native form of a
/// multi-valued Decimal attribute.

/// \typedef VLXListOfVLXKDMDecimal
/// The other name of VLXListValVLXKDMDecimal.

VLX_DECLARE_VALUE_LIST(VLXListValVLXKDMDecimal, VLXKDMDecimal, VLXListOfVLXKDMDecimal)
