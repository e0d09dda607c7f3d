// Module entry and registration, from a class database that holds only the
// engine's core types: each test here relies on the ones before it, in order.
#include "tests/error_capture.h"

#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "modules/zelk_formula_core/register_types.h"
#include "modules/zelk_formula_core/zelk_formula_core.h"

#include <gtest/gtest.h>

#include <cstdlib>

static const ModuleInitializationLevel ALL_LEVELS[] = {
	MODULE_INITIALIZATION_LEVEL_CORE,
	MODULE_INITIALIZATION_LEVEL_SERVERS,
	MODULE_INITIALIZATION_LEVEL_SCENE,
	MODULE_INITIALIZATION_LEVEL_EDITOR,
};

static std::vector<const MethodBind *> bound_methods() {
	std::vector<const MethodBind *> binds;
	for (const char *name : { "resolve", "clearance_budget", "build_observations", "create_traits", "contract" }) {
		binds.push_back(ClassDB::get_method("ZelkFormulaCore", name));
	}
	return binds;
}

TEST(ModuleEntry, LevelsOtherThanSceneRegisterNothing) {
	for (ModuleInitializationLevel level : { MODULE_INITIALIZATION_LEVEL_CORE, MODULE_INITIALIZATION_LEVEL_SERVERS, MODULE_INITIALIZATION_LEVEL_EDITOR }) {
		initialize_zelk_formula_core_module(level);
		EXPECT_FALSE(ClassDB::class_exists("ZelkFormulaCore")) << "level " << level;
	}
}

TEST(ModuleEntry, SceneLevelRegistersTheClassAsACoreClass) {
	ErrorCapture errors;
	initialize_zelk_formula_core_module(MODULE_INITIALIZATION_LEVEL_SCENE);

	EXPECT_TRUE(ClassDB::class_exists("ZelkFormulaCore"));
	EXPECT_TRUE(ClassDB::get_parent_class("ZelkFormulaCore") == StringName("RefCounted"));
	EXPECT_TRUE(ClassDB::can_instantiate("ZelkFormulaCore"));
	EXPECT_FALSE(ClassDB::is_abstract("ZelkFormulaCore"));
	EXPECT_FALSE(ClassDB::is_virtual("ZelkFormulaCore"));
	EXPECT_TRUE(ClassDB::is_class_exposed("ZelkFormulaCore"));
	EXPECT_EQ(ClassDB::get_api_type("ZelkFormulaCore"), ClassDB::API_CORE);
	EXPECT_EQ(ClassDB::get_class_ptr("ZelkFormulaCore"), ZelkFormulaCore::get_class_ptr_static());

	List<MethodInfo> methods;
	ClassDB::get_method_list("ZelkFormulaCore", &methods, true);
	EXPECT_EQ(methods.size(), 5u);
	EXPECT_TRUE(errors.reports.empty());
}

TEST(ModuleEntry, SecondSceneLevelCallBindsNothingAgain) {
	const std::vector<const MethodBind *> before = bound_methods();
	ErrorCapture errors;
	initialize_zelk_formula_core_module(MODULE_INITIALIZATION_LEVEL_SCENE);

	EXPECT_TRUE(errors.reports.empty());
	EXPECT_EQ(bound_methods(), before);
	List<MethodInfo> methods;
	ClassDB::get_method_list("ZelkFormulaCore", &methods, true);
	EXPECT_EQ(methods.size(), 5u);
	EXPECT_TRUE(ClassDB::can_instantiate("ZelkFormulaCore"));
	EXPECT_TRUE(ClassDB::is_class_exposed("ZelkFormulaCore"));
	EXPECT_EQ(ClassDB::get_api_type("ZelkFormulaCore"), ClassDB::API_CORE);
}

