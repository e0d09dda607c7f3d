/*
 * Checks what scripts see of the class, mostly by looking its methods up by name in ClassDB
 * instead of calling them from C++. The bound signatures are compared with a hand-written table,
 * and call_bound then passes Variant arguments through the binding to show how they are converted.
 * Other tests pin the contract fingerprint, the handling of input that is not a generator, and the
 * errors for calls the binding rejects. The class must already be registered when these tests run,
 * because every lookup goes by its name.
 */
#include "tests/error_capture.h"

#include "core/math/random_number_generator.h"
#include "core/object/class_db.h"
#include "modules/zelk_formula_core/zelk_formula_core.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ExpectedMethod {
	const char *name;
	std::vector<Variant::Type> arguments;
	Variant::Type returns;
	bool is_const;
};

// Rows stand in binding order, because the method list test walks this table and the ClassDB list
// in step; a method bound in another place needs its row moved too.
const ExpectedMethod EXPECTED_METHODS[] = {
	{ "resolve", { Variant::DICTIONARY, Variant::DICTIONARY, Variant::DICTIONARY, Variant::DICTIONARY, Variant::STRING }, Variant::DICTIONARY, false },
	{ "clearance_budget", { Variant::DICTIONARY, Variant::STRING }, Variant::DICTIONARY, false },
	{ "build_observations", { Variant::DICTIONARY, Variant::DICTIONARY, Variant::DICTIONARY }, Variant::DICTIONARY, false },
	{ "create_traits", { Variant::OBJECT }, Variant::DICTIONARY, false },
	{ "contract", {}, Variant::STRING, true },
};

// Calls a bound method on a fresh instance, as a script would. The name must be a bound one, since
// the looked-up method is used directly. A failed call is recorded as a test failure, but the
// result is still returned.
Variant call_bound(const char *p_method, const std::vector<Variant> &p_args) {
	Ref<ZelkFormulaCore> core;
	core.instantiate();
	std::vector<const Variant *> pointers;
	for (const Variant &arg : p_args) {
		// The binding takes pointers, not values; these point into p_args, which outlives the
		// call.
		pointers.push_back(&arg);
	}
	Callable::CallError error;
	const Variant result = ClassDB::get_method("ZelkFormulaCore", p_method)->call(core.ptr(), pointers.data(), int(pointers.size()), error);
	EXPECT_EQ(error.error, Callable::CallError::CALL_OK);
	return result;
}

} // namespace

TEST(ScriptInterface, MethodListHoldsTheFiveMethodsInBindingOrder) {
	List<MethodInfo> methods;
	ClassDB::get_method_list("ZelkFormulaCore", &methods, true);
	// Stops the test on a mismatch, since the loop below advances the method iterator once per row
	// and would otherwise run past the end of a shorter list.
	ASSERT_EQ(methods.size(), std::size(EXPECTED_METHODS));

	auto method = methods.begin();
	for (const ExpectedMethod &expected : EXPECTED_METHODS) {
		SCOPED_TRACE(expected.name);
		EXPECT_TRUE(method->name == expected.name);
		EXPECT_EQ(method->return_val.type, expected.returns);
		EXPECT_EQ(method->flags, uint32_t(METHOD_FLAGS_DEFAULT | (expected.is_const ? METHOD_FLAG_CONST : 0)));
		EXPECT_TRUE(method->default_arguments.empty());
		ASSERT_EQ(method->arguments.size(), expected.arguments.size());
		auto argument = method->arguments.begin();
		for (Variant::Type type : expected.arguments) {
			EXPECT_EQ(argument->type, type);
			EXPECT_TRUE(argument->name.is_empty());
			// Only an object argument carries a class name. In the table that is the one argument
			// of create_traits; for dictionaries and strings the name must be empty.
			const StringName class_name = type == Variant::OBJECT ? StringName("RandomNumberGenerator") : StringName();
			EXPECT_TRUE(argument->class_name == class_name);
			++argument;
		}

		const MethodBind *bind = ClassDB::get_method("ZelkFormulaCore", expected.name);
		ASSERT_NE(bind, nullptr);
		EXPECT_EQ(bind->is_const(), expected.is_const);
		EXPECT_TRUE(bind->has_return());
		EXPECT_EQ(bind->get_argument_count(), int(expected.arguments.size()));
		EXPECT_EQ(bind->get_default_argument_count(), 0);
		EXPECT_TRUE(bind->get_instance_class() == StringName("ZelkFormulaCore"));
		++method;
	}
}

TEST(ScriptInterface, TheClassDeclaresNoPropertyOfItsOwn) {
	Ref<ZelkFormulaCore> core;
	core.instantiate();
	List<PropertyInfo> properties;
	core->get_property_list(&properties);
	// Category entries are headings in the property list. A real property would carry other usage
	// flags, fail the exact comparison and have its name printed.
	for (const PropertyInfo &property : properties) {
		EXPECT_EQ(property.usage, uint32_t(PROPERTY_USAGE_CATEGORY)) << property.name.utf8().get_data();
	}
}

