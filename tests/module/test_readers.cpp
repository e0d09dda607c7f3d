/*
 * Checks how ZelkFormulaCore reads untrusted dictionary entries and how it builds and merges
 * observations from them, calling its static functions without an instance. Most tests loop over a
 * table of named cases, and a scoped trace puts the case name into any failure. Results go through
 * shared helpers that check the key list, the stored type and then the number. Many expected
 * numbers are spelled to the last bit, so even a reordered multiplication or division in the core
 * can fail a case. Dictionaries are shared handles, so the tests compare contents with deep copies
 * taken beforehand and compare identity by id.
 */
#include "modules/zelk_formula_core/zelk_formula_core.h"

#include "tests/error_capture.h"
#include "tests/test_support.h"

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

void expect_float_entry(const Dictionary &p_dictionary, const char *p_key, double p_expected) {
	SCOPED_TRACE(p_key);
	const Variant &stored = p_dictionary[p_key];
	// The type is checked apart from the number because the conversion below would turn a stored
	// integer 1 into 1.0 and hide the wrong type.
	EXPECT_EQ(stored.get_type(), Variant::FLOAT);
	expect_same_double(double(stored), p_expected);
}

void expect_observation(const Dictionary &p_observation, double p_value, double p_weight, double p_confidence) {
	// The keys are compared as one list, so an extra, missing or reordered key fails even when the
	// three numbers are right.
	EXPECT_EQ(key_texts(p_observation), OBSERVATION_KEYS);
	expect_float_entry(p_observation, "value", p_value);
	expect_float_entry(p_observation, "weight", p_weight);
	expect_float_entry(p_observation, "confidence", p_confidence);
}

void expect_combined(const Dictionary &p_combined, double p_value, double p_confidence) {
	EXPECT_EQ(key_texts(p_combined), COMBINED_OBSERVATION_KEYS);
	expect_float_entry(p_combined, "value", p_value);
	expect_float_entry(p_combined, "confidence", p_confidence);
}

} // namespace

