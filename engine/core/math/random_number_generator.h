#pragma once

#include "core/object/ref_counted.h"

#include <pcg_random.hpp>

// A seeded PCG32 generator. A new generator has seed 0.
class RandomNumberGenerator : public RefCounted {
	GDCLASS(RandomNumberGenerator, RefCounted);

	// Exposes the engine's state word, which the generator's own interface hides.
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
	void set_state(uint64_t p_state) { pcg.set_state(p_state); }
	uint64_t get_state() const { return pcg.get_state(); }

	// The draws are virtual so that tests can script them.
	// From 0 up to but not including 1, in steps of 2^-24.
	virtual float randf();
	// From p_from to p_to, both included, unbiased; reversed bounds are swapped.
	virtual int randi_range(int p_from, int p_to);

	RandomNumberGenerator();
};
