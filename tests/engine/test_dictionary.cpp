/*
 * Checks the rules that Dictionary and Array keep for shared handles, key order, key equality,
 * missing entries and nested containers. Most tests build a small container, act on it and compare
 * content, or compare id() where identity matters. Where a report is expected or possible, an
 * ErrorCapture is created first, since it collects what is raised while it is alive. The tests
 * that build a cycle must break it again before they end.
 */
#include "tests/error_capture.h"
#include "tests/test_support.h"

#include "core/object/ref_counted.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(Dictionary, CopiesShareTheEntries) {
	Dictionary original;
	Dictionary copy = original;
	// The write goes through the copy, yet the key shows up in the original: copying hands over
	// the same entries, and equal ids prove it.
	copy["added"] = 1;
	EXPECT_TRUE(original.has("added"));
	EXPECT_EQ(original.id(), copy.id());
}

TEST(Dictionary, WritingAppendsNewKeysAndKeepsExistingOnesInPlace) {
	Dictionary dictionary;
	dictionary["b"] = 1;
	dictionary["a"] = 2;
	dictionary["c"] = 3;
	// Overwriting changes 2 to 20 but leaves "a" second, so the order stays b, a, c.
	dictionary["a"] = 20;
	EXPECT_EQ(key_texts(dictionary), (std::vector<std::string>{ "b", "a", "c" }));
	EXPECT_TRUE(dictionary.get("a", Variant()) == Variant(20));
}

TEST(Dictionary, GetAndHasInsertNothing) {
	Dictionary dictionary;
	dictionary["null"] = Variant();
	EXPECT_TRUE(dictionary.get("missing", 5) == Variant(5));
	EXPECT_FALSE(dictionary.has("missing"));
	EXPECT_TRUE(dictionary.has("null"));
	// A stored null counts as an entry, so the default 5 is not used; only an absent key yields
	// the default.
	EXPECT_TRUE(dictionary.get("null", 5) == Variant());
	EXPECT_EQ(dictionary.size(), 1);
}

TEST(Dictionary, ReadOnlyLookupOfAMissingKeyReportsAndReadsNull) {
	Dictionary dictionary;
	// The const reference picks the read-only operator[], which cannot add the key. The writable
	// one inserts it, as the assignments in the other tests do.
	const Dictionary &read_only = dictionary;
	ErrorCapture errors;
	EXPECT_EQ(read_only["value"].get_type(), Variant::NIL);
	EXPECT_EQ(errors.reports.size(), 1u);
	EXPECT_FALSE(dictionary.has("value"));
}

TEST(Dictionary, KeysAreTypedAndFloatKeysFoldNaNAndZeros) {
	Dictionary dictionary;
	dictionary[1] = "int";
	dictionary[1.0] = "float";
	dictionary["1"] = "string";
	dictionary[NAN] = "nan";
	dictionary[-0.0] = "zero";
	// Int 1, float 1.0 and string "1" are three keys because the type is part of the key. NaN and
	// zero make five.
	EXPECT_EQ(dictionary.size(), 5);
	// NaN never equals itself under ==, so this lookup works only if key comparison treats NaN as
	// one value. Likewise 0.0 must find the entry written as -0.0.
	EXPECT_TRUE(dictionary.get(NAN, Variant()) == Variant("nan"));
	EXPECT_TRUE(dictionary.get(0.0, Variant()) == Variant("zero"));
	EXPECT_TRUE(dictionary.get(1, Variant()) == Variant("int"));
}

TEST(Dictionary, AStringAndAStringNameOfTheSameTextAreOneKey) {
	// Equal keys need equal hashes as well as a true comparison, or a lookup could miss the entry.
	// The comparison is checked both ways round, since either kind may be the stored one.
	EXPECT_EQ(Variant("traits").hash(), Variant(StringName("traits")).hash());
	EXPECT_TRUE(Variant("traits").hash_compare(Variant(StringName("traits"))));
	EXPECT_TRUE(Variant(StringName("traits")).hash_compare(Variant("traits")));
	EXPECT_FALSE(Variant("traits").hash_compare(Variant(StringName("Traits"))));

	Dictionary dictionary;
	dictionary[StringName("traits")] = 1;
	EXPECT_TRUE(dictionary.has("traits"));
	EXPECT_TRUE(dictionary.get(String("traits"), Variant()) == Variant(1));
	// Writing through the other kind changes the entry; the key stays as it
	// was first written.
	dictionary[String("traits")] = 2;
	EXPECT_EQ(dictionary.size(), 1);
	EXPECT_EQ(dictionary.keys()[0].get_type(), Variant::STRING_NAME);
	EXPECT_TRUE(dictionary.get(StringName("traits"), Variant()) == Variant(2));

	dictionary["name"] = 3;
	EXPECT_TRUE(dictionary.has(StringName("name")));
	EXPECT_FALSE(dictionary.has(StringName("Name")));
}

