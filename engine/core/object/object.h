/*
 * Gives Object and the classes declared with GDCLASS a name, an identity and a one-time setup at
 * run time. An object is built in stages: the constructor numbers it, _initialize() stores its
 * type record and runs initialize_class(), and _postinitialize() sends
 * NOTIFICATION_POSTINITIALIZE. initialize_class() sets up the parent first, so that ClassDB can
 * link the child to it, then adds the class and binds its methods. Public methods such as set()
 * and notification() call virtual ones, which GDCLASS overrides to pass the call from parent to
 * parent until it reaches Object.
 */
#pragma once

#include "core/object/gdtype.h"
#include "core/os/memory.h"
#include "core/string/string_name.h"
#include "core/templates/list.h"
#include "core/variant/variant.h"

#include <atomic>
#include <mutex>
#include <vector>

// Only declared here, because class_db.h itself includes this file. The friend declarations need
// just the name, but the function bodies that GDCLASS writes call into ClassDB, so a file that
// uses the macro must include class_db.h before the class.
class ClassDB;

enum PropertyHint {
	PROPERTY_HINT_NONE,
	PROPERTY_HINT_RANGE,
};

enum PropertyUsageFlags {
	PROPERTY_USAGE_STORAGE = 1 << 1,
	PROPERTY_USAGE_EDITOR = 1 << 2,
	// Marks a heading in a property list instead of a value. Object and GDCLASS push one for each
	// class, with type NIL and the class name as both name and hint string.
	PROPERTY_USAGE_CATEGORY = 1 << 7,
	// Comes to 2 | 4 = 6, without the category bit, so an entry is a heading only when its maker
	// asks for that.
	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR,
};

enum MethodFlags {
	METHOD_FLAG_NORMAL = 1,
	// MethodBind::get_hint_flags() adds this bit for const methods, so a const method bound with
	// the default flags reports 1 | 4 = 5.
	METHOD_FLAG_CONST = 4,
	METHOD_FLAGS_DEFAULT = METHOD_FLAG_NORMAL,
};

// Describes a property, a method's argument or its return value. A default-constructed one has
// type NIL, which is how GetTypeInfo<void> describes a method that returns nothing.
struct PropertyInfo {
	Variant::Type type = Variant::NIL;
	String name;
	StringName class_name;
	PropertyHint hint = PROPERTY_HINT_NONE;
	String hint_string;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;

	PropertyInfo() = default;
	// p_class_name comes last, so a caller that passes it must also spell out the hint, the hint
	// string and the usage.
	PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE, const String &p_hint_string = String(), uint32_t p_usage = PROPERTY_USAGE_DEFAULT, const StringName &p_class_name = StringName()) :
			type(p_type), name(p_name), class_name(p_class_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {}

	// Compares all six fields, so two entries with the same type and name still differ when their
	// usage does.
	bool operator==(const PropertyInfo &p_other) const {
		return type == p_other.type && name == p_other.name && class_name == p_other.class_name && hint == p_other.hint && hint_string == p_other.hint_string && usage == p_other.usage;
	}
};

// Holds its strings, argument list and default values by value, so it does not depend on the
// lifetime of the MethodBind it was filled from.
struct MethodInfo {
	String name;
	PropertyInfo return_val;
	uint32_t flags = METHOD_FLAGS_DEFAULT;
	List<PropertyInfo> arguments;
	std::vector<Variant> default_arguments;
};

// Wraps an object's number. The constructor is explicit, so a plain integer does not turn into an
// ID unnoticed, while reading the number back is implicit. A default ID is 0, and object numbering
// starts at 1.
class ObjectID {
	uint64_t id = 0;

public:
	ObjectID() = default;
	explicit ObjectID(uint64_t p_id) :
			id(p_id) {}
	operator uint64_t() const { return id; }
	bool operator==(const ObjectID &p_other) const { return id == p_other.id; }
	bool operator!=(const ObjectID &p_other) const { return id != p_other.id; }
};

