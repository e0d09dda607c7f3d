#include "modules/zelk_formula_core/zelk_formula_core.h"

#include "tests/test_support.h"

#include "core/object/ref_counted.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

double float_entry(const Dictionary &p_dictionary, const std::string &p_key) {
	const Variant &stored = p_dictionary[p_key.c_str()];
	EXPECT_EQ(stored.get_type(), Variant::FLOAT) << p_key;
	return stored;
}

Dictionary dictionary_entry(const Dictionary &p_dictionary, const std::string &p_key) {
	const Variant &stored = p_dictionary[p_key.c_str()];
	EXPECT_EQ(stored.get_type(), Variant::DICTIONARY) << p_key;
	return stored;
}

// What one trait's move looks like in every part of the result.
struct TraitMove {
	const char *name;
	double after;
	double applied_delta;
	double requested_delta;
	double observed_weight;
	double normalization;
	bool boundary_limited;
	double deltas[3];
};

// Style inputs under which M and F read {value 1, confidence 1} and H reads
// {value 0, confidence 1}, with p_remaining of 10 enemies left.
ResolveInputs full_pull_level(const Dictionary &p_traits, int p_remaining) {
	return {
		make_dictionary({ { "traits", p_traits } }),
		make_dictionary({
				{ "control_active_pct", 100 },
				{ "fire_act_rate", 3 },
				{ "fire_interval_mean_s", 0.5 },
				{ "radial_charge_mean_pct", 0 },
				{ "field_voluntary_hold_mean_s", 0 },
		}),
		make_dictionary({
				{ "control_available_time_s", 90 },
				{ "control_active_time_s", 20 },
				{ "control_speed_weighted_sum", 18000 },
				{ "fire_acts_total", 20 },
				{ "fire_act_interval_count", 15 },
				{ "fire_acts_radial", 6 },
				{ "field_voluntary_hold_count", 6 },
				{ "initial_enemy_counts", make_dictionary({ { 0, 10 } }) },
				{ "remaining_enemy_counts", make_dictionary({ { 0, p_remaining } }) },
		}),
		make_dictionary({ { "upgrade_snapshot", make_dictionary({ { "field_duration", 0 } }) } }),
		"",
	};
}

// Style metrics under which F and H read {value 0.5, confidence 1} and M reads
// the active share with confidence 1 (with the counters below): aggression's
// raw sum then comes from M alone and is as small as the share lies near 50.
Dictionary near_midpoint_style_metrics(double p_control_active_pct) {
	return make_dictionary({ { "control_active_pct", p_control_active_pct }, { "fire_interval_mean_s", 2.25 }, { "radial_charge_mean_pct", 50 } });
}

Dictionary near_midpoint_run_counters(const Dictionary &p_remaining_enemy_counts) {
	return make_dictionary({
			{ "control_available_time_s", 90 },
			{ "control_active_time_s", 20 },
			{ "fire_act_interval_count", 15 },
			{ "fire_acts_radial", 6 },
			{ "initial_enemy_counts", make_dictionary({ { 0, 20 } }) },
			{ "remaining_enemy_counts", p_remaining_enemy_counts },
	});
}

class Resolve : public testing::Test {
protected:
	Ref<ZelkFormulaCore> core;

	void SetUp() override { core.instantiate(); }

	// The result, checking on the way that the arguments are left as they were.
	// A stored NaN never compares equal, so such a profile is compared by its
	// text form.
	Dictionary resolve(const ResolveInputs &p_inputs) {
		const ResolveInputs before = deep_copy(p_inputs);
		const Dictionary result = core->resolve(p_inputs.profile, p_inputs.style_metrics, p_inputs.run_counters, p_inputs.extras, p_inputs.outcome);
		EXPECT_TRUE(p_inputs.profile == before.profile || Variant(p_inputs.profile).stringify() == Variant(before.profile).stringify());
		EXPECT_TRUE(p_inputs.style_metrics == before.style_metrics);
		EXPECT_TRUE(p_inputs.run_counters == before.run_counters);
		EXPECT_TRUE(p_inputs.extras == before.extras);
		EXPECT_EQ(key_texts(result), RESOLUTION_KEYS);
		return result;
	}

