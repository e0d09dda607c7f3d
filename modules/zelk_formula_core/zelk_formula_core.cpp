#include "zelk_formula_core.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/variant/array.h"

// The six traits in their fixed order. Creation writes them in this order and
// resolution walks this table in step with the weight table, so neither table
// may be reordered without the other.
static const int TRAIT_COUNT = 6;
static const char *const TRAIT_NAMES[TRAIT_COUNT] = {
	"aggression",
	"contact",
	"curiosity",
	"caution",
	"playfulness",
	"resourcefulness",
};

// The value ranges a rolled trait can fall in, both ends included.
enum TraitBand {
	BAND_DOMINANT,
	BAND_SECONDARY,
	BAND_LOW,
};
static const int BAND_LOWEST[] = { 50, 25, 0 };
static const int BAND_HIGHEST[] = { 80, 50, 15 };

// How many traits go to the dominant and secondary bands (the rest are low):
// the first pattern whose bound lies above the draw, else the last one.
static const int PATTERN_COUNT = 3;
static const double PATTERN_DRAW_BELOW[PATTERN_COUNT] = { 0.6, 0.8, 1.0 };
static const int PATTERN_DOMINANT[PATTERN_COUNT] = { 2, 1, 2 };
static const int PATTERN_SECONDARY[PATTERN_COUNT] = { 2, 3, 3 };

static const char CONTRACT_FINGERPRINT[] = "6bae14f56606b8d9033c3e3191b2a051b12f8754ae9dec0f0d3dbb1c74026744";

void ZelkFormulaCore::_bind_methods() {
	ClassDB::bind_method(D_METHOD("resolve"), &ZelkFormulaCore::resolve);
	ClassDB::bind_method(D_METHOD("clearance_budget"), &ZelkFormulaCore::clearance_budget);
	ClassDB::bind_method(D_METHOD("build_observations"), &ZelkFormulaCore::build_observations);
	ClassDB::bind_method(D_METHOD("create_traits"), &ZelkFormulaCore::create_traits);
	ClassDB::bind_method(D_METHOD("contract"), &ZelkFormulaCore::contract);
}

String ZelkFormulaCore::contract() const {
	return String(CONTRACT_FINGERPRINT);
}

static int pick_pattern(double p_draw) {
	for (int pattern = 0; pattern < PATTERN_COUNT - 1; pattern++) {
		if (p_draw < PATTERN_DRAW_BELOW[pattern]) {
			return pattern;
		}
	}
	return PATTERN_COUNT - 1;
}

static TraitBand band_at(int p_pattern, int p_position) {
	if (p_position < PATTERN_DOMINANT[p_pattern]) {
		return BAND_DOMINANT;
	}
	if (p_position < PATTERN_DOMINANT[p_pattern] + PATTERN_SECONDARY[p_pattern]) {
		return BAND_SECONDARY;
	}
	return BAND_LOW;
}

Dictionary ZelkFormulaCore::create_traits(const Ref<RandomNumberGenerator> &rng) {
	ERR_FAIL_COND_V(rng.is_null(), Dictionary());

	// randf is single precision; it is widened before the comparisons.
	const int pattern = pick_pattern(double(rng->randf()));

	int order[TRAIT_COUNT] = { 0, 1, 2, 3, 4, 5 };
	for (int i = TRAIT_COUNT - 1; i > 0; i--) {
		const int j = rng->randi_range(0, i);
		if (j != i) {
			const int swapped = order[i];
			order[i] = order[j];
			order[j] = swapped;
		}
	}

	// Every name is written before any value, so the key order never depends
	// on the shuffle.
	Dictionary traits;
	for (const char *name : TRAIT_NAMES) {
		traits[name] = 0.0;
	}
	for (int position = 0; position < TRAIT_COUNT; position++) {
		const TraitBand band = band_at(pattern, position);
		traits[TRAIT_NAMES[order[position]]] = double(rng->randi_range(BAND_LOWEST[band], BAND_HIGHEST[band]));
	}
	return traits;
}

// Readers. Scripts build the dictionaries that the methods take, so any key may
// be missing or hold a value of any type; the readers turn that into a fixed
// default instead of an error.

