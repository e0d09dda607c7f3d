// libFuzzer target: builds arbitrary Variant trees from the input bytes, calls
// one ZelkFormulaCore method through its binding record as a script does, and
// traps unless the call left its arguments exactly as they were and returned a
// result of the promised shape, types and ranges.
//
// Input format. The first byte picks the call: method = byte % 5, in binding
// order (resolve, clearance_budget, build_observations, create_traits,
// contract). When (byte / 5) % 8 is 7 the call gets a wrong number of
// arguments: the next byte % 7 is the count (one more when that happens to be
// the right count). Then come the arguments, one value each. Reading past the
// end yields zero bytes, so a short input still makes a full call.
//
// A value is a tag byte (taken % TAG_COUNT) and what the tag needs:
//   0 nil               1 false             2 true
//   3 int, 1 byte signed                    4 int, 2 bytes signed little-endian
//   5 int, 8 bytes little-endian            6 int extreme: byte even INT64_MIN, odd INT64_MAX
//   7 float, 2 bytes signed / 100           8 float, 2 bytes signed, whole
//   9 float, 8 bytes of IEEE bits           10 float, 1 byte index into SPECIAL_FLOATS
//   11 String, 1 byte index into KEY_NAMES  12 String, 1 byte index into ODD_TEXTS
//   13 String, 1 byte length (% 17), then that many UTF-8 bytes
//   14 StringName, 1 byte index into KEY_NAMES
//   15 Vector2, 2 bytes signed, each / 4
//   16 null Object      17 RandomNumberGenerator, 8 bytes of seed
//   18 a RefCounted that is not a generator
//   19 Dictionary, 1 byte count (% 41), then count pairs of key and value
//   20 Array, 1 byte count (% 17), then count values
//   21 shared container: 1 byte picks one of the containers finished so far
//      (0 the latest); the same handle is stored again
// A byte index is taken modulo its table's size.
//
// Bounds: containers nest at most MAX_DEPTH deep, and the tree counted with
// every shared handle expanded holds at most MAX_EXPANDED_NODES values, so
// deep copies and comparisons stay small. A value past either bound is nil.
// Only finished containers can be shared, so no tree holds a cycle.

#include "core/error/error_macros.h"
#include "core/math/random_number_generator.h"
#include "core/object/class_db.h"
#include "core/object/ref_counted.h"
#include "core/variant/array.h"
#include "core/variant/callable.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "main/main.h"
#include "modules/zelk_formula_core/zelk_formula_core.h"
#include "tests/result_keys.h"
#include "tests/variant_identity.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void fail(const char *p_check, int p_line) {
	std::fprintf(stderr, "zelk_fuzz: check failed at line %d: %s\n", p_line, p_check);
	std::fflush(stderr);
	__builtin_trap();
}

