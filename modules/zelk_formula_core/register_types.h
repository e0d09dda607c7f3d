/*
 * Declares the hooks that the engine's module registration calls at each level.
 */
#pragma once

#include "modules/register_module_types.h"

void initialize_zelk_formula_core_module(ModuleInitializationLevel p_level);
void uninitialize_zelk_formula_core_module(ModuleInitializationLevel p_level);
