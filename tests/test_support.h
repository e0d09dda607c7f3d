#pragma once

// Helpers that several test files need: one copy here, so that a fix or a
// stricter check reaches every suite at once instead of drifting apart.

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "tests/result_keys.h"
#include "tests/variant_identity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// Named once for the case tables, as doubles: the type the module reads and
// returns its numbers in.
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double INF = std::numeric_limits<double>::infinity();

// Builds an input dictionary in one expression; entries are written in the
// order given, which is the key order the module then reads and returns.
inline Dictionary make_dictionary(std::initializer_list<std::pair<Variant, Variant>> p_entries) {
	Dictionary dictionary;
	for (const std::pair<Variant, Variant> &entry : p_entries) {
		dictionary[entry.first] = entry.second;
	}
	return dictionary;
}

// Builds an array in one expression, for nesting inside make_dictionary.
inline Array make_array(std::initializer_list<Variant> p_elements) {
	Array array;
	for (const Variant &element : p_elements) {
		array.push_back(element);
	}
	return array;
}

// The keys in their stored order, as text, so that a whole key order can be
// compared in one assertion. Every key the tests look at is a string, so a key
// of any other type fails here rather than passing under its text form.
inline std::vector<std::string> key_texts(const Dictionary &p_dictionary) {
	std::vector<std::string> texts;
	const Array keys = p_dictionary.keys();
	for (int index = 0; index < keys.size(); index++) {
		EXPECT_EQ(keys[index].get_type(), Variant::STRING);
		texts.push_back(String(keys[index]).utf8().get_data());
	}
	return texts;
}

// Exact comparison that also accepts NaN for NaN and tells the zeros apart.
inline void expect_same_double(double p_actual, double p_expected) {
	if (std::isnan(p_expected)) {
		EXPECT_TRUE(std::isnan(p_actual)) << p_actual;
		return;
	}
	EXPECT_EQ(p_actual, p_expected);
	EXPECT_EQ(std::signbit(p_actual), std::signbit(p_expected)) << p_actual;
}

// One realistic level in which every sub-observation has data and none is
// clamped; the suites that weigh it check their expected numbers against it.
inline Dictionary realistic_run_counters() {
	return make_dictionary({
			{ "control_available_time_s", 120.0 },
			{ "control_active_time_s", 84.5 },
			{ "control_speed_weighted_sum", 5310.0 },
			{ "control_turn_sample_count", 48 },
			{ "fire_acts_total", 26 },
			{ "fire_act_interval_count", 11 },
			{ "spikes_fired", 41 },
			{ "field_directed_release_hits", 3 },
			{ "field_directed_release_misses", 4 },
			{ "spikes_hit", 17 },
			{ "field_voluntary_hold_count", 4 },
			{ "fire_acts_radial", 5 },
			{ "initial_enemy_counts", make_dictionary({ { 0, 12 }, { 1, 6 }, { 3, 2 } }) },
			{ "remaining_enemy_counts", make_dictionary({ { 0, 3 }, { 1, 1 } }) },
			{ "objective_cleared", false },
	});
}

inline Dictionary realistic_style_metrics() {
	return make_dictionary({
			{ "control_active_pct", 70.4 },
			{ "direction_change_rate_deg_s", 38.2 },
			{ "direction_change_sharpness_deg", 21.7 },
			{ "fire_act_rate", 0.62 },
			{ "fire_interval_mean_s", 1.35 },
			{ "fire_interval_sd_s", 0.48 },
			{ "single_act_share_pct", 55.0 },
			{ "pattern_act_share_pct", 30.0 },
			{ "radial_act_share_pct", 15.0 },
			{ "accuracy_pct", 63.4 },
			{ "field_directed_accuracy_pct", 42.9 },
			{ "ricochet_style_pct", 12.5 },
			{ "radial_charge_mean_pct", 58.0 },
			{ "field_voluntary_hold_mean_s", 6.3 },
	});
}

inline Dictionary realistic_extras() {
	return make_dictionary({ { "upgrade_snapshot", make_dictionary({ { "field_duration", 40 } }) } });
}

inline Dictionary realistic_profile() {
	const Dictionary traits = make_dictionary({
			{ "aggression", 55.0 },
			{ "contact", 31.0 },
			{ "curiosity", 72.0 },
			{ "caution", 12.0 },
			{ "playfulness", 44.0 },
			{ "resourcefulness", 26.0 },
	});
	return make_dictionary({ { "traits", traits } });
}

// resolve's five arguments, by role.
struct ResolveInputs {
	Dictionary profile;
	Dictionary style_metrics;
	Dictionary run_counters;
	Dictionary extras;
	String outcome;
};

// A copy that shares no dictionary with the inputs, to compare them with after a call.
inline ResolveInputs deep_copy(const ResolveInputs &p_inputs) {
	return { p_inputs.profile.duplicate(true), p_inputs.style_metrics.duplicate(true), p_inputs.run_counters.duplicate(true), p_inputs.extras.duplicate(true), p_inputs.outcome };
}

// The realistic level as a whole: four of its twenty enemies remain.
inline ResolveInputs realistic_level() {
	return { realistic_profile(), realistic_style_metrics(), realistic_run_counters(), realistic_extras(), "completed" };
}