// Declares a class's runtime-type operations: its type record and identity
// token, its one-time class initialisation (which adds it to the class
// database and runs its _bind_methods), and the per-instance operations that
// chain to the parent class. Both one-time steps test their flag without the
// lock first; the flag is stored last, with release order, so a thread that
// sees it set sees the finished work.
#define GDCLASS(m_class, m_inherits)                                                                            \
private:                                                                                                        \
	friend class ::ClassDB;                                                                                     \
	static inline std::atomic<bool> _class_initialized{ false };                                                \
	static inline std::mutex _class_initialization_mutex;                                                       \
	static inline GDType *_gdtype_static = nullptr;                                                             \
	static inline std::atomic<bool> _gdtype_created{ false };                                                   \
	static inline std::mutex _gdtype_mutex;                                                                     \
                                                                                                                \
public:                                                                                                         \
	typedef m_class self_type;                                                                                  \
	typedef m_inherits super_type;                                                                              \
	static void *get_class_ptr_static() {                                                                       \
		static int class_ptr_token;                                                                             \
		return &class_ptr_token;                                                                                \
	}                                                                                                           \
	static const GDType &get_gdtype_static() {                                                                  \
		if (!_gdtype_created.load(std::memory_order_acquire)) {                                                 \
			std::lock_guard<std::mutex> lock(_gdtype_mutex);                                                    \
			if (!_gdtype_created.load(std::memory_order_relaxed)) {                                             \
				_gdtype_static = new GDType(&m_inherits::get_gdtype_static(), StringName(#m_class));            \
				::ClassDB::_add_type_record_to_autorelease(&_gdtype_static);                                    \
				_gdtype_created.store(true, std::memory_order_release);                                         \
			}                                                                                                   \
		}                                                                                                       \
		return *_gdtype_static;                                                                                 \
	}                                                                                                           \
	static const StringName &get_class_static() {                                                               \
		return get_gdtype_static().get_name();                                                                  \
	}                                                                                                           \
	virtual const GDType &_get_typev() const override {                                                         \
		return get_gdtype_static();                                                                             \
	}                                                                                                           \
	virtual bool is_class_ptr(void *p_ptr) const override {                                                     \
		return p_ptr == get_class_ptr_static() || m_inherits::is_class_ptr(p_ptr);                              \
	}                                                                                                           \
	static void initialize_class() {                                                                            \
		if (_class_initialized.load(std::memory_order_acquire)) {                                               \
			return;                                                                                             \
		}                                                                                                       \
		std::lock_guard<std::mutex> lock(_class_initialization_mutex);                                          \
		if (_class_initialized.load(std::memory_order_relaxed)) {                                               \
			return;                                                                                             \
		}                                                                                                       \
		m_inherits::initialize_class();                                                                         \
		const GDType &parent_type = m_inherits::get_gdtype_static();                                            \
		GDType &own_type = *_gdtype_static_ptr();                                                               \
		::ClassDB::_add_class(own_type, &parent_type);                                                          \
		own_type.initialize();                                                                                  \
		if (&m_class::_bind_methods != &m_inherits::_bind_methods) {                                            \
			m_class::_bind_methods();                                                                           \
		}                                                                                                       \
		_class_initialized.store(true, std::memory_order_release);                                              \
	}                                                                                                           \
                                                                                                                \
protected:                                                                                                      \
	static GDType *_gdtype_static_ptr() {                                                                       \
		get_gdtype_static();                                                                                    \
		return _gdtype_static;                                                                                  \
	}                                                                                                           \
	virtual void _initialize_classv() override {                                                                \
		initialize_class();                                                                                     \
	}                                                                                                           \
	virtual bool _setv(const StringName &p_name, const Variant &p_property) override {                          \
		return m_inherits::_setv(p_name, p_property);                                                           \
	}                                                                                                           \
	virtual bool _getv(const StringName &p_name, Variant &r_property) const override {                          \
		return m_inherits::_getv(p_name, r_property);                                                           \
	}                                                                                                           \
	virtual void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const override {              \
		if (!p_reversed) {                                                                                      \
			m_inherits::_get_property_listv(p_list, p_reversed);                                                \
		}                                                                                                       \
		const String class_name = get_class_static();                                                           \
		p_list->push_back(PropertyInfo(Variant::NIL, class_name, PROPERTY_HINT_NONE, class_name, PROPERTY_USAGE_CATEGORY)); \
		if (p_reversed) {                                                                                       \
			m_inherits::_get_property_listv(p_list, p_reversed);                                                \
		}                                                                                                       \
	}                                                                                                           \
	virtual void _validate_propertyv(PropertyInfo &p_property) const override {                                 \
		m_inherits::_validate_propertyv(p_property);                                                            \
	}                                                                                                           \
	virtual bool _property_can_revertv(const StringName &p_name) const override {                               \
		return m_inherits::_property_can_revertv(p_name);                                                       \
	}                                                                                                           \
	virtual bool _property_get_revertv(const StringName &p_name, Variant &r_property) const override {          \
		return m_inherits::_property_get_revertv(p_name, r_property);                                           \
	}                                                                                                           \
	virtual void _notification_forwardv(int p_notification) override {                                         \
		m_inherits::_notification_forwardv(p_notification);                                                     \
	}                                                                                                           \
	virtual void _notification_backwardv(int p_notification) override {                                        \
		m_inherits::_notification_backwardv(p_notification);                                                    \
	}                                                                                                           \
                                                                                                                \
private:

// The root of the class tree, where the call chains built by GDCLASS end. It has no parent to
// forward to, so it writes out by hand what the macro generates for other classes. A virtual call
// made in a constructor does not reach classes further down, which is why type lookup and class
// setup wait for _initialize().
class Object {
public:
	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
		NOTIFICATION_PREDELETE = 1,
	};

private:
	friend class ::ClassDB;
	// A class declared with GDCLASS gets its own set of these five statics, which hide the ones
	// here. Each flag and mutex therefore covers one class, and setting up a parent does not mark
	// its child as done.
	static inline std::atomic<bool> _class_initialized{ false };
	static inline std::mutex _class_initialization_mutex;
	// ClassDB is given the address of this pointer, not just the record, so that cleanup() can
	// free the record and clear the pointer as well.
	static inline GDType *_gdtype_static = nullptr;
	static inline std::atomic<bool> _gdtype_created{ false };
	// Separate from the initialization mutex because initialize_class() asks for the type record
	// while it holds that one, and a std::mutex cannot be locked twice by the same thread.
	static inline std::mutex _gdtype_mutex;

	// Null until _initialize() runs. get_gdtype() dereferences it unchecked, so it may be called
	// only after that; get_class() works earlier too.
	const GDType *_gdtype_ptr = nullptr;
	ObjectID _instance_id;
	// Stays false for an object made by ClassDB's creator with p_notify_postinitialize false,
	// until _postinitialize() is called on it.
	bool _postinitialized = false;

protected:
	// A class that declares no _bind_methods() of its own inherits its parent's. GDCLASS compares
	// the two addresses and skips the call when they are equal; otherwise the parent's methods
	// would be bound a second time and refused.
	static void _bind_methods() {}
	// Gives initialize_class() a record it can modify, creating it first if needed; the public
	// getter returns it as const.
	static GDType *_gdtype_static_ptr();

	// initialize_class() is static, so this virtual wrapper is what selects the setup of the
	// object's real class. It runs for every new instance, but after the first one it costs little
	// more than reading a flag.
	virtual void _initialize_classv() { initialize_class(); }
	// The end of the chain: false means that no class handled the name, and set() passes that on
	// through r_valid.
	virtual bool _setv(const StringName &p_name, const Variant &p_property) { return false; }
	// Leaves r_property untouched, so get() returns its default-constructed Variant when no class
	// supplies a value.
	virtual bool _getv(const StringName &p_name, Variant &r_property) const { return false; }
	// Adds Object's heading. For B derived from A derived from Object, the headings come out as
	// Object, A, B, or as B, A, Object when p_reversed is true, because each override calls its
	// parent before or after adding its own.
	virtual void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const;
	// Leaves the entry as it is; an override changes p_property in place.
	virtual void _validate_propertyv(PropertyInfo &p_property) const {}
	virtual bool _property_can_revertv(const StringName &p_name) const { return false; }
	// property_get_revert() ignores this result and returns a NIL Variant when nothing is
	// supplied, so a caller that must tell the cases apart asks property_can_revert() first.
	virtual bool _property_get_revertv(const StringName &p_name, Variant &r_property) const { return false; }
	virtual void _notification_forwardv(int p_notification) {}
	virtual void _notification_backwardv(int p_notification) {}
	// GDCLASS does not override this, so a class that wants other text from to_string() overrides
	// it directly.
	virtual String _to_string();
	// Not part of GDCLASS either: a class inherits its parent's answer unless it overrides this
	// itself.
	virtual bool _uses_signal_mutex() const { return true; }

public:
	// The address of a static variable inside the function identifies the class. GDCLASS writes a
	// separate function for each class, so the addresses differ, and the variable's value is not
	// used.
	static void *get_class_ptr_static();
	static const GDType &get_gdtype_static();
	static const StringName &get_class_static();
	// Can be called repeatedly and from several threads: the first caller does the work, later
	// ones return at the flag. Registration, the first instance and a child's own setup all come
	// through here.
	static void initialize_class();

	// Returns the record of the object's final class only once construction is complete, so
	// _initialize() calls it and the constructor does not.
	virtual const GDType &_get_typev() const;
	// Each override compares its own token and then asks its parent, so a match means the object
	// is of that class or of one derived from it.
	virtual bool is_class_ptr(void *p_ptr) const { return p_ptr == get_class_ptr_static(); }

	// Returns null for a null pointer or an object of another class. With B derived from A,
	// casting a B to A checks B's token, then A's, and succeeds; casting a plain A to B checks the
	// tokens of A and Object and gives null. T needs its own GDCLASS, or the token of its parent
	// would be tested instead.
	template <typename T>
	static T *cast_to(Object *p_object) {
		return p_object && p_object->is_class_ptr(T::get_class_ptr_static()) ? static_cast<T *>(p_object) : nullptr;
	}
	// The same test for const objects, keeping the result const.
	template <typename T>
	static const T *cast_to(const Object *p_object) {
		return p_object && p_object->is_class_ptr(T::get_class_ptr_static()) ? static_cast<const T *>(p_object) : nullptr;
	}

	// The type record kept at construction.
	const GDType &get_gdtype() const { return *_gdtype_ptr; }
	String get_class() const;
	// Set once by the constructor, so it is valid even before _initialize().
	ObjectID get_instance_id() const { return _instance_id; }
	bool uses_signal_mutex() const { return _uses_signal_mutex(); }

	// r_valid may be null when the caller does not need to know whether the name was handled.
	void set(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
	Variant get(const StringName &p_name, bool *r_valid = nullptr) const;
	// Appends to p_list without clearing it, so a caller that reuses a list must empty it first.
	void get_property_list(List<PropertyInfo> *p_list, bool p_reversed = false) const;
	void validate_property(PropertyInfo &p_property) const;
	bool property_can_revert(const StringName &p_name) const;
	Variant property_get_revert(const StringName &p_name) const;
	// p_reversed selects the backward chain of virtual methods instead of the forward one.
	void notification(int p_notification, bool p_reversed = false);
	String to_string();

	// Run by memnew and by the class database's creator, in this order.
	void _initialize();
	// Kept apart from _initialize() so that a creator can deliver a typed object and leave the
	// notification for later.
	void _postinitialize();
	bool is_postinitialized() const { return _postinitialized; }

	Object();
	// A copy would need an ID and setup of its own, so objects are handled by pointer and cannot
	// be copied or assigned.
	Object(const Object &) = delete;
	Object &operator=(const Object &) = delete;
	// Virtual, so that deleting through an Object pointer also runs the destructors of the derived
	// classes.
	virtual ~Object() = default;
};