	static void expect_move(const Dictionary &p_result, const TraitMove &p_move) {
		SCOPED_TRACE(p_move.name);
		expect_same_double(float_entry(dictionary_entry(p_result, "after_traits"), p_move.name), p_move.after);
		expect_same_double(float_entry(dictionary_entry(p_result, "trait_deltas"), p_move.name), p_move.applied_delta);

		const Dictionary diagnostics = dictionary_entry(dictionary_entry(p_result, "axis_diagnostics"), p_move.name);
		expect_same_double(float_entry(diagnostics, "observed_weight"), p_move.observed_weight);
		expect_same_double(float_entry(diagnostics, "normalization"), p_move.normalization);
		expect_same_double(float_entry(diagnostics, "requested_delta"), p_move.requested_delta);
		expect_same_double(float_entry(diagnostics, "applied_delta"), p_move.applied_delta);
		const Variant &limited = diagnostics["boundary_limited"];
		EXPECT_EQ(limited.get_type(), Variant::BOOL);
		EXPECT_EQ(bool(limited), p_move.boundary_limited);

		const Variant &breakdown = dictionary_entry(p_result, "trait_breakdown")[p_move.name];
		ASSERT_EQ(breakdown.get_type(), Variant::ARRAY);
		const Array entries = breakdown;
		ASSERT_EQ(entries.size(), 3);
		for (int pull = 0; pull < 3; pull++) {
			SCOPED_TRACE(pull);
			expect_same_double(float_entry(Dictionary(entries[pull]), "delta"), p_move.deltas[pull]);
		}
	}
};

} // namespace

TEST_F(Resolve, AFullPullMovesByTheLimitUnlessTheTopOfTheRangeCutsIt) {
	// Five of ten enemies cleared: the limit is 1.0.
	const TraitMove moves[] = {
		{ "aggression", 51.0, 1.0, 1.0, 1.0, 1.0, false, { 0.35, 0.4, 0.25 } },
		// The top of the range cuts the move to half; each share is halved.
		{ "aggression", 100.0, 0.5, 1.0, 1.0, 1.0, true, { 0.175, 0.2, 0.125 } },
	};
	const double starts[] = { 50.0, 99.5 };
	for (int index = 0; index < 2; index++) {
		SCOPED_TRACE(starts[index]);
		const Dictionary result = resolve(full_pull_level(make_dictionary({ { "aggression", starts[index] } }), 5));
		EXPECT_EQ(double(dictionary_entry(result, "clearance_budget")["limit"]), 1.0);
		expect_move(result, moves[index]);
	}
}

TEST_F(Resolve, TheResultHasTheFullAccountInItsFixedShape) {
	const ResolveInputs level = realistic_level();
	const Dictionary result = resolve(level);

	const Variant &version = result["personality_model_version"];
	EXPECT_EQ(version.get_type(), Variant::INT);
	EXPECT_EQ(int64_t(version), 3);
	EXPECT_EQ(key_texts(dictionary_entry(result, "after_traits")), TRAIT_NAMES);
	EXPECT_EQ(key_texts(dictionary_entry(result, "trait_deltas")), TRAIT_NAMES);
	EXPECT_EQ(key_texts(dictionary_entry(result, "trait_breakdown")), TRAIT_NAMES);
	EXPECT_EQ(key_texts(dictionary_entry(result, "axis_diagnostics")), TRAIT_NAMES);
	EXPECT_TRUE(dictionary_entry(result, "style_observations") == core->build_observations(level.run_counters, level.style_metrics, level.extras));
	EXPECT_TRUE(dictionary_entry(result, "clearance_budget") == core->clearance_budget(level.run_counters, level.outcome));

	// Each breakdown entry shows the observation that its metric names, as read.
	const Dictionary observations = dictionary_entry(result, "style_observations");
	const Dictionary breakdown = dictionary_entry(result, "trait_breakdown");
	for (const std::string &trait : TRAIT_NAMES) {
		SCOPED_TRACE(trait);
		const Array entries = breakdown[trait.c_str()];
		ASSERT_EQ(entries.size(), 3);
		for (int pull = 0; pull < 3; pull++) {
			SCOPED_TRACE(pull);
			const Dictionary entry = entries[pull];
			EXPECT_EQ(key_texts(entry), BREAKDOWN_ENTRY_KEYS);
			const Variant &metric = entry["metric"];
			ASSERT_EQ(metric.get_type(), Variant::STRING);
			const Dictionary observation = dictionary_entry(observations, String(metric).utf8().get_data());
			EXPECT_EQ(float_entry(entry, "value"), float_entry(observation, "value"));
			EXPECT_EQ(float_entry(entry, "confidence"), float_entry(observation, "confidence"));
			EXPECT_EQ(entry["weight"].get_type(), Variant::FLOAT);
		}
		const Dictionary diagnostics = dictionary_entry(dictionary_entry(result, "axis_diagnostics"), trait);
		EXPECT_EQ(key_texts(diagnostics), DIAGNOSTICS_KEYS);
	}
}

