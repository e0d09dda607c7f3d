#pragma once

#include "core/typedefs.h"

#include <memory>
#include <string>

// UTF-8 text with its terminating NUL, as handed to C APIs.
class CharString {
	std::string data;

public:
	CharString() = default;
	explicit CharString(std::string p_data) :
			data(std::move(p_data)) {}
	const char *get_data() const { return data.c_str(); }
	int length() const { return int(data.size()); }
};

// Text of UTF-32 code points. Copies share the text, as the engine's strings
// do; a change gives the changed string a text of its own first.
class String {
	std::shared_ptr<std::u32string> text;

	const std::u32string &chars() const;
	std::u32string &own_chars();
	static std::shared_ptr<std::u32string> share(std::u32string p_text);

public:
	String() = default;
	String(const char *p_utf8);
	String(const char32_t *p_text) :
			text(share(p_text)) {}
	String(const std::u32string &p_text) :
			text(share(p_text)) {}

	static String utf8(const char *p_utf8, int p_len = -1);
	CharString utf8() const;

	int length() const { return int(chars().size()); }
	bool is_empty() const { return chars().empty(); }
	const char32_t *ptr() const { return chars().c_str(); }
	char32_t operator[](int p_index) const { return chars()[p_index]; }

	bool operator==(const String &p_other) const;
	bool operator!=(const String &p_other) const { return !(*this == p_other); }
	bool operator==(const char *p_utf8) const;
	bool operator!=(const char *p_utf8) const { return !(*this == p_utf8); }

	String operator+(const String &p_other) const { return String(chars() + p_other.chars()); }
	String &operator+=(const String &p_other);
	String &operator+=(char32_t p_char);

	// Every decimal digit before the first '.', other characters skipped; a
	// '-' before the first nonzero digit flips the sign. From the twentieth
	// digit on, a value past the 64-bit range is reported and gives the limit
	// of its sign; a nineteen-digit one wraps.
	int64_t to_int() const;
	// The leading decimal number, after spaces, tabs and newlines: at most 18
	// mantissa digits (leading zeros too), scaled once by a power of ten built
	// from a table, so not always correctly rounded. A decimal exponent past
	// 511 either way is capped with a warning.
	double to_float() const;

	// Shortest text that reads back to the same double; whole numbers keep ".0".
	static String num_real(double p_number);
	static String num_int64(int64_t p_number);

	// djb2 over the code points, computed anew on every call.
	uint32_t hash() const;
};

String operator+(const char *p_utf8, const String &p_text);
