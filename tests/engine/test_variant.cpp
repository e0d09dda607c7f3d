/*
 * Converts Variants to float, integer, bool, dictionary and text and checks the results against
 * tables, then covers reference counting and equality. Small helpers build a fresh object or a
 * one-element container for the rows that need one. Most float results are compared by their bits,
 * because == would accept 0.0 where -0.0 is expected. The texts that read differently as an
 * integer and as a float have a table of their own.
 */
#include "tests/test_support.h"

#include "core/object/ref_counted.h"
#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The returned Variant holds a reference of its own, so the object outlives the local Ref.
Variant make_object() {
	Ref<RefCounted> object;
	object.instantiate();
	return object;
}

// A new dictionary is built on each call, so two calls give equal content under different handles;
// the equality test relies on this.
Dictionary dictionary_of_one() {
	Dictionary dictionary;
	dictionary["key"] = 1;
	return dictionary;
}

Array array_of_one() {
	Array array;
	array.push_back(1);
	return array;
}

} // namespace

TEST(VariantConversion, ToFloatReadsNumbersAndStringsAndGivesZeroForEveryOtherType) {
	const struct {
		// The integer 9007199254740993 is 2^53 + 1, halfway between two doubles. The tie goes to
		// the even neighbour, 2^53, which is why the expected value ends in 2.
		Variant value;
		double expected;
	} cases[] = {
		{ Variant(), 0.0 },
		{ Variant(true), 1.0 },
		{ Variant(false), 0.0 },
		{ Variant(7), 7.0 },
		{ Variant(int64_t(9007199254740993)), 9007199254740992.0 },
		{ Variant(-2.5), -2.5 },
		{ Variant("12.5"), 12.5 },
		{ Variant(""), 0.0 },
		{ Variant("abc"), 0.0 },
		{ Variant(StringName("12.5")), 0.0 },
		{ Variant(Vector2(1, 2)), 0.0 },
		{ Variant(array_of_one()), 0.0 },
		{ Variant(dictionary_of_one()), 0.0 },
		{ make_object(), 0.0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.value.stringify().utf8().get_data());
		EXPECT_EQ(float_bits(double(c.value)), float_bits(c.expected));
	}
	// NaN has many bit patterns, so here only being NaN is asked for, not a particular pattern.
	EXPECT_TRUE(std::isnan(double(Variant(NaN))));
	EXPECT_EQ(float_bits(double(Variant(-0.0))), float_bits(-0.0));
}

// Floats are converted only where the result is defined: the engine's
// conversion is a plain cast, undefined for NaN, the infinities and floats
// beyond the 64-bit range.
TEST(VariantConversion, ToIntegerTruncatesFloatsTowardZero) {
	const struct {
		// The edge rows sit on the last floats that fit: -2^63 is exactly INT64_MIN, and 2^63 -
		// 1024 is the largest double below 2^63, which equals INT64_MAX - 1023.
		Variant value;
		int64_t expected;
	} cases[] = {
		{ Variant(), 0 },
		{ Variant(true), 1 },
		{ Variant(false), 0 },
		{ Variant(INT64_MAX), INT64_MAX },
		{ Variant(2.9), 2 },
		{ Variant(-0.5), 0 },
		{ Variant(-1.5), -1 },
		{ Variant(8.9), 8 },
		{ Variant(-0x1p63), INT64_MIN },
		{ Variant(0x1p63 - 1024), INT64_MAX - 1023 },
		{ Variant("3"), 3 },
		{ Variant("-1"), -1 },
		{ Variant("2.7"), 2 },
		{ Variant("abc"), 0 },
		{ Variant(""), 0 },
		{ Variant(StringName("4")), 0 },
		{ Variant(Vector2(3, 4)), 0 },
		{ Variant(array_of_one()), 0 },
		{ Variant(dictionary_of_one()), 0 },
		{ make_object(), 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.value.stringify().utf8().get_data());
		EXPECT_EQ(int64_t(c.value), c.expected);
	}
}

