// Time and allocations per call of the five ZelkFormulaCore methods, called
// directly and through their binding records as a script calls them, on the
// inputs of one realistic level; and a floor: building a result of exactly
// resolve's shape from constants, the least that any resolve must do. The last
// line printed is resolve's time as a multiple of that floor.

#include "core/math/random_number_generator.h"
#include "core/object/class_db.h"
#include "core/object/ref_counted.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "main/main.h"
#include "modules/zelk_formula_core/zelk_formula_core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

// Allocation counting. Every allocation of the process goes through these
// replacements; a relaxed counter is enough, since only the benchmark's own
// thread allocates while a benchmark runs.

static std::atomic<uint64_t> allocation_count{ 0 };

static void *counted_allocation(std::size_t p_size) {
	allocation_count.fetch_add(1, std::memory_order_relaxed);
	void *memory = std::malloc(p_size ? p_size : 1);
	if (!memory) {
		throw std::bad_alloc();
	}
	return memory;
}

static void *counted_aligned_allocation(std::size_t p_size, std::align_val_t p_alignment) {
	allocation_count.fetch_add(1, std::memory_order_relaxed);
	const std::size_t alignment = std::size_t(p_alignment);
	// aligned_alloc wants a size that is a multiple of the alignment.
	const std::size_t size = ((p_size ? p_size : 1) + alignment - 1) / alignment * alignment;
	void *memory = std::aligned_alloc(alignment, size);
	if (!memory) {
		throw std::bad_alloc();
	}
	return memory;
}

void *operator new(std::size_t p_size) {
	return counted_allocation(p_size);
}
void *operator new[](std::size_t p_size) {
	return counted_allocation(p_size);
}
void *operator new(std::size_t p_size, const std::nothrow_t &) noexcept {
	allocation_count.fetch_add(1, std::memory_order_relaxed);
	return std::malloc(p_size ? p_size : 1);
}
void *operator new[](std::size_t p_size, const std::nothrow_t &) noexcept {
	allocation_count.fetch_add(1, std::memory_order_relaxed);
	return std::malloc(p_size ? p_size : 1);
}
void *operator new(std::size_t p_size, std::align_val_t p_alignment) {
	return counted_aligned_allocation(p_size, p_alignment);
}
void *operator new[](std::size_t p_size, std::align_val_t p_alignment) {
	return counted_aligned_allocation(p_size, p_alignment);
}
void operator delete(void *p_memory) noexcept {
	std::free(p_memory);
}
void operator delete[](void *p_memory) noexcept {
	std::free(p_memory);
}
void operator delete(void *p_memory, std::size_t) noexcept {
	std::free(p_memory);
}
void operator delete[](void *p_memory, std::size_t) noexcept {
	std::free(p_memory);
}
void operator delete(void *p_memory, std::align_val_t) noexcept {
	std::free(p_memory);
}
void operator delete[](void *p_memory, std::align_val_t) noexcept {
	std::free(p_memory);
}
void operator delete(void *p_memory, std::size_t, std::align_val_t) noexcept {
	std::free(p_memory);
}
void operator delete[](void *p_memory, std::size_t, std::align_val_t) noexcept {
	std::free(p_memory);
}

// Counts the allocations of a benchmark's timed loop and reports them per call.
class AllocationMeter {
	uint64_t start = allocation_count.load(std::memory_order_relaxed);

public:
	void report(benchmark::State &p_state) const {
		const uint64_t allocations = allocation_count.load(std::memory_order_relaxed) - start;
		p_state.counters["allocs_per_call"] = benchmark::Counter(double(allocations) / double(p_state.iterations()));
	}
};

// One finished level, as the game hands it over: every key that the methods
// read, with plausible numbers, plus a few keys they do not read.

static Dictionary enemy_counts(std::initializer_list<std::pair<int, int>> p_counts) {
	Dictionary counts;
	for (const std::pair<int, int> &count : p_counts) {
		counts[count.first] = count.second;
	}
	return counts;
}

