#pragma once

#include "core/math/random_number_generator.h"

#include <deque>
#include <string>
#include <vector>

// A generator for tests: it returns the draws queued for it, records every
// call with its bounds, and without a queued integer returns the upper bound.
class ScriptedRandomNumberGenerator : public RandomNumberGenerator {
	GDCLASS(ScriptedRandomNumberGenerator, RandomNumberGenerator);

public:
	struct Call {
		std::string kind;
		int from = 0;
		int to = 0;
	};

	std::deque<float> queued_randf;
	std::deque<int> queued_randi;
	std::vector<Call> calls;

	void queue_randf(float p_draw) { queued_randf.push_back(p_draw); }
	void queue_randi(int p_draw) { queued_randi.push_back(p_draw); }

	float randf() override {
		calls.push_back({ "randf", 0, 0 });
		if (queued_randf.empty()) {
			return 0.0f;
		}
		const float draw = queued_randf.front();
		queued_randf.pop_front();
		return draw;
	}

	int randi_range(int p_from, int p_to) override {
		calls.push_back({ "randi_range", p_from, p_to });
		if (queued_randi.empty()) {
			return p_to;
		}
		const int draw = queued_randi.front();
		queued_randi.pop_front();
		return draw;
	}
};
