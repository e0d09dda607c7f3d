/*
 * Brings the engine up level by level and takes it down in exact reverse, so each level ends while
 * those beneath it still stand.
 */
#include "main/main.h"

#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "modules/register_module_types.h"

void Main::setup() {
	register_core_types();
	initialize_modules(MODULE_INITIALIZATION_LEVEL_CORE);
	initialize_modules(MODULE_INITIALIZATION_LEVEL_SERVERS);
	initialize_modules(MODULE_INITIALIZATION_LEVEL_SCENE);
	// Classes registered from here on belong to no engine API.
	ClassDB::set_current_api(ClassDB::API_NONE);
}

void Main::cleanup() {
	uninitialize_modules(MODULE_INITIALIZATION_LEVEL_SCENE);
	uninitialize_modules(MODULE_INITIALIZATION_LEVEL_SERVERS);
	uninitialize_modules(MODULE_INITIALIZATION_LEVEL_CORE);
	// Comes last because this frees the class database, which the modules registered into.
	unregister_core_types();
}
