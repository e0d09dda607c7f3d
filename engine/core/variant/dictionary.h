#pragma once

#include "core/typedefs.h"
#include "core/variant/array.h"

#include <memory>

class Variant;

// A handle to a shared map that keeps its keys in insertion order: copies of
// a Dictionary share its entries; only duplicate() makes a new map.
class Dictionary {
	struct Storage;
	std::shared_ptr<Storage> _p;

	// Entry by entry, each pair of values compared by p_same (equality, or sameness as keys).
	bool recursive_compare(const Dictionary &p_other, int p_recursion_count, bool (Variant::*p_same)(const Variant &, int) const) const;

public:
	Dictionary();

	int size() const;
	bool is_empty() const;
	void clear();

	// The stored value, or p_default when the key is absent; inserts nothing.
	Variant get(const Variant &p_key, const Variant &p_default) const;
	bool has(const Variant &p_key) const;
	Variant *getptr(const Variant &p_key);
	const Variant *getptr(const Variant &p_key) const;
	// Writing: a new key is appended at the end of the order, an existing one keeps its place.
	Variant &operator[](const Variant &p_key);
	// Reading: a missing key is reported and reads as null.
	const Variant &operator[](const Variant &p_key) const;

	Array keys() const;
	Array values() const;

	Dictionary duplicate(bool p_deep = false) const;
	Dictionary recursive_duplicate(bool p_deep, int p_recursion_count) const;
	bool operator==(const Dictionary &p_other) const;
	bool operator!=(const Dictionary &p_other) const { return !(*this == p_other); }
	bool recursive_equal(const Dictionary &p_other, int p_recursion_count) const;
	// As a dictionary key: by content, whatever the order of the entries.
	uint32_t recursive_hash(int p_recursion_count) const;
	bool recursive_hash_compare(const Dictionary &p_other, int p_recursion_count) const;
	const void *id() const { return _p.get(); }
};
