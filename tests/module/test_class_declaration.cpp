#include "tests/error_capture.h"

#include "core/math/random_number_generator.h"
#include "core/object/class_db.h"
#include "modules/zelk_formula_core/zelk_formula_core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

// Opens the protected per-instance operations to the tests; adds nothing.
class OpenCore : public ZelkFormulaCore {
	// The engine hands each notification to every class in the hierarchy that
	// declares a handler of its own, a member void _notification(int). Looked
	// up from here, where a protected handler is visible too.
	template <typename T>
	static auto own_notification_handler(int) -> decltype(&T::_notification, bool()) {
		return std::is_same_v<decltype(&T::_notification), void (ZelkFormulaCore::*)(int)>;
	}
	template <typename T>
	static bool own_notification_handler(...) {
		return false;
	}

public:
	using ZelkFormulaCore::_getv;
	using ZelkFormulaCore::_property_get_revertv;
	using ZelkFormulaCore::_setv;

	static bool declares_notification_handler() { return own_notification_handler<OpenCore>(0); }
};

static Ref<ZelkFormulaCore> make_core() {
	Ref<ZelkFormulaCore> core;
	core.instantiate();
	return core;
}

TEST(ClassDeclaration, TypeRecordNamesTheClassAndItsAncestors) {
	const GDType &type = ZelkFormulaCore::get_gdtype_static();
	EXPECT_TRUE(type.get_name() == StringName("ZelkFormulaCore"));
	ASSERT_EQ(type.get_super_type(), &RefCounted::get_gdtype_static());
	EXPECT_EQ(type.get_super_type()->get_super_type(), &Object::get_gdtype_static());
	EXPECT_EQ(Object::get_gdtype_static().get_super_type(), nullptr);
	const std::vector<StringName> expected = { "ZelkFormulaCore", "RefCounted", "Object" };
	EXPECT_EQ(type.get_name_hierarchy(), expected);
	EXPECT_TRUE(type.is_initialized());

	Ref<ZelkFormulaCore> core = make_core();
	EXPECT_EQ(&core->get_gdtype(), &type);
	EXPECT_TRUE(core->get_class() == "ZelkFormulaCore");
}

TEST(ClassDeclaration, IsClassPtrAcceptsExactlyTheClassAndItsAncestors) {
	Ref<ZelkFormulaCore> core = make_core();
	EXPECT_TRUE(core->is_class_ptr(ZelkFormulaCore::get_class_ptr_static()));
	EXPECT_TRUE(core->is_class_ptr(RefCounted::get_class_ptr_static()));
	EXPECT_TRUE(core->is_class_ptr(Object::get_class_ptr_static()));
	EXPECT_FALSE(core->is_class_ptr(RandomNumberGenerator::get_class_ptr_static()));
	EXPECT_FALSE(core->is_class_ptr(nullptr));

	EXPECT_NE(Object::cast_to<RefCounted>(core.ptr()), nullptr);
	EXPECT_EQ(Object::cast_to<RandomNumberGenerator>(core.ptr()), nullptr);
}

TEST(ClassDeclaration, PropertyListingPutsTheClassCategoryAfterOrBeforeItsParents) {
	Ref<ZelkFormulaCore> core = make_core();
	const PropertyInfo own(Variant::NIL, "ZelkFormulaCore", PROPERTY_HINT_NONE, "ZelkFormulaCore", PROPERTY_USAGE_CATEGORY);

	List<PropertyInfo> forward;
	core->get_property_list(&forward, false);
	ASSERT_EQ(forward.size(), 3u);
	EXPECT_TRUE(forward.back() == own);
	EXPECT_TRUE(std::next(forward.begin())->name == "RefCounted");
	EXPECT_EQ(forward.back().usage, 128u);

	List<PropertyInfo> reversed;
	core->get_property_list(&reversed, true);
	ASSERT_EQ(reversed.size(), 3u);
	EXPECT_TRUE(reversed.front() == own);
	EXPECT_TRUE(std::next(reversed.begin())->name == "RefCounted");
	EXPECT_TRUE(reversed.back().name == "Object");
}

