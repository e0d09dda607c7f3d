#include "modules/zelk_formula_core/zelk_formula_core.h"

#include "tests/error_capture.h"
#include "tests/test_support.h"

#include "core/math/random_number_generator.h"
#include "core/object/ref_counted.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "testing/scripted_random_number_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The values in table order; every one must be a float holding a whole number.
std::vector<double> trait_values(const Dictionary &p_traits) {
	std::vector<double> values;
	for (const std::string &name : TRAIT_NAMES) {
		const Variant &stored = p_traits[name.c_str()];
		EXPECT_EQ(stored.get_type(), Variant::FLOAT) << name;
		const double value = stored;
		EXPECT_EQ(value, std::trunc(value)) << name;
		values.push_back(value);
	}
	return values;
}

// The value range of a band, both ends included.
struct TraitBand {
	int lowest;
	int highest;
};

const TraitBand DOMINANT_BAND = { 50, 80 };
const TraitBand SECONDARY_BAND = { 25, 50 };
const TraitBand LOW_BAND = { 0, 15 };

class CreateTraits : public testing::Test {
protected:
	Ref<ZelkFormulaCore> core;
	Ref<ScriptedRandomNumberGenerator> scripted;

	void SetUp() override {
		core.instantiate();
		scripted.instantiate();
	}

	// One pattern draw, five shuffle draws, then one value draw in each
	// position's band.
	void expect_calls(const std::vector<TraitBand> &p_bands) {
		const std::vector<ScriptedRandomNumberGenerator::Call> &calls = scripted->calls;
		ASSERT_EQ(calls.size(), 12u);
		EXPECT_EQ(calls[0].kind, "randf");
		// The shuffle draws each position's partner from 0 up to the position
		// itself, for positions 5 down to 1.
		for (int draw = 1; draw <= 5; draw++) {
			SCOPED_TRACE(draw);
			EXPECT_EQ(calls[draw].kind, "randi_range");
			EXPECT_EQ(calls[draw].from, 0);
			EXPECT_EQ(calls[draw].to, 6 - draw);
		}
		for (int position = 0; position < 6; position++) {
			SCOPED_TRACE(position);
			const ScriptedRandomNumberGenerator::Call &call = calls[6 + position];
			EXPECT_EQ(call.kind, "randi_range");
			EXPECT_EQ(call.from, p_bands[position].lowest);
			EXPECT_EQ(call.to, p_bands[position].highest);
		}
	}
};

} // namespace

