// An object file that leaks each kind of global name the symbol check must
// reject, beside names it must accept. It is built only to test the check and
// is never linked. `used` keeps each inline function's copy in the object file,
// as a call that the compiler does not inline would.

#include "core/object/class_db.h"

#include <vector>

// Accepted: the module's class with a member of each kind, and its entry.
class LeakingModule {
public:
	static int counted();
	int doubled(int p_number) { return p_number + p_number; }
};

int LeakingModule::counted() {
	return 1;
}

void initialize_leaking_module(int p_level) {
}

[[gnu::used]] static int (LeakingModule::*const keep_doubled)(int) = &LeakingModule::doubled;

// Accepted: copies of the engine's and the standard library's inline code.
[[gnu::used]] static MethodDefinition (*const keep_method_definition)(const char *) = &D_METHOD;
[[gnu::used]] static void (std::vector<int>::*const keep_numbers)(const int &) = &std::vector<int>::push_back;

// Rejected: a global function and a global variable.
int leaked_function(int p_number) {
	return p_number + 1;
}

int leaked_counter = 3;

// Rejected: an inline function and an inline member of a global class.
inline int leaked_inline(int p_number) {
	return p_number * 3;
}

struct LeakedBlend {
	int blended(int p_number) { return p_number - 1; }
};

[[gnu::used]] static int (*const keep_inline)(int) = &leaked_inline;
[[gnu::used]] static int (LeakedBlend::*const keep_blended)(int) = &LeakedBlend::blended;

// Rejected: a standard container instantiated for a global type of the module.
struct LeakedReading {
	double number;
};

[[gnu::used]] static void (std::vector<LeakedReading>::*const keep_readings)(const LeakedReading &) = &std::vector<LeakedReading>::push_back;
