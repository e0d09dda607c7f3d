#pragma once

#include "core/math/random_number_generator.h"
#include "core/object/ref_counted.h"
#include "core/string/ustring.h"
#include "core/variant/dictionary.h"

#include <cstdint>
#include <initializer_list>

class ZelkFormulaCore : public RefCounted {
	GDCLASS(ZelkFormulaCore, RefCounted);

protected:
	static void _bind_methods();

public:
	Dictionary resolve(const Dictionary &p_profile, const Dictionary &p_style_metrics, const Dictionary &p_run_counters, const Dictionary &p_extras, const String &p_outcome);
	Dictionary clearance_budget(const Dictionary &p_run_counters, const String &p_outcome);
	Dictionary build_observations(const Dictionary &p_run_counters, const Dictionary &p_style_metrics, const Dictionary &p_extras);
	Dictionary create_traits(const Ref<RandomNumberGenerator> &rng);
	String contract() const;

	// Readers shared by the methods. They never fail: a missing key, a null or a
	// value of the wrong type reads as a fixed default. They are members so that
	// the engine's single binary gets no global names from this module, and they
	// are not bound, so scripts never see them.
	static Dictionary get_dictionary(const Dictionary &p_source, const String &p_key);
	static double get_non_negative(const Dictionary &p_source, const String &p_key);
	static Dictionary make_observation(double p_value, double p_weight, double p_confidence);
	static Dictionary combine_observations(std::initializer_list<Dictionary> p_observations);
	static Dictionary observe_percentage(const Dictionary &p_source, const String &p_key, double p_weight, double p_confidence, double p_scale);
	static int64_t sum_enemy_counts(const Dictionary &p_counts);
};
