/*
 * Builds a type record's ancestor list by copying the parent's finished list after the class's own
 * name, and lets initialize() take effect only once.
 */
#include "core/object/gdtype.h"

#include "core/error/error_macros.h"

GDType::GDType(const GDType *p_super_type, const StringName &p_name) :
		super_type(p_super_type), name(p_name) {
	name_hierarchy.push_back(name);
	if (super_type) {
		const std::vector<StringName> &inherited = super_type->get_name_hierarchy();
		name_hierarchy.insert(name_hierarchy.end(), inherited.begin(), inherited.end());
	}
}

void GDType::initialize() {
	ERR_FAIL_COND_MSG(initialized, "The type record of '" + String(name) + "' is already initialized.");
	initialized = true;
}
