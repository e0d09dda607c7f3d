// Many threads call every method at once on the same read-only inputs; each
// must get exactly the single-threaded result and leave the inputs alone.
#include "tests/test_support.h"

#include "core/math/random_number_generator.h"
#include "core/object/class_db.h"
#include "modules/zelk_formula_core/zelk_formula_core.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Each call builds its own generator from the same fixed seed, so threads share no generator state
// and create_traits starts from the same point every time. The order of the list matters, because
// the test compares results by index.
std::vector<Variant> call_everything(ZelkFormulaCore *p_core, const ResolveInputs &p_level) {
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
	const ResolveInputs level = realistic_level();
	// Copied before the first call, so the checks at the end also cover the single-threaded call
	// below.
	const ResolveInputs untouched = deep_copy(level);
	Ref<ZelkFormulaCore> shared_core = Object::cast_to<ZelkFormulaCore>(ClassDB::instantiate("ZelkFormulaCore"));
	const std::vector<Variant> expected = call_everything(shared_core.ptr(), level);

	const int thread_count = 8;
	// One slot per thread, sized before any thread starts: each thread writes only its own
	// element, so the counts need neither a lock nor atomics.
	std::vector<int> mismatches(thread_count, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < thread_count; t++) {
		// The loop changes t, so it is captured by value. The locals captured by reference outlive
		// the threads, which are joined below.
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
	// Read only after the joins, which make each thread's writes visible here.
	for (int t = 0; t < thread_count; t++) {
		EXPECT_EQ(mismatches[t], 0) << "thread " << t;
	}
	EXPECT_TRUE(identical(level.profile, untouched.profile));
	EXPECT_TRUE(identical(level.style_metrics, untouched.style_metrics));
	EXPECT_TRUE(identical(level.run_counters, untouched.run_counters));
	EXPECT_TRUE(identical(level.extras, untouched.extras));
}
