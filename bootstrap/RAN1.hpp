// The portable uniform random number generator of the bootstrap.
#pragma once

#include <cstdint>

float ran1(std::int16_t* idum);
