#pragma once

#include "core/math/vector2.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"

#include <cstdint>
#include <cstring>

inline uint64_t float_bits(double p_value) {
	uint64_t bits;
	std::memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

// Deep equality that tells apart what == does not: floats by their bits (so
// NaN equals itself and -0.0 differs from 0.0), dictionaries in key order,
// objects by identity.
inline bool identical(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type()) {
		return false;
	}
	switch (p_a.get_type()) {
		case Variant::FLOAT:
			return float_bits(p_a) == float_bits(p_b);
		case Variant::VECTOR2: {
			const Vector2 a = p_a;
			const Vector2 b = p_b;
			return std::memcmp(&a.x, &b.x, sizeof(float)) == 0 && std::memcmp(&a.y, &b.y, sizeof(float)) == 0;
		}
		case Variant::DICTIONARY: {
			const Dictionary a = p_a;
			const Dictionary b = p_b;
			if (a.size() != b.size()) {
				return false;
			}
			const Array a_keys = a.keys();
			const Array b_keys = b.keys();
			const Array a_values = a.values();
			const Array b_values = b.values();
			for (int i = 0; i < a_keys.size(); i++) {
				if (!identical(a_keys[i], b_keys[i]) || !identical(a_values[i], b_values[i])) {
					return false;
				}
			}
			return true;
		}
		case Variant::ARRAY: {
			const Array a = p_a;
			const Array b = p_b;
			if (a.size() != b.size()) {
				return false;
			}
			for (int i = 0; i < a.size(); i++) {
				if (!identical(a[i], b[i])) {
					return false;
				}
			}
			return true;
		}
		default:
			// Nil, bool, int, String and StringName by value, objects by
			// identity: there == is exact already.
			return p_a == p_b;
	}
}