TEST_F(Resolve, ARealisticLevelMovesEveryTrait) {
	const Dictionary result = resolve(realistic_level());
	EXPECT_EQ(double(dictionary_entry(result, "clearance_budget")["limit"]), 1.6);
	// Each pull as the breakdown names and weighs it: the metric's code and the
	// weight, with its sign, that the trait's row gives it.
	struct Pull {
		const char *metric;
		double weight;
	};
	struct Case {
		TraitMove move;
		Pull pulls[3];
	};
	const Case cases[] = {
		{ { "aggression", 54.96775275494344, -0.03224724505655985, -0.032247245056560826, 0.9583333333333334, 0.9583333333333334, false,
				  { 0.02448417391304276, -0.07219035616766975, 0.015458937198067148 } },
				{ { "M", 0.35 }, { "F", 0.40 }, { "H", -0.25 } } },
		{ { "contact", 30.683789741978327, -0.31621025802167324, -0.3162102580216744, 0.7883333333333334, 0.7883333333333334, false,
				  { -0.10448055791988094, -0.19293712316968056, -0.018792576932111726 } },
				{ { "K", 0.45 }, { "R", 0.30 }, { "H", 0.25 } } },
		{ { "curiosity", 72.38641173287664, 0.3864117328766383, 0.38641173287663594, 0.8475, 0.8475, false,
				  { 0.5700186848234143, -0.1404129793510333, -0.04319397259574275 } },
				{ { "D", 0.45 }, { "B", 0.35 }, { "K", 0.20 } } },
		{ { "caution", 12.147963938489852, 0.1479639384898519, 0.14796393848985162, 1.0, 1.0, false,
				  { 0.12483692307692337, -0.02011200000000006, 0.0432390154129286 } },
				{ { "A", 0.45 }, { "M", -0.30 }, { "F", -0.25 } } },
		{ { "playfulness", 43.602521008403365, -0.39747899159663547, -0.3974789915966387, 0.7933333333333333, 0.7933333333333333, false,
				  { -0.2875816993464029, -0.12857142857142753, 0.018674136321194974 } },
				{ { "R", 0.45 }, { "B", 0.30 }, { "H", -0.25 } } },
		{ { "resourcefulness", 26.09726992112722, 0.09726992112722144, 0.09726992112722321, 0.845, 0.845, false,
				  { -0.03155818540433865, 0.17999853897289467, -0.051170432441334596 } },
				{ { "H", 0.45 }, { "R", -0.30 }, { "F", 0.25 } } },
	};
	const Dictionary breakdown = dictionary_entry(result, "trait_breakdown");
	for (const Case &c : cases) {
		expect_move(result, c.move);
		SCOPED_TRACE(c.move.name);
		const Array entries = breakdown[c.move.name];
		ASSERT_EQ(entries.size(), 3);
		for (int pull = 0; pull < 3; pull++) {
			SCOPED_TRACE(pull);
			const Dictionary entry = entries[pull];
			EXPECT_EQ(String(entry["metric"]), c.pulls[pull].metric);
			EXPECT_EQ(float_entry(entry, "weight"), c.pulls[pull].weight);
		}
	}
}