static Dictionary level_run_counters() {
	Dictionary counters;
	counters["level_time_s"] = 212.4;
	counters["control_available_time_s"] = 184.5;
	counters["control_active_time_s"] = 122.0;
	counters["control_speed_weighted_sum"] = 14250.0;
	counters["control_turn_sample_count"] = 410;
	counters["fire_acts_total"] = 64;
	counters["fire_act_interval_count"] = 63;
	counters["fire_acts_radial"] = 11;
	counters["spikes_fired"] = 212;
	counters["spikes_hit"] = 131;
	counters["field_directed_release_hits"] = 9;
	counters["field_directed_release_misses"] = 4;
	counters["field_voluntary_hold_count"] = 7;
	counters["field_acts_total"] = 18;
	counters["field_energy_depleted_acts"] = 1;
	counters["field_forced_implosion_acts"] = 0;
	counters["field_electric_overload_acts"] = 0;
	counters["initial_enemy_counts"] = enemy_counts({ { 0, 12 }, { 1, 6 }, { 2, 4 }, { 3, 2 }, { 7, 1 } });
	counters["remaining_enemy_counts"] = enemy_counts({ { 0, 0 }, { 2, 0 } });
	counters["objective_cleared"] = true;
	return counters;
}

static Dictionary level_style_metrics() {
	Dictionary metrics;
	metrics["control_active_pct"] = 66.1;
	metrics["direction_change_rate_deg_s"] = 48.3;
	metrics["direction_change_sharpness_deg"] = 17.9;
	metrics["fire_act_rate"] = 0.35;
	metrics["fire_interval_mean_s"] = 2.84;
	metrics["fire_interval_sd_s"] = 1.12;
	metrics["single_act_share_pct"] = 55.0;
	metrics["pattern_act_share_pct"] = 28.0;
	metrics["radial_act_share_pct"] = 17.0;
	metrics["accuracy_pct"] = 61.8;
	metrics["field_directed_accuracy_pct"] = 69.2;
	metrics["ricochet_style_pct"] = 12.5;
	metrics["radial_charge_mean_pct"] = 72.0;
	metrics["field_voluntary_hold_mean_s"] = 4.6;
	metrics["field_mean_act_duration_s"] = 3.9;
	return metrics;
}

static Dictionary level_extras() {
	Dictionary upgrade_snapshot;
	upgrade_snapshot["field_duration"] = 40;
	upgrade_snapshot["spike_speed"] = 2;
	upgrade_snapshot["field_radius"] = 1;
	Dictionary extras;
	extras["level_id"] = "forest_03";
	extras["upgrade_snapshot"] = upgrade_snapshot;
	return extras;
}

static Dictionary player_profile() {
	Dictionary traits;
	traits["aggression"] = 62.0;
	traits["contact"] = 41.0;
	traits["curiosity"] = 55.0;
	traits["caution"] = 12.0;
	traits["playfulness"] = 33.0;
	traits["resourcefulness"] = 8.0;
	Dictionary profile;
	profile["name"] = "Player";
	profile["traits"] = traits;
	return profile;
}

struct Level {
	Dictionary profile = player_profile();
	Dictionary style_metrics = level_style_metrics();
	Dictionary run_counters = level_run_counters();
	Dictionary extras = level_extras();
	String outcome = "victory";
};

// The engine must be up before the first instance is made, so everything is
// built on first use, after Main::setup().
static Level &level() {
	static Level shared_level;
	return shared_level;
}

static Ref<ZelkFormulaCore> &core() {
	static Ref<ZelkFormulaCore> shared_core(Object::cast_to<ZelkFormulaCore>(ClassDB::instantiate("ZelkFormulaCore")));
	return shared_core;
}

static Ref<RandomNumberGenerator> make_generator() {
	Ref<RandomNumberGenerator> rng;
	rng.instantiate();
	rng->set_seed(20240611);
	return rng;
}

// Direct calls, timed the same way as the calls through the binding records
// below: p_call makes one call on the shared instance and returns its result.

template <typename Call>
static void bench_direct_call(benchmark::State &p_state, Call p_call) {
	ZelkFormulaCore *formula_core = core().ptr();
	const AllocationMeter meter;
	for (auto _ : p_state) {
		auto result = p_call(formula_core);
		benchmark::DoNotOptimize(result);
	}
	meter.report(p_state);
}

