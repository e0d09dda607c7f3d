#include "zelk_formula_core.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/variant/array.h"

#include <cmath>
#include <iterator>

// Nothing but the class and the module's entries is visible outside this file.
namespace {

// The style observations, in the order the result holds them.
enum StyleCode {
	STYLE_STEERING,
	STYLE_DIRECTION_CHANGES,
	STYLE_FIRING_TEMPO,
	STYLE_FIRING_IRREGULARITY,
	STYLE_ACT_VARIETY,
	STYLE_ACCURACY,
	STYLE_RICOCHET,
	STYLE_CHARGING_AND_HOLDING,
	STYLE_CODE_COUNT,
};

// A style observation that pulls a trait, with its weight: a negative weight
// makes a high style value pull the trait down.
struct TraitPull {
	StyleCode style;
	double weight;
};

const int PULLS_PER_TRAIT = 3;
struct Trait {
	String name;
	TraitPull pulls[PULLS_PER_TRAIT];
};

// The six traits, in the fixed order in which creation and resolution write
// them, each with the three style observations that pull it.
const int TRAIT_COUNT = 6;
const Trait TRAITS[TRAIT_COUNT] = {
	{ "aggression", { { STYLE_STEERING, 0.35 }, { STYLE_FIRING_TEMPO, 0.40 }, { STYLE_CHARGING_AND_HOLDING, -0.25 } } },
	{ "contact", { { STYLE_DIRECTION_CHANGES, 0.45 }, { STYLE_FIRING_IRREGULARITY, 0.30 }, { STYLE_CHARGING_AND_HOLDING, 0.25 } } },
	{ "curiosity", { { STYLE_ACT_VARIETY, 0.45 }, { STYLE_RICOCHET, 0.35 }, { STYLE_DIRECTION_CHANGES, 0.20 } } },
	{ "caution", { { STYLE_ACCURACY, 0.45 }, { STYLE_STEERING, -0.30 }, { STYLE_FIRING_TEMPO, -0.25 } } },
	{ "playfulness", { { STYLE_FIRING_IRREGULARITY, 0.45 }, { STYLE_RICOCHET, 0.30 }, { STYLE_CHARGING_AND_HOLDING, -0.25 } } },
	{ "resourcefulness", { { STYLE_CHARGING_AND_HOLDING, 0.45 }, { STYLE_FIRING_IRREGULARITY, -0.30 }, { STYLE_FIRING_TEMPO, 0.25 } } },
};

// A value range that a rolled trait can fall in, both ends included.
struct TraitBand {
	int lowest;
	int highest;
};

// How many traits a roll puts in the dominant and the secondary band (the rest
// are low); the patterns and the bands are listed after create_traits.
struct CreationPattern {
	double draw_below;
	int dominant;
	int secondary;
};
const CreationPattern &pick_pattern(double p_draw);
const TraitBand &band_at(const CreationPattern &p_pattern, int p_position);

} // namespace

Dictionary ZelkFormulaCore::create_traits(const Ref<RandomNumberGenerator> &rng) {
	ERR_FAIL_COND_V(rng.is_null(), Dictionary());

	// randf is single precision; it is widened before the comparisons.
	const CreationPattern &pattern = pick_pattern(double(rng->randf()));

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
	for (const Trait &trait : TRAITS) {
		traits[trait.name] = 0.0;
	}
	for (int position = 0; position < TRAIT_COUNT; position++) {
		const TraitBand &band = band_at(pattern, position);
		traits[TRAITS[order[position]].name] = double(rng->randi_range(band.lowest, band.highest));
	}
	return traits;
}

namespace {

// In the order they are tried; the last one takes every draw, 1 included.
const CreationPattern CREATION_PATTERNS[] = {
	{ 0.6, 2, 2 },
	{ 0.8, 1, 3 },
	{ INFINITY, 2, 3 },
};

// The first pattern whose bound lies above the draw.
const CreationPattern &pick_pattern(double p_draw) {
	for (const CreationPattern &pattern : CREATION_PATTERNS) {
		if (p_draw < pattern.draw_below) {
			return pattern;
		}
	}
	// Only a NaN lies below no bound; randf never draws one.
	return CREATION_PATTERNS[std::size(CREATION_PATTERNS) - 1];
}

const TraitBand DOMINANT_BAND = { 50, 80 };
const TraitBand SECONDARY_BAND = { 25, 50 };
const TraitBand LOW_BAND = { 0, 15 };

// The bands are dealt out along the shuffled positions, dominant first.
const TraitBand &band_at(const CreationPattern &p_pattern, int p_position) {
	if (p_position < p_pattern.dominant) {
		return DOMINANT_BAND;
	}
	if (p_position < p_pattern.dominant + p_pattern.secondary) {
		return SECONDARY_BAND;
	}
	return LOW_BAND;
}

} // namespace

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
	return MAX(number, 0.0);
}