TEST(ModuleEntry, DeinitialisationAtAnyLevelLeavesTheClassWorking) {
	Ref<ZelkFormulaCore> before = Object::cast_to<ZelkFormulaCore>(ClassDB::instantiate("ZelkFormulaCore"));
	for (ModuleInitializationLevel level : ALL_LEVELS) {
		uninitialize_zelk_formula_core_module(level);
	}
	EXPECT_TRUE(ClassDB::class_exists("ZelkFormulaCore"));
	EXPECT_TRUE(ClassDB::can_instantiate("ZelkFormulaCore"));
	Ref<ZelkFormulaCore> after = Object::cast_to<ZelkFormulaCore>(ClassDB::instantiate("ZelkFormulaCore"));
	ASSERT_TRUE(before.is_valid() && after.is_valid());
	EXPECT_EQ(before->contract(), after->contract());
	EXPECT_EQ(bound_methods().size(), 5u);
}

TEST(ModuleEntry, CreatorRunsPostInitialisationOnlyWhenAsked) {
	static_assert(sizeof(ZelkFormulaCore) == sizeof(RefCounted), "the class adds no data");
	for (bool notify : { false, true }) {
		Object *object = ClassDB::creator<ZelkFormulaCore>(notify);
		Ref<ZelkFormulaCore> core = Object::cast_to<ZelkFormulaCore>(object);
		ASSERT_TRUE(core.is_valid());
		EXPECT_EQ(core->is_postinitialized(), notify);
		EXPECT_EQ(&core->get_gdtype(), &ZelkFormulaCore::get_gdtype_static());
		EXPECT_TRUE(core->get_class() == "ZelkFormulaCore");
		EXPECT_EQ(core->get_reference_count(), 1);
	}
	EXPECT_EQ(bound_methods().size(), 5u);
}

TEST(ModuleEntry, ASecondClassUnderTheSameNameIsRefused) {
	ErrorCapture errors;
	ClassDB::_add_class(ZelkFormulaCore::get_gdtype_static(), &RefCounted::get_gdtype_static());
	ASSERT_EQ(errors.reports.size(), 1u);
	EXPECT_EQ(errors.reports[0].message, "Class 'ZelkFormulaCore' already exists.");
	EXPECT_EQ(bound_methods().size(), 5u);
}

// Should the class database lose the record of the (already initialised)
// class, registration reports that and leaves the class out.
TEST(ModuleEntryDeathTest, RegistrationWithoutARecordReportsAndReturns) {
	EXPECT_EXIT(
			{
				initialize_zelk_formula_core_module(MODULE_INITIALIZATION_LEVEL_SCENE);
				ClassDB::_remove_class("ZelkFormulaCore");
				ErrorCapture errors;
				initialize_zelk_formula_core_module(MODULE_INITIALIZATION_LEVEL_SCENE);
				const bool reported = errors.reports.size() == 1 &&
						errors.reports[0].error == "Parameter \"t\" is null." &&
						errors.reports[0].message.empty() &&
						errors.reports[0].function == "register_class" &&
						errors.reports[0].file == "core/object/class_db.h" &&
						errors.reports[0].line == 250 &&
						!errors.reports[0].editor_notify &&
						errors.reports[0].type == ERR_HANDLER_ERROR;
				std::exit(reported && !ClassDB::class_exists("ZelkFormulaCore") ? 0 : 1);
			},
			testing::ExitedWithCode(0), "");
}

int main(int argc, char **argv) {
	testing::InitGoogleTest(&argc, argv);
	// The death test's child executes this binary again and runs that test alone,
	// from a class database that holds the core types only. Under a user-mode
	// emulator the kernel cannot execute the binary (it is of another machine), so
	// there the child is forked without executing anything. That is as sound: death
	// tests run before all others, so the forked child has the same class database,
	// and no other thread is running yet that could hold a lock across the fork.
#ifdef ZELK_TESTS_RUN_UNDER_EMULATOR
	GTEST_FLAG_SET(death_test_style, "fast");
#else
	GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
	register_core_types();
	const int result = RUN_ALL_TESTS();
	unregister_core_types();
	return result;
}
