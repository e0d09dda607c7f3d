#include "core/math/random_number_generator.h"

#include <algorithm>
#include <cmath>

RandomNumberGenerator::RandomNumberGenerator() {
	set_seed(0);
}

void RandomNumberGenerator::set_seed(uint64_t p_seed) {
	seed = p_seed;
	// The library starts from state 0, steps, adds the seed and steps again.
	pcg.seed(p_seed, STREAM);
}

float RandomNumberGenerator::randf() {
	const uint32_t scale_draw = pcg();
	if (scale_draw == 0) {
		return 0.0f;
	}
	// The leading zeros of the first output choose the power of two, the
	// second gives the significand. The conversion rounds to nearest, so a
	// second output near 2^32 becomes 2^32 and the result can be 1.0.
	const uint32_t significand_draw = pcg();
	return std::ldexp(float(significand_draw | 0x80000001u), -32 - __builtin_clz(scale_draw));
}

int RandomNumberGenerator::randi_range(int p_from, int p_to) {
	if (p_from == p_to) {
		return p_from;
	}
	const int64_t lowest = std::min<int64_t>(p_from, p_to);
	const int64_t highest = std::max<int64_t>(p_from, p_to);
	const uint32_t span = uint32_t(highest - lowest);
	// The full 32-bit span takes one output as it is; any other takes a
	// bounded draw of span + 1 values (the library's rejection of the outputs
	// below (2^32 - n) mod n).
	const uint32_t offset = span == UINT32_MAX ? pcg() : pcg(span + 1);
	return int(lowest + int64_t(offset));
}
