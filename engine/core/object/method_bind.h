/*
 * Turns a pointer to a member function into an object that can be called with an array of
 * Variants. create_method_bind() deduces the signature, MethodSignature splits it into class,
 * return and argument types, and MethodBindT keeps the pointer and fills in the base's counts,
 * flags and type descriptions. A call checks the instance and the argument count before it
 * converts the arguments and runs the method. A new bind has its class but no name yet;
 * ClassDB::_bind_method() sets the name and files the bind under that class.
 */
#pragma once

#include "core/object/object.h"
#include "core/variant/callable.h"
#include "core/variant/variant.h"

#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// What a bound method's argument or return value is, as scripts see it.
template <typename T>
struct GetTypeInfo;

// GetTypeInfo has no general definition, so binding a method whose argument or return type lacks a
// specialization fails to compile.
#define MAKE_TYPE_INFO(m_type, m_variant_type)                                     \
	template <>                                                                    \
	struct GetTypeInfo<m_type> {                                                   \
		static PropertyInfo get_class_info() { return PropertyInfo(m_variant_type, String()); } \
	};

MAKE_TYPE_INFO(String, Variant::STRING)
MAKE_TYPE_INFO(Dictionary, Variant::DICTIONARY)

#undef MAKE_TYPE_INFO

template <>
struct GetTypeInfo<void> {
	static PropertyInfo get_class_info() { return PropertyInfo(); }
};

// Converts a call's argument to the declared type. The conversion never
// fails: a value of another type becomes that type's conversion of it.
template <typename T>
struct VariantCaster {
	static T cast(const Variant &p_variant) { return p_variant; }
};

class MethodBind {
	StringName name;
	StringName instance_class;
	uint32_t hint_flags = METHOD_FLAGS_DEFAULT;

protected:
	int argument_count = 0;
	bool _const = false;
	bool _returns = false;
	// The argument types in order, the return type last.
	std::vector<PropertyInfo> type_infos;

public:
	virtual ~MethodBind() = default;

	virtual Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Callable::CallError &r_error) const = 0;

	const StringName &get_name() const { return name; }
	void set_name(const StringName &p_name) { name = p_name; }
	const StringName &get_instance_class() const { return instance_class; }
	void set_instance_class(const StringName &p_class) { instance_class = p_class; }
	void set_hint_flags(uint32_t p_flags) { hint_flags = p_flags; }
	// The const bit is added on reading, so set_hint_flags() cannot remove it from a const method.
	uint32_t get_hint_flags() const { return hint_flags | (_const ? METHOD_FLAG_CONST : 0); }

	int get_argument_count() const { return argument_count; }
	int get_default_argument_count() const { return 0; }
	bool is_const() const { return _const; }
	bool has_return() const { return _returns; }
	// p_argument -1 is the return value.
	PropertyInfo get_argument_info(int p_argument) const { return type_infos[p_argument < 0 ? argument_count : p_argument]; }
	// With two arguments, -1 becomes index 2, the entry that describe() pushes last.
	PropertyInfo get_return_info() const { return get_argument_info(-1); }
};

template <typename M>
struct MethodSignature;

template <typename T, typename R, typename... P>
struct MethodSignature<R (T::*)(P...)> {
	using Class = T;
	using Return = R;
	using Arguments = std::tuple<std::decay_t<P>...>;
	static constexpr bool IS_CONST = false;
};

// A pointer to a const method is a different type, so it needs its own specialization.
template <typename T, typename R, typename... P>
struct MethodSignature<R (T::*)(P...) const> {
	using Class = T;
	using Return = R;
	using Arguments = std::tuple<std::decay_t<P>...>;
	static constexpr bool IS_CONST = true;
};

template <typename M>
class MethodBindT : public MethodBind {
	using Signature = MethodSignature<M>;
	using Arguments = typename Signature::Arguments;
	static constexpr int ARGUMENT_COUNT = int(std::tuple_size_v<Arguments>);

	M method;

	template <size_t... I>
	Variant call_with_converted(Object *p_object, const Variant **p_args, std::index_sequence<I...>) const {
		// static_cast makes no check, so p_object must be an instance of Class or of a class
		// derived from it.
		auto *instance = static_cast<typename Signature::Class *>(p_object);
		if constexpr (std::is_void_v<typename Signature::Return>) {
			(instance->*method)(VariantCaster<std::tuple_element_t<I, Arguments>>::cast(*p_args[I])...);
			return Variant();
		} else {
			return Variant((instance->*method)(VariantCaster<std::tuple_element_t<I, Arguments>>::cast(*p_args[I])...));
		}
	}

	template <size_t... I>
	void describe(std::index_sequence<I...>) {
		(type_infos.push_back(GetTypeInfo<std::tuple_element_t<I, Arguments>>::get_class_info()), ...);
		// A void return still pushes an entry, so the index argument_count exists for every bound
		// method.
		type_infos.push_back(GetTypeInfo<std::decay_t<typename Signature::Return>>::get_class_info());
	}

public:
	explicit MethodBindT(M p_method) :
			method(p_method) {
		argument_count = ARGUMENT_COUNT;
		_const = Signature::IS_CONST;
		_returns = !std::is_void_v<typename Signature::Return>;
		describe(std::make_index_sequence<ARGUMENT_COUNT>());
	}

	Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Callable::CallError &r_error) const override {
		// Clears what an earlier call may have left in r_error before any check can fail.
		r_error = Callable::CallError();
		if (!p_object) {
			r_error.error = Callable::CallError::CALL_ERROR_INSTANCE_IS_NULL;
			return Variant();
		}
		// There are no default arguments, so the count must match exactly: for a two-argument
		// method, one argument is too few, three are too many, and expected is 2 in both cases.
		if (p_arg_count != ARGUMENT_COUNT) {
			r_error.error = p_arg_count > ARGUMENT_COUNT ? Callable::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS : Callable::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
			r_error.expected = ARGUMENT_COUNT;
			return Variant();
		}
		return call_with_converted(p_object, p_args, std::make_index_sequence<ARGUMENT_COUNT>());
	}
};

// The record is made for the class that declares the method, named as that
// class's type record names it.
template <typename M>
MethodBind *create_method_bind(M p_method) {
	MethodBind *bind = memnew(MethodBindT<M>(p_method));
	// The class comes from the pointer's type. If B inherits a method from A, &B::method is a
	// pointer to a member of A, so the bind goes to A.
	bind->set_instance_class(MethodSignature<M>::Class::get_class_static());
	return bind;
}
