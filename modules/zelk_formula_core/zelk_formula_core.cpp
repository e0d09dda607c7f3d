#include "zelk_formula_core.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/variant/array.h"

// The six traits in their fixed order, which creation and resolution write.
static const int TRAIT_COUNT = 6;
static const String TRAIT_NAMES[TRAIT_COUNT] = {
	"aggression",
	"contact",
	"curiosity",
	"caution",
	"playfulness",
	"resourcefulness",
};

// The value ranges a rolled trait can fall in, both ends included.
namespace {
enum TraitBand {
	BAND_DOMINANT,
	BAND_SECONDARY,
	BAND_LOW,
};
} // namespace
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
	for (const String &name : TRAIT_NAMES) {
		traits[name] = 0.0;
	}
	for (int position = 0; position < TRAIT_COUNT; position++) {
		const TraitBand band = band_at(pattern, position);
		traits[TRAIT_NAMES[order[position]]] = double(rng->randi_range(BAND_LOWEST[band], BAND_HIGHEST[band]));
	}
	return traits;
}

// Keys are made once: every lookup and every entry written reuses them.
static const String VALUE_KEY = "value";
static const String WEIGHT_KEY = "weight";
static const String CONFIDENCE_KEY = "confidence";

// Readers. Scripts build the dictionaries that the methods take, so any key may
// be missing or hold a value of any type; the readers turn that into a fixed
// default instead of an error.

