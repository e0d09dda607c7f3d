/*
 * Checks the generator's repeatability, the bounds of its draws and the advance of its state.
 * Fixed seeds keep the first two checks the same on every run.
 */
#include "core/math/random_number_generator.h"

#include <gtest/gtest.h>

#include <climits>

TEST(RandomNumberGenerator, SameSeedAndStateGiveTheSameDraws) {
	Ref<RandomNumberGenerator> first;
	first.instantiate();
	Ref<RandomNumberGenerator> second;
	second.instantiate();
	first->set_seed(1234);
	second->set_seed(1234);
	EXPECT_EQ(first->get_seed(), 1234u);
	for (int i = 0; i < 100; i++) {
		EXPECT_EQ(first->randf(), second->randf());
		EXPECT_EQ(first->randi_range(-5, 5), second->randi_range(-5, 5));
	}
	second->set_seed(99);
	// The state alone decides the next draw: second continues in step with first even though its
	// seed still reads 99.
	second->set_state(first->get_state());
	EXPECT_EQ(first->randi_range(0, 1000000), second->randi_range(0, 1000000));
	EXPECT_EQ(second->get_seed(), 99u);
}

TEST(RandomNumberGenerator, DrawsStayWithinTheirRanges) {
	Ref<RandomNumberGenerator> rng;
	rng.instantiate();
	rng->set_seed(7);
	bool saw_lowest = false;
	bool saw_highest = false;
	for (int i = 0; i < 2000; i++) {
		const float f = rng->randf();
		EXPECT_TRUE(f >= 0.0f && f < 1.0f);
		const int v = rng->randi_range(0, 15);
		EXPECT_TRUE(v >= 0 && v <= 15);
		saw_lowest |= v == 0;
		saw_highest |= v == 15;
		// Reversed bounds are accepted, so (3, 1) draws from 1 to 3.
		const int reversed = rng->randi_range(3, 1);
		EXPECT_TRUE(reversed >= 1 && reversed <= 3);
	}
	EXPECT_TRUE(saw_lowest && saw_highest);
	EXPECT_EQ(rng->randi_range(INT_MAX, INT_MAX), INT_MAX);
	// The full range holds 2^32 values, one more than a 32-bit count can express. Any result is
	// valid, so the call only has to return.
	const int any = rng->randi_range(INT_MIN, INT_MAX);
	(void)any;
}

TEST(RandomNumberGenerator, EveryDrawAdvancesTheState) {
	Ref<RandomNumberGenerator> rng;
	rng.instantiate();
	const uint64_t start = rng->get_state();
	rng->randi_range(0, 1);
	EXPECT_NE(rng->get_state(), start);
}