TEST(GetDictionary, AnythingButADictionaryGivesANewEmptyOne) {
	struct Case {
		const char *name;
		Dictionary source;
	};
	// The "missing" row holds a dictionary under another key, which must not be returned in place
	// of the absent one. The "{}" row shows that text is not parsed into a dictionary.
	const Case cases[] = {
		{ "missing", make_dictionary({ { "other", make_dictionary({ { "a", 1 } }) } }) },
		{ "null", make_dictionary({ { "nested", Variant() } }) },
		{ "array", make_dictionary({ { "nested", make_array({ 1, 2 }) } }) },
		{ "integer", make_dictionary({ { "nested", 4 } }) },
		{ "float", make_dictionary({ { "nested", 4.5 } }) },
		{ "string", make_dictionary({ { "nested", "{}" } }) },
		{ "bool", make_dictionary({ { "nested", true } }) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Plain assignment would share the same storage and make the later comparison pass
		// whatever happened, hence the deep copy.
		const Dictionary before = c.source.duplicate(true);
		Dictionary first = ZelkFormulaCore::get_dictionary(c.source, "nested");
		const Dictionary second = ZelkFormulaCore::get_dictionary(c.source, "nested");
		EXPECT_TRUE(first.is_empty());
		EXPECT_TRUE(second.is_empty());
		// Two empty dictionaries are equal by content, so identity alone shows that the calls do
		// not hand out one shared empty object.
		EXPECT_NE(first.id(), second.id());
		// Nothing holds the new dictionary: writing to it reaches neither the
		// source nor the next result.
		first["written"] = 1;
		EXPECT_TRUE(second.is_empty());
		EXPECT_TRUE(c.source == before);
	}
}

TEST(GetDictionary, ANestedDictionaryIsSharedNotCopied) {
	const Dictionary nested = make_dictionary({ { "a", 1 } });
	const Dictionary source = make_dictionary({ { "nested", nested } });

	Dictionary read = ZelkFormulaCore::get_dictionary(source, "nested");
	EXPECT_EQ(read.id(), nested.id());
	read["b"] = 2;
	// Reads the entry back through the plain lookup, so that the write made through the returned
	// handle is seen in the source itself.
	const Dictionary seen_in_source = source.get("nested", Variant());
	EXPECT_TRUE(seen_in_source.has("b"));
	EXPECT_EQ(source.size(), 1);
}

TEST(GetNonNegative, ReadsNumbersAndGivesPlusZeroForEverythingElse) {
	struct Case {
		const char *name;
		Variant stored; // nil with present false means the key is missing
		bool present;
		double expected;
	};
	// Conversion comes first, then the lower bound: "-4" becomes -4 and ends as 0.0, while "12.5"
	// stays 12.5. NaN must also give 0.0, although it fails every comparison. There is no upper
	// bound, so infinity passes. The large integer is 2^53 + 1, which has no exact double and
	// rounds to 2^53.
	const Case cases[] = {
		{ "missing key", Variant(), false, 0.0 },
		{ "null", Variant(), true, 0.0 },
		{ "negative integer", -3, true, 0.0 },
		{ "negative float", -0.25, true, 0.0 },
		{ "minus zero", -0.0, true, 0.0 },
		{ "NaN", NaN, true, 0.0 },
		{ "minus infinity", -INF, true, 0.0 },
		{ "empty string", "", true, 0.0 },
		{ "string without a number", "fast", true, 0.0 },
		{ "negative string", "-4", true, 0.0 },
		{ "array", make_array({ 5 }), true, 0.0 },
		{ "dictionary", make_dictionary({ { "a", 5 } }), true, 0.0 },
		{ "string name", StringName("7"), true, 0.0 },
		{ "false", false, true, 0.0 },
		{ "integer", 7, true, 7.0 },
		{ "integer beyond exact floats", int64_t(9007199254740993), true, 9007199254740992.0 },
		{ "true", true, true, 1.0 },
		{ "float", 2.5, true, 2.5 },
		{ "numeric string", "12.5", true, 12.5 },
		{ "infinity", INF, true, INF },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Dictionary source = make_dictionary({ { "other", 3 } });
		if (c.present) {
			source["reading"] = c.stored;
		}
		const Dictionary before = source.duplicate(true);
		expect_same_double(ZelkFormulaCore::get_non_negative(source, "reading"), c.expected);
		// A stored NaN never compares equal, not even to itself.
		if (!(c.stored.get_type() == Variant::FLOAT && std::isnan(double(c.stored)))) {
			EXPECT_TRUE(source == before);
		}
		// For the NaN row this is the one check that the read added no key, since the content
		// comparison is skipped there.
		EXPECT_EQ(source.size(), before.size());
	}
}

TEST(MakeObservation, LimitsValueAndConfidenceButNeverTheWeight) {
	struct Case {
		const char *name;
		double value, weight, confidence;
		double expected_value, expected_confidence;
	};
	// A bound replaces a number just when it lies strictly outside 0 to 1. Minus zero is not less
	// than zero and NaN fails both tests, so both come through unchanged, unlike in
	// get_non_negative.
	const Case cases[] = {
		{ "above and below the range", 1.7, -2.0, -0.2, 1.0, 0.0 },
		{ "within the range", 0.25, 0.5, 1.0, 0.25, 1.0 },
		{ "below and above the range", -0.5, 7.5, 3.0, 0.0, 1.0 },
		{ "infinities", INF, INF, -INF, 1.0, 0.0 },
		{ "minus zero stays", -0.0, 0.0, -0.0, -0.0, -0.0 },
		{ "NaN passes both bounds", NaN, 0.3, NaN, NaN, NaN },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The weight is passed both as input and as expectation, which is why the table has no
		// expected weight: -2.0, 7.5 and infinity must all come back untouched.
		expect_observation(ZelkFormulaCore::make_observation(c.value, c.weight, c.confidence), c.expected_value, c.weight, c.expected_confidence);
	}
}

TEST(MakeObservation, EachCallMakesANewDictionary) {
	const Dictionary first = ZelkFormulaCore::make_observation(0.5, 1.0, 1.0);
	const Dictionary second = ZelkFormulaCore::make_observation(0.5, 1.0, 1.0);
	EXPECT_NE(first.id(), second.id());
}

TEST(CombineObservations, WeighsValuesByWeightTimesConfidence) {
	struct Case {
		const char *name;
		std::vector<Dictionary> observations;
		double expected_value, expected_confidence;
	};
	// Value is the sum of value × weight × confidence over the sum of weight × confidence;
	// confidence is the highest one read. First row: (0.8 × 0.35 + 0.2 × 0.3) / (0.35 + 0.3) =
	// 0.34 / 0.65, about 0.523. A total that is zero, negative or NaN gives the midpoint 0.5
	// instead of a quotient, but the highest confidence is still reported.
	const Case cases[] = {
		{ "two readings", { ZelkFormulaCore::make_observation(0.8, 0.7, 0.5), ZelkFormulaCore::make_observation(0.2, 0.3, 1.0) }, 0.5230769230769231, 1.0 },
		// The quotient is taken even for one reading: 0.03 comes back one bit lower.
		{ "one reading divided", { ZelkFormulaCore::make_observation(0.03, 0.3, 0.01) }, 0.029999999999999995, 0.01 },
		// Each product is rounded before it is added: 0.1 * 0.15 + 0.9 * 0.15 sums to
		// 0.15000000000000002, so two equal weights around the midpoint give one bit
		// above it (a fused multiply-add would give 0.5).
		{ "products rounded before they are summed", { ZelkFormulaCore::make_observation(0.1, 0.3, 0.5), ZelkFormulaCore::make_observation(0.9, 0.3, 0.5) }, 0.5000000000000001, 0.5 },
		{ "no confidence anywhere", { ZelkFormulaCore::make_observation(0.9, 0.7, 0.0), ZelkFormulaCore::make_observation(0.1, 0.3, 0.0) }, 0.5, 0.0 },
		{ "zero weight keeps its confidence", { ZelkFormulaCore::make_observation(0.9, 0.0, 0.9) }, 0.5, 0.9 },
		{ "negative total weight", { ZelkFormulaCore::make_observation(0.9, -1.0, 0.5) }, 0.5, 0.5 },
		{ "NaN total weight", { ZelkFormulaCore::make_observation(0.9, NaN, 0.5) }, 0.5, 0.5 },
		{ "highest confidence is kept, not the last", { ZelkFormulaCore::make_observation(0.4, 0.5, 0.75), ZelkFormulaCore::make_observation(0.4, 0.5, 0.25) }, 0.4, 0.75 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Dictionary combined;
		// The argument is written as a braced list, whose length is fixed in the source, so each
		// length needs its own call. A row must therefore hold one or two observations; a third
		// would be ignored.
		if (c.observations.size() == 1) {
			combined = ZelkFormulaCore::combine_observations({ c.observations[0] });
		} else {
			combined = ZelkFormulaCore::combine_observations({ c.observations[0], c.observations[1] });
		}
		expect_combined(combined, c.expected_value, c.expected_confidence);
	}
}

TEST(CombineObservations, AnEmptyListGivesTheMidpointWithoutConfidence) {
	expect_combined(ZelkFormulaCore::combine_observations({}), 0.5, 0.0);
}

TEST(CombineObservations, AMissingEntryReadsAsZeroWithTheLookupsReport) {
	const Dictionary without_value = make_dictionary({ { "weight", 1.0 }, { "confidence", 1.0 } });
	// Has to exist before the call below, so that the report of the failed lookup lands in it.
	ErrorCapture errors;

	const Dictionary combined = ZelkFormulaCore::combine_observations({ without_value });
	// The missing value weighs in as 0.0, not as the midpoint of an empty total.
	expect_combined(combined, 0.0, 1.0);
	ASSERT_EQ(errors.reports.size(), 1u);
	// The read-only lookup adds nothing to the element it reads.
	EXPECT_EQ(without_value.size(), 2);
	EXPECT_FALSE(without_value.has("value"));
}

TEST(CombineObservations, ReadsEntriesOfOtherTypesAsFloatsAndLeavesThemAlone) {
	// Whole numbers and bools convert like any stored number.
	const Dictionary first = make_dictionary({ { "value", 1 }, { "weight", 3 }, { "confidence", true } });
	// The text "0.5" has to count as the number 0.5 here; read as zero, it would bring the result
	// down to 0.75.
	const Dictionary second = make_dictionary({ { "value", "0.5" }, { "weight", 1.0 }, { "confidence", 1.0 } });
	const Dictionary first_before = first.duplicate(true);
	const Dictionary second_before = second.duplicate(true);

	const Dictionary combined = ZelkFormulaCore::combine_observations({ first, second });
	// (1 × 3 + 0.5 × 1) / (3 + 1)
	expect_combined(combined, 0.875, 1.0);
	EXPECT_TRUE(first == first_before);
	EXPECT_TRUE(second == second_before);
	// The result is a dictionary of its own, not one of the inputs reused, so writing to it cannot
	// change an observation.
	EXPECT_NE(combined.id(), first.id());
	EXPECT_NE(combined.id(), second.id());
}

TEST(ObservePercentage, ScalesAPresentReadingAndDistrustsAMissingOne) {
	struct Case {
		const char *name;
		Variant stored;
		bool present;
		double confidence, scale;
		double expected_value, expected_confidence;
	};
	// Null counts as missing and drops the confidence to 0. Any other stored entry counts as a
	// reading, so "many" and -20 give value 0.0 yet keep 0.8. Otherwise the reading is divided by
	// the scale and limited: 250 / 100 = 2.5 becomes 1.0, and a confidence of 1.4 becomes 1.0.
	const Case cases[] = {
		{ "missing key", Variant(), false, 0.8, 100.0, 0.0, 0.0 },
		{ "null", Variant(), true, 0.8, 100.0, 0.0, 0.0 },
		{ "above the scale", 250, true, 0.8, 100.0, 1.0, 0.8 },
		{ "confidence limited", 45, true, 1.4, 100.0, 0.45, 1.0 },
		{ "text without a number keeps its confidence", "many", true, 0.8, 100.0, 0.0, 0.8 },
		{ "negative reading keeps its confidence", -20, true, 0.8, 100.0, 0.0, 0.8 },
		{ "divided by the scale", 10, true, 1.0, 33.333333333333336, 0.3, 1.0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The unrelated entry keeps the source from being empty in the missing-key row, so a
		// lookup that picked the wrong key would show up as 0.5.
		Dictionary source = make_dictionary({ { "other", 50 } });
		if (c.present) {
			source["pct"] = c.stored;
		}
		const Dictionary before = source.duplicate(true);
		expect_observation(ZelkFormulaCore::observe_percentage(source, "pct", 0.3, c.confidence, c.scale), c.expected_value, 0.3, c.expected_confidence);
		EXPECT_TRUE(source == before);
	}
}
