/*
 * Stores a value beside a type tag and switches on that tag to convert, duplicate, compare, hash
 * and print it. Calls such as duplicate(), == and hash() start their recursive twin at depth 0,
 * which passes through Array and Dictionary and back for nested values. Two kinds of sameness live
 * side by side: == is strict about types and NaN, while hash() and hash_compare() together form
 * the looser rule for dictionary keys. VariantObject holds a reference on a RefCounted object for
 * as long as the Variant holds it.
 */
#include "core/variant/variant.h"

#include "core/error/error_macros.h"
#include "core/object/ref_counted.h"

#include <cmath>
#include <cstring>

// Only a RefCounted object is kept alive from here. Another kind of Object is held as a bare
// pointer, and its lifetime stays with its owner.
VariantObject::VariantObject(Object *p_object) :
		object(p_object) {
	RefCounted *counted = Object::cast_to<RefCounted>(object);
	if (counted) {
		counted->reference();
	}
}

// Delegates so that the copy takes a reference of its own, to match the one its destructor drops.
VariantObject::VariantObject(const VariantObject &p_other) :
		VariantObject(p_other.object) {}

VariantObject &VariantObject::operator=(const VariantObject &p_other) {
	if (this != &p_other) {
		// The copy takes the new reference first; after the swap it holds the old object and
		// releases it on leaving the scope.
		VariantObject copy(p_other);
		std::swap(object, copy.object);
	}
	return *this;
}

VariantObject::~VariantObject() {
	RefCounted *counted = Object::cast_to<RefCounted>(object);
	// A new object with count 0 goes to 1 when first wrapped, so it is deleted here when that
	// Variant goes, unless another holder has taken a reference meanwhile.
	if (counted && counted->unreference()) {
		memdelete(counted);
	}
}

// Each constructor sets the tag and the matching alternative of data together. The code below
// relies on this, because std::get throws when the alternative is not the one asked for.
Variant::Variant(bool p_bool) :
		type(BOOL), data(p_bool) {}
Variant::Variant(int p_int) :
		type(INT), data(int64_t(p_int)) {}
Variant::Variant(long p_int) :
		type(INT), data(int64_t(p_int)) {}
Variant::Variant(long long p_int) :
		type(INT), data(int64_t(p_int)) {}
Variant::Variant(unsigned int p_int) :
		type(INT), data(int64_t(p_int)) {}
Variant::Variant(unsigned long p_int) :
		type(INT), data(int64_t(p_int)) {}
// Values from 2^63 up are stored as negative numbers: 2^64 - 1 becomes -1.
Variant::Variant(unsigned long long p_int) :
		type(INT), data(int64_t(p_int)) {}
Variant::Variant(float p_float) :
		type(FLOAT), data(double(p_float)) {}
Variant::Variant(double p_float) :
		type(FLOAT), data(p_float) {}
// Without this overload a string literal would become a BOOL, since the built-in pointer-to-bool
// conversion is preferred to one through String.
Variant::Variant(const char *p_string) :
		type(STRING), data(String(p_string)) {}
Variant::Variant(const String &p_string) :
		type(STRING), data(p_string) {}
Variant::Variant(const StringName &p_name) :
		type(STRING_NAME), data(p_name) {}
Variant::Variant(const Vector2 &p_vector) :
		type(VECTOR2), data(p_vector) {}
Variant::Variant(const Object *p_object) :
		type(OBJECT), data(VariantObject(const_cast<Object *>(p_object))) {}
Variant::Variant(const Dictionary &p_dictionary) :
		type(DICTIONARY), data(p_dictionary) {}
Variant::Variant(const Array &p_array) :
		type(ARRAY), data(p_array) {}

// Text counts as true when it is not empty, whatever it says, so "false" and "0" are true. NaN is
// true as well, as it differs from 0.0.
bool Variant::booleanize() const {
	switch (type) {
		case BOOL:
			return std::get<bool>(data);
		case INT:
			return std::get<int64_t>(data) != 0;
		case FLOAT:
			return std::get<double>(data) != 0.0;
		case STRING:
			return !std::get<String>(data).is_empty();
		case STRING_NAME:
			return !std::get<StringName>(data).is_empty();
		case VECTOR2:
			return std::get<Vector2>(data) != Vector2();
		case OBJECT:
			return std::get<VariantObject>(data).get() != nullptr;
		case DICTIONARY:
			return !std::get<Dictionary>(data).is_empty();
		case ARRAY:
			return !std::get<Array>(data).is_empty();
		default:
			return false;
	}
}

Variant::operator long() const {
	switch (type) {
		case BOOL:
			return std::get<bool>(data) ? 1 : 0;
		case INT:
			return std::get<int64_t>(data);
		case FLOAT:
			// A plain cast, as in the engine: undefined for NaN, the infinities
			// and floats beyond the 64-bit range.
			return int64_t(std::get<double>(data));
		// Text is read by different rules here and in operator double: "1e3" gives 13, because
		// to_int() skips the letter, but 1000.0 there. A STRING_NAME is not parsed and gives 0.
		case STRING:
			return std::get<String>(data).to_int();
		default:
			return 0;
	}
}

