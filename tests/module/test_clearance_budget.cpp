/*
 * Checks clearance_budget() and the enemy count sum on their own terms. The first group builds run
 * counters, passes them with an outcome word through a fixture helper that also watches for
 * changed arguments, and compares the five fields of the result. The second group calls the static
 * sum_enemy_counts() directly, so it needs no instance. Both groups probe how keys and counts of
 * other types convert to integers, which totals are left out and what happens at the 64-bit limit.
 */
#include "modules/zelk_formula_core/zelk_formula_core.h"

#include "tests/test_support.h"

#include "core/object/ref_counted.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Run counters whose enemies all sit under code 0.
Dictionary enemy_counters(int64_t p_initial, int64_t p_remaining) {
	return make_dictionary({
			{ "initial_enemy_counts", make_dictionary({ { 0, p_initial } }) },
			{ "remaining_enemy_counts", make_dictionary({ { 0, p_remaining } }) },
	});
}

// Run counters of a level whose twelve enemies are all cleared, with the
// objective flag as given.
Dictionary cleared_counters(const Variant &p_objective_cleared) {
	Dictionary counters = enemy_counters(12, 0);
	counters["objective_cleared"] = p_objective_cleared;
	return counters;
}

// The expected result of one call. The tests fill it by position, so the order of the fields
// matters: ratio, limit, success, initial, remaining.
struct Budget {
	double ratio;
	double limit;
	bool successful_clearance;
	int64_t initial;
	int64_t remaining;
};

void expect_budget(const Dictionary &p_budget, const Budget &p_expected) {
	EXPECT_EQ(key_texts(p_budget), CLEARANCE_BUDGET_KEYS);
	const Variant &ratio = p_budget["ratio"];
	const Variant &limit = p_budget["limit"];
	const Variant &success = p_budget["successful_clearance"];
	const Variant &initial = p_budget["initial"];
	const Variant &remaining = p_budget["remaining"];
	// The types are checked before the values, because the conversions further down would hide a
	// wrong one: an integer 1 would pass as the ratio 1.0.
	EXPECT_EQ(ratio.get_type(), Variant::FLOAT);
	EXPECT_EQ(limit.get_type(), Variant::FLOAT);
	EXPECT_EQ(success.get_type(), Variant::BOOL);
	EXPECT_EQ(initial.get_type(), Variant::INT);
	EXPECT_EQ(remaining.get_type(), Variant::INT);
	// Both floats are compared exactly, without a tolerance, so a change in the order of the
	// arithmetic that moves the last bit makes a test fail.
	EXPECT_EQ(double(ratio), p_expected.ratio);
	EXPECT_EQ(double(limit), p_expected.limit);
	EXPECT_EQ(bool(success), p_expected.successful_clearance);
	EXPECT_EQ(int64_t(initial), p_expected.initial);
	EXPECT_EQ(int64_t(remaining), p_expected.remaining);
}

class ClearanceBudget : public testing::Test {
protected:
	Ref<ZelkFormulaCore> core;

	// GoogleTest builds a new fixture for each test, so no test sees an instance that another one
	// used.
	void SetUp() override { core.instantiate(); }

	// The budget, checking on the way that the arguments are left as they were
	// and that the result is a dictionary of its own. A stored NaN never
	// compares equal, so such counters are compared by their text form.
	Dictionary budget_of(const Dictionary &p_run_counters, const String &p_outcome) {
		// The copy is deep because the counts sit in nested dictionaries. A shallow copy would
		// share them, and a change made inside them would go unnoticed.
		const Dictionary before = p_run_counters.duplicate(true);
		const Dictionary budget = core->clearance_budget(p_run_counters, p_outcome);
		EXPECT_TRUE(p_run_counters == before || Variant(p_run_counters).stringify() == Variant(before).stringify());
		EXPECT_NE(budget.id(), p_run_counters.id());
		return budget;
	}
};

} // namespace

