/*
 * Checks what the ERR_FAIL macros report and where the report goes. Two small helpers fail on
 * demand; the tests read the result through ErrorCapture, or from standard error when no capture
 * is alive.
 */
#include "tests/error_capture.h"

#include <gtest/gtest.h>

namespace {

int fails_with_condition(int p_value) {
	ERR_FAIL_COND_V(p_value < 0, -1);
	return p_value;
}

void fails_with_null(const int *p_pointer) {
	ERR_FAIL_NULL(p_pointer);
}

} // namespace

TEST(ErrorReports, NameTheConditionTheReturnValueTheFunctionAndTheRelativeFile) {
	ErrorCapture errors;
	EXPECT_EQ(fails_with_condition(-3), -1);
	fails_with_null(nullptr);
	EXPECT_EQ(fails_with_condition(4), 4);

	// Only -3 and the null pointer report; 4 passes the condition.
	ASSERT_EQ(errors.reports.size(), 2u);
	EXPECT_EQ(errors.reports[0].error, "Condition \"p_value < 0\" is true. Returning: -1");
	EXPECT_EQ(errors.reports[0].function, "fails_with_condition");
	EXPECT_EQ(errors.reports[0].file, "tests/engine/test_error_reports.cpp");
	// This is the macro's own position in the source, so moving the helper changes the expected
	// value.
	EXPECT_EQ(errors.reports[0].line, 8);
	EXPECT_FALSE(errors.reports[0].editor_notify);
	EXPECT_EQ(errors.reports[1].error, "Parameter \"p_pointer\" is null.");
	EXPECT_EQ(errors.reports[1].function, "fails_with_null");
}

TEST(ErrorReports, HandlersAreChainedAndRemovable) {
	ErrorCapture outer;
	{
		ErrorCapture inner;
		fails_with_null(nullptr);
		EXPECT_EQ(inner.reports.size(), 1u);
	}
	fails_with_null(nullptr);
	// One report came through while the inner capture was alive, the other after it was gone.
	EXPECT_EQ(outer.reports.size(), 2u);
}

TEST(ErrorReports, WithoutAHandlerGoToStandardErrorInTheEnginesForm) {
	testing::internal::CaptureStderr();
	fails_with_null(nullptr);
	const std::string printed = testing::internal::GetCapturedStderr();
	EXPECT_EQ(printed, "ERROR: Parameter \"p_pointer\" is null.\n   at: fails_with_null (tests/engine/test_error_reports.cpp:13)\n");
}
