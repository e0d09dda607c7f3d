/*
 * Runs the tests between Main::setup() and Main::cleanup() and returns their result.
 */
#include "main/main.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
	testing::InitGoogleTest(&argc, argv);
	Main::setup();
	const int result = RUN_ALL_TESTS();
	Main::cleanup();
	return result;
}
