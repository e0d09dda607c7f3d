// Run under ThreadSanitizer as well: the once-only steps of class
// initialisation and of the type-record query must be free of data races.
#include "core/object/class_db.h"
#include "core/object/ref_counted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Probe classes declared with the same macro as the module's class; their
// binding hooks count their calls and linger to widen the race window.
std::atomic<int> racing_probe_hook_calls{ 0 };
std::atomic<int> instanced_probe_hook_calls{ 0 };

class RacingProbe : public RefCounted {
	GDCLASS(RacingProbe, RefCounted);

protected:
	static void _bind_methods() {
		racing_probe_hook_calls++;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
};

class InstancedProbe : public RefCounted {
	GDCLASS(InstancedProbe, RefCounted);

protected:
	static void _bind_methods() { instanced_probe_hook_calls++; }
};

class RecordProbe : public RefCounted {
	GDCLASS(RecordProbe, RefCounted);
};

template <typename F>
void race(int p_threads, F p_work) {
	std::atomic<bool> go{ false };
	std::vector<std::thread> threads;
	for (int i = 0; i < p_threads; i++) {
		threads.emplace_back([&, i] {
			while (!go.load(std::memory_order_acquire)) {
				std::this_thread::yield();
			}
			p_work(i);
		});
	}
	go.store(true, std::memory_order_release);
	for (std::thread &thread : threads) {
		thread.join();
	}
}

} // namespace

TEST(ClassInitialization, RacingFirstInitialisationsRunTheHookOnce) {
	race(2, [](int) { RacingProbe::initialize_class(); });
	EXPECT_EQ(racing_probe_hook_calls.load(), 1);
	EXPECT_TRUE(ClassDB::class_exists("RacingProbe"));
	EXPECT_TRUE(ClassDB::get_parent_class("RacingProbe") == StringName("RefCounted"));
}

TEST(ClassInitialization, ManyInstancesFromManyThreadsRunTheHookOnce) {
	race(8, [](int) {
		for (int i = 0; i < 200; i++) {
			Ref<InstancedProbe> probe;
			probe.instantiate();
			EXPECT_TRUE(probe->get_class() == "InstancedProbe");
		}
	});
	EXPECT_EQ(instanced_probe_hook_calls.load(), 1);
}

TEST(ClassInitialization, RacingFirstTypeRecordQueriesCreateOneRecord) {
	std::vector<const GDType *> seen(8, nullptr);
	race(8, [&](int p_index) { seen[p_index] = &RecordProbe::get_gdtype_static(); });
	for (const GDType *record : seen) {
		EXPECT_EQ(record, seen[0]);
	}
	EXPECT_TRUE(seen[0]->get_name() == StringName("RecordProbe"));
	EXPECT_EQ(seen[0]->get_super_type(), &RefCounted::get_gdtype_static());
}