static Dictionary resolve_level(ZelkFormulaCore *p_core) {
	const Level &inputs = level();
	return p_core->resolve(inputs.profile, inputs.style_metrics, inputs.run_counters, inputs.extras, inputs.outcome);
}

static void bench_resolve_direct(benchmark::State &p_state) {
	bench_direct_call(p_state, resolve_level);
}

static void bench_clearance_budget_direct(benchmark::State &p_state) {
	const Level &inputs = level();
	bench_direct_call(p_state, [&inputs](ZelkFormulaCore *p_core) { return p_core->clearance_budget(inputs.run_counters, inputs.outcome); });
}

static void bench_build_observations_direct(benchmark::State &p_state) {
	const Level &inputs = level();
	bench_direct_call(p_state, [&inputs](ZelkFormulaCore *p_core) { return p_core->build_observations(inputs.run_counters, inputs.style_metrics, inputs.extras); });
}

static void bench_create_traits_direct(benchmark::State &p_state) {
	const Ref<RandomNumberGenerator> rng = make_generator();
	bench_direct_call(p_state, [&rng](ZelkFormulaCore *p_core) { return p_core->create_traits(rng); });
}

static void bench_contract_direct(benchmark::State &p_state) {
	bench_direct_call(p_state, [](ZelkFormulaCore *p_core) { return p_core->contract(); });
}

// Calls through the binding records. A script looks a method up once and then
// calls it many times, so the lookup stays outside the timed loop; what is
// timed is the record's argument conversion, the call and the boxing of the
// result.

static void bench_binding_call(benchmark::State &p_state, const char *p_method, const std::vector<Variant> &p_arguments) {
	MethodBind *method = ClassDB::get_method("ZelkFormulaCore", p_method);
	if (!method) {
		p_state.SkipWithError("the method is not bound");
		return;
	}
	std::vector<const Variant *> argument_pointers;
	for (const Variant &argument : p_arguments) {
		argument_pointers.push_back(&argument);
	}
	Object *instance = core().ptr();
	const AllocationMeter meter;
	for (auto _ : p_state) {
		Callable::CallError error;
		Variant result = method->call(instance, argument_pointers.data(), int(argument_pointers.size()), error);
		benchmark::DoNotOptimize(result);
	}
	meter.report(p_state);
}

static void bench_resolve_binding(benchmark::State &p_state) {
	const Level &inputs = level();
	bench_binding_call(p_state, "resolve", { inputs.profile, inputs.style_metrics, inputs.run_counters, inputs.extras, inputs.outcome });
}

static void bench_clearance_budget_binding(benchmark::State &p_state) {
	const Level &inputs = level();
	bench_binding_call(p_state, "clearance_budget", { inputs.run_counters, inputs.outcome });
}

static void bench_build_observations_binding(benchmark::State &p_state) {
	const Level &inputs = level();
	bench_binding_call(p_state, "build_observations", { inputs.run_counters, inputs.style_metrics, inputs.extras });
}

static void bench_create_traits_binding(benchmark::State &p_state) {
	bench_binding_call(p_state, "create_traits", { Variant(make_generator()) });
}

static void bench_contract_binding(benchmark::State &p_state) {
	bench_binding_call(p_state, "contract", {});
}

// The floor: a result of resolve's shape, built from constants with its key
// strings made once, as cheaply as such a dictionary can be built. Whatever
// resolve spends beyond this goes to reading its inputs and computing.

static const int FLOOR_TRAIT_COUNT = 6;
static const int FLOOR_PULL_COUNT = 3;
static const int FLOOR_STYLE_CODE_COUNT = 8;

