#include "modules/zelk_formula_core/zelk_formula_core.h"

#include "tests/test_support.h"
#include "tests/variant_identity.h"

#include "core/object/class_db.h"
#include "core/object/ref_counted.h"
#include "core/string/string_name.h"
#include "core/variant/array.h"
#include "core/variant/callable.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <vector>

// A script's dictionary literal written {traits = {...}} has StringName keys.
// The module looks its keys up as Strings, which find them.

namespace {

// The same value with every String key, at every depth, made a StringName;
// keys of other types stay as they are.
Variant with_name_keys(const Variant &p_value) {
	if (p_value.get_type() == Variant::ARRAY) {
		const Array source = p_value;
		Array named;
		for (int i = 0; i < source.size(); i++) {
			named.push_back(with_name_keys(source[i]));
		}
		return named;
	}
	if (p_value.get_type() != Variant::DICTIONARY) {
		return p_value;
	}
	const Dictionary source = p_value;
	const Array keys = source.keys();
	Dictionary named;
	for (int i = 0; i < keys.size(); i++) {
		const Variant &key = keys[i];
		const Variant named_key = key.get_type() == Variant::STRING ? Variant(StringName(String(key))) : key;
		named[named_key] = with_name_keys(source[key]);
	}
	return named;
}

// Traits with an entry of the caller's own beside the six, which the result's
// traits carry over.
Dictionary profile() {
	return make_dictionary({
			{ "traits", make_dictionary({
								{ "aggression", 62.0 },
								{ "contact", 41.0 },
								{ "curiosity", 55.0 },
								{ "caution", 28.0 },
								{ "playfulness", 47.0 },
								{ "resourcefulness", 12.0 },
								{ "mood", "calm" },
						}) },
	});
}

bool has_name_key(const Dictionary &p_dictionary) {
	const Array keys = p_dictionary.keys();
	for (int i = 0; i < keys.size(); i++) {
		if (keys[i].get_type() == Variant::STRING_NAME) {
			return true;
		}
	}
	return false;
}

} // namespace

TEST(StringNameKeys, ALevelWithNameKeysResolvesAsTheSameLevelWithStringKeys) {
	Ref<ZelkFormulaCore> core;
	core.instantiate();
	const Dictionary named_profile = with_name_keys(profile());
	const Dictionary named_style_metrics = with_name_keys(realistic_style_metrics());
	const Dictionary named_run_counters = with_name_keys(realistic_run_counters());
	const Dictionary named_extras = with_name_keys(realistic_extras());
	ASSERT_TRUE(has_name_key(named_profile) && has_name_key(named_style_metrics) && has_name_key(named_run_counters) && has_name_key(named_extras));

	Dictionary expected = core->resolve(profile(), realistic_style_metrics(), realistic_run_counters(), realistic_extras(), "level_completed");
	// The new traits are written into a copy of the caller's, which keeps the
	// caller's keys: here StringNames. Everything else is the module's own.
	expected["after_traits"] = with_name_keys(expected["after_traits"]);

	const Dictionary direct = core->resolve(named_profile, named_style_metrics, named_run_counters, named_extras, "level_completed");
	EXPECT_TRUE(identical(direct, expected)) << Variant(direct).stringify().utf8().get_data();

	// Through the binding, as a script calls it, with the outcome a name too.
	const Variant arguments[] = { named_profile, named_style_metrics, named_run_counters, named_extras, StringName("level_completed") };
	std::vector<const Variant *> pointers;
	for (const Variant &argument : arguments) {
		pointers.push_back(&argument);
	}
	Callable::CallError error;
	const Variant bound = ClassDB::get_method("ZelkFormulaCore", "resolve")->call(core.ptr(), pointers.data(), int(pointers.size()), error);
	EXPECT_EQ(error.error, Callable::CallError::CALL_OK);
	EXPECT_TRUE(identical(bound, expected));
}
