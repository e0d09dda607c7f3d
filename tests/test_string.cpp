/*
 * Covers the engine string's number parsing, UTF-8 conversion, number formatting and copy
 * behaviour, mostly through tables of text and expected value.
 */
#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Parsing stops at the first character that does not fit, so "2.7" gives 2, and text with no
// leading number gives 0. Values beyond 64 bits are held at the nearest limit instead of wrapping.
TEST(String, ToIntReadsTheLeadingInteger) {
	const struct {
		const char *text;
		int64_t expected;
	} cases[] = {
		{ "3", 3 },
		{ "-1", -1 },
		{ "+8", 8 },
		{ "  42", 42 },
		{ "2.7", 2 },
		{ "-2.7", -2 },
		{ "12abc", 12 },
		{ "abc12", 0 },
		{ "", 0 },
		{ "-", 0 },
		{ "9223372036854775807", INT64_MAX },
		{ "-9223372036854775808", INT64_MIN },
		{ "99999999999999999999", INT64_MAX },
		{ "-99999999999999999999", INT64_MIN },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(String(c.text).to_int(), c.expected) << c.text;
	}
}

TEST(String, ToFloatReadsTheLeadingDecimalNumberCorrectlyRounded) {
	const struct {
		const char *text;
		double expected;
	} cases[] = {
		{ "12.5", 12.5 },
		{ "0.1", 0.1 },
		{ "-3", -3.0 },
		{ " +2e3", 2000.0 },
		{ ".5", 0.5 },
		{ "5.", 5.0 },
		{ "1.5e", 1.5 },
		{ "7x", 7.0 },
		{ "1e400", INFINITY },
		{ "-1e400", -INFINITY },
		{ "abc", 0.0 },
		{ "", 0.0 },
		{ ".", 0.0 },
		{ "inf", 0.0 },
		{ "nan", 0.0 },
		{ "0x10", 0.0 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(String(c.text).to_float(), c.expected) << c.text;
	}
	// The value underflows to negative zero, which == cannot tell from 0.0, hence the sign check.
	EXPECT_TRUE(std::signbit(String("-1e-400").to_float()));
}

TEST(String, Utf8RoundTripsAndComparesExactly) {
	const char *text = "caf\xc3\xa9 \xf0\x9f\x8e\xae";
	const String decoded(text);
	// Length counts code points, not bytes: these ten bytes decode to six characters.
	EXPECT_EQ(decoded.length(), 6);
	EXPECT_STREQ(decoded.utf8().get_data(), text);
	EXPECT_TRUE(String("victory") == "victory");
	EXPECT_FALSE(String("Victory") == "victory");
	EXPECT_FALSE(String("victory ") == "victory");
	// The literal is split so that the "a" is not read as part of the hex escape. The invalid byte
	// still takes up one character, giving 2.
	EXPECT_EQ(String("\xff" "a").length(), 2);
}

TEST(String, NumRealReadsBackBitForBit) {
	for (double value : { 50.0, 0.1, 0.5230769230769231, 1e-300, -2.5, 123456789012345680.0 }) {
		const String text = String::num_real(value);
		EXPECT_EQ(text.to_float(), value) << text.utf8().get_data();
	}
	EXPECT_STREQ(String::num_real(50.0).utf8().get_data(), "50.0");
}

TEST(String, CopiesShareTextUntilOneOfThemChanges) {
	const String original = "level";
	String changed = original;
	changed += U'_';
	changed += String("completed");
	EXPECT_TRUE(original == "level");
	EXPECT_TRUE(changed == "level_completed");
	String empty;
	empty += String();
	EXPECT_TRUE(empty.is_empty());
}