Dictionary get_dictionary(const Dictionary &p_source, const String &p_key) {
	const Variant stored = p_source.get(p_key, Variant());
	if (stored.get_type() == Variant::DICTIONARY) {
		// The caller's own dictionary, shared rather than copied: callers only
		// read it, and whoever changes it takes a deep copy first.
		return stored;
	}
	return Dictionary();
}

// Negative numbers, zeros of either sign and NaN all read as +0.0, so a reading
// can always be used as a count or a duration.
static double non_negative_float(const Variant &p_stored) {
	if (p_stored.get_type() == Variant::NIL) {
		return 0.0;
	}
	const double number = p_stored;
	return number > 0.0 ? number : 0.0;
}

double get_non_negative(const Dictionary &p_source, const String &p_key) {
	return non_negative_float(p_source.get(p_key, Variant()));
}

// The lower bound is tested first, and a NaN fails both tests, so it passes
// through unchanged.
static double bound(double p_number, double p_lowest, double p_highest) {
	if (p_number < p_lowest) {
		return p_lowest;
	}
	if (p_number > p_highest) {
		return p_highest;
	}
	return p_number;
}

Dictionary make_observation(double p_value, double p_weight, double p_confidence) {
	Dictionary observation;
	observation["value"] = bound(p_value, 0.0, 1.0);
	// The weight only ranks the reading within its combination; it is not limited.
	observation["weight"] = p_weight;
	observation["confidence"] = bound(p_confidence, 0.0, 1.0);
	return observation;
}

Dictionary combine_observations(std::initializer_list<Dictionary> p_observations) {
	double weighted_sum = 0.0;
	double total_weight = 0.0;
	double highest_confidence = 0.0;
	for (const Dictionary &observation : p_observations) {
		const double weight = observation["weight"];
		const double confidence = observation["confidence"];
		const double value = observation["value"];
		const double share = weight * confidence;
		total_weight = total_weight + share;
		highest_confidence = highest_confidence > confidence ? highest_confidence : confidence;
		weighted_sum = weighted_sum + value * share;
	}

	Dictionary combined;
	// Without a positive total weight nothing was observed: report the midpoint.
	// The quotient is taken even for a single reading, which may move it by a
	// last bit.
	combined["value"] = total_weight > 0.0 ? weighted_sum / total_weight : 0.5;
	combined["confidence"] = highest_confidence;
	return combined;
}

Dictionary observe_percentage(const Dictionary &p_source, const String &p_key, double p_weight, double p_confidence, double p_scale) {
	// One read serves both the presence test and the number.
	const Variant stored = p_source.get(p_key, Variant());
	// A key that holds null was not measured, so its reading earns no trust.
	const double confidence = stored.get_type() == Variant::NIL ? 0.0 : p_confidence;
	return make_observation(non_negative_float(stored) / p_scale, p_weight, confidence);
}

// Enemy codes 0 to 8 are counted, except 5.
static const int64_t ENEMY_CODE_HIGHEST = 8;
static const int64_t ENEMY_CODE_NOT_COUNTED = 5;

static bool is_counted_enemy_code(int64_t p_code) {
	return p_code >= 0 && p_code <= ENEMY_CODE_HIGHEST && p_code != ENEMY_CODE_NOT_COUNTED;
}

// Totals stop at the 64-bit limits instead of wrapping around, so a huge count
// can never turn a total negative.
static int64_t saturating_add(int64_t p_augend, int64_t p_addend) {
	int64_t sum;
	if (__builtin_add_overflow(p_augend, p_addend, &sum)) {
		return p_addend > 0 ? INT64_MAX : INT64_MIN;
	}
	return sum;
}

static int64_t saturating_subtract(int64_t p_minuend, int64_t p_subtrahend) {
	int64_t difference;
	if (__builtin_sub_overflow(p_minuend, p_subtrahend, &difference)) {
		return p_subtrahend < 0 ? INT64_MAX : INT64_MIN;
	}
	return difference;
}