struct FloorKeys {
	Variant traits[FLOOR_TRAIT_COUNT] = { "aggression", "contact", "curiosity", "caution", "playfulness", "resourcefulness" };
	Variant pull_codes[FLOOR_TRAIT_COUNT][FLOOR_PULL_COUNT] = {
		{ "M", "F", "H" },
		{ "K", "R", "H" },
		{ "D", "B", "K" },
		{ "A", "M", "F" },
		{ "R", "B", "H" },
		{ "H", "R", "F" },
	};
	Variant style_codes[FLOOR_STYLE_CODE_COUNT] = { "M", "K", "F", "R", "D", "A", "B", "H" };
	Variant after_traits = "after_traits";
	Variant trait_deltas = "trait_deltas";
	Variant trait_breakdown = "trait_breakdown";
	Variant personality_model_version = "personality_model_version";
	Variant style_observations = "style_observations";
	Variant clearance_budget = "clearance_budget";
	Variant axis_diagnostics = "axis_diagnostics";
	Variant metric = "metric";
	Variant delta = "delta";
	Variant value = "value";
	Variant confidence = "confidence";
	Variant weight = "weight";
	Variant ratio = "ratio";
	Variant limit = "limit";
	Variant successful_clearance = "successful_clearance";
	Variant initial = "initial";
	Variant remaining = "remaining";
	Variant observed_weight = "observed_weight";
	Variant normalization = "normalization";
	Variant requested_delta = "requested_delta";
	Variant applied_delta = "applied_delta";
	Variant boundary_limited = "boundary_limited";
};

static Dictionary build_floor_result(const FloorKeys &p_keys) {
	Dictionary after_traits;
	Dictionary trait_deltas;
	Dictionary trait_breakdown;
	Dictionary axis_diagnostics;
	for (int trait = 0; trait < FLOOR_TRAIT_COUNT; trait++) {
		Array breakdown;
		for (int pull = 0; pull < FLOOR_PULL_COUNT; pull++) {
			Dictionary entry;
			entry[p_keys.metric] = p_keys.pull_codes[trait][pull];
			entry[p_keys.delta] = 0.25;
			entry[p_keys.value] = 0.5;
			entry[p_keys.confidence] = 1.0;
			entry[p_keys.weight] = 0.35;
			breakdown.push_back(entry);
		}
		Dictionary diagnostics;
		diagnostics[p_keys.observed_weight] = 1.0;
		diagnostics[p_keys.normalization] = 1.0;
		diagnostics[p_keys.requested_delta] = 0.75;
		diagnostics[p_keys.applied_delta] = 0.75;
		diagnostics[p_keys.boundary_limited] = false;

		after_traits[p_keys.traits[trait]] = 50.75;
		trait_deltas[p_keys.traits[trait]] = 0.75;
		trait_breakdown[p_keys.traits[trait]] = breakdown;
		axis_diagnostics[p_keys.traits[trait]] = diagnostics;
	}

	Dictionary style_observations;
	for (const Variant &code : p_keys.style_codes) {
		Dictionary observation;
		observation[p_keys.value] = 0.5;
		observation[p_keys.confidence] = 1.0;
		style_observations[code] = observation;
	}

	Dictionary clearance_budget;
	clearance_budget[p_keys.ratio] = 1.0;
	clearance_budget[p_keys.limit] = 2.0;
	clearance_budget[p_keys.successful_clearance] = true;
	clearance_budget[p_keys.initial] = 25;
	clearance_budget[p_keys.remaining] = 0;

	Dictionary result;
	result[p_keys.after_traits] = after_traits;
	result[p_keys.trait_deltas] = trait_deltas;
	result[p_keys.trait_breakdown] = trait_breakdown;
	result[p_keys.personality_model_version] = 3;
	result[p_keys.style_observations] = style_observations;
	result[p_keys.clearance_budget] = clearance_budget;
	result[p_keys.axis_diagnostics] = axis_diagnostics;
	return result;
}

// Same types, the same keys in the same order and arrays of the same
// lengths, all the way down; the numbers may differ.
static bool same_shape(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type()) {
		return false;
	}
	if (p_a.get_type() == Variant::DICTIONARY) {
		const Dictionary a = p_a;
		const Dictionary b = p_b;
		const Array a_keys = a.keys();
		const Array b_keys = b.keys();
		if (a_keys.size() != b_keys.size()) {
			return false;
		}
		for (int i = 0; i < a_keys.size(); i++) {
			if (a_keys[i] != b_keys[i] || !same_shape(a[a_keys[i]], b[b_keys[i]])) {
				return false;
			}
		}
	} else if (p_a.get_type() == Variant::ARRAY) {
		const Array a = p_a;
		const Array b = p_b;
		if (a.size() != b.size()) {
			return false;
		}
		for (int i = 0; i < a.size(); i++) {
			if (!same_shape(a[i], b[i])) {
				return false;
			}
		}
	}
	return true;
}