TEST(ScriptInterface, ContractIsThePinnedFingerprintOfSixtyFourLowerCaseHexDigits) {
	Ref<ZelkFormulaCore> first;
	first.instantiate();
	Ref<ZelkFormulaCore> second;
	second.instantiate();
	const String fingerprint = first->contract();

	ASSERT_EQ(fingerprint.length(), 64);
	for (int i = 0; i < fingerprint.length(); i++) {
		const char32_t digit = fingerprint[i];
		EXPECT_TRUE((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f')) << i;
	}
	// Neither a repeated call nor another instance may change the fingerprint.
	EXPECT_TRUE(first->contract() == fingerprint);
	EXPECT_TRUE(second->contract() == fingerprint);
	EXPECT_TRUE(Variant(call_bound("contract", {})) == Variant(fingerprint));
	// The fingerprint is the module's contract with its callers: it changes
	// only on purpose, and this line with it.
	EXPECT_STREQ(fingerprint.utf8().get_data(), "6bae14f56606b8d9033c3e3191b2a051b12f8754ae9dec0f0d3dbb1c74026744");
}

TEST(ScriptInterface, BindingConvertsArgumentsToTheDeclaredTypes) {
	const Variant not_dictionaries[] = { Variant(), Variant(3), Variant("traits"), Variant(Array()), Variant(Vector2(1, 2)) };
	for (const Variant &value : not_dictionaries) {
		SCOPED_TRACE(value.stringify().utf8().get_data());
		// A value of the wrong type must act exactly like an empty dictionary, so each result is
		// compared with that of a call given empty ones.
		EXPECT_TRUE(call_bound("build_observations", { value, value, value }) == call_bound("build_observations", { Dictionary(), Dictionary(), Dictionary() }));
		EXPECT_TRUE(call_bound("clearance_budget", { value, "victory" }) == call_bound("clearance_budget", { Dictionary(), "victory" }));
		EXPECT_TRUE(call_bound("resolve", { value, value, value, value, "victory" }) == call_bound("resolve", { Dictionary(), Dictionary(), Dictionary(), Dictionary(), "victory" }));
	}

	// The outcome arrives as the text form of whatever was passed.
	Dictionary counters;
	Dictionary initial;
	initial[0] = 3;
	counters["initial_enemy_counts"] = initial;
	counters["objective_cleared"] = true;
	const Dictionary by_name = call_bound("clearance_budget", { counters, StringName("victory") });
	EXPECT_TRUE(by_name["successful_clearance"] == Variant(true));
	// The counters are unchanged, so the outcome alone decides: 7 arrives as the text "7", which
	// does not count as a successful clearance, while the name "victory" did.
	const Dictionary by_number = call_bound("clearance_budget", { counters, 7 });
	EXPECT_TRUE(by_number["successful_clearance"] == Variant(false));
}

TEST(ScriptInterface, AnythingButAGeneratorTakesTheNullGeneratorPath) {
	Ref<RefCounted> not_a_generator;
	not_a_generator.instantiate();
	// The last value is a valid object of the wrong class, so it shows that the type is checked
	// and not just whether an object was passed.
	const Variant values[] = { Variant(), Variant(42), Variant("seed"), Variant(Dictionary()), Variant(not_a_generator) };
	for (const Variant &value : values) {
		SCOPED_TRACE(value.stringify().utf8().get_data());
		// Made anew for each value, so that exactly one report can be expected every time.
		ErrorCapture errors;
		const Dictionary traits = call_bound("create_traits", { value });
		EXPECT_TRUE(traits.is_empty());
		ASSERT_EQ(errors.reports.size(), 1u);
		EXPECT_EQ(errors.reports[0].error, "Condition \"rng.is_null()\" is true. Returning: Dictionary()");
	}

	Ref<RandomNumberGenerator> rng;
	rng.instantiate();
	EXPECT_EQ(Dictionary(call_bound("create_traits", { rng })).size(), 6);
}

TEST(ScriptInterface, WrongArgumentCountsAreCallErrors) {
	Ref<ZelkFormulaCore> core;
	core.instantiate();
	const Variant argument = Dictionary();
	// One dictionary serves for all six slots, as these calls are rejected before its contents
	// matter; the count passed to each call says how many slots are used.
	const Variant *arguments[] = { &argument, &argument, &argument, &argument, &argument, &argument };
	Callable::CallError error;

	// resolve has five parameters and no defaults, so four arguments are one too few and the error
	// names five as the expected count.
	const Variant few = ClassDB::get_method("ZelkFormulaCore", "resolve")->call(core.ptr(), arguments, 4, error);
	EXPECT_EQ(error.error, Callable::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
	EXPECT_EQ(error.expected, 5);
	EXPECT_EQ(few.get_type(), Variant::NIL);

	ClassDB::get_method("ZelkFormulaCore", "contract")->call(core.ptr(), arguments, 1, error);
	EXPECT_EQ(error.error, Callable::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS);

	// Zero arguments is the right count for contract, which leaves the null instance as the only
	// thing to report.
	ClassDB::get_method("ZelkFormulaCore", "contract")->call(nullptr, arguments, 0, error);
	EXPECT_EQ(error.error, Callable::CallError::CALL_ERROR_INSTANCE_IS_NULL);
}
