/*
 * Creates objects by class name, finds and lists method records, and tears the registry down.
 * Lookups start at the named class and follow inherits_ptr through its ancestors under a read
 * lock. Removal and cleanup take the write lock, because they free the method records the registry
 * owns.
 */
#include "core/object/class_db.h"

Object *ClassDB::instantiate(const StringName &p_class) {
	Object *(*creation_func)(bool) = nullptr;
	{
		Locker::Lock lock(Locker::STATE_READ);
		const ClassInfo *info = _find_class(p_class);
		ERR_FAIL_NULL_V_MSG(info, nullptr, "Cannot get class '" + String(p_class) + "'.");
		ERR_FAIL_COND_V_MSG(info->disabled || !info->creation_func, nullptr, "Class '" + String(p_class) + "' cannot be instantiated.");
		// Copied out because info may be used only while the lock is held.
		creation_func = info->creation_func;
	}
	// The creator may run class initialisation, so it is called without the lock.
	return creation_func(true);
}

static MethodInfo method_info_from_bind(const MethodBind *p_bind) {
	MethodInfo info;
	info.name = p_bind->get_name();
	info.return_val = p_bind->get_return_info();
	info.flags = p_bind->get_hint_flags();
	for (int i = 0; i < p_bind->get_argument_count(); i++) {
		info.arguments.push_back(p_bind->get_argument_info(i));
	}
	return info;
}

void ClassDB::get_method_list(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance, bool p_exclude_from_properties) {
	Locker::Lock lock(Locker::STATE_READ);
	for (const ClassInfo *info = _find_class(p_class); info; info = info->inherits_ptr) {
		for (const MethodBind *bind : info->method_order) {
			// Appends without clearing the list, and a method redefined in a subclass is listed
			// once for each class that has it.
			p_methods->push_back(method_info_from_bind(bind));
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

// The nearest class wins, so a subclass's method hides an ancestor's of the same name.
MethodBind *ClassDB::get_method(const StringName &p_class, const StringName &p_name) {
	Locker::Lock lock(Locker::STATE_READ);
	for (const ClassInfo *info = _find_class(p_class); info; info = info->inherits_ptr) {
		auto found = info->method_map.find(p_name);
		if (found != info->method_map.end()) {
			return found->second;
		}
	}
	return nullptr;
}

void ClassDB::_remove_class(const StringName &p_class) {
	Locker::Lock lock(Locker::STATE_WRITE);
	ClassInfo *info = _find_class(p_class);
	ERR_FAIL_NULL(info);
	for (MethodBind *bind : info->method_order) {
		memdelete(bind);
	}
	// Direct subclasses must be unlinked before the erase, or their inherits_ptr would dangle.
	// They become roots: with Leaf under Middle under Base, removing Middle means lookups on Leaf
	// no longer reach Base.
	for (auto &entry : classes) {
		if (entry.second.inherits_ptr == info) {
			entry.second.inherits_ptr = nullptr;
		}
	}
	classes.erase(p_class);
}

void ClassDB::cleanup() {
	Locker::Lock lock(Locker::STATE_WRITE);
	for (auto &entry : classes) {
		// The records are held by raw pointer, so clearing the map alone would leak them.
		for (MethodBind *bind : entry.second.method_order) {
			memdelete(bind);
		}
	}
	classes.clear();
	std::lock_guard<std::mutex> pool_lock(type_record_pool_mutex);
	// The pool stores the addresses of the pointers, so each pointer can be nulled where it lives
	// once its record is deleted.
	for (GDType **record : type_record_pool) {
		delete *record;
		*record = nullptr;
	}
	type_record_pool.clear();
}
