/*
 * Pins the engine container behaviour that the other suites build on: handles that share their
 * entries, stable key order, typed keys, and lookups that insert nothing. Identity is checked
 * through id(), contents through ==. Where a misuse is expected to be reported, an ErrorCapture is
 * created just before it.
 */
#include "error_capture.h"
#include "test_support.h"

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
	copy["added"] = 1;
	EXPECT_TRUE(original.has("added"));
	EXPECT_EQ(original.id(), copy.id());
}

TEST(Dictionary, WritingAppendsNewKeysAndKeepsExistingOnesInPlace) {
	Dictionary dictionary;
	dictionary["b"] = 1;
	dictionary["a"] = 2;
	dictionary["c"] = 3;
	// Overwriting "a" changes its value to 20 but leaves it second, so the order stays b, a, c.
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
	// A stored null is not a missing key: the default of 5 is returned only when the key is
	// absent.
	EXPECT_TRUE(dictionary.get("null", 5) == Variant());
	EXPECT_EQ(dictionary.size(), 1);
}

TEST(Dictionary, ReadOnlyLookupOfAMissingKeyReportsAndReadsNull) {
	Dictionary dictionary;
	// The const reference selects the read-only operator[]; on the plain dictionary the same
	// expression would insert the key.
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
	// Integer 1, float 1.0 and the string "1" are three separate keys, which with NaN and zero
	// makes five. NaN finds itself here although NaN == NaN is false, and 0.0 finds the entry
	// written under -0.0.
	EXPECT_EQ(dictionary.size(), 5);
	EXPECT_TRUE(dictionary.get(NAN, Variant()) == Variant("nan"));
	EXPECT_TRUE(dictionary.get(0.0, Variant()) == Variant("zero"));
	EXPECT_TRUE(dictionary.get(1, Variant()) == Variant("int"));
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
	EXPECT_EQ(Dictionary(shallow["nested"]).id(), nested.id());

	const Dictionary deep = source.duplicate(true);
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
	EXPECT_EQ(copy.size(), 1);
	// Breaks the self-reference; otherwise the dictionary would hold itself alive and never be
	// freed.
	cycle.clear();
}

TEST(Array, IsASharedHandleWithBoundedIndexing) {
	Array array;
	Array copy = array;
	copy.push_back(1);
	EXPECT_EQ(array.size(), 1);
	ErrorCapture errors;
	EXPECT_EQ(array[5].get_type(), Variant::NIL);
	EXPECT_EQ(errors.reports.size(), 1u);
}
