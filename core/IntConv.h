#pragma once
// The language's conversions from a number to an integer. Out-of-range double to
// integer conversion is undefined in C++, so every range and NaN test lives here.

#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace Vexmar {

// Toward zero to a signed 32-bit integer; out of range, infinite or NaN gives -2^31.
inline int32_t trunc32(double x)
{
#if defined(__x86_64__)
    // The processor's own truncation gives -2^31 for every such number: one instruction.
    return _mm_cvttsd_si32(_mm_set_sd(x));
#else
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(x);
#endif
}

// Toward zero to a signed 64-bit integer; out of range, infinite or NaN gives -2^63.
inline int64_t trunc64(double x)
{
#if defined(__x86_64__)
    return _mm_cvttsd_si64(_mm_set_sd(x));
#else
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(x);
#endif
}

// The low 32 bits of the 64-bit truncation, unsigned (-1 gives 4294967295, NaN gives 0).
inline uint32_t pattern32(double x)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(trunc64(x)));
}

// Casts and printf integer conversions: the 64-bit truncation for non-negative
// numbers, the 32-bit truncation for negative ones and NaN; the low 32 bits.
inline uint32_t castBits32(double x)
{
    if (x >= 0)
        return pattern32(x);
    return static_cast<uint32_t>(trunc32(x));
}

} // namespace Vexmar
