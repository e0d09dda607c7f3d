/*
 * Feeds hand-made player measurements to the core's build_observations and compares the eight
 * style codes it returns, each a dictionary with a value and a confidence. The four tests of
 * values go through observe, which also checks the arguments and the code order, and pass the
 * result to expect_combined for one code at a time. The two tables start from nearly empty input,
 * so that a row's expected numbers can be traced to the few keys it sets. The remaining test calls
 * the core directly and compares dictionary identities instead of contents.
 */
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

// Checks one code's entry for its key order, its types and its exact numbers. The doubles are
// compared with plain equality, without a tolerance, because several expected values exist to
// catch a change in the last bit. Rounding one in a table, such as 0.49999999999999994 to 0.5,
// makes its row fail.
void expect_combined(const Dictionary &p_observations, const std::string &p_code, double p_value, double p_confidence) {
	// The trace adds the code to each failure below, which otherwise would look the same for all
	// eight codes.
	SCOPED_TRACE(p_code);
	const Variant &stored = p_observations[p_code.c_str()];
	// An entry of another type would make the conversion below meaningless, so this check is
	// fatal. It leaves only this helper: the calling test goes on with its next code or case.
	ASSERT_EQ(stored.get_type(), Variant::DICTIONARY);
	const Dictionary combined = stored;
	EXPECT_EQ(key_texts(combined), COMBINED_OBSERVATION_KEYS);
	const Variant &value = combined["value"];
	const Variant &confidence = combined["confidence"];
	// The types are checked apart from the numbers because the conversions to double below would
	// also accept an integer, so a confidence stored as the integer 1 would otherwise pass for
	// 1.0.
	EXPECT_EQ(value.get_type(), Variant::FLOAT);
	EXPECT_EQ(confidence.get_type(), Variant::FLOAT);
	EXPECT_EQ(double(value), p_value);
	EXPECT_EQ(double(confidence), p_confidence);
}

// The three arguments of build_observations, in the order of its parameters. The tables fill it by
// position, so reordering the fields would hand the wrong dictionary to each parameter without a
// compile error. A field left out, or given as {}, is an empty dictionary. Copying a Level does
// not copy the contents, since a Dictionary refers to shared storage.
struct Level {
	Dictionary run_counters;
	Dictionary style_metrics;
	Dictionary extras;
};

Level realistic_observed_level() {
	return { realistic_run_counters(), realistic_style_metrics(), realistic_extras() };
}

class BuildObservations : public testing::Test {
protected:
	// Created anew for each test by SetUp, but shared by the rows of a table, so a row also runs
	// on a core that has already handled the rows before it.
	Ref<ZelkFormulaCore> core;

	void SetUp() override { core.instantiate(); }

	// The observations, checking on the way that the arguments are left as
	// they were and that the result holds the eight codes in order.
	Dictionary observe(const Level &p_level) {
		// The copies must be deep and taken before the call. A plain copy would share its storage
		// with the argument and change along with it, and a shallow one would still share the
		// nested upgrade_snapshot, so the comparisons below could not notice a write there.
		const Level before = { p_level.run_counters.duplicate(true), p_level.style_metrics.duplicate(true), p_level.extras.duplicate(true) };
		const Dictionary observations = core->build_observations(p_level.run_counters, p_level.style_metrics, p_level.extras);
		EXPECT_TRUE(p_level.run_counters == before.run_counters);
		EXPECT_TRUE(p_level.style_metrics == before.style_metrics);
		EXPECT_TRUE(p_level.extras == before.extras);
		// The key lists are compared as sequences, so a missing, additional or moved code fails
		// here, whichever code the caller looks at afterwards.
		EXPECT_EQ(key_texts(observations), STYLE_CODES);
		return observations;
	}
};

} // namespace

// Pins the neutral result: a code with nothing to go on reads 0.5 with confidence 0.0, not 0.0.
// The tables below expect the same pair wherever an input is missing or unusable.
TEST_F(BuildObservations, WithoutDataEveryCodeIsTheMidpointWithoutConfidence) {
	const Dictionary observations = observe({});
	for (const std::string &code : STYLE_CODES) {
		expect_combined(observations, code, 0.5, 0.0);
	}
}