TEST(VariantConversion, TextReadsAsANumberByTheStringsRules) {
	// The two readings of one text can differ. For "1x2" the integer reading skips the 'x' and
	// gives 12, while the float reading stops there and gives 1.0. Nineteen nines wrap as an
	// integer, to 10^19 - 1 - 2^64, but round to 1e19 as a float.
	const struct {
		const char *text;
		int64_t integer;
		double number;
	} cases[] = {
		{ "enemy_5", 5, 0.0 },
		{ "1x2", 12, 1.0 },
		{ "1e1", 11, 10.0 },
		{ "-0.5", 0, -0.5 },
		{ "1.5e", 1, 15.0 },
		{ "\r5", 5, 0.0 },
		{ "2.5e-30", 2, 2.5000000000000002e-30 },
		{ "9999999999999999999", -8446744073709551617, 1e19 },
		{ "-", 0, -0.0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		const Variant text = String(c.text);
		EXPECT_EQ(int64_t(text), c.integer);
		EXPECT_EQ(float_bits(double(text)), float_bits(c.number));
	}
	// A StringName is not read as a number.
	EXPECT_EQ(int64_t(Variant(StringName("enemy_5"))), 0);
	EXPECT_EQ(float_bits(double(Variant(StringName("1.5e")))), float_bits(0.0));
}

TEST(VariantConversion, ToBoolIsFalseExactlyForTheDefaultOfEachType) {
	const struct {
		// NaN is true because it differs from zero, while -0.0 compares equal to zero and is
		// false. The text "false" is true because only the empty string is a string's default.
		Variant value;
		bool expected;
	} cases[] = {
		{ Variant(), false },
		{ Variant(false), false },
		{ Variant(true), true },
		{ Variant(0), false },
		{ Variant(1), true },
		{ Variant(0.0), false },
		{ Variant(-0.0), false },
		{ Variant(NaN), true },
		{ Variant(""), false },
		{ Variant("false"), true },
		{ Variant(StringName()), false },
		{ Variant(Vector2()), false },
		{ Variant(Vector2(0, 1)), true },
		{ Variant(Array()), false },
		{ Variant(array_of_one()), true },
		{ Variant(Dictionary()), false },
		{ Variant(dictionary_of_one()), true },
		{ Variant(static_cast<Object *>(nullptr)), false },
		{ make_object(), true },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.value.stringify().utf8().get_data());
		EXPECT_EQ(bool(c.value), c.expected);
	}
}

TEST(VariantConversion, ToDictionarySharesTheHandleOrMakesANewOne) {
	const Dictionary held = dictionary_of_one();
	const Variant value = held;
	// Equal ids mean the same underlying dictionary, so a write through one handle is seen through
	// the other.
	EXPECT_EQ(Dictionary(value).id(), held.id());

	const Variant other = 5;
	const Dictionary first = other;
	const Dictionary second = other;
	EXPECT_TRUE(first.is_empty());
	// Converting the same integer twice gives two separate empty dictionaries, so filling one
	// cannot show up in the other.
	EXPECT_NE(first.id(), second.id());
}

TEST(VariantConversion, ToTextFormWritesEachTypeInTheEnginesForm) {
	const struct {
		Variant value;
		const char *expected;
	} cases[] = {
		{ Variant(), "<null>" },
		{ Variant(true), "true" },
		{ Variant(-42), "-42" },
		{ Variant(50.0), "50.0" },
		{ Variant(0.1), "0.1" },
		{ Variant(1e300), "1e+300" },
		{ Variant(-INF), "-inf" },
		{ Variant("victory"), "victory" },
		{ Variant(StringName("victory")), "victory" },
		{ Variant(Vector2(1, 2.5)), "(1.0, 2.5)" },
		{ Variant(array_of_one()), "[1]" },
		{ Variant(dictionary_of_one()), "{ \"key\": 1 }" },
		{ Variant(Dictionary()), "{}" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.expected);
		// Comparing two char pointers would compare addresses. The std::string copies the
		// characters while the temporary that utf8() returns is still alive.
		EXPECT_EQ(std::string(String(c.value).utf8().get_data()), c.expected);
	}
}

TEST(Variant, HoldsAReferenceToRefCountedObjects) {
	Ref<RefCounted> object;
	object.instantiate();
	{
		// Three references exist inside this block: object, held and copy. Leaving it destroys
		// both Variants, and the count must fall back to 1.
		const Variant held = object;
		const Variant copy = held;
		EXPECT_EQ(object->get_reference_count(), 3);
		EXPECT_EQ(static_cast<Object *>(copy), object.ptr());
	}
	EXPECT_EQ(object->get_reference_count(), 1);
}

TEST(Variant, EqualityIsByTypeAndValueAndContainersByContent) {
	// The type has to match before the value counts, so the integer 1 and the float 1.0 are
	// unequal, although a plain C++ comparison would call them equal.
	EXPECT_FALSE(Variant(1) == Variant(1.0));
	EXPECT_FALSE(Variant("a") == Variant(StringName("a")));
	EXPECT_FALSE(Variant(NaN) == Variant(NaN));
	EXPECT_TRUE(Variant(dictionary_of_one()) == Variant(dictionary_of_one()));
	EXPECT_TRUE(Variant(array_of_one()) == Variant(array_of_one()));
}