TEST_F(Resolve, MovesAreMeasuredFromTheStoredValueBoundedToTheRange) {
	// Four of ten enemies left: the limit is 1.2, and aggression asks for all of it.
	struct Case {
		double stored;
		TraitMove move;
	};
	const Case cases[] = {
		{ 150.0, { "aggression", 100.0, 0.0, 1.2, 1.0, 1.0, true, { 0.0, 0.0, 0.0 } } },
		{ -20.0, { "aggression", 1.2, 1.2, 1.2, 1.0, 1.0, false, { 0.42000000000000004, 0.48, 0.3 } } },
		{ 50.0, { "aggression", 51.2, 1.2000000000000028, 1.2, 1.0, 1.0, false, { 0.42000000000000104, 0.4800000000000011, 0.3000000000000007 } } },
		{ 99.5, { "aggression", 100.0, 0.5, 1.2, 1.0, 1.0, true, { 0.175, 0.2, 0.125 } } },
		// The top of the range cuts about 5e-5 off the request: more than the
		// boundary tolerance of 1e-6, so the move counts as limited.
		{ 98.80005, { "aggression", 100.0, 1.1999500000000012, 1.2, 1.0, 1.0, true, { 0.4199825000000004, 0.4799800000000005, 0.2999875000000003 } } },
		// About 5e-7 cut off: within the tolerance, so it does not count.
		{ 98.8000005, { "aggression", 100.0, 1.199999500000004, 1.2, 1.0, 1.0, false, { 0.41999982500000144, 0.47999980000000164, 0.299999875000001 } } },
		// NaN fails every range test and spreads through the move.
		{ NaN, { "aggression", NaN, NaN, 1.2, 1.0, 1.0, false, { NaN, NaN, NaN } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.stored);
		expect_move(resolve(full_pull_level(make_dictionary({ { "aggression", c.stored }, { "contact", -20 } }), 4)), c.move);
	}
	// contact is pulled down by H alone: its observed weight of 0.25 is lifted
	// to a normalization of 0.5, and from a stored -20 the move down ends at 0.
	expect_move(resolve(full_pull_level(make_dictionary({ { "contact", -20 } }), 4)), { "contact", 0.0, 0.0, -0.6, 0.25, 0.5, true, { -0.0, -0.0, 0.0 } });
}

TEST_F(Resolve, ASuccessfulClearanceMovesByTheLimitOfTwo) {
	const Dictionary traits = make_dictionary({
			{ "aggression", 50.0 },
			{ "contact", 50.0 },
			{ "curiosity", 50.0 },
			{ "caution", 50.0 },
			{ "playfulness", 50.0 },
			{ "resourcefulness", 50.0 },
	});
	// Every enemy cleared, the objective met and a clearing outcome.
	ResolveInputs level = full_pull_level(traits, 0);
	level.run_counters["objective_cleared"] = true;
	level.outcome = "victory";
	const Dictionary result = resolve(level);
	const Dictionary budget = dictionary_entry(result, "clearance_budget");
	EXPECT_EQ(double(budget["limit"]), 2.0);
	EXPECT_TRUE(budget["successful_clearance"] == Variant(true));

	const TraitMove moves[] = {
		{ "aggression", 52.0, 2.0, 2.0, 1.0, 1.0, false, { 0.7, 0.8, 0.5 } },
		// Pulled down by H alone, with an observed weight below the normalization floor.
		{ "contact", 49.0, -1.0, -1.0, 0.25, 0.5, false, { 0.0, 0.0, -1.0 } },
		// None of D, B and K has data.
		{ "curiosity", 50.0, 0.0, 0.0, 0.0, 0.5, false, { 0.0, 0.0, 0.0 } },
		{ "caution", 48.0, -2.0, -2.0, 0.55, 0.55, false, { 0.0, -1.0909090909090908, -0.9090909090909091 } },
		{ "playfulness", 51.0, 1.0, 1.0, 0.25, 0.5, false, { 0.0, 0.0, 1.0 } },
		// R has no data and a negative weight: its raw delta is -0, and so is its share.
		{ "resourcefulness", 49.42857142857143, -0.5714285714285694, -0.5714285714285715, 0.7, 0.7, false, { -1.2857142857142811, -0.0, 0.7142857142857117 } },
	};
	for (const TraitMove &move : moves) {
		expect_move(result, move);
	}
}

TEST_F(Resolve, TheRequestAndItsBreakdownAtTheirEdges) {
	struct Case {
		const char *name;
		Dictionary style_metrics;
		Dictionary run_counters;
		double stored;
		double limit;
		TraitMove move;
	};
	const Dictionary one_of_twenty_cleared = make_dictionary({ { 0, 19 } });
	const Case cases[] = {
		{ "a request that rounding lifts one bit above the limit is bounded by it",
				// M {1, 1/30}, F {1, 0.65}, H {0, 0.9500000000000001}: the raw sum
				// over the normalization comes to 0.10000000000000002.
				make_dictionary({ { "control_active_pct", 100 }, { "fire_act_rate", 3 }, { "radial_charge_mean_pct", 0 } }),
				make_dictionary({
						{ "control_available_time_s", 3 },
						{ "control_active_time_s", 20 },
						{ "control_speed_weighted_sum", 300 },
						{ "fire_acts_total", 13 },
						{ "fire_acts_radial", 5.7 },
						{ "initial_enemy_counts", make_dictionary({ { 0, 20 } }) },
						{ "remaining_enemy_counts", one_of_twenty_cleared },
				}),
				50.0, 0.1,
				{ "aggression", 50.1, 0.10000000000000142, 0.1, 0.5091666666666667, 0.5091666666666667, false,
						{ 0.002291325695581047, 0.05106382978723477, 0.04664484451718561 } } },
		{ "without confidence nothing moves",
				// Every enemy cleared but no style data at all. With a negative
				// weight the raw delta is 0 x -0 x 1.9, a minus zero.
				Dictionary(), make_dictionary({ { "initial_enemy_counts", make_dictionary({ { 0, 10 } }) } }), 60.0, 1.9,
				{ "playfulness", 60.0, 0.0, 0.0, 0.0, 0.5, false, { 0.0, 0.0, -0.0 } } },
		{ "values at the midpoint request nothing but report their observed weight",
				// M, F and H all read {value 0.5, confidence 1}.
				near_midpoint_style_metrics(50), near_midpoint_run_counters(Dictionary()), 60.0, 1.9,
				{ "aggression", 60.0, 0.0, 0.0, 1.0, 1.0, false, { 0.0, 0.0, -0.0 } } },
		// M lies just above the midpoint, F and H exactly on it. Up to the
		// rescale threshold of 1e-7 the raw sum is not divided by, so the shares
		// need not add up to the applied delta that rounding at 50 left.
		{ "a raw sum of 7e-9 keeps the raw deltas",
				near_midpoint_style_metrics(50.00001), near_midpoint_run_counters(one_of_twenty_cleared), 50.0, 0.1,
				{ "aggression", 50.000000007, 6.999997026468918e-09, 7.0000000040870694e-09, 1.0, 1.0, false, { 7.0000000040870694e-09, 0.0, -0.0 } } },
		{ "a raw sum of 7e-8, just below the rescale threshold, keeps the raw deltas",
				near_midpoint_style_metrics(50.0001), near_midpoint_run_counters(one_of_twenty_cleared), 50.0, 0.1,
				{ "aggression", 50.00000007, 6.999999868639861e-08, 7.00000000020129e-08, 1.0, 1.0, false, { 7.00000000020129e-08, 0.0, -0.0 } } },
		// (raw delta x applied delta) / raw sum, which here is one bit off the applied delta.
		{ "a raw sum of 7e-7, just above the rescale threshold, is shared out as the applied delta",
				near_midpoint_style_metrics(50.001), near_midpoint_run_counters(one_of_twenty_cleared), 50.0, 0.1,
				{ "aggression", 50.0000007, 7.000000010748408e-07, 6.999999999968143e-07, 1.0, 1.0, false, { 7.000000010748407e-07, 0.0, -0.0 } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const Dictionary result = resolve({ make_dictionary({ { "traits", make_dictionary({ { c.move.name, c.stored } }) } }), c.style_metrics, c.run_counters, Dictionary(), "" });
		EXPECT_EQ(double(dictionary_entry(result, "clearance_budget")["limit"]), c.limit);
		expect_move(result, c.move);
	}
}

TEST_F(Resolve, WithoutTraitsEveryTraitStartsFromZero) {
	struct Case {
		const char *name;
		Dictionary profile;
	};
	const Case cases[] = {
		{ "no traits key", make_dictionary({ { "name", "Zed" } }) },
		{ "traits not a dictionary", make_dictionary({ { "traits", make_array({ 50, 50 }) } }) },
		{ "traits null", make_dictionary({ { "traits", Variant() } }) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ResolveInputs level = full_pull_level(Dictionary(), 4);
		level.profile = c.profile;
		const Dictionary result = resolve(level);
		const Dictionary after = dictionary_entry(result, "after_traits");
		EXPECT_EQ(key_texts(after), TRAIT_NAMES);
		// aggression rises by the full 1.2 from 0; contact is pulled down and stays at 0.
		EXPECT_EQ(float_entry(after, "aggression"), 1.2);
		EXPECT_EQ(float_entry(after, "contact"), 0.0);
	}
}

TEST_F(Resolve, OtherKeysSurviveInPlaceAndMissingTraitsAreAppended) {
	const Dictionary history = make_dictionary({ { "runs", make_array({ 1, 2 }) } });
	const Dictionary traits = make_dictionary({
			{ "nickname", "Zed" },
			{ "curiosity", 40 },
			{ "history", history },
			{ "aggression", 70.0 },
	});
	const ResolveInputs level = full_pull_level(traits, 10);
	const Dictionary result = resolve(level);

	const Dictionary after = dictionary_entry(result, "after_traits");
	EXPECT_EQ(key_texts(after), (std::vector<std::string>{ "nickname", "curiosity", "history", "aggression", "contact", "caution", "playfulness", "resourcefulness" }));
	EXPECT_EQ(String(after["nickname"]), "Zed");
	// Deeply copied: equal, but sharing nothing with the caller's traits.
	EXPECT_NE(after.id(), traits.id());
	const Dictionary history_after = dictionary_entry(after, "history");
	EXPECT_TRUE(history_after == history);
	EXPECT_NE(history_after.id(), history.id());
	EXPECT_NE(Array(history_after["runs"]).id(), Array(history["runs"]).id());
	// No enemies cleared: nothing moves, yet every trait is written as a float.
	EXPECT_EQ(float_entry(after, "curiosity"), 40.0);
	EXPECT_EQ(float_entry(after, "aggression"), 70.0);
}

TEST_F(Resolve, StoredValuesOfAnyTypeReadAsFloatsAndComeBackAsFloats) {
	struct Case {
		const char *name;
		Variant stored;
		double after;
	};
	const Case cases[] = {
		{ "integer", 50, 50.0 },
		{ "true", true, 1.0 },
		{ "text", "42.5", 42.5 },
		{ "array", make_array({ 50 }), 0.0 },
		{ "dictionary", make_dictionary({ { "value", 50 } }), 0.0 },
		{ "null", Variant(), 0.0 },
		{ "string name", StringName("50"), 0.0 },
		// With a limit of 0 out-of-range values are still brought into range.
		{ "above the range", 150, 100.0 },
		{ "below the range", -20.0, 0.0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// All ten enemies remain: the limit is 0 and nothing is requested.
		const Dictionary result = resolve(full_pull_level(make_dictionary({ { "caution", c.stored } }), 10));
		EXPECT_EQ(double(dictionary_entry(result, "clearance_budget")["limit"]), 0.0);
		// A has no data; M and F pull down with full confidence, so their raw
		// deltas are minus zeros.
		expect_move(result, { "caution", c.after, 0.0, 0.0, 0.55, 0.55, false, { 0.0, -0.0, -0.0 } });
	}
}

TEST_F(Resolve, ALimitOfZeroKeepsTheSignedZeroRawDeltas) {
	// contact's H pull has value 0 and a positive weight: (0 + 0 - 1) x 0.25 x 0 is -0.
	const Dictionary result = resolve(full_pull_level(make_dictionary({ { "contact", 30.0 } }), 10));
	expect_move(result, { "contact", 30.0, 0.0, 0.0, 0.25, 0.5, false, { 0.0, 0.0, -0.0 } });
}

TEST_F(Resolve, TheResultSharesNothingWithTheArguments) {
	const ResolveInputs level = realistic_level();
	const Dictionary result = resolve(level);
	const void *argument_ids[] = { level.profile.id(), Dictionary(level.profile["traits"]).id(), level.style_metrics.id(), level.run_counters.id(), level.extras.id() };
	for (const char *key : { "after_traits", "trait_deltas", "trait_breakdown", "style_observations", "clearance_budget", "axis_diagnostics" }) {
		const Dictionary part = result[key];
		for (const void *id : argument_ids) {
			EXPECT_NE(part.id(), id) << key;
		}
	}
}
