#include "json_variant.h"

#include "core/math/random_number_generator.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using Json = nlohmann::ordered_json;

// Reading.

// The only key that marks an object as a generator, and the keys its
// description may hold.
static const char GENERATOR_KEY[] = "$rng";
static const char GENERATOR_SEED_KEY[] = "seed";
static const char GENERATOR_STATE_KEY[] = "state";

// nlohmann reports an integer that does not fit 64 bits as a float together
// with its text, so the text tells an integer literal from a float one.
static bool is_integer_literal(const std::string &p_lexeme) {
	return p_lexeme.find_first_of(".eE") == std::string::npos;
}

// Exception texts start with "[json.exception.<kind>.<id>] " and, for a
// syntax error, "parse error at line 1, column N: "; the runner names the
// line itself, so only the reason is kept.
static std::string reason_of(const nlohmann::detail::exception &p_exception) {
	std::string reason = p_exception.what();
	const size_t kind_end = reason.find("] ");
	if (kind_end != std::string::npos) {
		reason.erase(0, kind_end + 2);
	}
	if (reason.rfind("parse error", 0) == 0) {
		const size_t location_end = reason.find(": ");
		if (location_end != std::string::npos) {
			reason.erase(0, location_end + 2);
		}
	}
	return reason;
}

static bool is_generator_description(const Dictionary &p_object) {
	return p_object.size() == 1 && p_object.has(GENERATOR_KEY);
}

static bool holds_integer(const Dictionary &p_source, const char *p_key) {
	return p_source.get(p_key, Variant()).get_type() == Variant::INT;
}

// Seeds and states are unsigned 64-bit words; JSON integers are read as
// signed ones, so they are taken modulo 2^64 (a defined conversion).
static uint64_t as_word(const Variant &p_integer) {
	return uint64_t(int64_t(p_integer));
}

// Builds Variants straight from the parser's events, so that nothing is
// built for a container nested too deeply: the parse stops at its opening
// bracket. The parser itself keeps its nesting on the heap, not the stack.
class VariantBuilder : public nlohmann::json_sax<Json> {
	struct OpenContainer {
		bool is_object = false;
		Dictionary object;
		Array array;
		String key;
	};

	std::vector<OpenContainer> open_containers;
	Variant root;
	std::string failure;

	bool fail(const std::string &p_reason) {
		if (failure.empty()) {
			failure = p_reason;
		}
		return false;
	}

	bool add(const Variant &p_value) {
		if (open_containers.empty()) {
			root = p_value;
			return true;
		}
		OpenContainer &container = open_containers.back();
		if (container.is_object) {
			container.object[container.key] = p_value;
		} else {
			container.array.push_back(p_value);
		}
		return true;
	}

	bool open(bool p_is_object) {
		if (int(open_containers.size()) >= JSON_MAX_DEPTH) {
			return fail("nested deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels");
		}
		OpenContainer container;
		container.is_object = p_is_object;
		open_containers.push_back(container);
		return true;
	}

	bool add_generator(const Variant &p_description) {
		static const std::string MALFORMED = std::string("\"") + GENERATOR_KEY + "\" needs {\"" + GENERATOR_SEED_KEY + "\": integer} with an optional integer \"" + GENERATOR_STATE_KEY + "\"";
		if (p_description.get_type() != Variant::DICTIONARY) {
			return fail(MALFORMED);
		}
		const Dictionary description = p_description;
		const bool has_state = description.has(GENERATOR_STATE_KEY);
		const bool well_formed = holds_integer(description, GENERATOR_SEED_KEY) && (!has_state || holds_integer(description, GENERATOR_STATE_KEY)) && description.size() == (has_state ? 2 : 1);
		if (!well_formed) {
			return fail(MALFORMED);
		}
		Ref<RandomNumberGenerator> generator;
		generator.instantiate();
		// The seed first: setting it resets the state.
		generator->set_seed(as_word(description[GENERATOR_SEED_KEY]));
		if (has_state) {
			generator->set_state(as_word(description[GENERATOR_STATE_KEY]));
		}
		return add(generator);
	}

public:
	bool null() override { return add(Variant()); }
	bool boolean(bool p_value) override { return add(p_value); }
	bool number_integer(number_integer_t p_value) override { return add(int64_t(p_value)); }

	bool number_unsigned(number_unsigned_t p_value) override {
		if (p_value > number_unsigned_t(std::numeric_limits<int64_t>::max())) {
			return fail("integer out of the 64-bit range: " + std::to_string(p_value));
		}
		return add(int64_t(p_value));
	}