TEST_F(ClearanceBudget, TheLimitGrowsByATenthForEveryFullFivePercentCleared) {
	// The limit is a tenth for each whole step of 0.05 in the ratio. With 10 and 3, the ratio 0.7
	// holds 14 steps and gives 1.4; with 3 and 1, 0.666... holds 13.33, so 13 count and give 1.3;
	// with 100 and 96, 0.04 holds none.
	struct Case {
		int64_t initial, remaining;
		double ratio, limit;
	};
	// Two rows bracket the addend. 19999999 of 40000000 is 9.9999995 steps and counts as 10,
	// giving 1.0, while 37999997 of 40000000 is 18.9999985 steps and stays at 18, giving 1.8.
	const Case cases[] = {
		{ 10, 3, 0.7, 1.4 },
		{ 3, 1, 0.6666666666666666, 1.3 },
		{ 20, 13, 0.35, 0.7 },
		{ 20, 19, 0.05, 0.1 },
		{ 20, 1, 0.95, 1.9 },
		{ 5, 5, 0.0, 0.0 },
		{ 100, 96, 0.04, 0.0 },
		// The small addend makes a ratio just below a multiple of 0.05 count.
		{ 40000000, 20000001, 0.499999975, 1.0 },
		{ 40000000, 2000003, 0.949999925, 1.8 },
		// Cleared but for one enemy in twenty million: capped, never 2.0.
		{ 20000000, 1, 0.99999995, 1.9 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.initial << " - " << c.remaining);
		// The objective and the outcome count only when nothing remains.
		Dictionary counters = enemy_counters(c.initial, c.remaining);
		counters["objective_cleared"] = true;
		expect_budget(budget_of(counters, "victory"), { c.ratio, c.limit, false, c.initial, c.remaining });
	}
}