TEST_F(BuildObservations, ARealisticLevelGivesEveryCodeItsMeasure) {
	// The figures below belong to the realistic dictionaries of the test support, so changing a
	// number there can change several codes here.
	const Level level = realistic_observed_level();
	const Dictionary observations = observe(level);
	expect_combined(observations, "M", 0.52095, 1.0);
	expect_combined(observations, "K", 0.42850216450216455, 0.8);
	expect_combined(observations, "F", 0.44595123073383935, 1.0);
	expect_combined(observations, "R", 0.2839506172839506, 0.7333333333333333);
	expect_combined(observations, "D", 0.8870920155351287, 0.8666666666666667);
	expect_combined(observations, "A", 0.5866923076923077, 1.0);
	expect_combined(observations, "B", 0.375, 0.85);
	expect_combined(observations, "H", 0.4777777777777778, 0.8333333333333334);
}

// Identity is compared here, not contents: two dictionaries with equal entries still differ in id,
// while a reference handed through from an argument has the same one. A shared dictionary would
// let a later write to the result alter the level's data, or the reverse.
TEST_F(BuildObservations, TheResultSharesNothingWithTheArguments) {
	const Level level = realistic_observed_level();
	const Dictionary observations = core->build_observations(level.run_counters, level.style_metrics, level.extras);
	// Taken without duplicating, so that its id is that of the dictionary nested in extras. The id
	// of extras alone would not reveal a result that passes the nested one on.
	const Dictionary snapshot = level.extras.get("upgrade_snapshot", Variant());
	const void *argument_ids[] = { level.run_counters.id(), level.style_metrics.id(), level.extras.id(), snapshot.id() };
	for (const std::string &code : STYLE_CODES) {
		const Dictionary combined = observations.get(code.c_str(), Variant());
		for (const void *id : argument_ids) {
			EXPECT_NE(combined.id(), id) << code;
		}
	}
	for (const void *id : argument_ids) {
		EXPECT_NE(observations.id(), id);
	}
}

