#include "core/string/ustring.h"

#include "core/error/error_macros.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

static const char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes UTF-8, taking every malformed sequence as one replacement character.
static std::u32string decode_utf8(const char *p_utf8, size_t p_len) {
	std::u32string text;
	text.reserve(p_len);
	const unsigned char *s = reinterpret_cast<const unsigned char *>(p_utf8);
	size_t i = 0;
	while (i < p_len) {
		const unsigned char lead = s[i];
		int extra;
		char32_t code;
		char32_t lowest;
		if (lead < 0x80) {
			text.push_back(lead);
			i++;
			continue;
		} else if ((lead & 0xE0) == 0xC0) {
			extra = 1, code = lead & 0x1F, lowest = 0x80;
		} else if ((lead & 0xF0) == 0xE0) {
			extra = 2, code = lead & 0x0F, lowest = 0x800;
		} else if ((lead & 0xF8) == 0xF0) {
			extra = 3, code = lead & 0x07, lowest = 0x10000;
		} else {
			text.push_back(REPLACEMENT_CHARACTER);
			i++;
			continue;
		}
		size_t k = 1;
		for (; k <= size_t(extra) && i + k < p_len && (s[i + k] & 0xC0) == 0x80; k++) {
			code = (code << 6) | (s[i + k] & 0x3F);
		}
		const bool complete = k == size_t(extra) + 1;
		const bool valid = complete && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
		text.push_back(valid ? code : REPLACEMENT_CHARACTER);
		i += k;
	}
	return text;
}

static void encode_utf8(char32_t p_code, std::string &r_out) {
	if (p_code > 0x10FFFF || (p_code >= 0xD800 && p_code <= 0xDFFF)) {
		p_code = REPLACEMENT_CHARACTER;
	}
	if (p_code < 0x80) {
		r_out.push_back(char(p_code));
	} else if (p_code < 0x800) {
		r_out.push_back(char(0xC0 | (p_code >> 6)));
		r_out.push_back(char(0x80 | (p_code & 0x3F)));
	} else if (p_code < 0x10000) {
		r_out.push_back(char(0xE0 | (p_code >> 12)));
		r_out.push_back(char(0x80 | ((p_code >> 6) & 0x3F)));
		r_out.push_back(char(0x80 | (p_code & 0x3F)));
	} else {
		r_out.push_back(char(0xF0 | (p_code >> 18)));
		r_out.push_back(char(0x80 | ((p_code >> 12) & 0x3F)));
		r_out.push_back(char(0x80 | ((p_code >> 6) & 0x3F)));
		r_out.push_back(char(0x80 | (p_code & 0x3F)));
	}
}

const std::u32string &String::chars() const {
	static const std::u32string empty;
	return text ? *text : empty;
}

std::u32string &String::own_chars() {
	if (!text || text.use_count() > 1) {
		text = std::make_shared<std::u32string>(chars());
	}
	return *text;
}

std::shared_ptr<std::u32string> String::share(std::u32string p_text) {
	if (p_text.empty()) {
		return nullptr;
	}
	return std::make_shared<std::u32string>(std::move(p_text));
}

String::String(const char *p_utf8) {
	if (p_utf8) {
		text = share(decode_utf8(p_utf8, std::strlen(p_utf8)));
	}
}

String String::utf8(const char *p_utf8, int p_len) {
	String result;
	if (p_utf8) {
		result.text = share(decode_utf8(p_utf8, p_len < 0 ? std::strlen(p_utf8) : size_t(p_len)));
	}
	return result;
}

CharString String::utf8() const {
	const std::u32string &text = chars();
	std::string out;
	out.reserve(text.size());
	for (char32_t code : text) {
		encode_utf8(code, out);
	}
	return CharString(std::move(out));
}

bool String::operator==(const String &p_other) const {
	if (text == p_other.text) {
		return true;
	}
	const std::u32string &own = chars();
	const std::u32string &other = p_other.chars();
	return own.size() == other.size() && std::memcmp(own.data(), other.data(), own.size() * sizeof(char32_t)) == 0;
}

bool String::operator==(const char *p_utf8) const {
	return *this == String(p_utf8);
}

String &String::operator+=(const String &p_other) {
	if (!p_other.is_empty()) {
		own_chars() += p_other.chars();
	}
	return *this;
}

String &String::operator+=(char32_t p_char) {
	own_chars().push_back(p_char);
	return *this;
}

String operator+(const char *p_utf8, const String &p_text) {
	return String(p_utf8) + p_text;
}

static bool is_digit(char32_t p_char) {
	return p_char >= '0' && p_char <= '9';
}

int64_t String::to_int() const {
	// The magnitudes of the two limits, -2^63 and 2^63 - 1.
	static const uint64_t LARGEST_NEGATIVE = uint64_t(1) << 63;
	static const uint64_t LARGEST_POSITIVE = LARGEST_NEGATIVE - 1;
	// Up to nineteen digits always fit the unsigned magnitude.
	static const int FIRST_CHECKED_DIGIT = 20;

	uint64_t magnitude = 0;
	int digit_count = 0;
	bool negative = false;
	for (char32_t c : chars()) {
		if (c == '.') {
			break;
		}
		if (c == '-' && magnitude == 0) {
			negative = !negative;
			continue;
		}
		if (!is_digit(c)) {
			continue;
		}
		const uint64_t digit = uint64_t(c - '0');
		digit_count++;
		if (digit_count >= FIRST_CHECKED_DIGIT) {
			const uint64_t largest = negative ? LARGEST_NEGATIVE : LARGEST_POSITIVE;
			const int64_t limit_of_sign = negative ? INT64_MIN : INT64_MAX;
			ERR_FAIL_COND_V_MSG(magnitude > (largest - digit) / 10, limit_of_sign,
					"Cannot represent " + *this + " as a 64-bit signed integer, since the value is " + (negative ? "too small." : "too large."));
		}
		magnitude = magnitude * 10 + digit;
	}
	// A nineteen-digit magnitude past the signed range is not caught: the
	// bits of the signed result are taken as they come.
	return int64_t(negative ? 0 - magnitude : magnitude);
}

