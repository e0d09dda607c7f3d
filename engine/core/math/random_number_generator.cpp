#include "core/math/random_number_generator.h"

RandomNumberGenerator::RandomNumberGenerator() {
	set_seed(0);
}

void RandomNumberGenerator::set_seed(uint64_t p_seed) {
	seed = p_seed;
	pcg.seed(p_seed);
}

float RandomNumberGenerator::randf() {
	return float(pcg() >> 8) * 0x1p-24f;
}

int RandomNumberGenerator::randi_range(int p_from, int p_to) {
	if (p_from > p_to) {
		std::swap(p_from, p_to);
	}
	const uint64_t span = uint64_t(int64_t(p_to) - int64_t(p_from)) + 1;
	const uint64_t offset = span > UINT32_MAX ? uint64_t(pcg()) : uint64_t(pcg(uint32_t(span)));
	return int(int64_t(p_from) + int64_t(offset));
}
