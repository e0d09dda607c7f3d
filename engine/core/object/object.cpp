/*
 * Implements the root class: its type record, its one-time class setup and the public methods that
 * forward to virtual ones. The constructor only numbers the object; _initialize() and then
 * _postinitialize() have to follow once the whole object is constructed.
 */
#include "core/object/object.h"

#include "core/object/class_db.h"

// Shared by all objects and incremented before use, so the first object gets 1. Being atomic, it
// gives different numbers to objects created on different threads at once.
static std::atomic<uint64_t> last_instance_id{ 0 };

void postinitialize_handler(Object *p_object) {
	p_object->_initialize();
	p_object->_postinitialize();
}

Object::Object() :
		_instance_id(++last_instance_id) {}

void *Object::get_class_ptr_static() {
	static int class_ptr_token;
	return &class_ptr_token;
}

const GDType &Object::get_gdtype_static() {
	if (!_gdtype_created.load(std::memory_order_acquire)) {
		std::lock_guard<std::mutex> lock(_gdtype_mutex);
		if (!_gdtype_created.load(std::memory_order_relaxed)) {
			_gdtype_static = new GDType(nullptr, StringName("Object"));
			ClassDB::_add_type_record_to_autorelease(&_gdtype_static);
			_gdtype_created.store(true, std::memory_order_release);
		}
	}
	return *_gdtype_static;
}

GDType *Object::_gdtype_static_ptr() {
	get_gdtype_static();
	return _gdtype_static;
}

const StringName &Object::get_class_static() {
	return get_gdtype_static().get_name();
}

void Object::initialize_class() {
	if (_class_initialized.load(std::memory_order_acquire)) {
		return;
	}
	std::lock_guard<std::mutex> lock(_class_initialization_mutex);
	if (_class_initialized.load(std::memory_order_relaxed)) {
		return;
	}
	GDType &own_type = *_gdtype_static_ptr();
	// The class has to be in ClassDB before its methods are bound, because _bind_method() refuses
	// a method whose class it cannot find.
	ClassDB::_add_class(own_type, nullptr);
	own_type.initialize();
	_bind_methods();
	_class_initialized.store(true, std::memory_order_release);
}

const GDType &Object::_get_typev() const {
	return get_gdtype_static();
}

void Object::_get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const {
	p_list->push_back(PropertyInfo(Variant::NIL, "Object", PROPERTY_HINT_NONE, "Object", PROPERTY_USAGE_CATEGORY));
}

String Object::_to_string() {
	// An Object with ID 7 gives "<Object#7>".
	return "<" + get_class() + "#" + String::num_int64(int64_t(uint64_t(_instance_id))) + ">";
}

String Object::get_class() const {
	// Until _initialize() sets the pointer, the virtual call supplies the name; inside a
	// constructor that is the class under construction.
	return _gdtype_ptr ? String(_gdtype_ptr->get_name()) : String(_get_typev().get_name());
}

void Object::set(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	const bool valid = _setv(p_name, p_value);
	if (r_valid) {
		*r_valid = valid;
	}
}

Variant Object::get(const StringName &p_name, bool *r_valid) const {
	Variant value;
	const bool valid = _getv(p_name, value);
	if (r_valid) {
		*r_valid = valid;
	}
	return value;
}

void Object::get_property_list(List<PropertyInfo> *p_list, bool p_reversed) const {
	_get_property_listv(p_list, p_reversed);
}

void Object::validate_property(PropertyInfo &p_property) const {
	_validate_propertyv(p_property);
}

bool Object::property_can_revert(const StringName &p_name) const {
	return _property_can_revertv(p_name);
}

Variant Object::property_get_revert(const StringName &p_name) const {
	Variant value;
	_property_get_revertv(p_name, value);
	return value;
}

void Object::notification(int p_notification, bool p_reversed) {
	if (p_reversed) {
		_notification_backwardv(p_notification);
	} else {
		_notification_forwardv(p_notification);
	}
}

String Object::to_string() {
	return _to_string();
}

void Object::_initialize() {
	// Must run after construction, when the virtual call reaches the object's final class.
	_gdtype_ptr = &_get_typev();
	_initialize_classv();
}

void Object::_postinitialize() {
	// Set before the notification, so a handler already sees is_postinitialized() return true.
	_postinitialized = true;
	notification(NOTIFICATION_POSTINITIALIZE);
}
