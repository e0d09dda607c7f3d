/*
 * Implements an array as a handle to a shared vector, so a change made through one copy shows in
 * the others. Deep duplication, comparison and hashing call the matching Variant method on the
 * elements, which comes back here for nested arrays. The depth passed along ends that descent once
 * it exceeds Variant::MAX_RECURSION.
 */
#include "core/variant/array.h"

#include "core/error/error_macros.h"
#include "core/variant/variant.h"

Array::Array() :
		_p(std::make_shared<std::vector<Variant>>()) {}

int Array::size() const {
	return int(_p->size());
}

bool Array::is_empty() const {
	return _p->empty();
}

void Array::push_back(const Variant &p_value) {
	_p->push_back(p_value);
}

Variant &Array::operator[](int p_index) {
	static Variant out_of_range;
	ERR_FAIL_COND_V(p_index < 0 || p_index >= size(), out_of_range);
	return (*_p)[size_t(p_index)];
}

const Variant &Array::operator[](int p_index) const {
	// Static because the caller receives a reference, which must outlive this call.
	static const Variant out_of_range;
	ERR_FAIL_COND_V(p_index < 0 || p_index >= size(), out_of_range);
	return (*_p)[size_t(p_index)];
}

Array Array::duplicate(bool p_deep) const {
	return recursive_duplicate(p_deep, 0);
}

Array Array::recursive_duplicate(bool p_deep, int p_recursion_count) const {
	Array copy;
	// Past the limit the copy stays empty, so duplicating an array that contains itself ends in a
	// finite nest.
	if (p_recursion_count > Variant::MAX_RECURSION) {
		ERR_PRINT("Max recursion reached");
		return copy;
	}
	for (const Variant &element : *_p) {
		copy.push_back(p_deep ? element.recursive_duplicate(true, p_recursion_count + 1) : element);
	}
	return copy;
}

bool Array::operator==(const Array &p_other) const {
	return recursive_equal(p_other, 0);
}

bool Array::recursive_equal(const Array &p_other, int p_recursion_count) const {
	return recursive_compare(p_other, p_recursion_count, &Variant::recursive_equal);
}

bool Array::recursive_compare(const Array &p_other, int p_recursion_count, bool (Variant::*p_same)(const Variant &, int) const) const {
	// Handles to one vector match without a look at the elements, so an array holding NaN still
	// equals itself.
	if (_p == p_other._p) {
		return true;
	}
	if (size() != p_other.size()) {
		return false;
	}
	// A pair nested too deep counts as the same, which leaves the result to the elements compared
	// elsewhere.
	if (p_recursion_count > Variant::MAX_RECURSION) {
		ERR_PRINT("Max recursion reached");
		return true;
	}
	for (int i = 0; i < size(); i++) {
		if (!((*_p)[size_t(i)].*p_same)((*p_other._p)[size_t(i)], p_recursion_count + 1)) {
			return false;
		}
	}
	return true;
}

uint32_t Array::recursive_hash(int p_recursion_count) const {
	if (p_recursion_count > Variant::MAX_RECURSION) {
		ERR_PRINT("Max recursion reached");
		return 0;
	}
	// Order counts, since each step multiplies what came before: two elements hashing to a and b
	// give (2 * 31 + a) * 31 + b.
	uint32_t hash = uint32_t(size());
	for (const Variant &element : *_p) {
		hash = hash * 31u + element.recursive_hash(p_recursion_count + 1);
	}
	return hash;
}

bool Array::recursive_hash_compare(const Array &p_other, int p_recursion_count) const {
	return recursive_compare(p_other, p_recursion_count, &Variant::recursive_hash_compare);
}
