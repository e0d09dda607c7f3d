/*
 * Implements a dictionary as a handle to a shared tsl::ordered_map, which finds keys by
 * Variant::hash() and matches them by Variant::hash_compare(). Reads go through lookups that
 * insert nothing; only the non-const operator[] adds an entry. Deep duplication, comparison and
 * hashing pass through Variant, which calls back here for nested dictionaries with a growing depth
 * that bounds the descent.
 */
#include "core/variant/dictionary.h"

#include "core/error/error_macros.h"
#include "core/variant/variant.h"

#include <tsl/ordered_map.h>

// Has to agree with VariantKeyEqual: two keys that compare equal must hash alike, or a lookup
// would miss a stored entry.
struct VariantKeyHasher {
	size_t operator()(const Variant &p_key) const { return p_key.hash(); }
};

struct VariantKeyEqual {
	bool operator()(const Variant &p_a, const Variant &p_b) const { return p_a.hash_compare(p_b); }
};

// Being defined here keeps the map library, and the need for a complete Variant, out of the
// header.
struct Dictionary::Storage {
	tsl::ordered_map<Variant, Variant, VariantKeyHasher, VariantKeyEqual> map;
};

Dictionary::Dictionary() :
		_p(std::make_shared<Storage>()) {}

int Dictionary::size() const {
	return int(_p->map.size());
}

bool Dictionary::is_empty() const {
	return _p->map.empty();
}

// Empties the shared map, so every Dictionary that shares it becomes empty too.
void Dictionary::clear() {
	_p->map.clear();
}

Variant Dictionary::get(const Variant &p_key, const Variant &p_default) const {
	const Variant *value = getptr(p_key);
	return value ? *value : p_default;
}

bool Dictionary::has(const Variant &p_key) const {
	return _p->map.find(p_key) != _p->map.end();
}

Variant *Dictionary::getptr(const Variant &p_key) {
	auto found = _p->map.find(p_key);
	// The map's iterator shows its pair as const; value() is the way to a writable value.
	return found == _p->map.end() ? nullptr : &found.value();
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	auto found = _p->map.find(p_key);
	return found == _p->map.end() ? nullptr : &found->second;
}

Variant &Dictionary::operator[](const Variant &p_key) {
	// An absent key is added with a default Variant, which the caller can then overwrite through
	// the reference.
	return _p->map[p_key];
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	static const Variant missing;
	const Variant *value = getptr(p_key);
	ERR_FAIL_NULL_V_MSG(value, missing, "The dictionary holds no value for the key " + p_key.stringify() + ".");
	return *value;
}

Array Dictionary::keys() const {
	Array keys;
	for (const auto &entry : _p->map) {
		keys.push_back(entry.first);
	}
	return keys;
}

Array Dictionary::values() const {
	Array values;
	for (const auto &entry : _p->map) {
		values.push_back(entry.second);
	}
	return values;
}

Dictionary Dictionary::duplicate(bool p_deep) const {
	return recursive_duplicate(p_deep, 0);
}

Dictionary Dictionary::recursive_duplicate(bool p_deep, int p_recursion_count) const {
	Dictionary copy;
	if (p_recursion_count > Variant::MAX_RECURSION) {
		ERR_PRINT("Max recursion reached");
		return copy;
	}
	for (const auto &entry : _p->map) {
		if (p_deep) {
			// Keys are duplicated as well as values. The walk follows insertion order, so the copy
			// keeps that order.
			copy[entry.first.recursive_duplicate(true, p_recursion_count + 1)] = entry.second.recursive_duplicate(true, p_recursion_count + 1);
		} else {
			copy[entry.first] = entry.second;
		}
	}
	return copy;
}

bool Dictionary::operator==(const Dictionary &p_other) const {
	return recursive_equal(p_other, 0);
}

bool Dictionary::recursive_equal(const Dictionary &p_other, int p_recursion_count) const {
	return recursive_compare(p_other, p_recursion_count, &Variant::recursive_equal);
}

bool Dictionary::recursive_compare(const Dictionary &p_other, int p_recursion_count, bool (Variant::*p_same)(const Variant &, int) const) const {
	if (_p == p_other._p) {
		return true;
	}
	// With equal sizes, finding each key of this map in the other is enough, and no pass the other
	// way is needed.
	if (size() != p_other.size()) {
		return false;
	}
	if (p_recursion_count > Variant::MAX_RECURSION) {
		ERR_PRINT("Max recursion reached");
		return true;
	}
	for (const auto &entry : _p->map) {
		// Keys are matched by hash_compare() whichever p_same is given, so only the values feel
		// the difference. Two separate maps {1: NaN} are unequal under == but the same as keys.
		const Variant *other = p_other.getptr(entry.first);
		if (!other || !(entry.second.*p_same)(*other, p_recursion_count + 1)) {
			return false;
		}
	}
	return true;
}

uint32_t Dictionary::recursive_hash(int p_recursion_count) const {
	if (p_recursion_count > Variant::MAX_RECURSION) {
		ERR_PRINT("Max recursion reached");
		return 0;
	}
	// A sum of the entries' hashes, so that the order does not count.
	uint32_t sum = 0;
	for (const auto &entry : _p->map) {
		// The factor tells key from value: with hashes a and b, {a: b} adds 31a + b while {b: a}
		// adds 31b + a.
		sum += entry.first.recursive_hash(p_recursion_count + 1) * 31u + entry.second.recursive_hash(p_recursion_count + 1);
	}
	return sum * 31u + uint32_t(size());
}

bool Dictionary::recursive_hash_compare(const Dictionary &p_other, int p_recursion_count) const {
	return recursive_compare(p_other, p_recursion_count, &Variant::recursive_hash_compare);
}
