/*
 * Wraps a String in a type of its own and passes comparison and hashing on to the text, so equal
 * names hash alike.
 */
#pragma once

#include "core/string/ustring.h"

// A name. The engine interns names; here a name simply holds its text.
class StringName {
	String name;

public:
	StringName() = default;
	StringName(const char *p_name) :
			name(p_name) {}
	StringName(const String &p_name) :
			name(p_name) {}

	operator String() const { return name; }
	bool is_empty() const { return name.is_empty(); }
	bool operator==(const StringName &p_other) const { return name == p_other.name; }
	bool operator!=(const StringName &p_other) const { return !(name == p_other.name); }
	bool operator==(const char *p_name) const { return name == p_name; }
	bool operator!=(const char *p_name) const { return !(name == p_name); }
	// Must stay equal to the hash of the same text as a String: Variant treats the two as one
	// dictionary key.
	uint32_t hash() const { return name.hash(); }
};

template <>
struct std::hash<StringName> {
	size_t operator()(const StringName &p_name) const { return p_name.hash(); }
};