TEST(ClassDeclaration, DynamicPropertyAndNotificationOperationsHandleNothing) {
	Ref<OpenCore> core = memnew(OpenCore);
	for (const char *name : { "", "traits", "value", "script" }) {
		SCOPED_TRACE(name);
		EXPECT_FALSE(core->_setv(name, Variant(1)));
		Variant untouched = "kept";
		EXPECT_FALSE(core->_getv(name, untouched));
		EXPECT_TRUE(untouched == Variant("kept"));
		EXPECT_FALSE(core->property_can_revert(name));
		EXPECT_FALSE(core->_property_get_revertv(name, untouched));
		EXPECT_TRUE(untouched == Variant("kept"));
	}

	PropertyInfo property(Variant::INT, "speed", PROPERTY_HINT_RANGE, "0,10", PROPERTY_USAGE_DEFAULT);
	const PropertyInfo before = property;
	core->validate_property(property);
	EXPECT_TRUE(property == before);

	// Notifications reach no code of the class: it declares no handler, so
	// both directions pass through its parents' only, and any code, the engine's
	// own included, leaves the instance as it was and reports nothing.
	EXPECT_FALSE(OpenCore::declares_notification_handler());
	ErrorCapture errors;
	for (int code : { int(Object::NOTIFICATION_POSTINITIALIZE), int(Object::NOTIFICATION_PREDELETE), 13, -1, 1000 }) {
		core->notification(code, false);
		core->notification(code, true);
	}
	EXPECT_TRUE(errors.reports.empty());
	EXPECT_EQ(core->get_reference_count(), 1);
	EXPECT_TRUE(core->uses_signal_mutex());
}

TEST(ClassDeclaration, TextFormIsTheEnginesDefaultOfClassNameAndInstanceId) {
	// "<ZelkFormulaCore#", the instance id written as a signed decimal
	// integer, then ">".
	const std::string prefix = "<ZelkFormulaCore#";
	const Ref<ZelkFormulaCore> first = make_core();
	const Ref<ZelkFormulaCore> second = make_core();
	for (const Ref<ZelkFormulaCore> &core : { first, second }) {
		const std::string text = core->to_string().utf8().get_data();
		SCOPED_TRACE(text);
		ASSERT_GT(text.size(), prefix.size() + 1);
		EXPECT_EQ(text.substr(0, prefix.size()), prefix);
		EXPECT_EQ(text.back(), '>');
		const std::string id_text = text.substr(prefix.size(), text.size() - prefix.size() - 1);
		const size_t first_digit = id_text[0] == '-' ? 1 : 0;
		ASSERT_LT(first_digit, id_text.size());
		EXPECT_EQ(id_text.find_first_not_of("0123456789", first_digit), std::string::npos);
		EXPECT_EQ(std::strtoll(id_text.c_str(), nullptr, 10), int64_t(uint64_t(core->get_instance_id())));
	}
	// Each instance has an id of its own, so a text of its own.
	EXPECT_FALSE(first->to_string() == second->to_string());
}

TEST(ClassDeclaration, InstancesAreFreedWithTheirLastReference) {
	static_assert(sizeof(ZelkFormulaCore) == sizeof(RefCounted), "the class adds no data");
	Ref<ZelkFormulaCore> core = make_core();
	{
		Variant held = core;
		Ref<ZelkFormulaCore> again = held;
		EXPECT_EQ(core->get_reference_count(), 3);
	}
	EXPECT_EQ(core->get_reference_count(), 1);
}

TEST(ClassDeclaration, StartUpRegistersTheClassBeforeItClosesTheCoreApi) {
	// The suite runs after Main::setup(): the class came in at the scene level,
	// while the core API was current, and the final set-up step closed it.
	EXPECT_EQ(ClassDB::get_api_type("ZelkFormulaCore"), ClassDB::API_CORE);
	EXPECT_EQ(ClassDB::get_current_api(), ClassDB::API_NONE);
	for (const char *core_class : { "Object", "RefCounted", "RandomNumberGenerator" }) {
		EXPECT_TRUE(ClassDB::can_instantiate(core_class)) << core_class;
	}
}