TEST_F(ClearanceBudget, NoEnemiesAtTheStartEarnNothing) {
	// The remaining total is still reported when the initial one is zero: the row with an array as
	// its initial counts expects 3 from the valid remaining counts.
	struct Case {
		const char *name;
		Dictionary counters;
		int64_t remaining;
	};
	const Case cases[] = {
		{ "no counts at all", make_dictionary({ { "objective_cleared", true } }), 0 },
		{ "both totals zero", make_dictionary({ { "initial_enemy_counts", make_dictionary({ { 0, 0 } }) }, { "objective_cleared", true } }), 0 },
		{ "initial counts not a dictionary", make_dictionary({ { "initial_enemy_counts", make_array({ 4, 4 }) }, { "remaining_enemy_counts", make_dictionary({ { 1, 3 } }) }, { "objective_cleared", true } }), 3 },
		{ "initial counts a number", make_dictionary({ { "initial_enemy_counts", 9 }, { "objective_cleared", true } }), 0 },
		{ "only uncounted codes", make_dictionary({ { "initial_enemy_counts", make_dictionary({ { 5, 4 }, { 9, 4 }, { -1, 4 } }) }, { "objective_cleared", true } }), 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The objective flag is set in each row and the outcome is a winning word, so only the
		// initial total of zero can withhold the clearance.
		expect_budget(budget_of(c.counters, "victory"), { 0.0, 0.0, false, 0, c.remaining });
	}
}

TEST_F(ClearanceBudget, MoreRemainingThanInitialEarnsNothing) {
	// Here (4 - 6) / 4 would be -0.5, but ratio and limit are held at 0.0, while both totals come
	// back as they were counted.
	expect_budget(budget_of(enemy_counters(4, 6), "victory"), { 0.0, 0.0, false, 4, 6 });
}

TEST_F(ClearanceBudget, OnlyTheThreeExactOutcomeWordsMakeASuccessfulClearance) {
	struct Case {
		const char *outcome;
		bool successful;
	};
	const Case cases[] = {
		{ "completed", true },
		{ "level_completed", true },
		{ "victory", true },
		{ "Victory", false },
		{ "victory ", false },
		{ " completed", false },
		{ "", false },
		{ "defeat", false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.outcome);
		// Nothing remains in these rows, so the ratio is 1.0 throughout, and only the outcome word
		// decides between 2.0 and the cap of 1.9. Case and surrounding spaces are significant.
		expect_budget(budget_of(cleared_counters(true), c.outcome), { 1.0, c.successful ? 2.0 : 1.9, c.successful, 12, 0 });
	}
}

TEST_F(ClearanceBudget, TheObjectiveFlagFollowsTheEngineBoolRule) {
	struct Case {
		const char *name;
		Variant flag;
		bool is_set;
	};
	// An empty or zero value of each type leaves the flag unset. The text "false" sets it because
	// the string is not empty, and so does an array whose only element is 0.
	const Case cases[] = {
		{ "null", Variant(), false },
		{ "false", false, false },
		{ "integer 0", 0, false },
		{ "float 0", 0.0, false },
		{ "float minus 0", -0.0, false },
		{ "empty string", "", false },
		{ "empty array", Array(), false },
		{ "empty dictionary", Dictionary(), false },
		{ "true", true, true },
		{ "integer 1", 1, true },
		{ "negative integer", -1, true },
		{ "any non-empty string", "false", true },
		{ "non-empty array", make_array({ 0 }), true },
		{ "NaN", NaN, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		expect_budget(budget_of(cleared_counters(c.flag), "completed"), { 1.0, c.is_set ? 2.0 : 1.9, c.is_set, 12, 0 });
	}
	// This trace label lasts until the end of the test, so it marks the check below, where the key
	// is absent altogether and reads as unset.
	SCOPED_TRACE("missing");
	expect_budget(budget_of(enemy_counters(12, 0), "completed"), { 1.0, 1.9, false, 12, 0 });
}

TEST_F(ClearanceBudget, MissingRemainingCountsMeanEverythingWasCleared) {
	Dictionary counters = make_dictionary({ { "initial_enemy_counts", make_dictionary({ { 2, 7 } }) } });
	expect_budget(budget_of(counters, "victory"), { 1.0, 1.9, false, 7, 0 });
	// Only the flag changes between the two calls, so it alone lifts the limit from 1.9 to 2.0.
	counters["objective_cleared"] = true;
	expect_budget(budget_of(counters, "victory"), { 1.0, 2.0, true, 7, 0 });
}

TEST_F(ClearanceBudget, TotalsBeyondTheIntegerRangeStopAtTheLimit) {
	// The two initial counts add up to more than 64 bits can hold, so the total must stop at
	// INT64_MAX instead of wrapping to a negative number.
	const Dictionary counters = make_dictionary({
			{ "initial_enemy_counts", make_dictionary({ { 0, INT64_MAX }, { 1, INT64_MAX } }) },
			{ "remaining_enemy_counts", make_dictionary({ { 0, 1 } }) },
	});
	// (2^63 - 2) / (2^63 - 1) rounds to 1.0 in doubles, yet an enemy remains.
	expect_budget(budget_of(counters, "victory"), { 1.0, 1.9, false, INT64_MAX, 1 });
}

TEST_F(ClearanceBudget, FloatKeysAndCountsBeyondTheIntegerRangeCountAsTheMostNegativeInteger) {
	// Ten enemies under code 0 with four remaining, and the float either as the
	// key of five more enemies or as the count under code 1. A float key or
	// count is truncated toward zero; NaN, the infinities and floats whose
	// truncation lies beyond the 64-bit range read as -2^63, so as a key it is
	// skipped and as a count it adds nothing. 9.3e18 lies above 2^63 (about
	// 9.223e18).
	struct Totals {
		int64_t initial;
		double ratio, limit;
	};
	// With 4 of 10 remaining the ratio is 0.6, 12 steps, limit 1.2. A key of 2.9 becomes code 2
	// and adds 5 enemies: 11 / 15 holds 14 whole steps, limit 1.4. A count of 2.9 adds 2: 8 / 12
	// holds 13, limit 1.3.
	const Totals nothing_added = { 10, 0.6, 1.2 };
	const Totals five_more_under_code_2 = { 15, 0.7333333333333333, 1.4 };
	const Totals two_more_under_code_1 = { 12, 0.6666666666666666, 1.3 };
	struct Case {
		const char *name;
		double number;
		Totals as_key, as_count;
	};
	const Case cases[] = {
		{ "NaN", NaN, nothing_added, nothing_added },
		{ "infinity", INF, nothing_added, nothing_added },
		{ "minus infinity", -INF, nothing_added, nothing_added },
		{ "1e30", 1e30, nothing_added, nothing_added },
		{ "-1e30", -1e30, nothing_added, nothing_added },
		{ "9.3e18", 9.3e18, nothing_added, nothing_added },
		{ "2.9", 2.9, five_more_under_code_2, two_more_under_code_1 },
	};
	// The lambda captures this because budget_of() and the instance it calls belong to the
	// fixture.
	const auto expect_totals = [this](const Dictionary &p_initial_counts, const Totals &p_totals) {
		const Dictionary counters = make_dictionary({
				{ "initial_enemy_counts", p_initial_counts },
				{ "remaining_enemy_counts", make_dictionary({ { 0, 4 } }) },
		});
		expect_budget(budget_of(counters, "victory"), { p_totals.ratio, p_totals.limit, false, p_totals.initial, 4 });
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		{
			SCOPED_TRACE("as a key");
			expect_totals(make_dictionary({ { 0, 10 }, { c.number, 5 } }), c.as_key);
		}
		{
			SCOPED_TRACE("as a count");
			expect_totals(make_dictionary({ { 0, 10 }, { 1, c.number } }), c.as_count);
		}
	}
}

TEST(SumEnemyCounts, CountsCodesZeroToEightExceptFive) {
	// Key to count, in this order: 0 -> 2, 3 -> 1.9, 5 -> 7, 9 -> 4, -1 -> 3,
	// "2" -> 1, 4 -> -6, "many" -> 2.
	const Dictionary counts = make_dictionary({
			{ 0, 2 },
			{ 3, 1.9 },
			{ 5, 7 },
			{ 9, 4 },
			{ -1, 3 },
			{ "2", 1 },
			{ 4, -6 },
			{ "many", 2 },
	});
	const Dictionary before = counts.duplicate(true);
	// 2 under code 0, 1 under 3 (1.9 truncated), 1 under 2, nothing for the
	// negative count under 4, and 2 more under code 0 for the text key.
	EXPECT_EQ(ZelkFormulaCore::sum_enemy_counts(counts), 6);
	// Summing must only read: the deep copy taken beforehand would show a converted key or a
	// clamped count written back.
	EXPECT_TRUE(counts == before);
	EXPECT_EQ(ZelkFormulaCore::sum_enemy_counts(Dictionary()), 0);
}

TEST(SumEnemyCounts, KeysConvertToCodesByTheEngineIntegerRule) {
	struct Case {
		const char *name;
		Variant key;
		bool counted;
	};
	// Truncation toward zero brings -0.5 to code 0, which counts, but -1.5 to -1, which does not.
	// Below -2^63 neighbouring doubles are 2048 apart, so subtracting 2048 gives the first float
	// outside the range; both it and -2^63 itself end up uncounted.
	const Case cases[] = {
		{ "float 2.5 under code 2", 2.5, true },
		{ "float -0.5 under code 0", -0.5, true },
		{ "float 8.9 under code 8", 8.9, true },
		{ "float 5.5 under code 5", 5.5, false },
		{ "float -1.5 under code -1", -1.5, false },
		{ "true under code 1", true, true },
		{ "text 3", "3", true },
		{ "text 2.7 under code 2", "2.7", true },
		{ "text -1", "-1", false },
		{ "text 5", "5", false },
		{ "null under code 0", Variant(), true },
		{ "string name under code 0", StringName("7"), true },
		{ "NaN", NaN, false },
		{ "infinity", INF, false },
		{ "minus infinity", -INF, false },
		{ "beyond the integer range", 1e300, false },
		{ "-2^63, the lowest float in range", -0x1p63, false },
		{ "the next float below -2^63", -0x1p63 - 2048, false },
		{ "code 8", 8, true },
		{ "code 9", 9, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const Dictionary counts = make_dictionary({ { c.key, 3 } });
		EXPECT_EQ(ZelkFormulaCore::sum_enemy_counts(counts), c.counted ? 3 : 0);
	}
}

TEST(SumEnemyCounts, CountsConvertByTheEngineIntegerRuleAndNeverSubtract) {
	struct Case {
		const char *name;
		Variant count;
		int64_t added;
	};
	// The highest float in range adds INT64_MAX - 1023, and with the 10 beside it the sum still
	// fits, so this row tests the conversion and not the stop at the limit.
	const Case cases[] = {
		{ "float truncated", 2.9, 2 },
		{ "text", "3", 3 },
		{ "true", true, 1 },
		{ "negative", -6, 0 },
		{ "NaN", NaN, 0 },
		{ "infinity", INF, 0 },
		{ "beyond the integer range", 1e19, 0 },
		{ "2^63, the lowest float out of range", 0x1p63, 0 },
		{ "the highest float in range", 0x1p63 - 1024, INT64_MAX - 1023 },
		{ "minus infinity", -INF, 0 },
		{ "array", make_array({ 4 }), 0 },
		{ "null", Variant(), 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The fixed 10 under code 1 makes a subtraction visible: if the count of -6 were added as
		// it is, the sum would be 4 instead of 10.
		const Dictionary counts = make_dictionary({ { 1, 10 }, { 2, c.count } });
		EXPECT_EQ(ZelkFormulaCore::sum_enemy_counts(counts), 10 + c.added);
	}
}

TEST(SumEnemyCounts, KeysWithTheSameCodeAreEachCounted) {
	// The four keys stay separate entries because they differ in type or value, yet all convert to
	// code 2. Counts that are powers of ten show in the sum which entry was lost: without the text
	// key it would be 1101.
	const Dictionary counts = make_dictionary({ { 2, 1 }, { "2", 10 }, { 2.5, 100 }, { 2.0, 1000 } });
	EXPECT_EQ(ZelkFormulaCore::sum_enemy_counts(counts), 1111);
}

TEST(SumEnemyCounts, ATotalBeyondTheIntegerRangeStaysAtTheLargest) {
	// Wrapping arithmetic would bring this sum to 3, since twice INT64_MAX plus 5 is 2^64 + 3.
	// Counts that follow once the limit is reached must leave the total there.
	const Dictionary counts = make_dictionary({ { 0, INT64_MAX }, { 1, 5 }, { 2, INT64_MAX } });
	EXPECT_EQ(ZelkFormulaCore::sum_enemy_counts(counts), INT64_MAX);
}
