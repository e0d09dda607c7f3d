#pragma once

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"

#include <cstring>

// Stricter than ==: the same types, floats bit for bit (NaN included), and
// dictionaries with the same keys in the same order.
inline bool identical(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type()) {
		return false;
	}
	switch (p_a.get_type()) {
		case Variant::FLOAT: {
			const double a = p_a;
			const double b = p_b;
			return std::memcmp(&a, &b, sizeof(double)) == 0;
		}
		case Variant::DICTIONARY: {
			const Dictionary a = p_a;
			const Dictionary b = p_b;
			const Array a_keys = a.keys();
			const Array b_keys = b.keys();
			if (a_keys.size() != b_keys.size()) {
				return false;
			}
			for (int i = 0; i < a_keys.size(); i++) {
				if (!identical(a_keys[i], b_keys[i]) || !identical(a[a_keys[i]], b[b_keys[i]])) {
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
			return p_a == p_b;
	}
}
