#include "core/math/random_number_generator.h"

#include <gtest/gtest.h>

#include <climits>

// The figures below follow the engine's generator step by step: PCG32 with the
// increment (1442695040888963407 << 1) | 1, seeded from state 0 by a step, the
// seed added, and another step.

namespace {

Ref<RandomNumberGenerator> generator_at(uint64_t p_state) {
	Ref<RandomNumberGenerator> rng;
	rng.instantiate();
	rng->set_state(p_state);
	return rng;
}

// The full 32-bit span returns one plain output offset by INT_MIN, so these
// draws show the outputs themselves.
int plain_draw(const Ref<RandomNumberGenerator> &p_rng) {
	return p_rng->randi_range(INT_MIN, INT_MAX);
}

// A state picked for the draws that follow it: 0x0123456789ABCDEF.
const uint64_t KNOWN_STATE = 81985529216486895u;
// The state one step after it.
const uint64_t KNOWN_STATE_NEXT = 4677173627522041506u;

} // namespace

TEST(RandomNumberGenerator, SeedingSetsTheEnginesStateAndDraws) {
	const struct {
		uint64_t seed;
		uint64_t state;
		int draws[3];
	} cases[] = {
		{ 0, 10116158231463745938u, { -1266006465, -819963365, -1454979960 } },
		{ 7, 17771623650972193741u, { -794815845, 1559132873, 40866620 } },
		{ 20240611, 14525710745440360057u, { -668389223, -715993615, 148359058 } },
		// Scripts pass seeds as signed integers; the generator takes their bits.
		{ uint64_t(int64_t(-1)), 3752022007616952933u, { 1040771219, -2006036, -1839996450 } },
		{ uint64_t(INT64_MIN), 892786194608970130u, { -969067382, -635744464, 1149806918 } },
	};
	Ref<RandomNumberGenerator> rng;
	rng.instantiate();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.seed);
		rng->set_seed(c.seed);
		EXPECT_EQ(rng->get_seed(), c.seed);
		EXPECT_EQ(rng->get_state(), c.state);
		for (int draw : c.draws) {
			EXPECT_EQ(plain_draw(rng), draw);
		}
	}
}

TEST(RandomNumberGenerator, ANewGeneratorStartsFromSeedZero) {
	Ref<RandomNumberGenerator> rng;
	rng.instantiate();
	EXPECT_EQ(rng->get_seed(), 0u);
	EXPECT_EQ(rng->get_state(), 10116158231463745938u);
}

TEST(RandomNumberGenerator, SetStateSetsTheStateWordOnly) {
	Ref<RandomNumberGenerator> first;
	first.instantiate();
	first->set_seed(7);
	first->set_state(12345);
	EXPECT_EQ(first->get_state(), 12345u);
	EXPECT_EQ(first->get_seed(), 7u);
	// Every seed sets the same stream, so the state alone fixes the draws; the
	// first output from 12345 is 0, below the threshold 96 of a draw of 100
	// values, and is rejected.
	Ref<RandomNumberGenerator> second;
	second.instantiate();
	second->set_seed(99);
	second->set_state(12345);
	for (int expected : { 34, 85, 7, 94, 64 }) {
		EXPECT_EQ(first->randi_range(0, 99), expected);
		EXPECT_EQ(second->randi_range(0, 99), expected);
	}
	EXPECT_EQ(first->get_state(), 5728567625939864855u);
	EXPECT_EQ(second->get_state(), first->get_state());
	EXPECT_EQ(second->get_seed(), 99u);
}