int64_t sum_enemy_counts(const Dictionary &p_counts) {
	int64_t total = 0;
	const Array keys = p_counts.keys();
	for (int index = 0; index < keys.size(); index++) {
		const Variant &key = keys[index];
		if (!is_counted_enemy_code(int64_t(key))) {
			continue;
		}
		// Looked up by the key itself: keys with the same code are each counted.
		const int64_t count = p_counts[key];
		total = saturating_add(total, count > 0 ? count : 0);
	}
	return total;
}

// The words that end a level with its objective met.
static const char *const CLEARING_OUTCOMES[] = {
	"completed",
	"level_completed",
	"victory",
};

static const double SUCCESSFUL_CLEARANCE_LIMIT = 2.0;
static const double UNSUCCESSFUL_CLEARANCE_LIMIT_HIGHEST = 1.9;

static bool is_clearing_outcome(const String &p_outcome) {
	for (const char *outcome : CLEARING_OUTCOMES) {
		if (p_outcome == outcome) {
			return true;
		}
	}
	return false;
}

// One step of 0.1 for each full 5 % of the enemies cleared. The small addend
// lets a ratio that rounding left just below a multiple of 0.05 count as that
// multiple.
static double clearance_limit(double p_ratio) {
	// The ratio lies within 0 to 1, so the truncation is always in range.
	const int64_t steps = int64_t(20.0 * p_ratio + 0.000001);
	const double limit = double(steps) / 10.0;
	return limit > UNSUCCESSFUL_CLEARANCE_LIMIT_HIGHEST ? UNSUCCESSFUL_CLEARANCE_LIMIT_HIGHEST : limit;
}

static Dictionary make_clearance_budget(double p_ratio, double p_limit, bool p_successful_clearance, int64_t p_initial, int64_t p_remaining) {
	Dictionary budget;
	budget["ratio"] = p_ratio;
	budget["limit"] = p_limit;
	budget["successful_clearance"] = p_successful_clearance;
	budget["initial"] = p_initial;
	budget["remaining"] = p_remaining;
	return budget;
}

Dictionary ZelkFormulaCore::clearance_budget(const Dictionary &p_run_counters, const String &p_outcome) {
	const int64_t initial = sum_enemy_counts(get_dictionary(p_run_counters, "initial_enemy_counts"));
	const int64_t remaining = sum_enemy_counts(get_dictionary(p_run_counters, "remaining_enemy_counts"));
	if (initial <= 0) {
		// A level without enemies earns no move at all.
		return make_clearance_budget(0.0, 0.0, false, initial, remaining);
	}

	const double cleared = double(saturating_subtract(initial, remaining)) / double(initial);
	if (cleared < 0.0) {
		// More enemies remain than there were at the start: the counts are not
		// to be trusted.
		return make_clearance_budget(0.0, 0.0, false, initial, remaining);
	}

	const double ratio = cleared > 1.0 ? 1.0 : cleared;
	if (remaining == 0) {
		const bool objective_cleared = p_run_counters.get("objective_cleared", false).booleanize();
		if (objective_cleared && is_clearing_outcome(p_outcome)) {
			return make_clearance_budget(ratio, SUCCESSFUL_CLEARANCE_LIMIT, true, initial, remaining);
		}
	}
	return make_clearance_budget(ratio, clearance_limit(ratio), false, initial, remaining);
}

// min and max as the style formulas use them: on a tie, or when the first
// argument is not smaller (larger), the second one.
static double lesser(double p_first, double p_second) {
	return p_first < p_second ? p_first : p_second;
}

static double greater(double p_first, double p_second) {
	return p_first > p_second ? p_first : p_second;
}

static double clamp01(double p_number) {
	return bound(p_number, 0.0, 1.0);
}

// A style reading that is used both for its number and for whether it was
// given at all; a key that holds null counts as not given.
struct StyleReading {
	double number;
	bool present;
};

static StyleReading read_style(const Dictionary &p_source, const char *p_key) {
	const Variant stored = p_source.get(p_key, Variant());
	return { non_negative_float(stored), stored.get_type() != Variant::NIL };
}

// The inputs of the style observations, with the quantities that several of
// them share computed once.
struct StyleInputs {
	const Dictionary &run_counters;
	const Dictionary &style_metrics;
	const Dictionary &extras;
	double available_control_time;
	double control_confidence;
	double turn_confidence;
	double fire_acts;
	double interval_count;
	double interval_confidence;
	StyleReading interval_mean;
};

