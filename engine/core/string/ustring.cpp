#include "core/string/ustring.h"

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
	return text ? text->chars : empty;
}

std::u32string &String::own_chars() {
	if (!text || text.use_count() > 1) {
		text = std::make_shared<const Text>(chars());
	}
	// Only this string holds the text now, so it may change it; its hash is
	// made anew when next asked for.
	Text &own = const_cast<Text &>(*text);
	own.hash.store(0, std::memory_order_relaxed);
	return own.chars;
}

std::shared_ptr<const String::Text> String::share(std::u32string p_text) {
	if (p_text.empty()) {
		return nullptr;
	}
	return std::make_shared<const Text>(std::move(p_text));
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

static bool is_space(char32_t p_char) {
	return p_char == ' ' || (p_char >= '\t' && p_char <= '\r');
}

static bool is_digit(char32_t p_char) {
	return p_char >= '0' && p_char <= '9';
}

int64_t String::to_int() const {
	const std::u32string &text = chars();
	size_t i = 0;
	while (i < text.size() && is_space(text[i])) {
		i++;
	}
	bool negative = false;
	if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
		negative = text[i] == '-';
		i++;
	}
	// Accumulate towards the sign so that the most negative value fits.
	int64_t value = 0;
	for (; i < text.size() && is_digit(text[i]); i++) {
		const int digit = int(text[i] - '0');
		if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, negative ? -digit : digit, &value)) {
			return negative ? INT64_MIN : INT64_MAX;
		}
	}
	return value;
}

double String::to_float() const {
	const std::u32string &text = chars();
	size_t i = 0;
	while (i < text.size() && is_space(text[i])) {
		i++;
	}
	// Copy the number's own characters, in the one grammar from_chars reads.
	std::string number;
	if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
		if (text[i] == '-') {
			number.push_back('-');
		}
		i++;
	}
	size_t digits = 0;
	for (; i < text.size() && is_digit(text[i]); i++, digits++) {
		number.push_back(char(text[i]));
	}
	if (i < text.size() && text[i] == '.') {
		number.push_back('.');
		for (i++; i < text.size() && is_digit(text[i]); i++, digits++) {
			number.push_back(char(text[i]));
		}
	}
	if (digits == 0) {
		return 0.0;
	}
	if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
		size_t j = i + 1;
		std::string exponent = "e";
		if (j < text.size() && (text[j] == '-' || text[j] == '+')) {
			exponent.push_back(char(text[j]));
			j++;
		}
		if (j < text.size() && is_digit(text[j])) {
			for (; j < text.size() && is_digit(text[j]); j++) {
				exponent.push_back(char(text[j]));
			}
			number += exponent;
		}
	}
	double value = 0.0;
	const std::from_chars_result parsed = std::from_chars(number.data(), number.data() + number.size(), value);
	if (parsed.ec == std::errc::result_out_of_range) {
		// from_chars leaves the value alone here: overflow is infinite, underflow zero.
		const bool negative = number[0] == '-';
		const size_t e = number.find('e');
		const bool tiny = e != std::string::npos && number[e + 1] == '-';
		value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -INFINITY : INFINITY);
	}
	return value;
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
	// A hash of 0 stands for "not computed yet"; a text whose hash is 0 is
	// simply hashed each time.
	if (text) {
		const uint32_t known = text->hash.load(std::memory_order_relaxed);
		if (known) {
			return known;
		}
	}
	// FNV-1a over the code points.
	uint32_t hash = 2166136261u;
	for (char32_t code : chars()) {
		hash = (hash ^ uint32_t(code)) * 16777619u;
	}
	if (text) {
		text->hash.store(hash, std::memory_order_relaxed);
	}
	return hash;
}