TEST(Dictionary, ContainerKeysAreTheirContentAtEveryDepth) {
	Ref<RefCounted> object;
	object.instantiate();
	Ref<RefCounted> other_object;
	other_object.instantiate();
	const struct {
		const char *name;
		Variant key;
		Variant same;
		Variant different;
	} cases[] = {
		{ "array", make_array({ 1, "x" }), make_array({ 1, "x" }), make_array({ "x", 1 }) },
		{ "integer and float elements differ", make_array({ 1 }), make_array({ 1 }), make_array({ 1.0 }) },
		{ "NaN elements are one", make_array({ NaN }), make_array({ -NaN }), make_array({ 0.0 }) },
		{ "zero elements are one", make_array({ 0.0 }), make_array({ -0.0 }), make_array({ 1e-300 }) },
		{ "text elements", make_array({ "a" }), make_array({ StringName("a") }), make_array({ "b" }) },
		{ "nested arrays", make_array({ make_array({ 1, make_array({ 2 }) }) }), make_array({ make_array({ 1, make_array({ 2 }) }) }), make_array({ make_array({ 1, make_array({ 3 }) }) }) },
		{ "lengths", make_array({ 1, 2 }), make_array({ 1, 2 }), make_array({ 1, 2, 2 }) },
		{ "empty array", Array(), Array(), make_array({ Variant() }) },
		{ "dictionary", make_dictionary({ { "a", 1 }, { "b", 2 } }), make_dictionary({ { "a", 1 }, { "b", 2 } }), make_dictionary({ { "a", 1 }, { "b", 3 } }) },
		{ "dictionary in another order", make_dictionary({ { "a", 1 }, { "b", 2 } }), make_dictionary({ { "b", 2 }, { "a", 1 } }), make_dictionary({ { "a", 2 }, { "b", 1 } }) },
		{ "dictionary value types", make_dictionary({ { "a", 1 } }), make_dictionary({ { StringName("a"), 1 } }), make_dictionary({ { "a", 1.0 } }) },
		{ "dictionary in array", make_array({ make_dictionary({ { "k", make_array({ 1 }) } }) }), make_array({ make_dictionary({ { "k", make_array({ 1 }) } }) }), make_array({ make_dictionary({ { "k", make_array({ 2 }) } }) }) },
		{ "array key in dictionary", make_dictionary({ { make_array({ 1 }), "v" } }), make_dictionary({ { make_array({ 1 }), "v" } }), make_dictionary({ { make_array({ 2 }), "v" } }) },
		{ "objects by identity", make_array({ object }), make_array({ object }), make_array({ other_object }) },
	};
	// In each row, "same" must act as the same key as "key", and "different" must not. Hashes are
	// compared only for "same", because unequal keys may still collide.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.key.hash(), c.same.hash());
		EXPECT_TRUE(c.key.hash_compare(c.same));
		EXPECT_FALSE(c.key.hash_compare(c.different));

		Dictionary dictionary;
		dictionary[c.key] = "first";
		EXPECT_TRUE(dictionary.has(c.same));
		EXPECT_FALSE(dictionary.has(c.different));
		dictionary[c.same] = "again";
		dictionary[c.different] = "other";
		// Writing through "same" replaces "first" with "again", and "different" adds its own
		// entry, which makes two.
		EXPECT_EQ(dictionary.size(), 2);
		EXPECT_TRUE(dictionary.get(c.key, Variant()) == Variant("again"));
	}
}

TEST(Dictionary, AContainerKeyThatHoldsItselfStopsAtTheDepthLimit) {
	Array cycle;
	cycle.push_back(1);
	// The array now holds a handle to itself, so hashing it by content would never end without a
	// depth limit.
	cycle.push_back(cycle);
	Dictionary dictionary;
	{
		ErrorCapture errors;
		dictionary[cycle] = "cycle";
		// ASSERT rather than EXPECT, because the next check reads the first report and must not
		// run on an empty list.
		ASSERT_FALSE(errors.reports.empty());
		EXPECT_EQ(errors.reports[0].error, "Max recursion reached");
	}
	ErrorCapture errors;
	// The cut-off hash must be repeatable: the same cyclic array still finds its entry after the
	// write was reported.
	EXPECT_TRUE(dictionary.has(cycle));
	EXPECT_EQ(dictionary.size(), 1);
	// Undone, or the array would hold itself for ever.
	cycle[1] = Variant();
}

TEST(Dictionary, DeepDuplicateSharesNoContainer) {
	Dictionary nested;
	nested["x"] = 1;
	Array list;
	list.push_back(nested);
	Dictionary source;
	source["nested"] = nested;
	source["list"] = list;

	const Dictionary shallow = source.duplicate(false);
	// A shallow copy still points to the same nested dictionary.
	EXPECT_EQ(Dictionary(shallow["nested"]).id(), nested.id());

	const Dictionary deep = source.duplicate(true);
	// Equality compares content, so it cannot show separation; the id checks below do that at each
	// level, including the dictionary inside the list.
	EXPECT_TRUE(deep == source);
	EXPECT_NE(deep.id(), source.id());
	EXPECT_NE(Dictionary(deep["nested"]).id(), nested.id());
	const Array deep_list = deep["list"];
	EXPECT_NE(deep_list.id(), list.id());
	EXPECT_NE(Dictionary(deep_list[0]).id(), nested.id());
	EXPECT_EQ(key_texts(deep), (std::vector<std::string>{ "nested", "list" }));
}

TEST(Dictionary, DeepDuplicateOfACycleStopsWithAReport) {
	Dictionary cycle;
	cycle["self"] = cycle;
	ErrorCapture errors;
	const Dictionary copy = cycle.duplicate(true);
	EXPECT_FALSE(errors.reports.empty());
	// The copy keeps its "self" entry even though copying stopped at the limit.
	EXPECT_EQ(copy.size(), 1);
	// Undone, or the dictionary would hold itself for ever.
	cycle.clear();
}

TEST(Array, IsASharedHandleWithBoundedIndexing) {
	Array array;
	Array copy = array;
	copy.push_back(1);
	EXPECT_EQ(array.size(), 1);
	ErrorCapture errors;
	// An index past the end reads as null and adds one report instead of ending the program.
	EXPECT_EQ(array[5].get_type(), Variant::NIL);
	EXPECT_EQ(errors.reports.size(), 1u);
}
