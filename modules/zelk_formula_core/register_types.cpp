/*
 * Makes ZelkFormulaCore available to scripts through ClassDB.
 */
#include "register_types.h"

#include "zelk_formula_core.h"

#include "core/object/class_db.h"

void initialize_zelk_formula_core_module(ModuleInitializationLevel p_level) {
	// The engine calls this once per level, but the class must register only once.
	if (p_level != MODULE_INITIALIZATION_LEVEL_SCENE) {
		return;
	}
	GDREGISTER_CLASS(ZelkFormulaCore);
}

void uninitialize_zelk_formula_core_module(ModuleInitializationLevel p_level) {
}
