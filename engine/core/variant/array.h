#pragma once

#include "core/typedefs.h"

#include <memory>
#include <vector>

class Variant;

// A handle to a shared list of values: copies of an Array share its elements.
class Array {
	std::shared_ptr<std::vector<Variant>> _p;

	// Element by element, each pair compared by p_same (equality, or sameness as keys).
	bool recursive_compare(const Array &p_other, int p_recursion_count, bool (Variant::*p_same)(const Variant &, int) const) const;

public:
	Array();

	int size() const;
	bool is_empty() const;
	void push_back(const Variant &p_value);
	Variant &operator[](int p_index);
	const Variant &operator[](int p_index) const;

	Array duplicate(bool p_deep = false) const;
	Array recursive_duplicate(bool p_deep, int p_recursion_count) const;
	bool operator==(const Array &p_other) const;
	bool operator!=(const Array &p_other) const { return !(*this == p_other); }
	bool recursive_equal(const Array &p_other, int p_recursion_count) const;
	// As a dictionary key: by content, element by element.
	uint32_t recursive_hash(int p_recursion_count) const;
	bool recursive_hash_compare(const Array &p_other, int p_recursion_count) const;
	const void *id() const { return _p.get(); }
};