static StyleInputs gather_style_inputs(const Dictionary &p_run_counters, const Dictionary &p_style_metrics, const Dictionary &p_extras) {
	const double available = get_non_negative(p_run_counters, "control_available_time_s");
	const double active = get_non_negative(p_run_counters, "control_active_time_s");
	const double turn_samples = get_non_negative(p_run_counters, "control_turn_sample_count");
	const double interval_count = get_non_negative(p_run_counters, "fire_act_interval_count");
	return {
		p_run_counters,
		p_style_metrics,
		p_extras,
		available,
		lesser(1.0, lesser(available / 90.0, active / 20.0)),
		lesser(1.0, lesser(active / 30.0, turn_samples / 60.0)),
		get_non_negative(p_run_counters, "fire_acts_total"),
		interval_count,
		lesser(interval_count / 15.0, 1.0),
		read_style(p_style_metrics, "fire_interval_mean_s"),
	};
}

// M: speed-weighted control per second of available control, and the share of
// time with active control.
static Dictionary observe_steering(const StyleInputs &p_inputs) {
	// Without available control time there is no speed to measure (and nothing
	// to divide by).
	double control_speed = 0.0;
	if (p_inputs.available_control_time > 0.0) {
		control_speed = (get_non_negative(p_inputs.run_counters, "control_speed_weighted_sum") / p_inputs.available_control_time) / 100.0;
	}
	// Tested with has: a sum that is there but null is a measured speed of 0.
	const double control_speed_confidence = p_inputs.run_counters.has("control_speed_weighted_sum") ? p_inputs.control_confidence : 0.0;
	return combine_observations({
			make_observation(control_speed, 0.7, control_speed_confidence),
			observe_percentage(p_inputs.style_metrics, "control_active_pct", 0.3, p_inputs.control_confidence, 100.0),
	});
}

// K: how often and how sharply the direction changes.
static Dictionary observe_direction_changes(const StyleInputs &p_inputs) {
	const StyleReading rate = read_style(p_inputs.style_metrics, "direction_change_rate_deg_s");
	const StyleReading sharpness = read_style(p_inputs.style_metrics, "direction_change_sharpness_deg");
	return combine_observations({
			make_observation(clamp01((rate.number - 5.0) / 105.0), 0.6, rate.present ? p_inputs.turn_confidence : 0.0),
			make_observation(clamp01((sharpness.number - 2.0) / 33.0), 0.4, sharpness.present ? p_inputs.turn_confidence : 0.0),
	});
}

// F: firing tempo, from the act rate and the mean interval between acts.
static Dictionary observe_firing_tempo(const StyleInputs &p_inputs) {
	const StyleReading rate = read_style(p_inputs.style_metrics, "fire_act_rate");
	const double rate_confidence = rate.present ? lesser(p_inputs.fire_acts / 20.0, 1.0) : 0.0;
	// Shorter intervals mean a faster tempo, so the clamped interval is inverted.
	// It already lies within 0 to 1, so inverting it before the observation is
	// made gives the same value as inverting the stored one.
	const double interval_tempo = 1.0 - clamp01((p_inputs.interval_mean.number - 0.5) / 3.5);
	const double interval_confidence = p_inputs.interval_mean.present ? p_inputs.interval_confidence : 0.0;
	return combine_observations({
			make_observation(clamp01((rate.number - 0.15) / 1.35), 0.7, rate_confidence),
			make_observation(interval_tempo, 0.3, interval_confidence),
	});
}

// R: irregularity of firing, the deviation of the interval relative to its mean.
static Dictionary observe_firing_irregularity(const StyleInputs &p_inputs) {
	const StyleReading deviation = read_style(p_inputs.style_metrics, "fire_interval_sd_s");
	const double mean = p_inputs.interval_mean.number;
	// The floor on the mean keeps a tiny mean from dividing by zero.
	const double irregularity = clamp01(((deviation.number / greater(mean, 0.000001)) - 0.1) / 0.9);
	// A deviation needs at least two intervals and a mean to be relative to.
	const bool measured = p_inputs.interval_count >= 2.0 && mean > 0.0 && deviation.present;
	return combine_observations({
			make_observation(irregularity, 1.0, measured ? p_inputs.interval_confidence : 0.0),
	});
}