Dictionary ZelkFormulaCore::get_dictionary(const Dictionary &p_source, const String &p_key) {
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

double ZelkFormulaCore::get_non_negative(const Dictionary &p_source, const String &p_key) {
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

// A reading while it is being weighed. Scripts see readings as dictionaries;
// the style observations weigh them as plain numbers, with the same arithmetic.
// The module's types stay in an unnamed namespace, so that nothing built from
// them is visible outside this file.
namespace {
struct Observation {
	double value;
	double weight;
	double confidence;
};

struct CombinedObservation {
	double value;
	double confidence;
};
} // namespace

static Observation bounded_observation(double p_value, double p_weight, double p_confidence) {
	// The weight only ranks the reading within its combination; it is not limited.
	return { bound(p_value, 0.0, 1.0), p_weight, bound(p_confidence, 0.0, 1.0) };
}

static Dictionary observation_dictionary(const Observation &p_observation) {
	Dictionary observation;
	observation[VALUE_KEY] = p_observation.value;
	observation[WEIGHT_KEY] = p_observation.weight;
	observation[CONFIDENCE_KEY] = p_observation.confidence;
	return observation;
}

Dictionary ZelkFormulaCore::make_observation(double p_value, double p_weight, double p_confidence) {
	return observation_dictionary(bounded_observation(p_value, p_weight, p_confidence));
}

// The weighted sum, the total weight and the highest confidence of a list of
// readings, taken in list order.
namespace {
class ObservationBlend {
	double weighted_sum = 0.0;
	double total_weight = 0.0;
	double highest_confidence = 0.0;

public:
	void add(double p_value, double p_weight, double p_confidence) {
		const double share = p_weight * p_confidence;
		total_weight = total_weight + share;
		highest_confidence = highest_confidence > p_confidence ? highest_confidence : p_confidence;
		weighted_sum = weighted_sum + p_value * share;
	}

	// Without a positive total weight nothing was observed: the midpoint. The
	// quotient is taken even for a single reading, which may move it by a bit.
	CombinedObservation combined() const {
		return { total_weight > 0.0 ? weighted_sum / total_weight : 0.5, highest_confidence };
	}
};
} // namespace

static Dictionary combined_dictionary(const CombinedObservation &p_combined) {
	Dictionary combined;
	combined[VALUE_KEY] = p_combined.value;
	combined[CONFIDENCE_KEY] = p_combined.confidence;
	return combined;
}

Dictionary ZelkFormulaCore::combine_observations(std::initializer_list<Dictionary> p_observations) {
	ObservationBlend blend;
	for (const Dictionary &observation : p_observations) {
		const double weight = observation[WEIGHT_KEY];
		const double confidence = observation[CONFIDENCE_KEY];
		const double value = observation[VALUE_KEY];
		blend.add(value, weight, confidence);
	}
	return combined_dictionary(blend.combined());
}

static CombinedObservation combine(std::initializer_list<Observation> p_observations) {
	ObservationBlend blend;
	for (const Observation &observation : p_observations) {
		blend.add(observation.value, observation.weight, observation.confidence);
	}
	return blend.combined();
}

static Observation percentage_observation(const Dictionary &p_source, const String &p_key, double p_weight, double p_confidence, double p_scale) {
	// One read serves both the presence test and the number.
	const Variant stored = p_source.get(p_key, Variant());
	// A key that holds null was not measured, so its reading earns no trust.
	const double confidence = stored.get_type() == Variant::NIL ? 0.0 : p_confidence;
	return bounded_observation(non_negative_float(stored) / p_scale, p_weight, confidence);
}

Dictionary ZelkFormulaCore::observe_percentage(const Dictionary &p_source, const String &p_key, double p_weight, double p_confidence, double p_scale) {
	return observation_dictionary(percentage_observation(p_source, p_key, p_weight, p_confidence, p_scale));
}

// Enemy codes 0 to 8 are counted, except 5.
static const int64_t ENEMY_CODE_HIGHEST = 8;
static const int64_t ENEMY_CODE_NOT_COUNTED = 5;

static bool is_counted_enemy_code(int64_t p_code) {
	return p_code >= 0 && p_code <= ENEMY_CODE_HIGHEST && p_code != ENEMY_CODE_NOT_COUNTED;
}

// Totals stop at the 64-bit limit instead of wrapping around, so a huge count
// can never turn a total negative. Both numbers are never negative here, and
// the test is plain arithmetic so that every compiler the engine supports takes it.
static int64_t saturating_add(int64_t p_total, int64_t p_count) {
	if (p_count > INT64_MAX - p_total) {
		return INT64_MAX;
	}
	return p_total + p_count;
}

// Codes and counts are read as the engine reads an integer, except that a
// float is converted here: the engine's conversion is a plain cast, which for
// NaN, the infinities and floats beyond the 64-bit range is undefined and gives
// different numbers on different processors. Here every such float reads as
// the most negative integer, on every platform, so such a key is never counted
// and such a count adds nothing.
static int64_t enemy_integer(const Variant &p_stored) {
	if (p_stored.get_type() != Variant::FLOAT) {
		return int64_t(p_stored);
	}
	const double number = p_stored;
	// Truncation toward zero fits exactly from -2^63 up to below 2^63; a NaN
	// fails both tests.
	if (number >= -0x1p63 && number < 0x1p63) {
		return int64_t(number);
	}
	return INT64_MIN;
}

int64_t ZelkFormulaCore::sum_enemy_counts(const Dictionary &p_counts) {
	int64_t total = 0;
	const Array keys = p_counts.keys();
	for (int index = 0; index < keys.size(); index++) {
		const Variant &key = keys[index];
		if (!is_counted_enemy_code(enemy_integer(key))) {
			continue;
		}
		// Looked up by the key itself: keys with the same code are each counted.
		const int64_t count = enemy_integer(p_counts[key]);
		total = saturating_add(total, count > 0 ? count : 0);
	}
	return total;
}

static const String INITIAL_ENEMY_COUNTS_KEY = "initial_enemy_counts";
static const String REMAINING_ENEMY_COUNTS_KEY = "remaining_enemy_counts";
static const String OBJECTIVE_CLEARED_KEY = "objective_cleared";
static const String RATIO_KEY = "ratio";
static const String LIMIT_KEY = "limit";
static const String SUCCESSFUL_CLEARANCE_KEY = "successful_clearance";
static const String INITIAL_KEY = "initial";
static const String REMAINING_KEY = "remaining";

// The words that end a level with its objective met, compared exactly.
static const String CLEARING_OUTCOMES[] = {
	"completed",
	"level_completed",
	"victory",
};

static const double SUCCESSFUL_CLEARANCE_LIMIT = 2.0;
static const double UNSUCCESSFUL_CLEARANCE_LIMIT_HIGHEST = 1.9;

static bool is_clearing_outcome(const String &p_outcome) {
	for (const String &outcome : CLEARING_OUTCOMES) {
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

namespace {
struct Clearance {
	double ratio;
	double limit;
	bool successful_clearance;
	int64_t initial;
	int64_t remaining;
};
} // namespace

static Clearance measure_clearance(const Dictionary &p_run_counters, const String &p_outcome) {
	const int64_t initial = ZelkFormulaCore::sum_enemy_counts(ZelkFormulaCore::get_dictionary(p_run_counters, INITIAL_ENEMY_COUNTS_KEY));
	const int64_t remaining = ZelkFormulaCore::sum_enemy_counts(ZelkFormulaCore::get_dictionary(p_run_counters, REMAINING_ENEMY_COUNTS_KEY));
	if (initial <= 0) {
		// A level without enemies earns no move at all.
		return { 0.0, 0.0, false, initial, remaining };
	}

	// Both totals lie within 0 to INT64_MAX, so the difference cannot overflow.
	const double cleared = double(initial - remaining) / double(initial);
	if (cleared < 0.0) {
		// More enemies remain than there were at the start: the counts are not
		// to be trusted.
		return { 0.0, 0.0, false, initial, remaining };
	}

	const double ratio = cleared > 1.0 ? 1.0 : cleared;
	if (remaining == 0) {
		const bool objective_cleared = p_run_counters.get(OBJECTIVE_CLEARED_KEY, false).booleanize();
		if (objective_cleared && is_clearing_outcome(p_outcome)) {
			return { ratio, SUCCESSFUL_CLEARANCE_LIMIT, true, initial, remaining };
		}
	}
	return { ratio, clearance_limit(ratio), false, initial, remaining };
}

static Dictionary clearance_dictionary(const Clearance &p_clearance) {
	Dictionary budget;
	budget[RATIO_KEY] = p_clearance.ratio;
	budget[LIMIT_KEY] = p_clearance.limit;
	budget[SUCCESSFUL_CLEARANCE_KEY] = p_clearance.successful_clearance;
	budget[INITIAL_KEY] = p_clearance.initial;
	budget[REMAINING_KEY] = p_clearance.remaining;
	return budget;
}

Dictionary ZelkFormulaCore::clearance_budget(const Dictionary &p_run_counters, const String &p_outcome) {
	return clearance_dictionary(measure_clearance(p_run_counters, p_outcome));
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

static const String CONTROL_AVAILABLE_TIME_KEY = "control_available_time_s";
static const String CONTROL_ACTIVE_TIME_KEY = "control_active_time_s";
static const String CONTROL_SPEED_WEIGHTED_SUM_KEY = "control_speed_weighted_sum";
static const String CONTROL_TURN_SAMPLE_COUNT_KEY = "control_turn_sample_count";
static const String FIRE_ACTS_TOTAL_KEY = "fire_acts_total";
static const String FIRE_ACT_INTERVAL_COUNT_KEY = "fire_act_interval_count";
static const String SPIKES_FIRED_KEY = "spikes_fired";
static const String FIELD_DIRECTED_RELEASE_HITS_KEY = "field_directed_release_hits";
static const String FIELD_DIRECTED_RELEASE_MISSES_KEY = "field_directed_release_misses";
static const String SPIKES_HIT_KEY = "spikes_hit";
static const String FIELD_VOLUNTARY_HOLD_COUNT_KEY = "field_voluntary_hold_count";
static const String FIELD_ACTS_TOTAL_KEY = "field_acts_total";
static const String FIELD_ENERGY_DEPLETED_ACTS_KEY = "field_energy_depleted_acts";
static const String FIELD_FORCED_IMPLOSION_ACTS_KEY = "field_forced_implosion_acts";
static const String FIELD_ELECTRIC_OVERLOAD_ACTS_KEY = "field_electric_overload_acts";
static const String FIRE_ACTS_RADIAL_KEY = "fire_acts_radial";

static const String CONTROL_ACTIVE_PCT_KEY = "control_active_pct";
static const String DIRECTION_CHANGE_RATE_KEY = "direction_change_rate_deg_s";
static const String DIRECTION_CHANGE_SHARPNESS_KEY = "direction_change_sharpness_deg";
static const String FIRE_ACT_RATE_KEY = "fire_act_rate";
static const String FIRE_INTERVAL_MEAN_KEY = "fire_interval_mean_s";
static const String FIRE_INTERVAL_SD_KEY = "fire_interval_sd_s";
static const String ACCURACY_PCT_KEY = "accuracy_pct";
static const String FIELD_DIRECTED_ACCURACY_PCT_KEY = "field_directed_accuracy_pct";
static const String RICOCHET_STYLE_PCT_KEY = "ricochet_style_pct";
static const String RADIAL_CHARGE_MEAN_PCT_KEY = "radial_charge_mean_pct";
static const String FIELD_VOLUNTARY_HOLD_MEAN_KEY = "field_voluntary_hold_mean_s";
static const String FIELD_MEAN_ACT_DURATION_KEY = "field_mean_act_duration_s";

static const String UPGRADE_SNAPSHOT_KEY = "upgrade_snapshot";
static const String FIELD_DURATION_KEY = "field_duration";

// A style reading that is used both for its number and for whether it was
// given at all; a key that holds null counts as not given.
namespace {
struct StyleReading {
	double number;
	bool present;
};
} // namespace

static StyleReading read_style(const Dictionary &p_source, const String &p_key) {
	const Variant stored = p_source.get(p_key, Variant());
	return { non_negative_float(stored), stored.get_type() != Variant::NIL };
}

// The inputs of the style observations, with the quantities that several of
// them share computed once.
namespace {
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
} // namespace

static StyleInputs gather_style_inputs(const Dictionary &p_run_counters, const Dictionary &p_style_metrics, const Dictionary &p_extras) {
	const double available = ZelkFormulaCore::get_non_negative(p_run_counters, CONTROL_AVAILABLE_TIME_KEY);
	const double active = ZelkFormulaCore::get_non_negative(p_run_counters, CONTROL_ACTIVE_TIME_KEY);
	const double turn_samples = ZelkFormulaCore::get_non_negative(p_run_counters, CONTROL_TURN_SAMPLE_COUNT_KEY);
	const double interval_count = ZelkFormulaCore::get_non_negative(p_run_counters, FIRE_ACT_INTERVAL_COUNT_KEY);
	return {
		p_run_counters,
		p_style_metrics,
		p_extras,
		available,
		lesser(1.0, lesser(available / 90.0, active / 20.0)),
		lesser(1.0, lesser(active / 30.0, turn_samples / 60.0)),
		ZelkFormulaCore::get_non_negative(p_run_counters, FIRE_ACTS_TOTAL_KEY),
		interval_count,
		lesser(interval_count / 15.0, 1.0),
		read_style(p_style_metrics, FIRE_INTERVAL_MEAN_KEY),
	};
}

// M: speed-weighted control per second of available control, and the share of
// time with active control.
static CombinedObservation observe_steering(const StyleInputs &p_inputs) {
	// Without available control time there is no speed to measure (and nothing
	// to divide by).
	double control_speed = 0.0;
	if (p_inputs.available_control_time > 0.0) {
		control_speed = (ZelkFormulaCore::get_non_negative(p_inputs.run_counters, CONTROL_SPEED_WEIGHTED_SUM_KEY) / p_inputs.available_control_time) / 100.0;
	}
	// Tested with has: a sum that is there but null is a measured speed of 0.
	const double control_speed_confidence = p_inputs.run_counters.has(CONTROL_SPEED_WEIGHTED_SUM_KEY) ? p_inputs.control_confidence : 0.0;
	return combine({
			bounded_observation(control_speed, 0.7, control_speed_confidence),
			percentage_observation(p_inputs.style_metrics, CONTROL_ACTIVE_PCT_KEY, 0.3, p_inputs.control_confidence, 100.0),
	});
}

// K: how often and how sharply the direction changes.
static CombinedObservation observe_direction_changes(const StyleInputs &p_inputs) {
	const StyleReading rate = read_style(p_inputs.style_metrics, DIRECTION_CHANGE_RATE_KEY);
	const StyleReading sharpness = read_style(p_inputs.style_metrics, DIRECTION_CHANGE_SHARPNESS_KEY);
	return combine({
			bounded_observation(clamp01((rate.number - 5.0) / 105.0), 0.6, rate.present ? p_inputs.turn_confidence : 0.0),
			bounded_observation(clamp01((sharpness.number - 2.0) / 33.0), 0.4, sharpness.present ? p_inputs.turn_confidence : 0.0),
	});
}

// F: firing tempo, from the act rate and the mean interval between acts.
static CombinedObservation observe_firing_tempo(const StyleInputs &p_inputs) {
	const StyleReading rate = read_style(p_inputs.style_metrics, FIRE_ACT_RATE_KEY);
	const double rate_confidence = rate.present ? lesser(p_inputs.fire_acts / 20.0, 1.0) : 0.0;
	// Shorter intervals mean a faster tempo, so the clamped interval is inverted.
	// It already lies within 0 to 1, so inverting it before the reading is
	// bounded gives the same value as inverting the bounded one.
	const double interval_tempo = 1.0 - clamp01((p_inputs.interval_mean.number - 0.5) / 3.5);
	const double interval_confidence = p_inputs.interval_mean.present ? p_inputs.interval_confidence : 0.0;
	return combine({
			bounded_observation(clamp01((rate.number - 0.15) / 1.35), 0.7, rate_confidence),
			bounded_observation(interval_tempo, 0.3, interval_confidence),
	});
}

// R: irregularity of firing, the deviation of the interval relative to its mean.
static CombinedObservation observe_firing_irregularity(const StyleInputs &p_inputs) {
	const StyleReading deviation = read_style(p_inputs.style_metrics, FIRE_INTERVAL_SD_KEY);
	const double mean = p_inputs.interval_mean.number;
	// The floor on the mean keeps a tiny mean from dividing by zero.
	const double irregularity = clamp01(((deviation.number / greater(mean, 0.000001)) - 0.1) / 0.9);
	// A deviation needs at least two intervals and a mean to be relative to.
	const bool measured = p_inputs.interval_count >= 2.0 && mean > 0.0 && deviation.present;
	return combine({
			bounded_observation(irregularity, 1.0, measured ? p_inputs.interval_confidence : 0.0),
	});
}

// The act kinds whose shares give the variety, in the order they are summed.
static const int ACT_KIND_COUNT = 3;
static const String ACT_SHARE_KEYS[ACT_KIND_COUNT] = {
	"single_act_share_pct",
	"pattern_act_share_pct",
	"radial_act_share_pct",
};
static const double LN_ACT_KIND_COUNT = 1.0986122886681098;

// D: variety of act kinds, the entropy of their shares normalised to 0 to 1.
static CombinedObservation observe_act_variety(const StyleInputs &p_inputs) {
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
	return combine({
			bounded_observation(variety, 1.0, confidence),
	});
}

// A: overall accuracy and the accuracy of directed field releases.
static CombinedObservation observe_accuracy(const StyleInputs &p_inputs) {
	const double spikes_fired = ZelkFormulaCore::get_non_negative(p_inputs.run_counters, SPIKES_FIRED_KEY);
	const double directed_releases = ZelkFormulaCore::get_non_negative(p_inputs.run_counters, FIELD_DIRECTED_RELEASE_MISSES_KEY) + ZelkFormulaCore::get_non_negative(p_inputs.run_counters, FIELD_DIRECTED_RELEASE_HITS_KEY);
	return combine({
			percentage_observation(p_inputs.style_metrics, ACCURACY_PCT_KEY, 0.7, lesser(spikes_fired / 30.0, 1.0), 100.0),
			percentage_observation(p_inputs.style_metrics, FIELD_DIRECTED_ACCURACY_PCT_KEY, 0.3, lesser(directed_releases / 10.0, 1.0), 100.0),
	});
}

// A third of all hits by ricochet already counts as a full ricochet style.
static const double RICOCHET_STYLE_SCALE = 33.333333333333336;

// B: the share of ricochet style.
static CombinedObservation observe_ricochet_style(const StyleInputs &p_inputs) {
	const double spikes_hit = ZelkFormulaCore::get_non_negative(p_inputs.run_counters, SPIKES_HIT_KEY);
	return combine({
			percentage_observation(p_inputs.style_metrics, RICOCHET_STYLE_PCT_KEY, 1.0, lesser(spikes_hit / 20.0, 1.0), RICOCHET_STYLE_SCALE),
	});
}

// The longest field act that the upgrades allow sets the scale of a hold: 10 s
// without upgrades, up to 30 s.
static double hold_duration_scale(const Dictionary &p_upgrade_snapshot) {
	return 10.0 + (lesser(ZelkFormulaCore::get_non_negative(p_upgrade_snapshot, FIELD_DURATION_KEY), 100.0) * 20.0) / 100.0;
}

// H: mean radial charge, and the mean voluntary field hold.
static CombinedObservation observe_charging_and_holding(const StyleInputs &p_inputs) {
	const double radial_acts = ZelkFormulaCore::get_non_negative(p_inputs.run_counters, FIRE_ACTS_RADIAL_KEY);

	const Dictionary upgrade_snapshot = ZelkFormulaCore::get_dictionary(p_inputs.extras, UPGRADE_SNAPSHOT_KEY);
	const String *hold_key = &FIELD_VOLUNTARY_HOLD_MEAN_KEY;
	double hold_count;
	if (p_inputs.run_counters.has(FIELD_VOLUNTARY_HOLD_COUNT_KEY)) {
		hold_count = ZelkFormulaCore::get_non_negative(p_inputs.run_counters, FIELD_VOLUNTARY_HOLD_COUNT_KEY);
	} else {
		// Without hold counts the mean field act stands in for the hold, and
		// only while no act ended abnormally, since those were not held by
		// choice.
		hold_key = &FIELD_MEAN_ACT_DURATION_KEY;
		const double abnormal_acts = (ZelkFormulaCore::get_non_negative(p_inputs.run_counters, FIELD_ENERGY_DEPLETED_ACTS_KEY) + ZelkFormulaCore::get_non_negative(p_inputs.run_counters, FIELD_FORCED_IMPLOSION_ACTS_KEY)) + ZelkFormulaCore::get_non_negative(p_inputs.run_counters, FIELD_ELECTRIC_OVERLOAD_ACTS_KEY);
		hold_count = abnormal_acts <= 0.0 ? ZelkFormulaCore::get_non_negative(p_inputs.run_counters, FIELD_ACTS_TOTAL_KEY) : 0.0;
	}
	// Without the field duration the scale of a hold is unknown.
	const double hold_confidence = upgrade_snapshot.has(FIELD_DURATION_KEY) ? lesser(hold_count / 6.0, 1.0) : 0.0;

	return combine({
			percentage_observation(p_inputs.style_metrics, RADIAL_CHARGE_MEAN_PCT_KEY, 0.5, lesser(radial_acts / 6.0, 1.0), 100.0),
			percentage_observation(p_inputs.style_metrics, *hold_key, 0.5, hold_confidence, hold_duration_scale(upgrade_snapshot)),
	});
}

// The style observations in the order the result holds them; each code is
// built by the function at the same position.
static const int STYLE_CODE_COUNT = 8;
namespace {
typedef CombinedObservation (*StyleObserver)(const StyleInputs &p_inputs);
enum StyleCode {
	STYLE_M,
	STYLE_K,
	STYLE_F,
	STYLE_R,
	STYLE_D,
	STYLE_A,
	STYLE_B,
	STYLE_H,
};
} // namespace
static const String STYLE_CODES[STYLE_CODE_COUNT] = { "M", "K", "F", "R", "D", "A", "B", "H" };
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

// Builds the style observations, handing the numbers to r_observations as well.
static Dictionary observe_style(const Dictionary &p_run_counters, const Dictionary &p_style_metrics, const Dictionary &p_extras, CombinedObservation r_observations[STYLE_CODE_COUNT]) {
	const StyleInputs inputs = gather_style_inputs(p_run_counters, p_style_metrics, p_extras);
	Dictionary observations;
	for (int code = 0; code < STYLE_CODE_COUNT; code++) {
		r_observations[code] = STYLE_OBSERVERS[code](inputs);
		observations[STYLE_CODES[code]] = combined_dictionary(r_observations[code]);
	}
	return observations;
}

Dictionary ZelkFormulaCore::build_observations(const Dictionary &p_run_counters, const Dictionary &p_style_metrics, const Dictionary &p_extras) {
	CombinedObservation observations[STYLE_CODE_COUNT];
	return observe_style(p_run_counters, p_style_metrics, p_extras, observations);
}

// The weight table: three (style code, weight) pulls per trait. Row k belongs
// to TRAIT_NAMES[k]; resolve walks both tables in step, so the rows are tied to
// the traits by position alone and neither table may be reordered without the
// other. A negative weight makes a high style value pull the trait down.
static const int PULLS_PER_TRAIT = 3;
static const StyleCode TRAIT_PULL_CODES[TRAIT_COUNT][PULLS_PER_TRAIT] = {
	{ STYLE_M, STYLE_F, STYLE_H }, // aggression
	{ STYLE_K, STYLE_R, STYLE_H }, // contact
	{ STYLE_D, STYLE_B, STYLE_K }, // curiosity
	{ STYLE_A, STYLE_M, STYLE_F }, // caution
	{ STYLE_R, STYLE_B, STYLE_H }, // playfulness
	{ STYLE_H, STYLE_R, STYLE_F }, // resourcefulness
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

static const String TRAITS_KEY = "traits";
static const String METRIC_KEY = "metric";
static const String DELTA_KEY = "delta";
static const String OBSERVED_WEIGHT_KEY = "observed_weight";
static const String NORMALIZATION_KEY = "normalization";
static const String REQUESTED_DELTA_KEY = "requested_delta";
static const String APPLIED_DELTA_KEY = "applied_delta";
static const String BOUNDARY_LIMITED_KEY = "boundary_limited";
static const String AFTER_TRAITS_KEY = "after_traits";
static const String TRAIT_DELTAS_KEY = "trait_deltas";
static const String TRAIT_BREAKDOWN_KEY = "trait_breakdown";
static const String PERSONALITY_MODEL_VERSION_KEY = "personality_model_version";
static const String STYLE_OBSERVATIONS_KEY = "style_observations";
static const String CLEARANCE_BUDGET_KEY = "clearance_budget";
static const String AXIS_DIAGNOSTICS_KEY = "axis_diagnostics";

// The dictionaries that resolve fills, one entry per trait.
namespace {
struct TraitAccount {
	Dictionary traits;
	Dictionary trait_deltas;
	Dictionary trait_breakdown;
	Dictionary axis_diagnostics;
};
} // namespace

static void move_trait(int p_trait, const CombinedObservation p_observations[STYLE_CODE_COUNT], double p_limit, TraitAccount &r_account) {
	const String &name = TRAIT_NAMES[p_trait];
	const StyleCode *codes = TRAIT_PULL_CODES[p_trait];
	const double *weights = TRAIT_PULL_WEIGHTS[p_trait];

	double raw_deltas[PULLS_PER_TRAIT];
	double raw_sum = 0.0;
	double observed_weight = 0.0;
	for (int pull = 0; pull < PULLS_PER_TRAIT; pull++) {
		const CombinedObservation &observation = p_observations[codes[pull]];
		observed_weight = observed_weight + (Math::abs(weights[pull]) * observation.confidence);
		raw_deltas[pull] = ((observation.value + observation.value) - 1.0) * (weights[pull] * observation.confidence) * p_limit;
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
		const CombinedObservation &observation = p_observations[codes[pull]];
		Dictionary entry;
		entry[METRIC_KEY] = STYLE_CODES[codes[pull]];
		entry[DELTA_KEY] = rescale ? (raw_deltas[pull] * applied_delta) / raw_sum : raw_deltas[pull];
		entry[VALUE_KEY] = observation.value;
		entry[CONFIDENCE_KEY] = observation.confidence;
		entry[WEIGHT_KEY] = weights[pull];
		breakdown.push_back(entry);
	}

	Dictionary diagnostics;
	diagnostics[OBSERVED_WEIGHT_KEY] = observed_weight;
	diagnostics[NORMALIZATION_KEY] = normalization;
	diagnostics[REQUESTED_DELTA_KEY] = requested_delta;
	diagnostics[APPLIED_DELTA_KEY] = applied_delta;
	diagnostics[BOUNDARY_LIMITED_KEY] = Math::abs(applied_delta - requested_delta) > BOUNDARY_TOLERANCE;

	r_account.traits[name] = target;
	r_account.trait_deltas[name] = applied_delta;
	r_account.trait_breakdown[name] = breakdown;
	r_account.axis_diagnostics[name] = diagnostics;
}

Dictionary ZelkFormulaCore::resolve(const Dictionary &p_profile, const Dictionary &p_style_metrics, const Dictionary &p_run_counters, const Dictionary &p_extras, const String &p_outcome) {
	// The numbers of the observations and of the budget are used as computed;
	// they are the very doubles that the result's dictionaries hold.
	CombinedObservation observations[STYLE_CODE_COUNT];
	const Dictionary style_observations = observe_style(p_run_counters, p_style_metrics, p_extras, observations);
	const Clearance clearance = measure_clearance(p_run_counters, p_outcome);

	// The traits are moved in a deep copy, so the caller's profile stays as it was.
	TraitAccount account;
	account.traits = get_dictionary(p_profile, TRAITS_KEY).duplicate(true);
	for (int trait = 0; trait < TRAIT_COUNT; trait++) {
		move_trait(trait, observations, clearance.limit, account);
	}

	Dictionary result;
	result[AFTER_TRAITS_KEY] = account.traits;
	result[TRAIT_DELTAS_KEY] = account.trait_deltas;
	result[TRAIT_BREAKDOWN_KEY] = account.trait_breakdown;
	result[PERSONALITY_MODEL_VERSION_KEY] = PERSONALITY_MODEL_VERSION;
	result[STYLE_OBSERVATIONS_KEY] = style_observations;
	result[CLEARANCE_BUDGET_KEY] = clearance_dictionary(clearance);
	result[AXIS_DIAGNOSTICS_KEY] = account.axis_diagnostics;
	return result;
}
