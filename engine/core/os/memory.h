#pragma once

#include <new>

class Object;

// Objects made with memnew run their engine initialisation right after construction.
void postinitialize_handler(Object *p_object);
inline void postinitialize_handler(void *) {}

template <typename T>
T *_post_initialize(T *p_object) {
	postinitialize_handler(p_object);
	return p_object;
}

#define memnew(m_class) _post_initialize(new m_class)

template <typename T>
void memdelete(T *p_object) {
	delete p_object;
}