// The act kinds whose shares give the variety, in the order they are summed.
static const int ACT_KIND_COUNT = 3;
static const char *const ACT_SHARE_KEYS[ACT_KIND_COUNT] = {
	"single_act_share_pct",
	"pattern_act_share_pct",
	"radial_act_share_pct",
};
static const double LN_ACT_KIND_COUNT = 1.0986122886681098;

// D: variety of act kinds, the entropy of their shares normalised to 0 to 1.
static Dictionary observe_act_variety(const StyleInputs &p_inputs) {
	double shares[ACT_KIND_COUNT];
	double share_total = 0.0;
	bool all_shares_present = true;
	for (int kind = 0; kind < ACT_KIND_COUNT; kind++) {
		const StyleReading share = read_style(p_inputs.style_metrics, ACT_SHARE_KEYS[kind]);
		shares[kind] = share.number;
		share_total = share_total + share.number;
		all_shares_present = all_shares_present && share.present;
	}

	double variety = 0.0;
	double confidence = 0.0;
	// With no acts at all there is no variety to speak of.
	if (share_total > 0.0) {
		for (int kind = 0; kind < ACT_KIND_COUNT; kind++) {
			const double part = shares[kind] / share_total;
			if (part > 0.0) {
				variety = variety - (Math::log(part) * part) / LN_ACT_KIND_COUNT;
			}
		}
		if (all_shares_present) {
			confidence = lesser(p_inputs.fire_acts / 30.0, 1.0);
		}
	}
	return combine_observations({
			make_observation(variety, 1.0, confidence),
	});
}

// A: overall accuracy and the accuracy of directed field releases.
static Dictionary observe_accuracy(const StyleInputs &p_inputs) {
	const double spikes_fired = get_non_negative(p_inputs.run_counters, "spikes_fired");
	const double directed_releases = get_non_negative(p_inputs.run_counters, "field_directed_release_misses") + get_non_negative(p_inputs.run_counters, "field_directed_release_hits");
	return combine_observations({
			observe_percentage(p_inputs.style_metrics, "accuracy_pct", 0.7, lesser(spikes_fired / 30.0, 1.0), 100.0),
			observe_percentage(p_inputs.style_metrics, "field_directed_accuracy_pct", 0.3, lesser(directed_releases / 10.0, 1.0), 100.0),
	});
}

// A third of all hits by ricochet already counts as a full ricochet style.
static const double RICOCHET_STYLE_SCALE = 33.333333333333336;

// B: the share of ricochet style.
static Dictionary observe_ricochet_style(const StyleInputs &p_inputs) {
	const double spikes_hit = get_non_negative(p_inputs.run_counters, "spikes_hit");
	return combine_observations({
			observe_percentage(p_inputs.style_metrics, "ricochet_style_pct", 1.0, lesser(spikes_hit / 20.0, 1.0), RICOCHET_STYLE_SCALE),
	});
}

// The longest field act that the upgrades allow sets the scale of a hold: 10 s
// without upgrades, up to 30 s.
static double hold_duration_scale(const Dictionary &p_upgrade_snapshot) {
	return 10.0 + (lesser(get_non_negative(p_upgrade_snapshot, "field_duration"), 100.0) * 20.0) / 100.0;
}

