// The numeric building blocks (algocore/utils/Numeric.h) under the names the CPU pixel kernels
// use: the `half` type and, in namespace cpukernels, the float <-> half and saturating float ->
// int conversions.
#pragma once

#include "algocore/utils/Numeric.h"

namespace cpukernels {

using numeric::bitsToFloat;
using numeric::floatBits;
using numeric::floatToHalfBits;
using numeric::halfBitsToFloat;
using numeric::saturateRoundToInt;
using numeric::saturateToInt;

}  // namespace cpukernels
