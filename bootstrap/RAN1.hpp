// The portable uniform random number generator of the bootstrap.
#pragma once

#include <cstdint>

// A value in [0, 1]; RAN1_FAILED, after "\r ran1: Error in ran1\n", when its
// guard finds a slot outside the shuffle table, which cannot arise.
float ran1(std::int16_t* idum);

constexpr float RAN1_FAILED = -1.0f;