// H: mean radial charge, and the mean voluntary field hold.
static Dictionary observe_charging_and_holding(const StyleInputs &p_inputs) {
	const double radial_acts = get_non_negative(p_inputs.run_counters, "fire_acts_radial");

	const Dictionary upgrade_snapshot = get_dictionary(p_inputs.extras, "upgrade_snapshot");
	const char *hold_key = "field_voluntary_hold_mean_s";
	double hold_count;
	if (p_inputs.run_counters.has("field_voluntary_hold_count")) {
		hold_count = get_non_negative(p_inputs.run_counters, "field_voluntary_hold_count");
	} else {
		// Without hold counts the mean field act stands in for the hold, and
		// only while no act ended abnormally, since those were not held by
		// choice.
		hold_key = "field_mean_act_duration_s";
		const double abnormal_acts = (get_non_negative(p_inputs.run_counters, "field_energy_depleted_acts") + get_non_negative(p_inputs.run_counters, "field_forced_implosion_acts")) + get_non_negative(p_inputs.run_counters, "field_electric_overload_acts");
		hold_count = abnormal_acts <= 0.0 ? get_non_negative(p_inputs.run_counters, "field_acts_total") : 0.0;
	}
	// Without the field duration the scale of a hold is unknown.
	const double hold_confidence = upgrade_snapshot.has("field_duration") ? lesser(hold_count / 6.0, 1.0) : 0.0;

	return combine_observations({
			observe_percentage(p_inputs.style_metrics, "radial_charge_mean_pct", 0.5, lesser(radial_acts / 6.0, 1.0), 100.0),
			observe_percentage(p_inputs.style_metrics, hold_key, 0.5, hold_confidence, hold_duration_scale(upgrade_snapshot)),
	});
}

// The style observations in the order the result holds them; each code is
// built by the function at the same position.
typedef Dictionary (*StyleObserver)(const StyleInputs &p_inputs);
static const int STYLE_CODE_COUNT = 8;
static const char *const STYLE_CODES[STYLE_CODE_COUNT] = { "M", "K", "F", "R", "D", "A", "B", "H" };
static const StyleObserver STYLE_OBSERVERS[STYLE_CODE_COUNT] = {
	observe_steering,
	observe_direction_changes,
	observe_firing_tempo,
	observe_firing_irregularity,
	observe_act_variety,
	observe_accuracy,
	observe_ricochet_style,
	observe_charging_and_holding,
};

Dictionary ZelkFormulaCore::build_observations(const Dictionary &p_run_counters, const Dictionary &p_style_metrics, const Dictionary &p_extras) {
	const StyleInputs inputs = gather_style_inputs(p_run_counters, p_style_metrics, p_extras);
	Dictionary observations;
	for (int code = 0; code < STYLE_CODE_COUNT; code++) {
		observations[STYLE_CODES[code]] = STYLE_OBSERVERS[code](inputs);
	}
	return observations;
}

// The weight table: three (style code, weight) pulls per trait. Row k belongs
// to TRAIT_NAMES[k]; resolve walks both tables in step, so the rows are tied to
// the traits by position alone and neither table may be reordered without the
// other. A negative weight makes a high style value pull the trait down.
static const int PULLS_PER_TRAIT = 3;
static const char *const TRAIT_PULL_CODES[TRAIT_COUNT][PULLS_PER_TRAIT] = {
	{ "M", "F", "H" }, // aggression
	{ "K", "R", "H" }, // contact
	{ "D", "B", "K" }, // curiosity
	{ "A", "M", "F" }, // caution
	{ "R", "B", "H" }, // playfulness
	{ "H", "R", "F" }, // resourcefulness
};
static const double TRAIT_PULL_WEIGHTS[TRAIT_COUNT][PULLS_PER_TRAIT] = {
	{ 0.35, 0.40, -0.25 }, // aggression
	{ 0.45, 0.30, 0.25 }, // contact
	{ 0.45, 0.35, 0.20 }, // curiosity
	{ 0.45, -0.30, -0.25 }, // caution
	{ 0.45, 0.30, -0.25 }, // playfulness
	{ 0.45, -0.30, 0.25 }, // resourcefulness
};

static const int PERSONALITY_MODEL_VERSION = 3;
static const double TRAIT_LOWEST = 0.0;
static const double TRAIT_HIGHEST = 100.0;
// Below this much observed weight the pulls are not averaged up to a full move
// but scaled down with the weight.
static const double NORMALIZATION_FLOOR = 0.5;
// A sum of raw deltas this small is not divided by: the breakdown keeps them raw.
static const double RESCALE_THRESHOLD = 1e-7;
static const double BOUNDARY_TOLERANCE = 1e-6;

static double read_float(const Dictionary &p_dictionary, const char *p_key) {
	return p_dictionary[p_key];
}

// The dictionaries that resolve fills, one entry per trait.
struct TraitAccount {
	Dictionary traits;
	Dictionary trait_deltas;
	Dictionary trait_breakdown;
	Dictionary axis_diagnostics;
};