TEST(RandomNumberGenerator, RandiRangeDrawsFromAKnownState) {
	const struct {
		int from;
		int to;
		int expected;
		uint64_t state_after;
	} cases[] = {
		// Equal bounds draw nothing.
		{ 5, 5, 5, KNOWN_STATE },
		{ INT_MAX, INT_MAX, INT_MAX, KNOWN_STATE },
		{ INT_MIN, INT_MIN, INT_MIN, KNOWN_STATE },
		{ 0, 15, 11, KNOWN_STATE_NEXT },
		// Reversed bounds draw as the ordered ones.
		{ 15, 0, 11, KNOWN_STATE_NEXT },
		{ 3, 1, 1, KNOWN_STATE_NEXT },
		{ -1, 1, -1, KNOWN_STATE_NEXT },
		{ -100, 100, -100, KNOWN_STATE_NEXT },
		// The full span takes the output as it is: 0x2468A5EB here.
		{ INT_MIN, INT_MAX, -1536645653, KNOWN_STATE_NEXT },
		{ INT_MAX, INT_MIN, -1536645653, KNOWN_STATE_NEXT },
		// 2^32 - 1 values reject only the output 0.
		{ INT_MIN, INT_MAX - 1, -1536645653, KNOWN_STATE_NEXT },
		// 2^31 + 1 values reject every output below 2^31 - 1: six are
		// rejected here before the seventh is taken.
		{ INT_MIN, 0, -1472877689, 3210692156577869496u },
		{ 0, INT_MIN, -1472877689, 3210692156577869496u },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
		const Ref<RandomNumberGenerator> rng = generator_at(KNOWN_STATE);
		EXPECT_EQ(rng->randi_range(c.from, c.to), c.expected);
		EXPECT_EQ(rng->get_state(), c.state_after);
	}
}

TEST(RandomNumberGenerator, ABoundedDrawRejectsOutputsBelowItsThreshold) {
	// The first output from this state, 2027067613, lies below the threshold
	// 2^31 - 1 of a draw of 2^31 + 1 values; the second is taken.
	const Ref<RandomNumberGenerator> rng = generator_at(11400714819323198485u);
	EXPECT_EQ(rng->randi_range(INT_MIN, 0), -1793192142);
	EXPECT_EQ(rng->get_state(), 2079351911423310255u);
}

TEST(RandomNumberGenerator, RandfTakesTwoOutputsOrOneWhenTheFirstIsZero) {
	const struct {
		const char *name;
		uint64_t state;
		float expected;
		int steps;
	} cases[] = {
		// The output from state 0 is 0.
		{ "first output 0", 0, 0.0f, 1 },
		// A first output at or above 2^31 scales by 2^-32, and a second one
		// of 0xFFFFFF80 or more rounds to 2^32: the result is 1.0.
		{ "one", 17374590033856867557u, 1.0f, 2 },
		// A first output of 1 scales by 2^-63.
		{ "first output 1", 134218240, 0x1.7e57fp-32f, 2 },
		// The second output 0xDE5818A9 rounds to nearest (up by 87) before the
		// scaling by 2^-35 that the first output 0x1ABCDEF0 chooses.
		{ "rounded to nearest", 60207895126523497u, 0x1.bcb032p-4f, 2 },
		{ "known state", KNOWN_STATE, 0x1.003a2ep-3f, 2 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const Ref<RandomNumberGenerator> rng = generator_at(c.state);
		EXPECT_EQ(rng->randf(), c.expected);
		const Ref<RandomNumberGenerator> stepped = generator_at(c.state);
		for (int step = 0; step < c.steps; step++) {
			plain_draw(stepped);
		}
		EXPECT_EQ(rng->get_state(), stepped->get_state());
	}
}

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
		const float fraction = rng->randf();
		EXPECT_TRUE(fraction >= 0.0f && fraction <= 1.0f);
		const int draw = rng->randi_range(0, 15);
		EXPECT_TRUE(draw >= 0 && draw <= 15);
		saw_lowest |= draw == 0;
		saw_highest |= draw == 15;
		const int reversed = rng->randi_range(3, 1);
		EXPECT_TRUE(reversed >= 1 && reversed <= 3);
	}
	EXPECT_TRUE(saw_lowest && saw_highest);
}

TEST(RandomNumberGenerator, EveryDrawAdvancesTheState) {
	Ref<RandomNumberGenerator> rng;
	rng.instantiate();
	const uint64_t start = rng->get_state();
	rng->randi_range(0, 1);
	EXPECT_NE(rng->get_state(), start);
}