TEST_F(CreateTraits, ThePatternDrawChoosesTheBandsOfThePositions) {
	struct Case {
		const char *name;
		float pattern_draw;
		std::vector<TraitBand> bands;
	};
	const Case cases[] = {
		{ "zero", 0.0f, { DOMINANT_BAND, DOMINANT_BAND, SECONDARY_BAND, SECONDARY_BAND, LOW_BAND, LOW_BAND } },
		{ "just below 0.6", std::nextafter(0.6f, 0.0f), { DOMINANT_BAND, DOMINANT_BAND, SECONDARY_BAND, SECONDARY_BAND, LOW_BAND, LOW_BAND } },
		// 0.6f lies above the double 0.6 once widened.
		{ "0.6", 0.6f, { DOMINANT_BAND, SECONDARY_BAND, SECONDARY_BAND, SECONDARY_BAND, LOW_BAND, LOW_BAND } },
		{ "just below 0.8", std::nextafter(0.8f, 0.0f), { DOMINANT_BAND, SECONDARY_BAND, SECONDARY_BAND, SECONDARY_BAND, LOW_BAND, LOW_BAND } },
		{ "0.8", 0.8f, { DOMINANT_BAND, DOMINANT_BAND, SECONDARY_BAND, SECONDARY_BAND, SECONDARY_BAND, LOW_BAND } },
		{ "one", 1.0f, { DOMINANT_BAND, DOMINANT_BAND, SECONDARY_BAND, SECONDARY_BAND, SECONDARY_BAND, LOW_BAND } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		scripted->calls.clear();
		scripted->queue_randf(c.pattern_draw);
		// Every integer draw returns its upper bound: the shuffle keeps the
		// table order and each trait gets the top of its band.
		const Dictionary traits = core->create_traits(scripted);
		expect_calls(c.bands);
		EXPECT_EQ(key_texts(traits), TRAIT_NAMES);
		std::vector<double> expected;
		for (const TraitBand &band : c.bands) {
			expected.push_back(band.highest);
		}
		EXPECT_EQ(trait_values(traits), expected);
	}
}

TEST_F(CreateTraits, ValuesFollowTheShuffledOrderWhileKeysKeepTableOrder) {
	scripted->queue_randf(0.25f);
	// Position 5 swaps with 0, 4 stays, 3 swaps with 1, 2 stays and 1 swaps
	// with 0: positions 0 to 5 then hold the table's traits 3, 5, 2, 1, 4, 0.
	for (int shuffle_draw : { 0, 4, 1, 2, 0 }) {
		scripted->queue_randi(shuffle_draw);
	}
	for (int value : { 61, 72, 30, 41, 3, 9 }) {
		scripted->queue_randi(value);
	}

	const Dictionary traits = core->create_traits(scripted);
	expect_calls({ DOMINANT_BAND, DOMINANT_BAND, SECONDARY_BAND, SECONDARY_BAND, LOW_BAND, LOW_BAND });
	EXPECT_EQ(key_texts(traits), TRAIT_NAMES);
	// aggression, contact, curiosity, caution, playfulness, resourcefulness
	EXPECT_EQ(trait_values(traits), (std::vector<double>{ 9.0, 41.0, 30.0, 61.0, 3.0, 72.0 }));
}

TEST_F(CreateTraits, ANullGeneratorIsReportedAndGivesAnEmptyDictionary) {
	ErrorCapture capture;
	const Dictionary traits = core->create_traits(Ref<RandomNumberGenerator>());
	EXPECT_TRUE(traits.is_empty());
	ASSERT_EQ(capture.reports.size(), 1u);
	const ErrorReport &report = capture.reports[0];
	EXPECT_EQ(report.error, "Condition \"rng.is_null()\" is true. Returning: Dictionary()");
	EXPECT_EQ(report.function, "create_traits");
	EXPECT_EQ(report.file, "modules/zelk_formula_core/zelk_formula_core.cpp");
	EXPECT_EQ(report.line, 71);
}

TEST_F(CreateTraits, TheSameSeedAndStateGiveTheSameTraitsAndTheSameEndState) {
	Ref<RandomNumberGenerator> first;
	Ref<RandomNumberGenerator> second;
	first.instantiate();
	second.instantiate();
	first->set_seed(20240517);
	second->set_seed(20240517);
	// Draw a little so that the state is no longer the one the seed set.
	first->randf();
	second->set_state(first->get_state());

	const Dictionary from_first = core->create_traits(first);
	const Dictionary from_second = core->create_traits(second);
	EXPECT_TRUE(from_first == from_second);
	EXPECT_EQ(key_texts(from_first), key_texts(from_second));
	EXPECT_EQ(trait_values(from_first), trait_values(from_second));
	EXPECT_EQ(first->get_state(), second->get_state());
	// The seed is only drawn from, never set.
	EXPECT_EQ(first->get_seed(), 20240517u);

	// The generator moved on, so the next call starts from another state.
	const uint64_t state_after_first_call = first->get_state();
	core->create_traits(first);
	EXPECT_NE(first->get_state(), state_after_first_call);
}

TEST_F(CreateTraits, TheEnginesGeneratorRollsTheEnginesTraits) {
	const struct {
		uint64_t seed;
		bool set_state;
		uint64_t state;
		std::vector<double> traits;
		uint64_t state_after;
	} cases[] = {
		// The engine's own figures for a generator given only a seed.
		{ 20240611, false, 0, { 11, 11, 45, 58, 42, 80 }, 8800728168845285824u },
		{ 7, false, 0, { 69, 9, 50, 29, 5, 76 }, 443032993611036228u },
		{ 0, false, 0, { 40, 50, 11, 5, 73, 50 }, 8961705596088246293u },
		{ 20240611, true, 7355608, { 14, 45, 69, 28, 12, 72 }, 6198432690642074484u },
		{ 7, true, 12345, { 4, 53, 63, 26, 6, 35 }, 16281822202108755461u },
		// A script's seed of -1.
		{ uint64_t(int64_t(-1)), false, 0, { 28, 53, 12, 55, 33, 42 }, 4908160518239404412u },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", state " << c.state);
		Ref<RandomNumberGenerator> rng;
		rng.instantiate();
		rng->set_seed(c.seed);
		if (c.set_state) {
			rng->set_state(c.state);
		}
		const Dictionary traits = core->create_traits(rng);
		EXPECT_EQ(key_texts(traits), TRAIT_NAMES);
		EXPECT_EQ(trait_values(traits), c.traits);
		EXPECT_EQ(rng->get_state(), c.state_after);
	}
}

TEST_F(CreateTraits, SeededTraitsStayWithinTheirBands) {
	Ref<RandomNumberGenerator> rng;
	rng.instantiate();
	bool seen_two_two_two = false;
	bool seen_one_three_two = false;
	bool seen_two_three_one = false;
	bool seen_secondary_at_fifty = false;
	double lowest = 100.0;
	double highest = 0.0;
	for (uint64_t seed = 1; seed <= 3000; seed++) {
		SCOPED_TRACE(seed);
		rng->set_seed(seed);
		const Dictionary traits = core->create_traits(rng);
		ASSERT_EQ(key_texts(traits), TRAIT_NAMES);
		// Only the low band reaches 15 or less and only the dominant band goes
		// above 50; a 50 may belong to either of the upper bands.
		int low = 0;
		int above_fifty = 0;
		int fifty = 0;
		for (double value : trait_values(traits)) {
			EXPECT_FALSE(value < 0.0 || value > 80.0 || (value > 15.0 && value < 25.0)) << value;
			lowest = std::fmin(lowest, value);
			highest = std::fmax(highest, value);
			low += value <= 15.0;
			above_fifty += value > 50.0;
			fifty += value == 50.0;
		}
		EXPECT_TRUE(low == 1 || low == 2) << low;
		EXPECT_LE(above_fifty, 2);
		seen_two_three_one = seen_two_three_one || low == 1;
		seen_one_three_two = seen_one_three_two || (low == 2 && fifty == 0 && above_fifty == 1);
		seen_two_two_two = seen_two_two_two || (low == 2 && fifty == 0 && above_fifty == 2);
		// With both dominant values above 50, a 50 is a secondary one.
		seen_secondary_at_fifty = seen_secondary_at_fifty || (above_fifty == 2 && fifty > 0);
	}
	EXPECT_TRUE(seen_two_two_two);
	EXPECT_TRUE(seen_one_three_two);
	EXPECT_TRUE(seen_two_three_one);
	EXPECT_TRUE(seen_secondary_at_fifty);
	EXPECT_EQ(lowest, 0.0);
	EXPECT_EQ(highest, 80.0);
}
