// Many threads call every method at once on the same read-only inputs; each
// must get exactly the single-threaded result and leave the inputs alone.
#include "test_support.h"

#include "core/math/random_number_generator.h"
#include "core/object/class_db.h"
#include "modules/zelk_formula_core/zelk_formula_core.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Level {
	Dictionary profile;
	Dictionary style_metrics;
	Dictionary run_counters;
	Dictionary extras;
	String outcome = "level_completed";
};

Level make_level() {
	Level level;
	Dictionary traits;
	const char *names[] = { "aggression", "contact", "curiosity", "caution", "playfulness", "resourcefulness" };
	const double values[] = { 62.0, 41.0, 55.0, 28.0, 47.0, 12.0 };
	for (int i = 0; i < 6; i++) {
		traits[names[i]] = values[i];
	}
	level.profile["traits"] = traits;

	const struct {
		const char *key;
		double value;
	} metrics[] = {
		{ "control_active_pct", 72.5 }, { "direction_change_rate_deg_s", 48.0 },
		{ "direction_change_sharpness_deg", 17.5 }, { "fire_act_rate", 0.85 },
		{ "fire_interval_mean_s", 1.2 }, { "fire_interval_sd_s", 0.55 },
		{ "single_act_share_pct", 55.0 }, { "pattern_act_share_pct", 30.0 },
		{ "radial_act_share_pct", 15.0 }, { "accuracy_pct", 64.0 },
		{ "field_directed_accuracy_pct", 71.0 }, { "ricochet_style_pct", 12.4 },
		{ "radial_charge_mean_pct", 58.0 }, { "field_voluntary_hold_mean_s", 6.5 },
		{ "field_mean_act_duration_s", 4.0 },
	};
	for (const auto &metric : metrics) {
		level.style_metrics[metric.key] = metric.value;
	}

	const struct {
		const char *key;
		double value;
	} counters[] = {
		{ "control_available_time_s", 240.0 }, { "control_active_time_s", 174.0 },
		{ "control_speed_weighted_sum", 15800.0 }, { "control_turn_sample_count", 900.0 },
		{ "fire_acts_total", 96.0 }, { "fire_act_interval_count", 95.0 }, { "spikes_fired", 310.0 },
		{ "field_directed_release_hits", 14.0 }, { "field_directed_release_misses", 6.0 },
		{ "spikes_hit", 198.0 }, { "field_voluntary_hold_count", 9.0 }, { "field_acts_total", 21.0 },
		{ "field_energy_depleted_acts", 1.0 }, { "field_forced_implosion_acts", 0.0 },
		{ "field_electric_overload_acts", 0.0 }, { "fire_acts_radial", 14.0 },
	};
	for (const auto &counter : counters) {
		level.run_counters[counter.key] = counter.value;
	}
	Dictionary initial;
	initial[0] = 12;
	initial[1] = 8;
	initial[3] = 4;
	Dictionary remaining;
	remaining[1] = 1;
	level.run_counters["initial_enemy_counts"] = initial;
	level.run_counters["remaining_enemy_counts"] = remaining;
	level.run_counters["objective_cleared"] = true;

	Dictionary snapshot;
	snapshot["field_duration"] = 40;
	level.extras["upgrade_snapshot"] = snapshot;
	return level;
}

std::vector<Variant> call_everything(ZelkFormulaCore *p_core, const Level &p_level) {
	Ref<RandomNumberGenerator> rng;
	rng.instantiate();
	rng->set_seed(4242);
	return {
		p_core->resolve(p_level.profile, p_level.style_metrics, p_level.run_counters, p_level.extras, p_level.outcome),
		p_core->clearance_budget(p_level.run_counters, p_level.outcome),
		p_core->build_observations(p_level.run_counters, p_level.style_metrics, p_level.extras),
		p_core->create_traits(rng),
		p_core->contract(),
	};
}

} // namespace

TEST(ConcurrentCalls, EveryThreadGetsTheSingleThreadedResults) {
	const Level level = make_level();
	const Level untouched = { level.profile.duplicate(true), level.style_metrics.duplicate(true), level.run_counters.duplicate(true), level.extras.duplicate(true), level.outcome };
	Ref<ZelkFormulaCore> shared_core = Object::cast_to<ZelkFormulaCore>(ClassDB::instantiate("ZelkFormulaCore"));
	const std::vector<Variant> expected = call_everything(shared_core.ptr(), level);

	const int thread_count = 8;
	std::vector<int> mismatches(thread_count, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < thread_count; t++) {
		threads.emplace_back([&, t] {
			// Half the threads share one instance, the others make their own.
			Ref<ZelkFormulaCore> core = t % 2 ? shared_core : Ref<ZelkFormulaCore>(Object::cast_to<ZelkFormulaCore>(ClassDB::instantiate("ZelkFormulaCore")));
			for (int round = 0; round < 50; round++) {
				const std::vector<Variant> results = call_everything(core.ptr(), level);
				for (size_t i = 0; i < results.size(); i++) {
					mismatches[t] += identical(results[i], expected[i]) ? 0 : 1;
				}
			}
		});
	}
	for (std::thread &thread : threads) {
		thread.join();
	}
	for (int t = 0; t < thread_count; t++) {
		EXPECT_EQ(mismatches[t], 0) << "thread " << t;
	}
	EXPECT_TRUE(identical(level.profile, untouched.profile));
	EXPECT_TRUE(identical(level.style_metrics, untouched.style_metrics));
	EXPECT_TRUE(identical(level.run_counters, untouched.run_counters));
	EXPECT_TRUE(identical(level.extras, untouched.extras));
}
