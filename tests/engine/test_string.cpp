#include "tests/error_capture.h"
#include "tests/variant_identity.h"

#include "core/string/string_name.h"
#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A conversion that cannot hold what the text says reports it once, from the
// string's own source.
void expect_one_report(const ErrorCapture &p_errors, const char *p_function, ErrorHandlerType p_type, const std::string &p_message) {
	ASSERT_EQ(p_errors.reports.size(), 1u);
	const ErrorReport &report = p_errors.reports[0];
	EXPECT_EQ(report.message, p_message);
	EXPECT_EQ(report.type, p_type);
	EXPECT_EQ(report.function, p_function);
	EXPECT_EQ(report.file, "core/string/ustring.cpp");
}

} // namespace

TEST(String, ToIntTakesEveryDigitBeforeThePoint) {
	const struct {
		const char *text;
		int64_t expected;
	} cases[] = {
		// The engine's own examples.
		{ "enemy_5", 5 },
		{ "1x2", 12 },
		{ "1e1", 11 },
		{ "0x5", 5 },
		{ "code 8", 8 },
		{ "2.7", 2 },
		{ "-0.5", 0 },
		{ " -4", -4 },
		// A '-' flips the sign until a nonzero digit is taken; '+' is skipped.
		{ "--3", 3 },
		{ "-a-5", 5 },
		{ "-0-5", 5 },
		{ "5-3", 53 },
		{ "+8", 8 },
		{ "-+8", -8 },
		{ "3", 3 },
		{ "-1", -1 },
		{ "  42", 42 },
		{ "-2.7", -2 },
		{ "12abc", 12 },
		{ "abc12", 12 },
		{ "1.2.3", 1 },
		{ ".9", 0 },
		{ "", 0 },
		{ "-", 0 },
		{ "abc", 0 },
		// Only the ASCII digits count: ARABIC-INDIC DIGIT FIVE is skipped.
		{ "\xd9\xa5" "7", 7 },
		{ "9223372036854775807", INT64_MAX },
		{ "-9223372036854775808", INT64_MIN },
		// Nineteen digits past the signed range wrap.
		{ "9999999999999999999", -8446744073709551617 },
		{ "-9223372036854775809", INT64_MAX },
		// From the twentieth digit on, leading zeros included, the range holds.
		{ "09223372036854775807", INT64_MAX },
		{ "-09223372036854775808", INT64_MIN },
		{ "00000000000000000000000042", 42 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture errors;
		EXPECT_EQ(String(c.text).to_int(), c.expected);
		EXPECT_TRUE(errors.reports.empty());
	}
}

TEST(String, ToIntReportsAValuePastTheRangeFromTheTwentiethDigit) {
	const struct {
		const char *text;
		int64_t expected;
		const char *message;
	} cases[] = {
		{ "99999999999999999999", INT64_MAX, "Cannot represent 99999999999999999999 as a 64-bit signed integer, since the value is too large." },
		{ "-99999999999999999999", INT64_MIN, "Cannot represent -99999999999999999999 as a 64-bit signed integer, since the value is too small." },
		{ "09223372036854775808", INT64_MAX, "Cannot represent 09223372036854775808 as a 64-bit signed integer, since the value is too large." },
		{ "-09223372036854775809", INT64_MIN, "Cannot represent -09223372036854775809 as a 64-bit signed integer, since the value is too small." },
		// The report names the whole text; the rest of it is not read.
		{ "id 123456789012345678901 x.5", INT64_MAX, "Cannot represent id 123456789012345678901 x.5 as a 64-bit signed integer, since the value is too large." },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture errors;
		EXPECT_EQ(String(c.text).to_int(), c.expected);
		expect_one_report(errors, "to_int", ERR_HANDLER_ERROR, c.message);
	}
}

TEST(String, ToFloatReadsTheLeadingDecimalNumberAsTheEngineDoes) {
	const struct {
		const char *text;
		double expected;
	} cases[] = {
		// The engine's own examples.
		{ "12.5", 12.5 },
		{ " 7", 7.0 },
		{ "\r5", 0.0 },
		{ "1.5e", 15.0 },
		{ "00000000000000000001.5", 0.0 },
		{ "0.0000000000000000271", 2e-17 },
		{ "2.5e-30", 2.5000000000000002e-30 },
		{ "-", -0.0 },
		{ "1e400", INFINITY },
		// Only space, tab and newline are skipped.
		{ "\t\n 3", 3.0 },
		{ "\f3", 0.0 },
		// One sign.
		{ "-3", -3.0 },
		{ "+-3", 0.0 },
		{ "-0", -0.0 },
		{ " +2e3", 2000.0 },
		{ "2E2", 200.0 },
		{ "1e-5", 1e-05 },
		{ "0.1", 0.1 },
		{ "0.3", 0.3 },
		{ "1e23", 1e+23 },
		{ ".5", 0.5 },
		{ "5.", 5.0 },
		{ "1.2.3", 1.2 },
		{ "7x", 7.0 },
		// An 'e' without a digit ends the number, before the point's scaling.
		{ "12.5e+", 125.0 },
		{ "1e", 1.0 },
		{ "-2.5e-x", -25.0 },
		// Eighteen digits count; the rest only move the exponent.
		{ "123456789012345678901", 0x1.ac53a7e04bcdap+66 },
		// 123456789012345.69, where the nearest double is 123456789012345.67.
		{ "1234567890.12345678e5", 0x1.c12218377de6cp+46 },
		{ "1.7976931348623157e308", 0x1.fffffffffffffp+1023 },
		// The power 10^320 overflows before the division, where a correctly
		// rounded reading gives a subnormal.
		{ "4e-320", 0.0 },
		{ "-1e400", -INFINITY },
		{ "-1e-400", -0.0 },
		{ "abc", 0.0 },
		{ "", 0.0 },
		{ ".", 0.0 },
		{ "-.", -0.0 },
		{ "inf", 0.0 },
		{ "nan", 0.0 },
		{ "0x10", 0.0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture errors;
		EXPECT_EQ(float_bits(String(c.text).to_float()), float_bits(c.expected));
		EXPECT_TRUE(errors.reports.empty());
	}
}

TEST(String, ToFloatCapsTheExponentAt511WithAWarning) {
	const struct {
		const char *text;
		double expected;
	} cases[] = {
		{ "1e600", INFINITY },
		{ "1e-600", 0.0 },
		{ "-0.5e99999999999999999999999", -INFINITY },
		// The point's shift counts: 10^-512 as written is capped at 10^-511,
		// whose product overflows.
		{ "0.1e-511", 0.0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture errors;
		EXPECT_EQ(float_bits(String(c.text).to_float()), float_bits(c.expected));
		expect_one_report(errors, "to_float", ERR_HANDLER_WARNING, "");
		for (const ErrorReport &report : errors.reports) {
			EXPECT_EQ(report.error, "Exponent too high");
		}
	}
	ErrorCapture errors;
	EXPECT_EQ(String("1e511").to_float(), INFINITY);
	EXPECT_TRUE(errors.reports.empty());
}

TEST(String, Utf8RoundTripsAndComparesExactly) {
	const char *text = "caf\xc3\xa9 \xf0\x9f\x8e\xae";
	const String decoded(text);
	EXPECT_EQ(decoded.length(), 6);
	EXPECT_STREQ(decoded.utf8().get_data(), text);
	EXPECT_TRUE(String("victory") == "victory");
	EXPECT_FALSE(String("Victory") == "victory");
	EXPECT_FALSE(String("victory ") == "victory");
	EXPECT_EQ(String("\xff" "a").length(), 2);
}

TEST(String, NumRealWritesTheShortestTextThatReadsBack) {
	const struct {
		double value;
		const char *text;
	} cases[] = {
		{ 50.0, "50.0" },
		{ 0.1, "0.1" },
		{ 0.5230769230769231, "0.5230769230769231" },
		{ 1e-300, "1e-300" },
		{ -2.5, "-2.5" },
		{ -0.0, "-0.0" },
		// Plain digits where they are shorter than the exponent form.
		{ 123456789012345680.0, "123456789012345680.0" },
		{ 1e300, "1e+300" },
		{ 5e-324, "5e-324" },
		{ NAN, "nan" },
		{ INFINITY, "inf" },
		{ -INFINITY, "-inf" },
	};
	for (const auto &c : cases) {
		EXPECT_STREQ(String::num_real(c.value).utf8().get_data(), c.text);
	}
	EXPECT_STREQ(String::num_int64(INT64_MIN).utf8().get_data(), "-9223372036854775808");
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

TEST(String, HashIsDjb2OverTheCodePoints) {
	const struct {
		const char32_t *text;
		uint32_t expected;
	} cases[] = {
		{ U"", 5381u },
		{ U"a", 177670u },
		{ U"aggression", 3852922647u },
		{ U"caf\u00e9 \U0001F3AE", 4125542790u },
		{ U"resourcefulness_and_more_text_to_wrap", 1035045392u },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(String(c.text).hash(), c.expected);
		EXPECT_EQ(StringName(String(c.text)).hash(), c.expected);
	}
	// A string that grows hashes as its new text.
	String grown = "aggressio";
	const uint32_t before = grown.hash();
	grown += U'n';
	EXPECT_NE(grown.hash(), before);
	EXPECT_EQ(grown.hash(), 3852922647u);
}
