#pragma once

#include "core/math/vector2.h"
#include "core/string/string_name.h"
#include "core/string/ustring.h"
#include "core/typedefs.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"

#include <variant>

class Object;

// Holds an object for a Variant; a reference-counted object is kept alive while held.
class VariantObject {
	Object *object = nullptr;

public:
	VariantObject() = default;
	explicit VariantObject(Object *p_object);
	VariantObject(const VariantObject &p_other);
	VariantObject &operator=(const VariantObject &p_other);
	~VariantObject();
	Object *get() const { return object; }
	bool operator==(const VariantObject &p_other) const { return object == p_other.object; }
};

class Variant {
public:
	// The engine's type numbering; only some of the types have storage here.
	enum Type {
		NIL,
		BOOL,
		INT,
		FLOAT,
		STRING,
		VECTOR2,
		VECTOR2I,
		RECT2,
		RECT2I,
		VECTOR3,
		VECTOR3I,
		TRANSFORM2D,
		VECTOR4,
		VECTOR4I,
		PLANE,
		QUATERNION,
		AABB,
		BASIS,
		TRANSFORM3D,
		PROJECTION,
		COLOR,
		STRING_NAME,
		NODE_PATH,
		RID,
		OBJECT,
		CALLABLE,
		SIGNAL,
		DICTIONARY,
		ARRAY,
		PACKED_BYTE_ARRAY,
		PACKED_INT32_ARRAY,
		PACKED_INT64_ARRAY,
		PACKED_FLOAT32_ARRAY,
		PACKED_FLOAT64_ARRAY,
		PACKED_STRING_ARRAY,
		PACKED_VECTOR2_ARRAY,
		PACKED_VECTOR3_ARRAY,
		PACKED_COLOR_ARRAY,
		PACKED_VECTOR4_ARRAY,
		VARIANT_MAX
	};

	// Containers nested deeper than this are not copied, compared or printed further.
	static const int MAX_RECURSION = 100;

private:
	Type type = NIL;
	std::variant<std::monostate, bool, int64_t, double, String, Vector2, StringName, VariantObject, Dictionary, Array> data;

public:
	Variant() = default;
	Variant(bool p_bool);
	Variant(int p_int);
	Variant(long p_int);
	Variant(long long p_int);
	Variant(unsigned int p_int);
	Variant(unsigned long p_int);
	Variant(unsigned long long p_int);
	Variant(float p_float);
	Variant(double p_float);
	Variant(const char *p_string);
	Variant(const String &p_string);
	Variant(const StringName &p_name);
	Variant(const Vector2 &p_vector);
	Variant(const Object *p_object);
	Variant(const Dictionary &p_dictionary);
	Variant(const Array &p_array);

	Type get_type() const { return type; }

	// false for null and for a value equal to its type's default, true otherwise.
	bool booleanize() const;

	operator bool() const { return booleanize(); }
	operator int() const { return int(operator int64_t()); }
	operator long() const;
	operator long long() const { return operator long(); }
	operator double() const;
	operator float() const { return float(operator double()); }
	operator String() const;
	operator StringName() const;
	operator Vector2() const;
	operator Object *() const;
	operator Dictionary() const;
	operator Array() const;

	Variant duplicate(bool p_deep = false) const;
	Variant recursive_duplicate(bool p_deep, int p_recursion_count) const;

	// Same type and equal value; containers by content.
	bool operator==(const Variant &p_other) const;
	bool operator!=(const Variant &p_other) const { return !(*this == p_other); }
	bool recursive_equal(const Variant &p_other, int p_recursion_count) const;

	// Dictionary keys: same type and value, with every NaN one key and both
	// zeros one key; a String and a StringName of the same text are one key;
	// arrays and dictionaries are keys by their content, compared by these
	// same rules at every depth (a dictionary's regardless of its order);
	// objects are keys by identity.
	uint32_t hash() const;
	uint32_t recursive_hash(int p_recursion_count) const;
	bool hash_compare(const Variant &p_other) const;
	bool recursive_hash_compare(const Variant &p_other, int p_recursion_count) const;

	String stringify(int p_recursion_count = 0) const;
};
