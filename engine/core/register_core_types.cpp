/*
 * Registers the core classes with ClassDB, Object ahead of RefCounted that derives from it, and
 * hands teardown to ClassDB::cleanup().
 */
#include "core/register_core_types.h"

#include "core/math/random_number_generator.h"
#include "core/object/class_db.h"
#include "core/object/ref_counted.h"

void register_core_types() {
	GDREGISTER_CLASS(Object);
	GDREGISTER_CLASS(RefCounted);
	GDREGISTER_CLASS(RandomNumberGenerator);
}

void unregister_core_types() {
	ClassDB::cleanup();
}