static void bench_resolve_floor(benchmark::State &p_state) {
	const FloorKeys keys;
	const AllocationMeter meter;
	for (auto _ : p_state) {
		Dictionary result = build_floor_result(keys);
		benchmark::DoNotOptimize(result);
	}
	meter.report(p_state);
}

static const char RESOLVE_DIRECT[] = "resolve/direct";
static const char RESOLVE_FLOOR[] = "resolve/floor";

// Prints the usual console table and keeps each benchmark's CPU time per
// iteration, so that the ratio can be printed once all have run. With
// repetitions the fastest one stands for the benchmark: on a shared machine
// the noise only ever adds time.
class RatioReporter : public benchmark::ConsoleReporter {
	std::map<std::string, double> cpu_time;
	std::map<std::string, double> fastest_cpu_time;

public:
	// Coloured only on a terminal, so that saved output stays plain text.
	RatioReporter() :
			benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

	void ReportRuns(const std::vector<Run> &p_runs) override {
		benchmark::ConsoleReporter::ReportRuns(p_runs);
		for (const Run &run : p_runs) {
			if (run.error_occurred) {
				continue;
			}
			const std::string name = run.run_name.function_name;
			if (run.run_type == Run::RT_Iteration) {
				cpu_time[name] = run.GetAdjustedCPUTime();
			} else if (run.aggregate_name == "min") {
				fastest_cpu_time[name] = run.GetAdjustedCPUTime();
			}
		}
	}

	bool time_of(const std::string &p_name, double &r_time) const {
		auto fastest = fastest_cpu_time.find(p_name);
		if (fastest != fastest_cpu_time.end()) {
			r_time = fastest->second;
			return true;
		}
		auto single = cpu_time.find(p_name);
		if (single != cpu_time.end()) {
			r_time = single->second;
			return true;
		}
		return false;
	}
};

int main(int argc, char **argv) {
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
		return 1;
	}
	Main::setup();

	// The ratio means something only while the floor builds what resolve returns.
	if (!same_shape(resolve_level(core().ptr()), build_floor_result(FloorKeys()))) {
		std::fprintf(stderr, "The floor result no longer has the shape of resolve's result.\n");
		return 1;
	}

	// The first calls grow the allocator's heap and fault its pages in; run
	// them here so that no benchmark, the first one least of all, pays for that.
	for (int warm_up = 0; warm_up < 20000; warm_up++) {
		benchmark::DoNotOptimize(resolve_level(core().ptr()));
		benchmark::DoNotOptimize(build_floor_result(FloorKeys()));
	}

	const struct {
		const char *name;
		void (*function)(benchmark::State &);
	} benchmarks[] = {
		{ RESOLVE_DIRECT, bench_resolve_direct },
		{ "resolve/binding", bench_resolve_binding },
		{ RESOLVE_FLOOR, bench_resolve_floor },
		{ "clearance_budget/direct", bench_clearance_budget_direct },
		{ "clearance_budget/binding", bench_clearance_budget_binding },
		{ "build_observations/direct", bench_build_observations_direct },
		{ "build_observations/binding", bench_build_observations_binding },
		{ "create_traits/direct", bench_create_traits_direct },
		{ "create_traits/binding", bench_create_traits_binding },
		{ "contract/direct", bench_contract_direct },
		{ "contract/binding", bench_contract_binding },
	};
	for (const auto &entry : benchmarks) {
		benchmark::RegisterBenchmark(entry.name, entry.function)->ComputeStatistics("min", [](const std::vector<double> &p_times) {
			return *std::min_element(p_times.begin(), p_times.end());
		});
	}

	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);

	double resolve_time = 0.0;
	double floor_time = 0.0;
	if (reporter.time_of(RESOLVE_DIRECT, resolve_time) && reporter.time_of(RESOLVE_FLOOR, floor_time) && floor_time > 0.0) {
		std::printf("resolve/direct to resolve/floor (CPU time per call): %.3f\n", resolve_time / floor_time);
	} else {
		std::printf("resolve/direct to resolve/floor: not measured (both must run)\n");
	}

	// The shared instance must go before the class database does.
	core().unref();
	Main::cleanup();
	benchmark::Shutdown();
	return 0;
}
