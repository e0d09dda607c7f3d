/*
 * Raises and lowers the count atomically; deleting is left to whoever calls unreference().
 */
#include "core/object/ref_counted.h"

RefCounted::RefCounted() {}

void RefCounted::reference() {
	refcount.fetch_add(1, std::memory_order_relaxed);
}

bool RefCounted::unreference() {
	return refcount.fetch_sub(1, std::memory_order_acq_rel) == 1;
}