// Only these are skipped before a float; a carriage return, for one, is not.
static bool is_float_space(char32_t p_char) {
	return p_char == ' ' || p_char == '\t' || p_char == '\n';
}

// The powers of ten whose products, one for each set bit of a decimal
// exponent, make every power up to 10^511.
static const double POWERS_OF_TEN[] = { 10.0, 100.0, 1.0e4, 1.0e8, 1.0e16, 1.0e32, 1.0e64, 1.0e128, 1.0e256 };
static const int64_t LARGEST_DECIMAL_EXPONENT = 511;
// Digits beyond these only move the decimal exponent.
static const int64_t COUNTED_MANTISSA_DIGITS = 18;
// The counted digits are gathered in two integers of up to nine digits each.
static const int64_t DIGITS_IN_LOWER_PART = 9;
// A written exponent stops growing here: any larger one is capped the same.
static const int64_t WRITTEN_EXPONENT_SATURATION = int64_t(1) << 40;

// 10 to the power p_size, multiplied up from the lowest set bit of p_size.
static double power_of_ten(int64_t p_size) {
	double power = 1.0;
	for (int bit = 0; p_size != 0; p_size >>= 1, bit++) {
		if (p_size & 1) {
			power *= POWERS_OF_TEN[bit];
		}
	}
	return power;
}

// The counted digits of the mantissa that starts at p_start, without its point.
static double gather_mantissa(const std::u32string &p_text, size_t p_start, int64_t p_counted_digits) {
	int64_t upper = 0;
	int64_t lower = 0;
	int64_t taken = 0;
	for (size_t i = p_start; taken < p_counted_digits; i++) {
		if (p_text[i] == '.') {
			continue;
		}
		const int64_t digit = int64_t(p_text[i] - '0');
		if (taken < p_counted_digits - DIGITS_IN_LOWER_PART) {
			upper = upper * 10 + digit;
		} else {
			lower = lower * 10 + digit;
		}
		taken++;
	}
	return 1.0e9 * double(upper) + double(lower);
}

// Reads an exponent's optional sign and digits from p_start. False when no
// digit follows: the 'e' then ends the number.
static bool read_exponent(const std::u32string &p_text, size_t p_start, int64_t &r_exponent) {
	size_t i = p_start;
	bool negative = false;
	if (i < p_text.size() && (p_text[i] == '-' || p_text[i] == '+')) {
		negative = p_text[i] == '-';
		i++;
	}
	if (i >= p_text.size() || !is_digit(p_text[i])) {
		return false;
	}
	int64_t exponent = 0;
	for (; i < p_text.size() && is_digit(p_text[i]); i++) {
		exponent = std::min(exponent * 10 + int64_t(p_text[i] - '0'), WRITTEN_EXPONENT_SATURATION);
	}
	r_exponent = negative ? -exponent : exponent;
	return true;
}

double String::to_float() const {
	const std::u32string &text = chars();
	size_t i = 0;
	while (i < text.size() && is_float_space(text[i])) {
		i++;
	}
	bool negative = false;
	if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
		negative = text[i] == '-';
		i++;
	}

	// The mantissa: digits with at most one point.
	const size_t mantissa_start = i;
	int64_t digit_count = 0;
	int64_t digits_before_point = -1;
	for (; i < text.size(); i++) {
		if (is_digit(text[i])) {
			digit_count++;
		} else if (text[i] == '.' && digits_before_point < 0) {
			digits_before_point = digit_count;
		} else {
			break;
		}
	}
	if (digit_count == 0) {
		return negative ? -0.0 : 0.0;
	}
	if (digits_before_point < 0) {
		digits_before_point = digit_count;
	}
	const int64_t counted_digits = std::min(digit_count, COUNTED_MANTISSA_DIGITS);
	const double mantissa = gather_mantissa(text, mantissa_start, counted_digits);

	// The point and the dropped digits shift the decimal exponent.
	int64_t exponent = digits_before_point - counted_digits;
	if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
		int64_t written = 0;
		if (!read_exponent(text, i + 1, written)) {
			// The mantissa as gathered, without the point's scaling.
			return negative ? -mantissa : mantissa;
		}
		exponent += written;
	}

	int64_t size = exponent < 0 ? -exponent : exponent;
	if (size > LARGEST_DECIMAL_EXPONENT) {
		WARN_PRINT("Exponent too high");
		size = LARGEST_DECIMAL_EXPONENT;
	}
	const double power = power_of_ten(size);
	const double value = exponent < 0 ? mantissa / power : mantissa * power;
	return negative ? -value : value;
}

String String::num_real(double p_number) {
	if (std::isnan(p_number)) {
		return String("nan");
	}
	if (std::isinf(p_number)) {
		return String(p_number < 0 ? "-inf" : "inf");
	}
	char buffer[64];
	const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), p_number);
	std::string out(buffer, written.ptr);
	if (out.find_first_of(".e") == std::string::npos) {
		out += ".0";
	}
	return String(out.c_str());
}

String String::num_int64(int64_t p_number) {
	return String(std::to_string(p_number).c_str());
}

uint32_t String::hash() const {
	uint32_t hash = 5381;
	for (char32_t code : chars()) {
		hash = hash * 33 + uint32_t(code);
	}
	return hash;
}
