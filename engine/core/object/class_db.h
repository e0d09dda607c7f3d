#pragma once

#include "core/error/error_macros.h"
#include "core/object/gdtype.h"
#include "core/object/method_bind.h"
#include "core/object/object.h"
#include "core/string/string_name.h"
#include "core/templates/list.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// The name under which a method is bound. Methods here are bound without
// argument names.
struct MethodDefinition {
	StringName name;
};

inline MethodDefinition D_METHOD(const char *p_name) {
	return MethodDefinition{ StringName(p_name) };
}

// The engine's registry of classes: for each class its parent, its bound
// methods, its creator and how it is exposed.
class ClassDB {
public:
	enum APIType {
		API_CORE,
		API_EDITOR,
		API_EXTENSION,
		API_EDITOR_EXTENSION,
		API_NONE,
	};

	struct ClassInfo {
		APIType api = API_NONE;
		ClassInfo *inherits_ptr = nullptr;
		void *class_ptr = nullptr;
		const GDType *gdtype = nullptr;
		std::unordered_map<StringName, MethodBind *> method_map;
		// The bound methods in the order they were bound.
		std::vector<MethodBind *> method_order;
		StringName name;
		StringName inherits;
		bool disabled = false;
		bool exposed = false;
		bool is_virtual = false;
		bool is_runtime = false;
		Object *(*creation_func)(bool) = nullptr;
	};

	// A readers-writer lock that its writer may take again, in either mode:
	// registration holds it while class initialisation adds and binds.
	class Locker {
		static inline std::shared_mutex mutex;
		static inline std::atomic<std::thread::id> writer;

	public:
		enum State {
			STATE_READ,
			STATE_WRITE,
		};

		class Lock {
			State state;
			bool reentered;

		public:
			explicit Lock(State p_state);
			~Lock();
			Lock(const Lock &) = delete;
			Lock &operator=(const Lock &) = delete;
		};
	};

private:
	static inline std::unordered_map<StringName, ClassInfo> classes;
	static inline APIType current_api = API_CORE;
	static inline std::mutex type_record_pool_mutex;
	static inline std::vector<GDType **> type_record_pool;

	static ClassInfo *_find_class(const StringName &p_class);
	static MethodBind *_bind_method(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &p_definition);

public:
	// Makes a new instance as the class database does for every instance of
	// T: constructed, given its type record and class initialisation, and
	// post-initialised only when p_notify_postinitialize is true.
	template <typename T>
	static Object *creator(bool p_notify_postinitialize) {
		Object *object = new T;
		object->_initialize();
		if (p_notify_postinitialize) {
			object->_postinitialize();
		}
		return object;
	}

	// Adds a class under its type record's name; the parent is linked when it
	// is registered already. A name can be added once.
	static void _add_class(const GDType &p_type, const GDType *p_parent);

	// Type records live until cleanup(), which frees them and clears the pointers.
	static void _add_type_record_to_autorelease(GDType **p_record);

	template <typename M>
	static MethodBind *bind_method(const MethodDefinition &p_definition, M p_method) {
		return _bind_method(METHOD_FLAGS_DEFAULT, create_method_bind(p_method), p_definition);
	}

	static void set_current_api(APIType p_api);
	static APIType get_current_api();

	static bool class_exists(const StringName &p_class);
	static StringName get_parent_class(const StringName &p_class);
	static bool can_instantiate(const StringName &p_class);
	static bool is_abstract(const StringName &p_class);
	static bool is_virtual(const StringName &p_class);
	static bool is_class_exposed(const StringName &p_class);
	static APIType get_api_type(const StringName &p_class);
	static void *get_class_ptr(const StringName &p_class);
	static Object *instantiate(const StringName &p_class);

	// The class's methods in binding order, then (unless p_no_inheritance)
	// its ancestors', nearest first.
	static void get_method_list(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance = false, bool p_exclude_from_properties = false);
	static MethodBind *get_method(const StringName &p_class, const StringName &p_name);

	// Frees every record, binding and type record at shutdown.
	static void cleanup();
	// For tests: drops one class's record and bindings, keeping its type record.
	static void _remove_class(const StringName &p_class);

	// Registers an ordinary class: initialises it (adding it and binding its
	// methods once per process), then completes its record with the creator,
	// exposure, identity and API type. The whole registration holds the
	// lock for writing.
	template <typename T>
	static void register_class(bool p_virtual = false);
};

inline ClassDB::Locker::Lock::Lock(State p_state) :
		state(p_state), reentered(writer.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
	if (reentered) {
		return;
	}
	if (state == STATE_WRITE) {
		mutex.lock();
		writer.store(std::this_thread::get_id(), std::memory_order_relaxed);
	} else {
		mutex.lock_shared();
	}
}

