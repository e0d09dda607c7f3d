/*
 * Checks, with tables and short assertions, which operand MIN, MAX and CLAMP give back for
 * ordered, tied and NaN arguments, and at what point the two stringizing macros turn their
 * argument into text.
 */
#include "tests/test_support.h"

#include "core/typedefs.h"

#include <gtest/gtest.h>

#include <string>

// The module's formulas depend on which argument MIN, MAX and CLAMP give on a
// tie (zeros of either sign) and when a comparison fails (NaN).
TEST(MinMaxClamp, TiesAndNaNGiveTheArgumentTheComparisonFallsTo) {
	struct Case {
		const char *name;
		double result, expected;
	};
	// The MIN and MAX rows fit a strict comparison that gives the first argument only when it
	// holds: NaN < 1.0 is false, so MIN(NaN, 1.0) falls to 1.0, while MIN(1.0, NaN) falls to NaN.
	const Case cases[] = {
		{ "MIN of the smaller first", MIN(1.0, 2.0), 1.0 },
		{ "MIN of the smaller second", MIN(2.0, 1.0), 1.0 },
		{ "MIN of a tie is the second", MIN(0.0, -0.0), -0.0 },
		{ "MIN of the other tie is the second", MIN(-0.0, 0.0), 0.0 },
		{ "MIN with NaN first is the second", MIN(NaN, 1.0), 1.0 },
		{ "MIN with NaN second is NaN", MIN(1.0, NaN), NaN },
		{ "MAX of the larger first", MAX(2.0, 1.0), 2.0 },
		{ "MAX of the larger second", MAX(1.0, 2.0), 2.0 },
		{ "MAX of a tie is the second", MAX(0.0, -0.0), -0.0 },
		{ "MAX of the other tie is the second", MAX(-0.0, 0.0), 0.0 },
		{ "MAX with NaN first is the second", MAX(NaN, 1.0), 1.0 },
		{ "MAX with NaN second is NaN", MAX(1.0, NaN), NaN },
		{ "CLAMP below", CLAMP(-0.5, 0.0, 1.0), 0.0 },
		{ "CLAMP above", CLAMP(1.5, 0.0, 1.0), 1.0 },
		{ "CLAMP within", CLAMP(0.25, 0.0, 1.0), 0.25 },
		{ "CLAMP of minus zero keeps it", CLAMP(-0.0, 0.0, 1.0), -0.0 },
		{ "CLAMP of NaN keeps it", CLAMP(NaN, 0.0, 1.0), NaN },
		{ "CLAMP tests the lower bound first", CLAMP(5.0, 10.0, 0.0), 10.0 },
		{ "CLAMP of infinity", CLAMP(INF, 0.0, 1.0), 1.0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// A plain == takes -0.0 for 0.0 and fails for NaN against NaN, so it could not check the
		// tie and NaN rows.
		expect_same_double(c.result, c.expected);
	}
	static_assert(MIN(3, 4) == 3 && MAX(3, 4) == 4 && CLAMP(7, 0, 5) == 5, "usable in constant expressions");
}

// It has to be a macro with a value of its own, or the two stringizing forms below would give the
// same text.
#define ZELK_TEST_EXPANDED 42

TEST(Stringize, StrKeepsTheArgumentAsWrittenAndMkstrExpandsItFirst) {
	EXPECT_EQ(std::string(_STR(ZELK_TEST_EXPANDED)), "ZELK_TEST_EXPANDED");
	EXPECT_EQ(std::string(_MKSTR(ZELK_TEST_EXPANDED)), "42");
	// Nothing named rng exists here: the argument becomes text before the compiler would look it
	// up.
	EXPECT_EQ(std::string(_STR(rng.is_null())), "rng.is_null()");
}
