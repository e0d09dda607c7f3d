#pragma once

#include "core/string/string_name.h"

#include <vector>

// The engine's record of a class's type: its name, its parent's record and
// the names of the class and all its ancestors, the class's own first.
class GDType {
	const GDType *super_type;
	StringName name;
	std::vector<StringName> name_hierarchy;
	bool initialized = false;

public:
	GDType(const GDType *p_super_type, const StringName &p_name);

	// Completes the record once the class is known to the class database.
	void initialize();

	const GDType *get_super_type() const { return super_type; }
	const StringName &get_name() const { return name; }
	const std::vector<StringName> &get_name_hierarchy() const { return name_hierarchy; }
	bool is_initialized() const { return initialized; }
};
