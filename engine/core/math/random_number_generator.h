#pragma once

#include "core/object/ref_counted.h"

#include <pcg_random.hpp>

// The engine's generator: PCG32 (64-bit state, XSH RR output) on the stream
// below. The engine seeds a new generator from the system's entropy; here a
// new generator starts from seed 0, so that runs repeat.
class RandomNumberGenerator : public RefCounted {
	GDCLASS(RandomNumberGenerator, RefCounted);

	// Seeding this stream gives the increment (STREAM << 1) | 1.
	static constexpr uint64_t STREAM = 1442695040888963407ULL;

	// Exposes the state word, which the library's interface hides.
	class Pcg32 : public pcg32 {
	public:
		uint64_t get_state() const { return state_; }
		void set_state(uint64_t p_state) { state_ = p_state; }
	};

	Pcg32 pcg;
	uint64_t seed = 0;

public:
	void set_seed(uint64_t p_seed);
	uint64_t get_seed() const { return seed; }
	// The state word only: the stream stays the one the seed set.
	void set_state(uint64_t p_state) { pcg.set_state(p_state); }
	uint64_t get_state() const { return pcg.get_state(); }

	// The draws are virtual so that tests can script them.
	// From 0 to 1, both included.
	virtual float randf();
	// From p_from to p_to, both included, unbiased; reversed bounds are taken
	// as the lower and the upper bound.
	virtual int randi_range(int p_from, int p_to);

	RandomNumberGenerator();
};