Variant::operator double() const {
	switch (type) {
		case BOOL:
			return std::get<bool>(data) ? 1.0 : 0.0;
		case INT:
			return double(std::get<int64_t>(data));
		case FLOAT:
			return std::get<double>(data);
		case STRING:
			return std::get<String>(data).to_float();
		default:
			return 0.0;
	}
}

Variant::operator String() const {
	return stringify();
}

Variant::operator StringName() const {
	if (type == STRING_NAME) {
		return std::get<StringName>(data);
	}
	if (type == STRING) {
		return StringName(std::get<String>(data));
	}
	// Other types give an empty name; they are not turned into text first, as the String
	// conversion does.
	return StringName();
}

Variant::operator Vector2() const {
	return type == VECTOR2 ? std::get<Vector2>(data) : Vector2();
}

// The pointer comes without a reference of its own. To use a RefCounted object beyond this
// Variant's life, the caller must put it in a holder such as Ref.
Variant::operator Object *() const {
	return type == OBJECT ? std::get<VariantObject>(data).get() : nullptr;
}

Variant::operator Dictionary() const {
	// A held dictionary comes back as a handle to the same entries. The one made for another type
	// is new, so writes to it do not reach this Variant.
	return type == DICTIONARY ? std::get<Dictionary>(data) : Dictionary();
}

Variant::operator Array() const {
	return type == ARRAY ? std::get<Array>(data) : Array();
}

Variant Variant::duplicate(bool p_deep) const {
	return recursive_duplicate(p_deep, 0);
}

// The depth is passed on unchanged, so duplication counts one per nested container; comparing and
// hashing also add one here and so count two.
Variant Variant::recursive_duplicate(bool p_deep, int p_recursion_count) const {
	if (type == DICTIONARY) {
		return std::get<Dictionary>(data).recursive_duplicate(p_deep, p_recursion_count);
	}
	if (type == ARRAY) {
		return std::get<Array>(data).recursive_duplicate(p_deep, p_recursion_count);
	}
	// An object is not cloned, even in a deep copy: both Variants then refer to the same one.
	return *this;
}

bool Variant::operator==(const Variant &p_other) const {
	return recursive_equal(p_other, 0);
}

bool Variant::recursive_equal(const Variant &p_other, int p_recursion_count) const {
	// No conversion takes place, so INT 1 and FLOAT 1.0 are unequal, and so are a STRING and a
	// STRING_NAME with the same text.
	if (type != p_other.type) {
		return false;
	}
	switch (type) {
		case NIL:
			return true;
		case OBJECT:
			// Objects are equal by identity; their contents are not compared.
			return std::get<VariantObject>(data).get() == std::get<VariantObject>(p_other.data).get();
		case DICTIONARY:
			return std::get<Dictionary>(data).recursive_equal(std::get<Dictionary>(p_other.data), p_recursion_count + 1);
		case ARRAY:
			return std::get<Array>(data).recursive_equal(std::get<Array>(p_other.data), p_recursion_count + 1);
		default:
			return data == p_other.data;
	}
}

static uint32_t hash_double(double p_value) {
	// Values that same_key_double() takes as one key must have the same bits here. NaN has many
	// bit patterns, and -0.0 equals 0.0 with a different sign bit, so each group is reduced to one
	// pattern.
	if (std::isnan(p_value)) {
		p_value = NAN;
	} else if (p_value == 0.0) {
		p_value = 0.0;
	}
	uint64_t bits;
	std::memcpy(&bits, &p_value, sizeof(bits));
	// Folds the upper half into the lower, because many doubles differ only up there: 1.0 is
	// 0x3FF0000000000000 and gives 0x3FF00000, where the lower half alone would give 0.
	return uint32_t(bits ^ (bits >> 32));
}

// NaN is unequal to itself under ==, so without the second test a NaN key could never be found
// again.
static bool same_key_double(double p_a, double p_b) {
	return p_a == p_b || (std::isnan(p_a) && std::isnan(p_b));
}

// A String and a StringName are one kind of key.
static Variant::Type key_type(Variant::Type p_type) {
	return p_type == Variant::STRING_NAME ? Variant::STRING : p_type;
}

uint32_t Variant::hash() const {
	return recursive_hash(0);
}