double ZelkFormulaCore::get_non_negative(const Dictionary &p_source, const String &p_key) {
	return non_negative_float(p_source.get(p_key, Variant()));
}

// A reading while it is being weighed. Scripts see readings as dictionaries;
// the style observations weigh them as plain numbers, with the same arithmetic.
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
	return { CLAMP(p_value, 0.0, 1.0), p_weight, CLAMP(p_confidence, 0.0, 1.0) };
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
		highest_confidence = MAX(highest_confidence, p_confidence);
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
		total = saturating_add(total, MAX(count, int64_t(0)));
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
	return MIN(UNSUCCESSFUL_CLEARANCE_LIMIT_HIGHEST, limit);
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

	const double ratio = MIN(1.0, cleared);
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
		MIN(1.0, MIN(available / 90.0, active / 20.0)),
		MIN(1.0, MIN(active / 30.0, turn_samples / 60.0)),
		ZelkFormulaCore::get_non_negative(p_run_counters, FIRE_ACTS_TOTAL_KEY),
		interval_count,
		MIN(interval_count / 15.0, 1.0),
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
			bounded_observation(CLAMP((rate.number - 5.0) / 105.0, 0.0, 1.0), 0.6, rate.present ? p_inputs.turn_confidence : 0.0),
			bounded_observation(CLAMP((sharpness.number - 2.0) / 33.0, 0.0, 1.0), 0.4, sharpness.present ? p_inputs.turn_confidence : 0.0),
	});
}

// F: firing tempo, from the act rate and the mean interval between acts.
static CombinedObservation observe_firing_tempo(const StyleInputs &p_inputs) {
	const StyleReading rate = read_style(p_inputs.style_metrics, FIRE_ACT_RATE_KEY);
	const double rate_confidence = rate.present ? MIN(p_inputs.fire_acts / 20.0, 1.0) : 0.0;
	// Shorter intervals mean a faster tempo, so the clamped interval is inverted.
	// It already lies within 0 to 1, so inverting it before the reading is
	// bounded gives the same value as inverting the bounded one.
	const double interval_tempo = 1.0 - CLAMP((p_inputs.interval_mean.number - 0.5) / 3.5, 0.0, 1.0);
	const double interval_confidence = p_inputs.interval_mean.present ? p_inputs.interval_confidence : 0.0;
	return combine({
			bounded_observation(CLAMP((rate.number - 0.15) / 1.35, 0.0, 1.0), 0.7, rate_confidence),
			bounded_observation(interval_tempo, 0.3, interval_confidence),
	});
}

// R: irregularity of firing, the deviation of the interval relative to its mean.
static CombinedObservation observe_firing_irregularity(const StyleInputs &p_inputs) {
	const StyleReading deviation = read_style(p_inputs.style_metrics, FIRE_INTERVAL_SD_KEY);
	const double mean = p_inputs.interval_mean.number;
	// The floor on the mean keeps a tiny mean from dividing by zero.
	const double irregularity = CLAMP(((deviation.number / MAX(mean, 0.000001)) - 0.1) / 0.9, 0.0, 1.0);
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
			confidence = MIN(p_inputs.fire_acts / 30.0, 1.0);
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
			percentage_observation(p_inputs.style_metrics, ACCURACY_PCT_KEY, 0.7, MIN(spikes_fired / 30.0, 1.0), 100.0),
			percentage_observation(p_inputs.style_metrics, FIELD_DIRECTED_ACCURACY_PCT_KEY, 0.3, MIN(directed_releases / 10.0, 1.0), 100.0),
	});
}

// A third of all hits by ricochet already counts as a full ricochet style.
static const double RICOCHET_STYLE_SCALE = 33.333333333333336;

// B: the share of ricochet style.
static CombinedObservation observe_ricochet_style(const StyleInputs &p_inputs) {
	const double spikes_hit = ZelkFormulaCore::get_non_negative(p_inputs.run_counters, SPIKES_HIT_KEY);
	return combine({
			percentage_observation(p_inputs.style_metrics, RICOCHET_STYLE_PCT_KEY, 1.0, MIN(spikes_hit / 20.0, 1.0), RICOCHET_STYLE_SCALE),
	});
}