#define FUZZ_CHECK(m_cond)              \
	if (!(m_cond)) {                    \
		fail(#m_cond, __LINE__);        \
	} else                              \
		((void)0)

// The tables that tags index into.

// The keys that the methods read, the roles' own keys, the outcome words and
// a few keys that nothing reads.
const char *const KEY_NAMES[] = {
	"traits",
	"aggression",
	"contact",
	"curiosity",
	"caution",
	"playfulness",
	"resourcefulness",
	"initial_enemy_counts",
	"remaining_enemy_counts",
	"objective_cleared",
	"control_available_time_s",
	"control_active_time_s",
	"control_speed_weighted_sum",
	"control_turn_sample_count",
	"fire_acts_total",
	"fire_act_interval_count",
	"spikes_fired",
	"field_directed_release_hits",
	"field_directed_release_misses",
	"spikes_hit",
	"field_voluntary_hold_count",
	"field_acts_total",
	"field_energy_depleted_acts",
	"field_forced_implosion_acts",
	"field_electric_overload_acts",
	"fire_acts_radial",
	"control_active_pct",
	"direction_change_rate_deg_s",
	"direction_change_sharpness_deg",
	"fire_act_rate",
	"fire_interval_mean_s",
	"fire_interval_sd_s",
	"single_act_share_pct",
	"pattern_act_share_pct",
	"radial_act_share_pct",
	"accuracy_pct",
	"field_directed_accuracy_pct",
	"ricochet_style_pct",
	"radial_charge_mean_pct",
	"field_voluntary_hold_mean_s",
	"field_mean_act_duration_s",
	"upgrade_snapshot",
	"field_duration",
	"victory",
	"level_completed",
	"completed",
	"level_time_s",
	"name",
};

// Text that reads as a number, as part of one, as an overflowing one, or not at all.
const char *const ODD_TEXTS[] = {
	"12.5",
	"-3",
	"abc",
	"",
	"1e400",
	"-1e400",
	"1e-400",
	"nan",
	"inf",
	" 7",
	"+4.5e1",
	"0x1A",
	"3abc",
	"9223372036854775808",
	"-9223372036854775809",
	"2.7",
	".5",
	"5.",
	"-0",
	"1e",
	"Victory",
	"victory ",
	" victory",
	"\xd9\xa3",
	"-",
	"  -12.75e-1x",
};

double bits_to_double(uint64_t p_bits) {
	double number;
	std::memcpy(&number, &p_bits, sizeof(number));
	return number;
}

// Values where comparisons, conversions and thresholds turn.
const double SPECIAL_FLOATS[] = {
	std::numeric_limits<double>::quiet_NaN(),
	-std::numeric_limits<double>::quiet_NaN(),
	bits_to_double(0x7ff8000000000123ull),
	INFINITY,
	-INFINITY,
	-0.0,
	0.0,
	DBL_MAX,
	-DBL_MAX,
	DBL_MIN,
	std::numeric_limits<double>::denorm_min(),
	1e-7,
	0.000001,
	0.05,
	0.95,
	0.5,
	1.0,
	100.0,
	0x1p63,
	-0x1p63,
	0x1p63 - 1024.0,
};

template <typename T, size_t N>
constexpr int table_size(const T (&)[N]) {
	return int(N);
}

enum Tag {
	TAG_NIL,
	TAG_FALSE,
	TAG_TRUE,
	TAG_INT8,
	TAG_INT16,
	TAG_INT64,
	TAG_INT_EXTREME,
	TAG_FLOAT_HUNDREDTHS,
	TAG_FLOAT_WHOLE,
	TAG_FLOAT_BITS,
	TAG_FLOAT_SPECIAL,
	TAG_KEY_STRING,
	TAG_ODD_STRING,
	TAG_RAW_STRING,
	TAG_STRING_NAME,
	TAG_VECTOR2,
	TAG_NULL_OBJECT,
	TAG_GENERATOR,
	TAG_REF_COUNTED,
	TAG_DICTIONARY,
	TAG_ARRAY,
	TAG_SHARED,
	TAG_COUNT
};

const int MAX_DEPTH = 6;
const int MAX_EXPANDED_NODES = 1024;
const int MAX_DICTIONARY_ENTRIES = 40;
const int MAX_ARRAY_ELEMENTS = 16;
const int MAX_RAW_STRING_LENGTH = 16;

class InputBytes {
	const uint8_t *data;
	size_t size;
	size_t position = 0;

public:
	InputBytes(const uint8_t *p_data, size_t p_size) :
			data(p_data), size(p_size) {}

	uint8_t take() {
		return position < size ? data[position++] : 0;
	}

	uint64_t take_little_endian(int p_byte_count) {
		uint64_t value = 0;
		for (int i = 0; i < p_byte_count; i++) {
			value |= uint64_t(take()) << (8 * i);
		}
		return value;
	}
};

// A finished container that later values may hold again.
struct SharedContainer {
	Variant container;
	int height;
	int expanded_size;
};

class TreeBuilder {
	InputBytes &bytes;
	std::vector<SharedContainer> finished;
	int nodes_left = MAX_EXPANDED_NODES;

	struct Built {
		Variant value;
		int height = 0;
		int expanded_size = 1;
	};

	Built leaf(const Variant &p_value) {
		Built built;
		built.value = p_value;
		return built;
	}

	Built build_dictionary(int p_depth) {
		const int count = bytes.take() % (MAX_DICTIONARY_ENTRIES + 1);
		Dictionary dictionary;
		Built built;
		// A container counts as one level itself; its children add theirs.
		built.height = 1;
		for (int i = 0; i < count; i++) {
			const Built key = build(p_depth + 1);
			const Built value = build(p_depth + 1);
			dictionary[key.value] = value.value;
			built.height = std::max(built.height, std::max(key.height, value.height) + 1);
			built.expanded_size += key.expanded_size + value.expanded_size;
		}
		built.value = dictionary;
		finished.push_back({ built.value, built.height, built.expanded_size });
		return built;
	}

	Built build_array(int p_depth) {
		const int count = bytes.take() % (MAX_ARRAY_ELEMENTS + 1);
		Array array;
		Built built;
		built.height = 1;
		for (int i = 0; i < count; i++) {
			const Built element = build(p_depth + 1);
			array.push_back(element.value);
			built.height = std::max(built.height, element.height + 1);
			built.expanded_size += element.expanded_size;
		}
		built.value = array;
		finished.push_back({ built.value, built.height, built.expanded_size });
		return built;
	}

	Built share(int p_depth) {
		const uint8_t pick = bytes.take();
		if (finished.empty()) {
			return leaf(Variant());
		}
		const SharedContainer &shared = finished[finished.size() - 1 - pick % finished.size()];
		// The first node of the copy is already paid for by this value.
		if (p_depth + shared.height > MAX_DEPTH || shared.expanded_size - 1 > nodes_left) {
			return leaf(Variant());
		}
		nodes_left -= shared.expanded_size - 1;
		Built built;
		built.value = shared.container;
		built.height = shared.height;
		built.expanded_size = shared.expanded_size;
		return built;
	}

	Variant make_generator() {
		Ref<RandomNumberGenerator> rng;
		rng.instantiate();
		rng->set_seed(bytes.take_little_endian(8));
		return rng;
	}

	Variant make_raw_string() {
		const int length = bytes.take() % (MAX_RAW_STRING_LENGTH + 1);
		char text[MAX_RAW_STRING_LENGTH];
		for (int i = 0; i < length; i++) {
			text[i] = char(bytes.take());
		}
		return String::utf8(text, length);
	}

public:
	explicit TreeBuilder(InputBytes &p_bytes) :
			bytes(p_bytes) {}

	Built build(int p_depth) {
		const int tag = bytes.take() % TAG_COUNT;
		if (nodes_left <= 0) {
			return leaf(Variant());
		}
		nodes_left--;
		switch (tag) {
			case TAG_FALSE:
				return leaf(false);
			case TAG_TRUE:
				return leaf(true);
			case TAG_INT8:
				return leaf(int64_t(int8_t(bytes.take())));
			case TAG_INT16:
				return leaf(int64_t(int16_t(bytes.take_little_endian(2))));
			case TAG_INT64:
				return leaf(int64_t(bytes.take_little_endian(8)));
			case TAG_INT_EXTREME:
				return leaf(bytes.take() % 2 ? INT64_MAX : INT64_MIN);
			case TAG_FLOAT_HUNDREDTHS:
				return leaf(double(int16_t(bytes.take_little_endian(2))) / 100.0);
			case TAG_FLOAT_WHOLE:
				return leaf(double(int16_t(bytes.take_little_endian(2))));
			case TAG_FLOAT_BITS:
				return leaf(bits_to_double(bytes.take_little_endian(8)));
			case TAG_FLOAT_SPECIAL:
				return leaf(SPECIAL_FLOATS[bytes.take() % table_size(SPECIAL_FLOATS)]);
			case TAG_KEY_STRING:
				return leaf(String(KEY_NAMES[bytes.take() % table_size(KEY_NAMES)]));
			case TAG_ODD_STRING:
				return leaf(String(ODD_TEXTS[bytes.take() % table_size(ODD_TEXTS)]));
			case TAG_RAW_STRING:
				return leaf(make_raw_string());
			case TAG_STRING_NAME:
				return leaf(StringName(KEY_NAMES[bytes.take() % table_size(KEY_NAMES)]));
			case TAG_VECTOR2: {
				const float x = float(int8_t(bytes.take())) / 4.0f;
				const float y = float(int8_t(bytes.take())) / 4.0f;
				return leaf(Vector2(x, y));
			}
			case TAG_NULL_OBJECT:
				return leaf(static_cast<const Object *>(nullptr));
			case TAG_GENERATOR:
				return leaf(make_generator());
			case TAG_REF_COUNTED:
				return leaf(static_cast<const Object *>(memnew(RefCounted)));
			case TAG_DICTIONARY:
				if (p_depth >= MAX_DEPTH) {
					return leaf(Variant());
				}
				return build_dictionary(p_depth);
			case TAG_ARRAY:
				if (p_depth >= MAX_DEPTH) {
					return leaf(Variant());
				}
				return build_array(p_depth);
			case TAG_SHARED:
				return share(p_depth);
			default:
				return leaf(Variant());
		}
	}
};

// Walking trees.

// Calls p_visit on every value of the tree, keys included, parents before
// their children, with the depth at which the value is held (0 for the tree
// itself); a shared container is visited at each place it is held.
template <typename F>
void walk(const Variant &p_value, F &p_visit, int p_depth = 0) {
	p_visit(p_value, p_depth);
	if (p_value.get_type() == Variant::DICTIONARY) {
		const Dictionary dictionary = p_value;
		const Array keys = dictionary.keys();
		const Array values = dictionary.values();
		for (int i = 0; i < keys.size(); i++) {
			walk(keys[i], p_visit, p_depth + 1);
			walk(values[i], p_visit, p_depth + 1);
		}
	} else if (p_value.get_type() == Variant::ARRAY) {
		const Array array = p_value;
		for (int i = 0; i < array.size(); i++) {
			walk(array[i], p_visit, p_depth + 1);
		}
	}
}

const void *container_id(const Variant &p_value) {
	if (p_value.get_type() == Variant::DICTIONARY) {
		return Dictionary(p_value).id();
	}
	if (p_value.get_type() == Variant::ARRAY) {
		return Array(p_value).id();
	}
	return nullptr;
}

RandomNumberGenerator *as_generator(const Variant &p_value) {
	return Object::cast_to<RandomNumberGenerator>(static_cast<Object *>(p_value));
}

// What one walk over the arguments finds.
struct Survey {
	// The handle of every container, in walking order: equal lists before and
	// after a call mean that no container was swapped for another.
	std::vector<const void *> containers;
	// Every generator held inside a container, with its state, which no call
	// may advance.
	std::vector<std::pair<RandomNumberGenerator *, uint64_t>> nested_generators;
	// Whether any value reads as a NaN or an infinity. An infinity can become
	// a NaN inside a formula (infinity over infinity), so either lifts the
	// promise of finite results.
	bool non_finite = false;

	bool operator==(const Survey &p_other) const {
		return containers == p_other.containers && nested_generators == p_other.nested_generators && non_finite == p_other.non_finite;
	}
};

Survey survey(const std::vector<Variant> &p_trees) {
	Survey found;
	auto visit = [&found](const Variant &p_value, int p_depth) {
		switch (p_value.get_type()) {
			case Variant::DICTIONARY:
			case Variant::ARRAY:
				found.containers.push_back(container_id(p_value));
				break;
			case Variant::FLOAT:
			case Variant::STRING:
				found.non_finite = found.non_finite || !std::isfinite(double(p_value));
				break;
			case Variant::OBJECT:
				if (RandomNumberGenerator *rng = as_generator(p_value)) {
					if (p_depth > 0) {
						found.nested_generators.push_back({ rng, rng->get_state() });
					}
				}
				break;
			default:
				break;
		}
	};
	for (const Variant &tree : p_trees) {
		walk(tree, visit);
	}
	return found;
}

std::vector<const void *> containers_of(const Variant &p_tree) {
	std::vector<const void *> containers;
	auto visit = [&containers](const Variant &p_value, int p_depth) {
		if (const void *id = container_id(p_value)) {
			containers.push_back(id);
		}
	};
	walk(p_tree, visit);
	return containers;
}

// Error reports that the module itself makes while a call runs. The engine's
// own conversions may report too (text with too many digits for an integer, an
// exponent past the float range): those are the engine's, not the module's.

struct ErrorLog {
	int count = 0;
	std::string last_function;
	std::string last_error;
};

ErrorLog error_log;

void record_error(void *p_userdata, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, bool p_editor_notify, ErrorHandlerType p_type) {
	if (std::strncmp(p_file, "modules/", std::strlen("modules/")) != 0) {
		return;
	}
	error_log.count++;
	error_log.last_function = p_function;
	error_log.last_error = p_error;
}

ErrorHandlerList error_handler;

// The shapes that results promise.

// String keys made once, so that the checks neither build nor parse text.
class KeyTable {
	std::vector<Variant> keys;

public:
	explicit KeyTable(const std::vector<std::string> &p_names) {
		for (const std::string &name : p_names) {
			keys.push_back(String(name.c_str()));
		}
	}
	int size() const { return int(keys.size()); }
	const Variant &operator[](int p_index) const { return keys[size_t(p_index)]; }
};

const Variant TRAITS_KEY = String("traits");

const KeyTable TRAIT_KEY_TABLE(TRAIT_NAMES);
const KeyTable STYLE_CODE_KEY_TABLE(STYLE_CODES);

const KeyTable COMBINED_OBSERVATION_KEY_TABLE(COMBINED_OBSERVATION_KEYS);
enum {
	OBSERVATION_VALUE,
	OBSERVATION_CONFIDENCE,
};

const KeyTable CLEARANCE_BUDGET_KEY_TABLE(CLEARANCE_BUDGET_KEYS);
enum {
	BUDGET_RATIO,
	BUDGET_LIMIT,
	BUDGET_SUCCESSFUL_CLEARANCE,
	BUDGET_INITIAL,
	BUDGET_REMAINING,
};

const KeyTable RESOLUTION_KEY_TABLE(RESOLUTION_KEYS);
enum {
	RESOLUTION_AFTER_TRAITS,
	RESOLUTION_TRAIT_DELTAS,
	RESOLUTION_TRAIT_BREAKDOWN,
	RESOLUTION_MODEL_VERSION,
	RESOLUTION_STYLE_OBSERVATIONS,
	RESOLUTION_CLEARANCE_BUDGET,
	RESOLUTION_AXIS_DIAGNOSTICS,
};

const KeyTable BREAKDOWN_ENTRY_KEY_TABLE(BREAKDOWN_ENTRY_KEYS);
enum {
	ENTRY_METRIC,
	ENTRY_DELTA,
	ENTRY_VALUE,
	ENTRY_CONFIDENCE,
	ENTRY_WEIGHT,
};

const KeyTable DIAGNOSTICS_KEY_TABLE(DIAGNOSTICS_KEYS);
enum {
	DIAGNOSTICS_OBSERVED_WEIGHT,
	DIAGNOSTICS_NORMALIZATION,
	DIAGNOSTICS_REQUESTED_DELTA,
	DIAGNOSTICS_APPLIED_DELTA,
	DIAGNOSTICS_BOUNDARY_LIMITED,
};

const int BREAKDOWN_ENTRY_COUNT = 3;
const int PERSONALITY_MODEL_VERSION = 3;
const int CLEARANCE_LIMIT_STEPS = 20;
const double SUCCESSFUL_CLEARANCE_LIMIT = 2.0;
const double NORMALIZATION_FLOOR = 0.5;
const double TRAIT_HIGHEST = 100.0;

bool is_float(const Variant &p_value) {
	return p_value.get_type() == Variant::FLOAT;
}

bool within(double p_number, double p_lowest, double p_highest) {
	return p_number >= p_lowest && p_number <= p_highest;
}

// Within the range, or a NaN where one may have come in.
bool within_or_nan(double p_number, double p_lowest, double p_highest, bool p_nan_allowed) {
	return within(p_number, p_lowest, p_highest) || (p_nan_allowed && std::isnan(p_number));
}

// Checks that p_value is a Dictionary whose keys are exactly p_keys, as
// Strings, in this order, and returns its values in that order.
Array values_in_order(const Variant &p_value, const KeyTable &p_keys) {
	FUZZ_CHECK(p_value.get_type() == Variant::DICTIONARY);
	const Dictionary dictionary = p_value;
	FUZZ_CHECK(dictionary.size() == p_keys.size());
	const Array keys = dictionary.keys();
	for (int i = 0; i < p_keys.size(); i++) {
		FUZZ_CHECK(keys[i] == p_keys[i]);
	}
	return dictionary.values();
}

bool is_clearance_limit(double p_limit) {
	if (float_bits(p_limit) == float_bits(SUCCESSFUL_CLEARANCE_LIMIT)) {
		return true;
	}
	for (int step = 0; step < CLEARANCE_LIMIT_STEPS; step++) {
		if (float_bits(p_limit) == float_bits(double(step) / 10.0)) {
			return true;
		}
	}
	return false;
}

void check_clearance_budget(const Variant &p_result) {
	const Array budget = values_in_order(p_result, CLEARANCE_BUDGET_KEY_TABLE);
	FUZZ_CHECK(is_float(budget[BUDGET_RATIO]));
	FUZZ_CHECK(is_float(budget[BUDGET_LIMIT]));
	FUZZ_CHECK(budget[BUDGET_SUCCESSFUL_CLEARANCE].get_type() == Variant::BOOL);
	FUZZ_CHECK(budget[BUDGET_INITIAL].get_type() == Variant::INT);
	FUZZ_CHECK(budget[BUDGET_REMAINING].get_type() == Variant::INT);

	const double ratio = budget[BUDGET_RATIO];
	const double limit = budget[BUDGET_LIMIT];
	const bool successful_clearance = budget[BUDGET_SUCCESSFUL_CLEARANCE];
	const int64_t initial = budget[BUDGET_INITIAL];
	const int64_t remaining = budget[BUDGET_REMAINING];
	FUZZ_CHECK(within(ratio, 0.0, 1.0));
	FUZZ_CHECK(is_clearance_limit(limit));
	// Negative counts add nothing, so no total is below 0.
	FUZZ_CHECK(initial >= 0 && remaining >= 0);
	FUZZ_CHECK(successful_clearance == (limit == SUCCESSFUL_CLEARANCE_LIMIT));
	if (successful_clearance) {
		FUZZ_CHECK(initial > 0 && remaining == 0 && ratio == 1.0);
	}
	if (initial <= 0 || remaining > initial) {
		FUZZ_CHECK(float_bits(ratio) == float_bits(0.0) && float_bits(limit) == float_bits(0.0));
	}
}

// Returns the eight Combined observations in code order.
Array check_style_observations(const Variant &p_result, bool p_nan_allowed) {
	const Array observations = values_in_order(p_result, STYLE_CODE_KEY_TABLE);
	for (int code = 0; code < STYLE_CODE_KEY_TABLE.size(); code++) {
		const Array combined = values_in_order(observations[code], COMBINED_OBSERVATION_KEY_TABLE);
		FUZZ_CHECK(is_float(combined[OBSERVATION_VALUE]) && is_float(combined[OBSERVATION_CONFIDENCE]));
		FUZZ_CHECK(within_or_nan(combined[OBSERVATION_VALUE], 0.0, 1.0, p_nan_allowed));
		// Confidences are built from counts that read NaN as 0 and are capped
		// at 1, so they stay finite whatever came in.
		FUZZ_CHECK(within(combined[OBSERVATION_CONFIDENCE], 0.0, 1.0));
	}
	return observations;
}

// The traits as resolve reads them from the profile argument after the
// binding's conversion.
Dictionary traits_given(const Variant &p_profile_argument) {
	const Dictionary profile = p_profile_argument;
	const Variant traits = profile.get(TRAITS_KEY, Variant());
	return traits.get_type() == Variant::DICTIONARY ? Dictionary(traits) : Dictionary();
}

bool is_trait_name(const Variant &p_key) {
	for (int trait = 0; trait < TRAIT_KEY_TABLE.size(); trait++) {
		// As the dictionary tells keys apart: a StringName names the same trait.
		if (p_key.hash_compare(TRAIT_KEY_TABLE[trait])) {
			return true;
		}
	}
	return false;
}

// The moved traits keep every key of the given ones in place, with the other
// keys' values as given, and append the missing trait names in table order.
void check_after_traits(const Variant &p_after_traits, const Dictionary &p_given, bool p_nan_allowed) {
	FUZZ_CHECK(p_after_traits.get_type() == Variant::DICTIONARY);
	const Dictionary after = p_after_traits;
	const Array given_keys = p_given.keys();
	const Array given_values = p_given.values();
	std::vector<Variant> expected_keys;
	for (int i = 0; i < given_keys.size(); i++) {
		expected_keys.push_back(given_keys[i]);
	}
	for (int trait = 0; trait < TRAIT_KEY_TABLE.size(); trait++) {
		if (!p_given.has(TRAIT_KEY_TABLE[trait])) {
			expected_keys.push_back(TRAIT_KEY_TABLE[trait]);
		}
	}
	FUZZ_CHECK(after.size() == int(expected_keys.size()));
	const Array after_keys = after.keys();
	const Array after_values = after.values();
	for (int i = 0; i < after.size(); i++) {
		FUZZ_CHECK(identical(after_keys[i], expected_keys[i]));
		if (is_trait_name(after_keys[i])) {
			FUZZ_CHECK(is_float(after_values[i]));
			FUZZ_CHECK(within_or_nan(after_values[i], 0.0, TRAIT_HIGHEST, p_nan_allowed));
		} else {
			// Only trait names are appended, so this key was given at i.
			FUZZ_CHECK(identical(after_values[i], given_values[i]));
		}
	}
}

int style_code_index(const Variant &p_metric) {
	for (int code = 0; code < STYLE_CODE_KEY_TABLE.size(); code++) {
		if (p_metric == STYLE_CODE_KEY_TABLE[code]) {
			return code;
		}
	}
	return -1;
}

void check_breakdown(const Variant &p_breakdown, const Array &p_style_observations) {
	FUZZ_CHECK(p_breakdown.get_type() == Variant::ARRAY);
	const Array entries = p_breakdown;
	FUZZ_CHECK(entries.size() == BREAKDOWN_ENTRY_COUNT);
	for (int i = 0; i < entries.size(); i++) {
		const Array entry = values_in_order(entries[i], BREAKDOWN_ENTRY_KEY_TABLE);
		const int code = style_code_index(entry[ENTRY_METRIC]);
		FUZZ_CHECK(code >= 0);
		FUZZ_CHECK(is_float(entry[ENTRY_DELTA]) && is_float(entry[ENTRY_VALUE]) && is_float(entry[ENTRY_CONFIDENCE]) && is_float(entry[ENTRY_WEIGHT]));
		// The entry reports the observation as it was read.
		const Array observation = Dictionary(p_style_observations[code]).values();
		FUZZ_CHECK(identical(entry[ENTRY_VALUE], observation[OBSERVATION_VALUE]));
		FUZZ_CHECK(identical(entry[ENTRY_CONFIDENCE], observation[OBSERVATION_CONFIDENCE]));
	}
}

void check_diagnostics(const Variant &p_diagnostics, const Variant &p_trait_delta, double p_limit, bool p_nan_allowed) {
	const Array diagnostics = values_in_order(p_diagnostics, DIAGNOSTICS_KEY_TABLE);
	FUZZ_CHECK(is_float(diagnostics[DIAGNOSTICS_OBSERVED_WEIGHT]) && is_float(diagnostics[DIAGNOSTICS_NORMALIZATION]));
	FUZZ_CHECK(is_float(diagnostics[DIAGNOSTICS_REQUESTED_DELTA]) && is_float(diagnostics[DIAGNOSTICS_APPLIED_DELTA]));
	FUZZ_CHECK(diagnostics[DIAGNOSTICS_BOUNDARY_LIMITED].get_type() == Variant::BOOL);
	FUZZ_CHECK(double(diagnostics[DIAGNOSTICS_OBSERVED_WEIGHT]) >= 0.0);
	FUZZ_CHECK(double(diagnostics[DIAGNOSTICS_NORMALIZATION]) >= NORMALIZATION_FLOOR);
	// The request is bounded by the clearance limit.
	FUZZ_CHECK(within_or_nan(diagnostics[DIAGNOSTICS_REQUESTED_DELTA], -p_limit, p_limit, p_nan_allowed));
	FUZZ_CHECK(identical(diagnostics[DIAGNOSTICS_APPLIED_DELTA], p_trait_delta));
}

void check_resolution(const Variant &p_result, const Variant &p_profile_argument, bool p_nan_allowed) {
	const Array result = values_in_order(p_result, RESOLUTION_KEY_TABLE);
	FUZZ_CHECK(result[RESOLUTION_MODEL_VERSION].get_type() == Variant::INT);
	FUZZ_CHECK(int64_t(result[RESOLUTION_MODEL_VERSION]) == PERSONALITY_MODEL_VERSION);
	const Array style_observations = check_style_observations(result[RESOLUTION_STYLE_OBSERVATIONS], p_nan_allowed);
	check_clearance_budget(result[RESOLUTION_CLEARANCE_BUDGET]);
	check_after_traits(result[RESOLUTION_AFTER_TRAITS], traits_given(p_profile_argument), p_nan_allowed);

	const double limit = Dictionary(result[RESOLUTION_CLEARANCE_BUDGET]).values()[BUDGET_LIMIT];
	const Array trait_deltas = values_in_order(result[RESOLUTION_TRAIT_DELTAS], TRAIT_KEY_TABLE);
	const Array trait_breakdown = values_in_order(result[RESOLUTION_TRAIT_BREAKDOWN], TRAIT_KEY_TABLE);
	const Array axis_diagnostics = values_in_order(result[RESOLUTION_AXIS_DIAGNOSTICS], TRAIT_KEY_TABLE);
	for (int trait = 0; trait < TRAIT_KEY_TABLE.size(); trait++) {
		FUZZ_CHECK(is_float(trait_deltas[trait]));
		check_breakdown(trait_breakdown[trait], style_observations);
		check_diagnostics(axis_diagnostics[trait], trait_deltas[trait], limit, p_nan_allowed);
	}
}

bool is_whole_number(double p_number) {
	return std::isfinite(p_number) && std::floor(p_number) == p_number;
}

void check_traits(const Variant &p_result) {
	const Array traits = values_in_order(p_result, TRAIT_KEY_TABLE);
	int low = 0;
	int above_secondary = 0;
	for (int trait = 0; trait < traits.size(); trait++) {
		FUZZ_CHECK(is_float(traits[trait]));
		const double value = traits[trait];
		FUZZ_CHECK(is_whole_number(value));
		// The bands are 0 to 15, 25 to 50 and 50 to 80.
		FUZZ_CHECK(within(value, 0.0, 15.0) || within(value, 25.0, 80.0));
		low += value <= 15.0 ? 1 : 0;
		above_secondary += value > 50.0 ? 1 : 0;
	}
	// Every pattern has one or two low traits and at most two dominant ones.
	FUZZ_CHECK(low == 1 || low == 2);
	FUZZ_CHECK(above_secondary <= 2);
}

// Calling the methods.

enum Method {
	METHOD_RESOLVE,
	METHOD_CLEARANCE_BUDGET,
	METHOD_BUILD_OBSERVATIONS,
	METHOD_CREATE_TRAITS,
	METHOD_CONTRACT,
	METHOD_COUNT
};

const char *const METHOD_NAMES[METHOD_COUNT] = { "resolve", "clearance_budget", "build_observations", "create_traits", "contract" };
const int METHOD_ARGUMENT_COUNTS[METHOD_COUNT] = { 5, 2, 3, 1, 0 };
const int WRONG_ARGUMENT_COUNT_MARK = 7;
const int MAX_WRONG_ARGUMENT_COUNT = 6;
const int CONTRACT_LENGTH = 64;

// resolve's arguments by position.
enum {
	RESOLVE_PROFILE,
	RESOLVE_STYLE_METRICS,
	RESOLVE_RUN_COUNTERS,
	RESOLVE_EXTRAS,
	RESOLVE_OUTCOME,
};

Ref<ZelkFormulaCore> formula_core;
MethodBind *method_binds[METHOD_COUNT];

struct CallOutcome {
	Variant result;
	Callable::CallError error;
	int reports = 0;
};

CallOutcome call_bound(Method p_method, const std::vector<Variant> &p_arguments) {
	std::vector<const Variant *> argument_pointers;
	for (const Variant &argument : p_arguments) {
		argument_pointers.push_back(&argument);
	}
	CallOutcome outcome;
	const int reports_before = error_log.count;
	outcome.result = method_binds[p_method]->call(formula_core.ptr(), argument_pointers.data(), int(argument_pointers.size()), outcome.error);
	outcome.reports = error_log.count - reports_before;
	return outcome;
}

void check_wrong_count_call(const CallOutcome &p_outcome, Method p_method, int p_argument_count) {
	const int expected = METHOD_ARGUMENT_COUNTS[p_method];
	const Callable::CallError::Error error = p_argument_count > expected ? Callable::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS : Callable::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
	FUZZ_CHECK(p_outcome.error.error == error);
	FUZZ_CHECK(p_outcome.error.expected == expected);
	FUZZ_CHECK(p_outcome.result.get_type() == Variant::NIL);
	FUZZ_CHECK(p_outcome.reports == 0);
}

// The same state gives the same traits and leaves the generator in the same state.
void check_traits_repeat(const Variant &p_result, uint64_t p_state_before, RandomNumberGenerator *p_rng) {
	Ref<RandomNumberGenerator> replay;
	replay.instantiate();
	replay->set_state(p_state_before);
	const Dictionary again = formula_core->create_traits(replay);
	FUZZ_CHECK(identical(p_result, again));
	FUZZ_CHECK(replay->get_state() == p_rng->get_state());
}

void check_create_traits_call(const CallOutcome &p_outcome, const Variant &p_argument, uint64_t p_state_before) {
	RandomNumberGenerator *rng = as_generator(p_argument);
	if (!rng) {
		FUZZ_CHECK(p_outcome.result.get_type() == Variant::DICTIONARY);
		FUZZ_CHECK(Dictionary(p_outcome.result).size() == 0);
		FUZZ_CHECK(p_outcome.reports == 1);
		FUZZ_CHECK(error_log.last_function == "create_traits");
		FUZZ_CHECK(error_log.last_error == "Condition \"rng.is_null()\" is true. Returning: Dictionary()");
		return;
	}
	FUZZ_CHECK(p_outcome.reports == 0);
	check_traits(p_outcome.result);
	check_traits_repeat(p_outcome.result, p_state_before, rng);
}

void check_contract_call(const CallOutcome &p_outcome) {
	FUZZ_CHECK(p_outcome.reports == 0);
	FUZZ_CHECK(p_outcome.result.get_type() == Variant::STRING);
	const String fingerprint = p_outcome.result;
	FUZZ_CHECK(fingerprint.length() == CONTRACT_LENGTH);
	for (int i = 0; i < fingerprint.length(); i++) {
		const char32_t digit = fingerprint[i];
		FUZZ_CHECK((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'));
	}
}

// resolve hands its inputs to the two other methods: its account must hold
// exactly what they return for the same arguments.
void check_resolution_parts(const Variant &p_result, const std::vector<Variant> &p_arguments) {
	const Array result = Dictionary(p_result).values();
	const CallOutcome observations = call_bound(METHOD_BUILD_OBSERVATIONS, { p_arguments[RESOLVE_RUN_COUNTERS], p_arguments[RESOLVE_STYLE_METRICS], p_arguments[RESOLVE_EXTRAS] });
	FUZZ_CHECK(observations.reports == 0);
	FUZZ_CHECK(identical(result[RESOLUTION_STYLE_OBSERVATIONS], observations.result));
	const CallOutcome budget = call_bound(METHOD_CLEARANCE_BUDGET, { p_arguments[RESOLVE_RUN_COUNTERS], p_arguments[RESOLVE_OUTCOME] });
	FUZZ_CHECK(budget.reports == 0);
	FUZZ_CHECK(identical(result[RESOLUTION_CLEARANCE_BUDGET], budget.result));
}

void check_call(const CallOutcome &p_outcome, Method p_method, const std::vector<Variant> &p_arguments, bool p_nan_allowed, uint64_t p_state_before) {
	switch (p_method) {
		case METHOD_RESOLVE:
			FUZZ_CHECK(p_outcome.reports == 0);
			check_resolution(p_outcome.result, p_arguments[RESOLVE_PROFILE], p_nan_allowed);
			check_resolution_parts(p_outcome.result, p_arguments);
			break;
		case METHOD_CLEARANCE_BUDGET:
			FUZZ_CHECK(p_outcome.reports == 0);
			check_clearance_budget(p_outcome.result);
			break;
		case METHOD_BUILD_OBSERVATIONS:
			FUZZ_CHECK(p_outcome.reports == 0);
			check_style_observations(p_outcome.result, p_nan_allowed);
			break;
		case METHOD_CREATE_TRAITS:
			check_create_traits_call(p_outcome, p_arguments[0], p_state_before);
			break;
		case METHOD_CONTRACT:
			check_contract_call(p_outcome);
			break;
		default:
			break;
	}
}

// Every argument is as it was: the same values, bit for bit and in order,
// held in the same containers, with no generator inside them moved.
void check_arguments_unchanged(const std::vector<Variant> &p_arguments, const std::vector<Variant> &p_copies, const Survey &p_survey_before) {
	for (size_t i = 0; i < p_arguments.size(); i++) {
		FUZZ_CHECK(identical(p_arguments[i], p_copies[i]));
	}
	FUZZ_CHECK(survey(p_arguments) == p_survey_before);
}

void check_result_shares_nothing(const Variant &p_result, const Survey &p_arguments) {
	std::vector<const void *> argument_containers = p_arguments.containers;
	std::sort(argument_containers.begin(), argument_containers.end());
	for (const void *id : containers_of(p_result)) {
		FUZZ_CHECK(!std::binary_search(argument_containers.begin(), argument_containers.end(), id));
	}
}

// With ZELK_FUZZ_PRINT set, each call is printed as it is decoded, which
// shows what a seed or a saved crash input stands for.
bool print_calls = false;

void print_call(Method p_method, const std::vector<Variant> &p_arguments, const CallOutcome &p_outcome) {
	std::printf("%s(", METHOD_NAMES[p_method]);
	for (size_t i = 0; i < p_arguments.size(); i++) {
		std::printf("%s%s", i ? ", " : "", p_arguments[i].stringify().utf8().get_data());
	}
	std::printf(")\n  -> %s\n", p_outcome.result.stringify().utf8().get_data());
}

void run_one_call(InputBytes &p_bytes) {
	const uint8_t header = p_bytes.take();
	const Method method = Method(header % METHOD_COUNT);
	int argument_count = METHOD_ARGUMENT_COUNTS[method];
	const bool wrong_count = (header / METHOD_COUNT) % 8 == WRONG_ARGUMENT_COUNT_MARK;
	if (wrong_count) {
		const int asked = p_bytes.take() % (MAX_WRONG_ARGUMENT_COUNT + 1);
		argument_count = asked == argument_count ? asked + 1 : asked;
	}

	TreeBuilder builder(p_bytes);
	std::vector<Variant> arguments;
	for (int i = 0; i < argument_count; i++) {
		arguments.push_back(builder.build(0).value);
	}

	std::vector<Variant> copies;
	for (const Variant &argument : arguments) {
		copies.push_back(argument.duplicate(true));
	}
	const Survey survey_before = survey(arguments);
	RandomNumberGenerator *top_generator = arguments.empty() ? nullptr : as_generator(arguments[0]);
	const uint64_t state_before = top_generator ? top_generator->get_state() : 0;

	const CallOutcome outcome = call_bound(method, arguments);
	if (print_calls) {
		print_call(method, arguments, outcome);
	}
	if (wrong_count) {
		check_wrong_count_call(outcome, method, argument_count);
	} else {
		check_call(outcome, method, arguments, survey_before.non_finite, state_before);
	}
	check_arguments_unchanged(arguments, copies, survey_before);
	check_result_shares_nothing(outcome.result, survey_before);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
	Main::setup();
	formula_core = Ref<ZelkFormulaCore>(Object::cast_to<ZelkFormulaCore>(ClassDB::instantiate("ZelkFormulaCore")));
	FUZZ_CHECK(formula_core.is_valid());
	for (int method = 0; method < METHOD_COUNT; method++) {
		method_binds[method] = ClassDB::get_method("ZelkFormulaCore", METHOD_NAMES[method]);
		FUZZ_CHECK(method_binds[method] != nullptr);
	}
	print_calls = std::getenv("ZELK_FUZZ_PRINT") != nullptr;
	// Reports are counted rather than printed: some calls must make one.
	error_handler.errfunc = record_error;
	add_error_handler(&error_handler);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	InputBytes bytes(p_data, p_size);
	run_one_call(bytes);
	return 0;
}