static void move_trait(int p_trait, const Dictionary &p_style_observations, double p_limit, TraitAccount &r_account) {
	const char *const name = TRAIT_NAMES[p_trait];
	const char *const *codes = TRAIT_PULL_CODES[p_trait];
	const double *weights = TRAIT_PULL_WEIGHTS[p_trait];

	double values[PULLS_PER_TRAIT];
	double confidences[PULLS_PER_TRAIT];
	double raw_deltas[PULLS_PER_TRAIT];
	double raw_sum = 0.0;
	double observed_weight = 0.0;
	for (int pull = 0; pull < PULLS_PER_TRAIT; pull++) {
		const Dictionary observation = p_style_observations[codes[pull]];
		confidences[pull] = read_float(observation, "confidence");
		values[pull] = read_float(observation, "value");
		observed_weight = observed_weight + (Math::abs(weights[pull]) * confidences[pull]);
		raw_deltas[pull] = ((values[pull] + values[pull]) - 1.0) * (weights[pull] * confidences[pull]) * p_limit;
		raw_sum = raw_sum + raw_deltas[pull];
	}

	const double normalization = observed_weight < NORMALIZATION_FLOOR ? NORMALIZATION_FLOOR : observed_weight;
	const double requested_delta = bound(raw_sum / normalization, -p_limit, p_limit);
	const double start = bound(double(r_account.traits.get(name, 0.0)), TRAIT_LOWEST, TRAIT_HIGHEST);
	const double target = bound(start + requested_delta, TRAIT_LOWEST, TRAIT_HIGHEST);
	const double applied_delta = target - start;

	// Each pull's share of the applied move, in proportion to its raw delta.
	// Building the entries once the move is known gives the same entries as
	// writing the raw deltas first and replacing them.
	const bool rescale = Math::abs(raw_sum) > RESCALE_THRESHOLD;
	Array breakdown;
	for (int pull = 0; pull < PULLS_PER_TRAIT; pull++) {
		Dictionary entry;
		entry["metric"] = codes[pull];
		entry["delta"] = rescale ? (raw_deltas[pull] * applied_delta) / raw_sum : raw_deltas[pull];
		entry["value"] = values[pull];
		entry["confidence"] = confidences[pull];
		entry["weight"] = weights[pull];
		breakdown.push_back(entry);
	}

	Dictionary diagnostics;
	diagnostics["observed_weight"] = observed_weight;
	diagnostics["normalization"] = normalization;
	diagnostics["requested_delta"] = requested_delta;
	diagnostics["applied_delta"] = applied_delta;
	diagnostics["boundary_limited"] = Math::abs(applied_delta - requested_delta) > BOUNDARY_TOLERANCE;

	r_account.traits[name] = target;
	r_account.trait_deltas[name] = applied_delta;
	r_account.trait_breakdown[name] = breakdown;
	r_account.axis_diagnostics[name] = diagnostics;
}

Dictionary ZelkFormulaCore::resolve(const Dictionary &p_profile, const Dictionary &p_style_metrics, const Dictionary &p_run_counters, const Dictionary &p_extras, const String &p_outcome) {
	const Dictionary style_observations = build_observations(p_run_counters, p_style_metrics, p_extras);
	const Dictionary budget = clearance_budget(p_run_counters, p_outcome);
	const double limit = read_float(budget, "limit");

	// The traits are moved in a deep copy, so the caller's profile stays as it was.
	TraitAccount account;
	account.traits = get_dictionary(p_profile, "traits").duplicate(true);
	for (int trait = 0; trait < TRAIT_COUNT; trait++) {
		move_trait(trait, style_observations, limit, account);
	}

	Dictionary result;
	result["after_traits"] = account.traits;
	result["trait_deltas"] = account.trait_deltas;
	result["trait_breakdown"] = account.trait_breakdown;
	result["personality_model_version"] = PERSONALITY_MODEL_VERSION;
	result["style_observations"] = style_observations;
	result["clearance_budget"] = budget;
	result["axis_diagnostics"] = account.axis_diagnostics;
	return result;
}