inline ClassDB::Locker::Lock::~Lock() {
	if (reentered) {
		return;
	}
	if (state == STATE_WRITE) {
		writer.store(std::thread::id(), std::memory_order_relaxed);
		mutex.unlock();
	} else {
		mutex.unlock_shared();
	}
}

inline ClassDB::ClassInfo *ClassDB::_find_class(const StringName &p_class) {
	auto found = classes.find(p_class);
	return found == classes.end() ? nullptr : &found->second;
}

inline void ClassDB::_add_class(const GDType &p_type, const GDType *p_parent) {
	Locker::Lock lock(Locker::STATE_WRITE);
	const StringName &name = p_type.get_name();
	ERR_FAIL_COND_MSG(classes.count(name), "Class '" + String(name) + "' already exists.");
	ClassInfo &info = classes[name];
	info.name = name;
	info.gdtype = &p_type;
	info.api = current_api;
	if (p_parent) {
		info.inherits = p_parent->get_name();
		info.inherits_ptr = _find_class(info.inherits);
	}
}

inline void ClassDB::_add_type_record_to_autorelease(GDType **p_record) {
	std::lock_guard<std::mutex> lock(type_record_pool_mutex);
	type_record_pool.push_back(p_record);
}

inline MethodBind *ClassDB::_bind_method(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &p_definition) {
	Locker::Lock lock(Locker::STATE_WRITE);
	p_bind->set_name(p_definition.name);
	p_bind->set_hint_flags(p_flags);
	ClassInfo *info = _find_class(p_bind->get_instance_class());
	if (!info || info->method_map.count(p_definition.name)) {
		const String reason = info ? "it is bound already" : "its class is not registered";
		memdelete(p_bind);
		ERR_FAIL_V_MSG(nullptr, "Method '" + String(p_definition.name) + "' cannot be bound: " + reason + ".");
	}
	info->method_map[p_definition.name] = p_bind;
	info->method_order.push_back(p_bind);
	return p_bind;
}

inline void ClassDB::set_current_api(APIType p_api) {
	Locker::Lock lock(Locker::STATE_WRITE);
	current_api = p_api;
}

inline ClassDB::APIType ClassDB::get_current_api() {
	Locker::Lock lock(Locker::STATE_READ);
	return current_api;
}

inline bool ClassDB::class_exists(const StringName &p_class) {
	Locker::Lock lock(Locker::STATE_READ);
	return _find_class(p_class) != nullptr;
}

inline StringName ClassDB::get_parent_class(const StringName &p_class) {
	Locker::Lock lock(Locker::STATE_READ);
	const ClassInfo *info = _find_class(p_class);
	return info ? info->inherits : StringName();
}

// A class can be instantiated once registration has given it a creator.
inline bool ClassDB::can_instantiate(const StringName &p_class) {
	Locker::Lock lock(Locker::STATE_READ);
	const ClassInfo *info = _find_class(p_class);
	return info && !info->disabled && info->creation_func != nullptr;
}

inline bool ClassDB::is_abstract(const StringName &p_class) {
	Locker::Lock lock(Locker::STATE_READ);
	const ClassInfo *info = _find_class(p_class);
	return info && info->creation_func == nullptr;
}

template <typename T>
void ClassDB::register_class(bool p_virtual) {
	Locker::Lock lock(Locker::STATE_WRITE);
	// Adds the class and binds its methods, unless an instance already did.
	T::initialize_class();
	ClassInfo *t = _find_class(T::get_class_static());
	ERR_FAIL_NULL(t);
	t->creation_func = &creator<T>;
	t->exposed = true;
	t->is_virtual = p_virtual;
	t->class_ptr = T::get_class_ptr_static();
	t->api = current_api;
}

inline bool ClassDB::is_virtual(const StringName &p_class) {
	Locker::Lock lock(Locker::STATE_READ);
	const ClassInfo *info = _find_class(p_class);
	return info && info->is_virtual;
}

inline bool ClassDB::is_class_exposed(const StringName &p_class) {
	Locker::Lock lock(Locker::STATE_READ);
	const ClassInfo *info = _find_class(p_class);
	return info && info->exposed;
}

inline ClassDB::APIType ClassDB::get_api_type(const StringName &p_class) {
	Locker::Lock lock(Locker::STATE_READ);
	const ClassInfo *info = _find_class(p_class);
	return info ? info->api : API_NONE;
}

inline void *ClassDB::get_class_ptr(const StringName &p_class) {
	Locker::Lock lock(Locker::STATE_READ);
	const ClassInfo *info = _find_class(p_class);
	return info ? info->class_ptr : nullptr;
}

#define GDREGISTER_CLASS(m_class) ::ClassDB::register_class<m_class>()