	bool number_float(number_float_t p_value, const string_t &p_lexeme) override {
		if (is_integer_literal(p_lexeme)) {
			return fail("integer out of the 64-bit range: " + p_lexeme);
		}
		if (!std::isfinite(p_value)) {
			return fail("number out of range: " + p_lexeme);
		}
		return add(p_value);
	}

	bool string(string_t &p_value) override {
		return add(String::utf8(p_value.data(), int(p_value.size())));
	}

	bool binary(binary_t &) override {
		// JSON text has no binary values.
		return fail("binary value");
	}

	bool start_object(std::size_t) override { return open(true); }

	bool key(string_t &p_key) override {
		open_containers.back().key = String::utf8(p_key.data(), int(p_key.size()));
		return true;
	}

	bool end_object() override {
		const Dictionary object = open_containers.back().object;
		open_containers.pop_back();
		if (is_generator_description(object)) {
			return add_generator(object[GENERATOR_KEY]);
		}
		return add(object);
	}

	bool start_array(std::size_t) override { return open(false); }

	bool end_array() override {
		const Array array = open_containers.back().array;
		open_containers.pop_back();
		return add(array);
	}

	bool parse_error(std::size_t, const std::string &p_last_token, const nlohmann::detail::exception &p_exception) override {
		// nlohmann's code for a number too large for a double.
		static const int NUMBER_OVERFLOW = 406;
		if (p_exception.id == NUMBER_OVERFLOW) {
			return fail("number out of range: " + p_last_token);
		}
		return fail("not JSON: " + reason_of(p_exception));
	}

	const Variant &get_root() const { return root; }
	const std::string &get_failure() const { return failure; }
};

Variant json_to_variant(const std::string &p_text) {
	VariantBuilder builder;
	if (!Json::sax_parse(p_text, &builder)) {
		throw JsonReadError(builder.get_failure());
	}
	return builder.get_root();
}

// Writing.

static void write_value(const Variant &p_value, int p_depth, std::string &r_out);

static void write_string(const String &p_text, std::string &r_out) {
	const CharString utf8 = p_text.utf8();
	// The engine's UTF-8 is always valid; replacing is only a safeguard.
	r_out += Json(std::string(utf8.get_data(), size_t(utf8.length()))).dump(-1, ' ', false, Json::error_handler_t::replace);
}

static void write_float(double p_number, std::string &r_out) {
	if (std::isnan(p_number)) {
		r_out += "NaN";
	} else if (std::isinf(p_number)) {
		r_out += p_number < 0.0 ? "-Infinity" : "Infinity";
	} else {
		// nlohmann writes the shortest text that reads back to the same
		// double and keeps ".0" on whole numbers.
		r_out += Json(p_number).dump();
	}
}

static void write_dictionary(const Dictionary &p_dictionary, int p_depth, std::string &r_out) {
	const Array keys = p_dictionary.keys();
	r_out += '{';
	for (int index = 0; index < keys.size(); index++) {
		if (index > 0) {
			r_out += ',';
		}
		const Variant &key = keys[index];
		// A String key's text form is the String itself.
		write_string(key.stringify(), r_out);
		r_out += ':';
		write_value(p_dictionary.get(key, Variant()), p_depth + 1, r_out);
	}
	r_out += '}';
}

static void write_array(const Array &p_array, int p_depth, std::string &r_out) {
	r_out += '[';
	for (int index = 0; index < p_array.size(); index++) {
		if (index > 0) {
			r_out += ',';
		}
		write_value(p_array[index], p_depth + 1, r_out);
	}
	r_out += ']';
}

static void write_value(const Variant &p_value, int p_depth, std::string &r_out) {
	switch (p_value.get_type()) {
		case Variant::NIL:
			r_out += "null";
			return;
		case Variant::BOOL:
			r_out += p_value.booleanize() ? "true" : "false";
			return;
		case Variant::INT:
			r_out += std::to_string(int64_t(p_value));
			return;
		case Variant::FLOAT:
			write_float(double(p_value), r_out);
			return;
		case Variant::STRING:
		case Variant::STRING_NAME:
			write_string(String(p_value), r_out);
			return;
		case Variant::DICTIONARY:
		case Variant::ARRAY:
			if (p_depth > Variant::MAX_RECURSION) {
				throw JsonWriteError("result nested deeper than " + std::to_string(Variant::MAX_RECURSION) + " levels");
			}
			if (p_value.get_type() == Variant::DICTIONARY) {
				write_dictionary(p_value, p_depth, r_out);
			} else {
				write_array(p_value, p_depth, r_out);
			}
			return;
		default:
			write_string(p_value.stringify(), r_out);
			return;
	}
}

std::string variant_to_json(const Variant &p_value) {
	std::string out;
	write_value(p_value, 1, out);
	return out;
}
