#pragma once

// Conversion between JSON text and engine Variants, as the script runner
// uses it.
//
// Reading (json_to_variant):
// - an object becomes a Dictionary with String keys in the order the text
//   gives them (a repeated key keeps its first place and its last value);
// - an array becomes an Array;
// - a number without fraction or exponent is an INT; one outside the signed
//   64-bit range is refused, never turned into a float;
// - a number with a fraction or exponent is a FLOAT; one too large for a
//   double is refused;
// - a string is a String, true/false a BOOL, null is NIL (a null object when
//   it is passed where an object is expected);
// - exactly the one-key object {"$rng": {"seed": S}} or
//   {"$rng": {"seed": S, "state": T}} (S and T integers) becomes a new
//   RandomNumberGenerator with set_seed(S) and then set_state(T); S and T are
//   taken modulo 2^64, so -1 means 2^64 - 1. Any other "$rng" value is refused;
//   an object with further keys besides "$rng" is an ordinary Dictionary;
// - containers nested deeper than JSON_MAX_DEPTH are refused while parsing,
//   before anything deeper is built, so no input can exhaust the stack.
//
// Writing (variant_to_json), on one line:
// - a Dictionary becomes an object in its key order; a key that is not a
//   String is written as its text form;
// - an Array becomes an array;
// - an INT becomes an integer;
// - a FLOAT becomes the shortest number that reads back to the same double,
//   and always reads back as a float: 50.0, never 50. NaN and the infinities
//   are written NaN, Infinity and -Infinity, as Python's json module writes
//   them; these tokens are not strict JSON;
// - a String or StringName becomes a string, a BOOL true/false, NIL null;
// - any other value (an object, a vector) becomes its text form as a string.

#include "core/variant/variant.h"

#include <stdexcept>
#include <string>

// Containers may be nested this deep, the outermost one counting as 1.
static const int JSON_MAX_DEPTH = 64;

// Why a text could not be read; the message names the cause and, for a
// syntax error, the byte offset.
class JsonReadError : public std::runtime_error {
public:
	explicit JsonReadError(const std::string &p_message) :
			std::runtime_error(p_message) {}
};

// Why a value could not be written: a container nested deeper than the
// engine walks containers (Variant::MAX_RECURSION), or one that holds itself.
class JsonWriteError : public std::runtime_error {
public:
	explicit JsonWriteError(const std::string &p_message) :
			std::runtime_error(p_message) {}
};

Variant json_to_variant(const std::string &p_text);
std::string variant_to_json(const Variant &p_value);
