#pragma once
// The small numeric built-ins.

namespace Vexmar::math {

double min(double x0, double x1);
double max(double x0, double x1);
double sign(double x);
double ld(double x);
double ip(double x);
double fp(double x);
double fmod(double x, double y);
double srand();
double rand();

} // namespace Vexmar::math

#include <cstdint>

namespace Vexmar::math {
// State of the generator behind rand and srand; the same sequence in every run until srand.
extern uint32_t rand_state;
} // namespace Vexmar::math