// Most readings are shifted, divided by a span and held within 0 to 1. A turn rate of 57.5 gives
// (57.5 - 5) / 105 = 0.5, while 200 stops at 1. Fire intervals run the other way: 0.5 s gives 1
// and 4 s gives 0. For irregularity, a deviation of 1 over a mean of 2 is 0.5, and (0.5 - 0.1) /
// 0.9 is about 0.444.
TEST_F(BuildObservations, EachSubObservationReadsItsOwnInputs) {
	struct Case {
		const char *name;
		Level level;
		// The one code compared in the row. Some counters serve several codes, as fire_acts_total
		// does for F and D, so a row can move another code without this test looking at its
		// numbers.
		const char *code;
		// Confidence grows with the amount of data up to 1: 10 fire acts give 0.5 and 20 give 1.
		// For D the value is the entropy of the act shares relative to three equal kinds, so two
		// equal kinds give ln 2 / ln 3, about 0.631. The shares are taken relative to their sum,
		// which is why 20, 20 and 20 give 1 just as a full 100 percent would.
		double value, confidence;
	};
	// In the first row the speed is 9000 / 180 / 100 = 0.5 and the active share 40 / 100 = 0.4;
	// the expected 0.47 equals 0.7 x 0.5 + 0.3 x 0.4. The 10 s of active time halve the confidence
	// although 180 s were available, and in the second row 45 s available halve it although 20 s
	// were active.
	const Case cases[] = {
		{ "control speed and active share, trusted by the control times",
				{ make_dictionary({ { "control_available_time_s", 180 }, { "control_active_time_s", 10 }, { "control_speed_weighted_sum", 9000 } }),
						make_dictionary({ { "control_active_pct", 40 } }), {} },
				"M", 0.47, 0.5 },
		{ "control speed divided by the time, then by 100",
				{ make_dictionary({ { "control_available_time_s", 45 }, { "control_active_time_s", 20 }, { "control_speed_weighted_sum", 2000 } }), {}, {} },
				"M", 0.4444444444444444, 0.5 },
		{ "control speed divided by 100, not multiplied by 0.01",
				{ make_dictionary({ { "control_available_time_s", 90 }, { "control_active_time_s", 20 }, { "control_speed_weighted_sum", 1063 } }), {}, {} },
				"M", 0.1181111111111111, 1.0 },
		// has, not presence: a null sum is a measured speed of 0 that pulls M down.
		{ "null control speed sum",
				{ make_dictionary({ { "control_available_time_s", 90 }, { "control_active_time_s", 20 }, { "control_speed_weighted_sum", Variant() } }), {}, {} },
				"M", 0.0, 1.0 },
		{ "direction-change rate and sharpness blend",
				{ make_dictionary({ { "control_active_time_s", 30 }, { "control_turn_sample_count", 60 } }),
						make_dictionary({ { "direction_change_rate_deg_s", 57.5 }, { "direction_change_sharpness_deg", 18.5 } }), {} },
				"K", 0.5, 1.0 },
		{ "turn confidence from active time",
				{ make_dictionary({ { "control_active_time_s", 15 }, { "control_turn_sample_count", 60 } }),
						make_dictionary({ { "direction_change_rate_deg_s", 200 } }), {} },
				"K", 1.0, 0.5 },
		{ "fire rate, trusted by the fire acts", { make_dictionary({ { "fire_acts_total", 10 } }), make_dictionary({ { "fire_act_rate", 0.825 } }), {} }, "F", 0.49999999999999994, 0.5 },
		// Presence: a null rate has no effect at all.
		{ "null fire rate", { make_dictionary({ { "fire_acts_total", 20 } }), make_dictionary({ { "fire_act_rate", Variant() } }), {} }, "F", 0.5, 0.0 },
		{ "short fire interval", { make_dictionary({ { "fire_act_interval_count", 15 } }), make_dictionary({ { "fire_interval_mean_s", 0.5 } }), {} }, "F", 1.0, 1.0 },
		{ "long fire interval", { make_dictionary({ { "fire_act_interval_count", 15 } }), make_dictionary({ { "fire_interval_mean_s", 4 } }), {} }, "F", 0.0, 1.0 },
		{ "irregularity is the deviation relative to the mean interval",
				{ make_dictionary({ { "fire_act_interval_count", 15 } }), make_dictionary({ { "fire_interval_mean_s", 2 }, { "fire_interval_sd_s", 1 } }), {} },
				"R", 0.4444444444444445, 1.0 },
		{ "a tiny mean interval is divided as 0.000001",
				{ make_dictionary({ { "fire_act_interval_count", 15 } }), make_dictionary({ { "fire_interval_mean_s", 0.0000005 }, { "fire_interval_sd_s", 0.0000005 } }), {} },
				"R", 0.4444444444444445, 1.0 },
		// With two intervals the interval confidence is 2 / 15.
		{ "two intervals are the fewest that show an irregularity",
				{ make_dictionary({ { "fire_act_interval_count", 2 } }), make_dictionary({ { "fire_interval_mean_s", 2 }, { "fire_interval_sd_s", 1 } }), {} },
				"R", 0.4444444444444445, 0.13333333333333333 },
		{ "one interval is no irregularity",
				{ make_dictionary({ { "fire_act_interval_count", 1 } }), make_dictionary({ { "fire_interval_mean_s", 2 }, { "fire_interval_sd_s", 1 } }), {} },
				"R", 0.5, 0.0 },
		{ "a zero mean interval is no irregularity",
				{ make_dictionary({ { "fire_act_interval_count", 15 } }), make_dictionary({ { "fire_interval_mean_s", 0 }, { "fire_interval_sd_s", 1 } }), {} },
				"R", 0.5, 0.0 },
		{ "no deviation is no irregularity", { make_dictionary({ { "fire_act_interval_count", 15 } }), make_dictionary({ { "fire_interval_mean_s", 2 } }), {} }, "R", 0.5, 0.0 },
		{ "two equal act kinds give part of the variety",
				{ make_dictionary({ { "fire_acts_total", 15 } }),
						make_dictionary({ { "single_act_share_pct", 50 }, { "pattern_act_share_pct", 50 }, { "radial_act_share_pct", 0 } }), {} },
				"D", 0.6309297535714574, 0.5 },
		{ "three equal act kinds give the full variety",
				{ make_dictionary({ { "fire_acts_total", 15 } }),
						make_dictionary({ { "single_act_share_pct", 20 }, { "pattern_act_share_pct", 20 }, { "radial_act_share_pct", 20 } }), {} },
				"D", 1.0, 0.5 },
		{ "one act kind is no variety",
				{ make_dictionary({ { "fire_acts_total", 15 } }),
						make_dictionary({ { "single_act_share_pct", 0 }, { "pattern_act_share_pct", 70 }, { "radial_act_share_pct", 0 } }), {} },
				"D", 0.0, 0.5 },
		{ "no acts give no variety and no confidence",
				{ make_dictionary({ { "fire_acts_total", 15 } }),
						make_dictionary({ { "single_act_share_pct", 0 }, { "pattern_act_share_pct", 0 }, { "radial_act_share_pct", 0 } }), {} },
				"D", 0.5, 0.0 },
		{ "an act share missing",
				{ make_dictionary({ { "fire_acts_total", 15 } }), make_dictionary({ { "single_act_share_pct", 50 }, { "pattern_act_share_pct", 50 } }), {} },
				"D", 0.5, 0.0 },
		{ "negative accuracy reads as 0 and keeps its confidence",
				{ make_dictionary({ { "spikes_fired", 30 } }), make_dictionary({ { "accuracy_pct", -20 } }), {} }, "A", 0.0, 1.0 },
		{ "accuracy above the scale", { make_dictionary({ { "spikes_fired", 30 } }), make_dictionary({ { "accuracy_pct", 150 } }), {} }, "A", 1.0, 1.0 },
		{ "directed accuracy, trusted by the directed releases",
				{ make_dictionary({ { "field_directed_release_hits", 2 }, { "field_directed_release_misses", 3 } }), make_dictionary({ { "field_directed_accuracy_pct", 40 } }), {} },
				"A", 0.4, 0.5 },
		{ "ricochet style over a third of all hits", { make_dictionary({ { "spikes_hit", 20 } }), make_dictionary({ { "ricochet_style_pct", 10 } }), {} }, "B", 0.3, 1.0 },
		{ "ricochet style beyond a third", { make_dictionary({ { "spikes_hit", 45 } }), make_dictionary({ { "ricochet_style_pct", 33.4 } }), {} }, "B", 1.0, 1.0 },
		{ "ricochet confidence from hits", { make_dictionary({ { "spikes_hit", 10 } }), make_dictionary({ { "ricochet_style_pct", 10 } }), {} }, "B", 0.3, 0.5 },
		{ "radial charge, trusted by the radial acts", { make_dictionary({ { "fire_acts_radial", 3 } }), make_dictionary({ { "radial_charge_mean_pct", 58 } }), {} }, "H", 0.58, 0.5 },
		// Readings whose result differs in the last bit when a division by a
		// constant is taken as a multiplication by its reciprocal.
		{ "rate divided by 105",
				{ make_dictionary({ { "control_active_time_s", 30 }, { "control_turn_sample_count", 60 } }), make_dictionary({ { "direction_change_rate_deg_s", 5.2 } }), {} },
				"K", 0.0019047619047619065, 1.0 },
		{ "sharpness divided by 33",
				{ make_dictionary({ { "control_active_time_s", 30 }, { "control_turn_sample_count", 60 } }), make_dictionary({ { "direction_change_sharpness_deg", 2.4 } }), {} },
				"K", 0.012121212121212118, 1.0 },
		{ "fire rate divided by 1.35", { make_dictionary({ { "fire_acts_total", 20 } }), make_dictionary({ { "fire_act_rate", 0.22 } }), {} }, "F", 0.05185185185185185, 1.0 },
		{ "fire interval divided by 3.5", { make_dictionary({ { "fire_act_interval_count", 15 } }), make_dictionary({ { "fire_interval_mean_s", 0.87 } }), {} }, "F", 0.8942857142857141, 1.0 },
		{ "irregularity divided by 0.9",
				{ make_dictionary({ { "fire_act_interval_count", 15 } }), make_dictionary({ { "fire_interval_mean_s", 2 }, { "fire_interval_sd_s", 0.22 } }), {} },
				"R", 0.011111111111111105, 1.0 },
		{ "percentage divided by 100", { make_dictionary({ { "spikes_fired", 30 } }), make_dictionary({ { "accuracy_pct", 3.1 } }), {} }, "A", 0.030999999999999996, 1.0 },
		{ "ricochet divided by a third of 100", { make_dictionary({ { "spikes_hit", 20 } }), make_dictionary({ { "ricochet_style_pct", 4.3 } }), {} }, "B", 0.12899999999999998, 1.0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		expect_combined(observe(c.level), c.code, c.value, c.confidence);
	}
}

// The hold is divided by 10 + duration x 20 / 100, with the duration counted up to 100. A duration
// of 50 gives a scale of 20, so a mean act of 5 s reads 5 / 20 = 0.25. A duration of 250 gives 30,
// so a hold of 15 s reads 0.5. That equals the neutral value, so in such rows only the confidence
// tells a measured hold from a missing one.
TEST_F(BuildObservations, TheHoldIsScaledByTheUpgradedFieldDuration) {
	// These four dictionaries are reused by many rows, and the copies in the table refer to the
	// same storage. A call that wrote to one would change the input of later rows; observe reports
	// such a write in the row that made it.
	const Dictionary snapshot_50 = make_dictionary({ { "upgrade_snapshot", make_dictionary({ { "field_duration", 50 } }) } });
	const Dictionary snapshot_250 = make_dictionary({ { "upgrade_snapshot", make_dictionary({ { "field_duration", 250 } }) } });
	const Dictionary mean_act_5 = make_dictionary({ { "field_mean_act_duration_s", 5 } });
	const Dictionary hold_15 = make_dictionary({ { "field_voluntary_hold_mean_s", 15 } });
	struct Case {
		const char *name;
		Level level;
		// Three voluntary holds give a confidence of 0.5 and six give 1. A row with confidence 0.0
		// expects the value 0.5 whatever hold was supplied: with the null hold count, 15 s over a
		// scale of 20 would otherwise read 0.75.
		double value, confidence;
	};
	const Case cases[] = {
		// Without hold counts the mean act duration stands in, over a scale of 20.
		{ "fallback to the mean act", { make_dictionary({ { "field_acts_total", 12 } }), mean_act_5, snapshot_50 }, 0.25, 1.0 },
		{ "an energy-depleted act", { make_dictionary({ { "field_acts_total", 12 }, { "field_energy_depleted_acts", 1 } }), mean_act_5, snapshot_50 }, 0.5, 0.0 },
		{ "a forced implosion", { make_dictionary({ { "field_acts_total", 12 }, { "field_forced_implosion_acts", 1 } }), mean_act_5, snapshot_50 }, 0.5, 0.0 },
		{ "an electric overload", { make_dictionary({ { "field_acts_total", 12 }, { "field_electric_overload_acts", 1 } }), mean_act_5, snapshot_50 }, 0.5, 0.0 },
		{ "a fraction of an abnormal act", { make_dictionary({ { "field_acts_total", 12 }, { "field_forced_implosion_acts", 0.5 } }), mean_act_5, snapshot_50 }, 0.5, 0.0 },
		{ "a negative abnormal count reads as none", { make_dictionary({ { "field_acts_total", 12 }, { "field_electric_overload_acts", -3 } }), mean_act_5, snapshot_50 }, 0.25, 1.0 },
		{ "no upgrade snapshot", { make_dictionary({ { "field_acts_total", 12 } }), mean_act_5, {} }, 0.5, 0.0 },
		{ "an upgrade snapshot that is no dictionary",
				{ make_dictionary({ { "field_acts_total", 12 } }), mean_act_5, make_dictionary({ { "upgrade_snapshot", make_array({ 50 }) } }) }, 0.5, 0.0 },
		{ "a snapshot without the field duration",
				{ make_dictionary({ { "field_acts_total", 12 } }), mean_act_5, make_dictionary({ { "upgrade_snapshot", make_dictionary({ { "other", 50 } }) } }) }, 0.5, 0.0 },
		// has: a null duration still makes the hold trusted, over the bare scale of 10.
		{ "a null field duration",
				{ make_dictionary({ { "field_voluntary_hold_count", 6 } }), make_dictionary({ { "field_voluntary_hold_mean_s", 5 } }),
						make_dictionary({ { "upgrade_snapshot", make_dictionary({ { "field_duration", Variant() } }) } }) },
				0.5, 1.0 },
		// 10 + (20.5 x 20) / 100 is 14.1, one bit off 10 + 20.5 x 0.2.
		{ "the scale multiplies, then divides",
				{ make_dictionary({ { "field_voluntary_hold_count", 6 } }), make_dictionary({ { "field_voluntary_hold_mean_s", 1 } }),
						make_dictionary({ { "upgrade_snapshot", make_dictionary({ { "field_duration", 20.5 } }) } }) },
				0.07092198581560284, 1.0 },
		// The duration counts up to 100: the scale stops at 30.
		{ "a voluntary hold over the largest scale", { make_dictionary({ { "field_voluntary_hold_count", 6 } }), hold_15, snapshot_250 }, 0.5, 1.0 },
		{ "hold confidence from the count", { make_dictionary({ { "field_voluntary_hold_count", 3 } }), hold_15, snapshot_250 }, 0.5, 0.5 },
		// With hold counts the mean act duration is not read.
		{ "hold counts ignore the mean act", { make_dictionary({ { "field_voluntary_hold_count", 6 } }), mean_act_5, snapshot_50 }, 0.5, 0.0 },
		// has: a null hold count still selects the voluntary hold, with no confidence.
		{ "a null hold count", { make_dictionary({ { "field_voluntary_hold_count", Variant() }, { "field_acts_total", 12 } }), hold_15, snapshot_50 }, 0.5, 0.0 },
		// The hold is read from the style metrics only.
		{ "a hold in the run counters is not read",
				{ make_dictionary({ { "field_voluntary_hold_count", 6 }, { "field_voluntary_hold_mean_s", 15 } }), {}, snapshot_250 }, 0.5, 0.0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The code is fixed to H, so these rows need no code field.
		expect_combined(observe(c.level), "H", c.value, c.confidence);
	}
}