// The longest field act that the upgrades allow sets the scale of a hold: 10 s
// without upgrades, up to 30 s.
static double hold_duration_scale(const Dictionary &p_upgrade_snapshot) {
	return 10.0 + (MIN(ZelkFormulaCore::get_non_negative(p_upgrade_snapshot, FIELD_DURATION_KEY), 100.0) * 20.0) / 100.0;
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
	const double hold_confidence = upgrade_snapshot.has(FIELD_DURATION_KEY) ? MIN(hold_count / 6.0, 1.0) : 0.0;

	return combine({
			percentage_observation(p_inputs.style_metrics, RADIAL_CHARGE_MEAN_PCT_KEY, 0.5, MIN(radial_acts / 6.0, 1.0), 100.0),
			percentage_observation(p_inputs.style_metrics, *hold_key, 0.5, hold_confidence, hold_duration_scale(upgrade_snapshot)),
	});
}

// The row of each StyleCode: the code that names the observation in the
// result, and the function that observes it.
namespace {
typedef CombinedObservation (*StyleObserver)(const StyleInputs &p_inputs);
struct StyleObservation {
	String code;
	StyleObserver observe;
};
} // namespace
static const StyleObservation STYLE_OBSERVATIONS[STYLE_CODE_COUNT] = {
	{ "M", observe_steering },
	{ "K", observe_direction_changes },
	{ "F", observe_firing_tempo },
	{ "R", observe_firing_irregularity },
	{ "D", observe_act_variety },
	{ "A", observe_accuracy },
	{ "B", observe_ricochet_style },
	{ "H", observe_charging_and_holding },
};

// Builds the style observations, handing the numbers to r_observations as well.
static Dictionary observe_style(const Dictionary &p_run_counters, const Dictionary &p_style_metrics, const Dictionary &p_extras, CombinedObservation r_observations[STYLE_CODE_COUNT]) {
	const StyleInputs inputs = gather_style_inputs(p_run_counters, p_style_metrics, p_extras);
	Dictionary observations;
	for (int style = 0; style < STYLE_CODE_COUNT; style++) {
		r_observations[style] = STYLE_OBSERVATIONS[style].observe(inputs);
		observations[STYLE_OBSERVATIONS[style].code] = combined_dictionary(r_observations[style]);
	}
	return observations;
}

Dictionary ZelkFormulaCore::build_observations(const Dictionary &p_run_counters, const Dictionary &p_style_metrics, const Dictionary &p_extras) {
	CombinedObservation observations[STYLE_CODE_COUNT];
	return observe_style(p_run_counters, p_style_metrics, p_extras, observations);
}

static const int PERSONALITY_MODEL_VERSION = 3;
static const double TRAIT_LOWEST = 0.0;
static const double TRAIT_HIGHEST = 100.0;
// Below this much observed weight the pulls are not averaged up to a full move
// but scaled down with the weight.
static const double NORMALIZATION_FLOOR = 0.5;
// A raw sum this small is not divided by: the breakdown keeps the raw deltas.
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

namespace {
// One pull's share of a trait's move, with the numbers it was computed from.
struct PullShare {
	StyleCode style;
	double delta;
	double value;
	double confidence;
	double weight;
};

// The numbers of one trait's move.
struct TraitMove {
	PullShare pulls[PULLS_PER_TRAIT];
	double observed_weight;
	double normalization;
	double requested_delta;
	double applied_delta;
	double target;
	bool boundary_limited;
};

// The dictionaries that resolve fills, one entry per trait.
struct TraitAccount {
	Dictionary traits;
	Dictionary trait_deltas;
	Dictionary trait_breakdown;
	Dictionary axis_diagnostics;
};
} // namespace