// Must follow recursive_hash_compare(): whatever that takes as the same key has to hash alike
// here.
uint32_t Variant::recursive_hash(int p_recursion_count) const {
	uint32_t value = 0;
	switch (type) {
		case BOOL:
			value = std::get<bool>(data) ? 1 : 0;
			break;
		case INT: {
			const uint64_t bits = uint64_t(std::get<int64_t>(data));
			// Different numbers may collide: 0 and -1 both fold to 0. The key comparison then
			// tells them apart.
			value = uint32_t(bits ^ (bits >> 32));
		} break;
		case FLOAT:
			value = hash_double(std::get<double>(data));
			break;
		case STRING:
			value = std::get<String>(data).hash();
			break;
		case STRING_NAME:
			value = std::get<StringName>(data).hash();
			break;
		case VECTOR2: {
			const Vector2 &vector = std::get<Vector2>(data);
			value = hash_double(vector.x) * 31u + hash_double(vector.y);
		} break;
		case OBJECT:
			// Hashes the address, in line with equality by identity.
			value = uint32_t(std::hash<const void *>()(std::get<VariantObject>(data).get()));
			break;
		case DICTIONARY:
			value = std::get<Dictionary>(data).recursive_hash(p_recursion_count + 1);
			break;
		case ARRAY:
			value = std::get<Array>(data).recursive_hash(p_recursion_count + 1);
			break;
		default:
			break;
	}
	// Adding the type separates values with equal folds, such as true and INT 1. It goes through
	// key_type() so that a String and a StringName of the same text still agree.
	return value * 16777619u + uint32_t(key_type(type));
}

bool Variant::hash_compare(const Variant &p_other) const {
	return recursive_hash_compare(p_other, 0);
}

bool Variant::recursive_hash_compare(const Variant &p_other, int p_recursion_count) const {
	if (key_type(type) != key_type(p_other.type)) {
		return false;
	}
	switch (type) {
		case STRING:
		case STRING_NAME:
			if (type == STRING && p_other.type == STRING) {
				return std::get<String>(data) == std::get<String>(p_other.data);
			}
			// At least one side is a StringName here. For both types the conversion gives the bare
			// text, so the two compare as strings.
			return String(*this) == String(p_other);
		case FLOAT:
			return same_key_double(std::get<double>(data), std::get<double>(p_other.data));
		// Compared by component, so that a vector holding NaN also works as a key.
		case VECTOR2: {
			const Vector2 &a = std::get<Vector2>(data);
			const Vector2 &b = std::get<Vector2>(p_other.data);
			return same_key_double(a.x, b.x) && same_key_double(a.y, b.y);
		}
		case DICTIONARY:
			return std::get<Dictionary>(data).recursive_hash_compare(std::get<Dictionary>(p_other.data), p_recursion_count + 1);
		case ARRAY:
			return std::get<Array>(data).recursive_hash_compare(std::get<Array>(p_other.data), p_recursion_count + 1);
		default:
			// Plain equality suffices for NIL, BOOL, INT and OBJECT. Their tags are known to be
			// equal, since key_type() changes only STRING_NAME.
			return recursive_equal(p_other, p_recursion_count);
	}
}

// Text gets quotes only inside a container, so an array tells "1" from 1 while a string printed
// alone stays bare.
static String quoted_if_text(const Variant &p_value, int p_recursion_count) {
	if (p_value.get_type() == Variant::STRING || p_value.get_type() == Variant::STRING_NAME) {
		return "\"" + p_value.stringify(p_recursion_count) + "\"";
	}
	return p_value.stringify(p_recursion_count);
}

String Variant::stringify(int p_recursion_count) const {
	switch (type) {
		case NIL:
			return String("<null>");
		case BOOL:
			return String(std::get<bool>(data) ? "true" : "false");
		case INT:
			return String::num_int64(std::get<int64_t>(data));
		case FLOAT:
			return String::num_real(std::get<double>(data));
		case STRING:
			return std::get<String>(data);
		case STRING_NAME:
			return std::get<StringName>(data);
		case VECTOR2: {
			const Vector2 &vector = std::get<Vector2>(data);
			return "(" + String::num_real(vector.x) + ", " + String::num_real(vector.y) + ")";
		}
		case OBJECT: {
			Object *object = std::get<VariantObject>(data).get();
			return object ? object->to_string() : String("<Object#null>");
		}
		case DICTIONARY: {
			// Printing ends with a placeholder and no error, so a dictionary that contains itself
			// still gives finite text.
			if (p_recursion_count > MAX_RECURSION) {
				return String("{ ... }");
			}
			// The const reference selects the reading operator[] below, which inserts nothing.
			const Dictionary &dictionary = std::get<Dictionary>(data);
			const Array keys = dictionary.keys();
			String text = "{ ";
			for (int i = 0; i < keys.size(); i++) {
				if (i > 0) {
					text += ", ";
				}
				text += quoted_if_text(keys[i], p_recursion_count + 1) + ": " + quoted_if_text(dictionary[keys[i]], p_recursion_count + 1);
			}
			// An empty dictionary is written without inner spaces, as {}, while one entry gives {
			// "a": 1 }.
			return keys.is_empty() ? String("{}") : text + " }";
		}
		case ARRAY: {
			if (p_recursion_count > MAX_RECURSION) {
				return String("[...]");
			}
			const Array &array = std::get<Array>(data);
			String text = "[";
			for (int i = 0; i < array.size(); i++) {
				if (i > 0) {
					text += ", ";
				}
				// Adds one to the depth per nested container, so an array that contains itself
				// ends in [...].
				text += quoted_if_text(array[i], p_recursion_count + 1);
			}
			return text + "]";
		}
		default:
			return String();
	}
}
