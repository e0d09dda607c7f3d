/*
 * Gives objects shared ownership through an atomic count that their holders raise and lower. A
 * pointer enters a Ref through ref_pointer(), which adds a reference, or by a move or swap, which
 * leaves the count alone; unref() drops the reference and deletes the object when it was the last
 * one. Variants use the same count, so an object can pass between the two kinds of holder.
 */
#pragma once

#include "core/object/class_db.h"
#include "core/object/object.h"

#include <atomic>
#include <utility>

class RefCounted : public Object {
	GDCLASS(RefCounted, Object);

	std::atomic<uint32_t> refcount{ 0 };

public:
	void reference();
	// True when this released the last reference: the caller then deletes the object.
	bool unreference();
	int get_reference_count() const { return int(refcount.load()); }

	RefCounted();
};

template <typename T>
class Ref {
	T *pointer = nullptr;

	void ref_pointer(T *p_pointer) {
		pointer = p_pointer;
		if (pointer) {
			pointer->reference();
		}
	}

public:
	Ref() = default;
	Ref(T *p_pointer) { ref_pointer(p_pointer); }
	Ref(const Ref &p_other) { ref_pointer(p_other.pointer); }
	Ref(Ref &&p_other) :
			pointer(std::exchange(p_other.pointer, nullptr)) {}
	template <typename U>
	Ref(const Ref<U> &p_other) { ref_pointer(Object::cast_to<T>(p_other.ptr())); }
	// Anything that does not hold a T gives a null reference.
	Ref(const Variant &p_variant) { ref_pointer(Object::cast_to<T>(static_cast<Object *>(p_variant))); }
	~Ref() { unref(); }

	// Taking p_other by value secures the new reference before the old one is dropped, which
	// happens as p_other is destroyed. Assigning a Ref to itself therefore never brings the count
	// to zero.
	Ref &operator=(Ref p_other) {
		std::swap(pointer, p_other.pointer);
		return *this;
	}

	void unref() {
		if (pointer && pointer->unreference()) {
			memdelete(pointer);
		}
		pointer = nullptr;
	}
	// The new object starts at count 0 and the temporary Ref raises it to 1.
	void instantiate() { *this = Ref(memnew(T)); }

	T *ptr() const { return pointer; }
	T *operator->() const { return pointer; }
	T &operator*() const { return *pointer; }
	bool is_null() const { return pointer == nullptr; }
	bool is_valid() const { return pointer != nullptr; }
	bool operator==(const Ref &p_other) const { return pointer == p_other.pointer; }
	bool operator!=(const Ref &p_other) const { return pointer != p_other.pointer; }
	operator Variant() const { return Variant(static_cast<const Object *>(pointer)); }
};

template <typename T>
struct GetTypeInfo<Ref<T>> {
	static PropertyInfo get_class_info() { return PropertyInfo(Variant::OBJECT, String(), PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_DEFAULT, T::get_class_static()); }
};

template <typename T>
struct VariantCaster<Ref<T>> {
	static Ref<T> cast(const Variant &p_variant) { return Ref<T>(p_variant); }
};
