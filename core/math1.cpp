#include "math1.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace Vexmar::math {

double min(double x0, double x1) { return x1 > x0 ? x0 : x1; }
double max(double x0, double x1) { return x0 > x1 ? x0 : x1; }

double sign(double x)
{
    if (x > 0)
        return 1;
    if (x == 0)
        return 0;
    return -1;
}

double ld(double x) { return std::log(x) / 0.6931471805599453; }

// The C library's fmod, computed in 64-bit integers where both operands are whole numbers
// below 2^53 in magnitude (exact there, so the bits are the same, -0 included); the library
// is several times slower on them.
double fmod(double x, double y)
{
    constexpr double LIMIT = 9007199254740992.0; // 2^53
    if (std::fabs(x) < LIMIT && std::fabs(y) < LIMIT && y != 0) {
        const auto a = static_cast<int64_t>(x);
        const auto b = static_cast<int64_t>(y);
        if (static_cast<double>(a) == x && static_cast<double>(b) == y) {
            const int64_t r = a % b; // the sign of the dividend, as fmod
            return r == 0 ? std::copysign(0.0, x) : static_cast<double>(r);
        }
    }
    return std::fmod(x, y);
}

double ip(double x)
{
    double whole;
    std::modf(x, &whole);
    return whole;
}

double fp(double x)
{
    double whole;
    return std::modf(x, &whole);
}

// Our own generator of 15-bit integers (the C library's rand has another range and
// shares its state with everything else in the process).
double srand()
{
    rand_state = static_cast<uint32_t>(std::time(nullptr));
    return 0;
}

double rand()
{
    rand_state = rand_state * 1103515245u + 12345u;
    return ((rand_state >> 16) & 0x7FFF) / 32767.0;
}

} // namespace Vexmar::math