// A move is the sum of the pulls, each (2 * value - 1) * weight * confidence * limit, divided by the larger of 0.5 and the sum of |weight| * confidence, bounded to -limit..limit and then to 0..100.
static TraitMove measure_move(const Trait &p_trait, const CombinedObservation p_observations[STYLE_CODE_COUNT], double p_limit, double p_stored) {
	TraitMove move;
	double raw_sum = 0.0;
	move.observed_weight = 0.0;
	for (int pull = 0; pull < PULLS_PER_TRAIT; pull++) {
		const TraitPull &trait_pull = p_trait.pulls[pull];
		const CombinedObservation &observation = p_observations[trait_pull.style];
		const double raw_delta = ((observation.value + observation.value) - 1.0) * (trait_pull.weight * observation.confidence) * p_limit;
		move.observed_weight = move.observed_weight + (Math::abs(trait_pull.weight) * observation.confidence);
		raw_sum = raw_sum + raw_delta;
		move.pulls[pull] = { trait_pull.style, raw_delta, observation.value, observation.confidence, trait_pull.weight };
	}

	move.normalization = MAX(NORMALIZATION_FLOOR, move.observed_weight);
	move.requested_delta = CLAMP(raw_sum / move.normalization, -p_limit, p_limit);
	const double start = CLAMP(p_stored, TRAIT_LOWEST, TRAIT_HIGHEST);
	move.target = CLAMP(start + move.requested_delta, TRAIT_LOWEST, TRAIT_HIGHEST);
	move.applied_delta = move.target - start;
	move.boundary_limited = Math::abs(move.applied_delta - move.requested_delta) > BOUNDARY_TOLERANCE;

	// Each pull's share of the applied move, in proportion to its raw delta.
	if (Math::abs(raw_sum) > RESCALE_THRESHOLD) {
		for (PullShare &share : move.pulls) {
			share.delta = (share.delta * move.applied_delta) / raw_sum;
		}
	}
	return move;
}

static Array breakdown_array(const TraitMove &p_move) {
	Array breakdown;
	for (const PullShare &share : p_move.pulls) {
		Dictionary entry;
		entry[METRIC_KEY] = STYLE_OBSERVATIONS[share.style].code;
		entry[DELTA_KEY] = share.delta;
		entry[VALUE_KEY] = share.value;
		entry[CONFIDENCE_KEY] = share.confidence;
		entry[WEIGHT_KEY] = share.weight;
		breakdown.push_back(entry);
	}
	return breakdown;
}

static Dictionary diagnostics_dictionary(const TraitMove &p_move) {
	Dictionary diagnostics;
	diagnostics[OBSERVED_WEIGHT_KEY] = p_move.observed_weight;
	diagnostics[NORMALIZATION_KEY] = p_move.normalization;
	diagnostics[REQUESTED_DELTA_KEY] = p_move.requested_delta;
	diagnostics[APPLIED_DELTA_KEY] = p_move.applied_delta;
	diagnostics[BOUNDARY_LIMITED_KEY] = p_move.boundary_limited;
	return diagnostics;
}

static void move_trait(const Trait &p_trait, const CombinedObservation p_observations[STYLE_CODE_COUNT], double p_limit, TraitAccount &r_account) {
	const double stored = r_account.traits.get(p_trait.name, 0.0);
	const TraitMove move = measure_move(p_trait, p_observations, p_limit, stored);
	r_account.traits[p_trait.name] = move.target;
	r_account.trait_deltas[p_trait.name] = move.applied_delta;
	r_account.trait_breakdown[p_trait.name] = breakdown_array(move);
	r_account.axis_diagnostics[p_trait.name] = diagnostics_dictionary(move);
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
	for (const Trait &trait : TRAITS) {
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

// The fingerprint of the module's contract with the game's scripts: the five
// methods and their arguments, the keys and types of every result and the
// formulas behind its numbers. Scripts read it through contract() to tell
// which contract they run against; nothing computes it and nothing here reads
// it. It is changed by hand, to another 64 hexadecimal digits, whenever a
// change to that contract could be seen by a script, and only then.
static const char CONTRACT_FINGERPRINT[] = "6bae14f56606b8d9033c3e3191b2a051b12f8754ae9dec0f0d3dbb1c74026744";

String ZelkFormulaCore::contract() const {
	return String(CONTRACT_FINGERPRINT);
}

void ZelkFormulaCore::_bind_methods() {
	ClassDB::bind_method(D_METHOD("resolve"), &ZelkFormulaCore::resolve);
	ClassDB::bind_method(D_METHOD("clearance_budget"), &ZelkFormulaCore::clearance_budget);
	ClassDB::bind_method(D_METHOD("build_observations"), &ZelkFormulaCore::build_observations);
	ClassDB::bind_method(D_METHOD("create_traits"), &ZelkFormulaCore::create_traits);
	ClassDB::bind_method(D_METHOD("contract"), &ZelkFormulaCore::contract);
}
