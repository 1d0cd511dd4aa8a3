/*
 * Turns integers into text in the caller's buffer: both overloads hand an unsigned magnitude to
 * one digit writer, the signed one after writing a minus sign, and return the buffer's start.
 */
#include "itoa.h"

namespace {

const char DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Writes the digits most significant first and terminates them.
char* writeDigits(unsigned int value, char* out, int base)
{
    if (base < 2 || base > 36)
        base = 10;
    // Holds up to 32 digits, as many as an unsigned value needs in base 2.
    char reversed[32];
    int n = 0;
    // A do-while, so zero still writes the single digit "0".
    do {
        reversed[n++] = DIGITS[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    } while (value != 0);
    while (n > 0)
        *out++ = reversed[--n];
    *out = 0;
    return out;
}

} // namespace

char* itoa(unsigned int value, char* buffer, int base)
{
    writeDigits(value, buffer, base);
    return buffer;
}

char* itoa(int value, char* buffer, int base)
{
    char* out = buffer;
    unsigned int magnitude = static_cast<unsigned int>(value);
    if (value < 0) {
        *out++ = '-';
        // Unsigned negation keeps -2^31 representable.
        magnitude = 0u - magnitude;
    }
    writeDigits(magnitude, out, base);
    return buffer;
}
