/*
 * Defines the record that describes how a call went: an error kind, CALL_OK until set, and two
 * numbers of detail.
 */
#pragma once

#include "core/variant/variant.h"

class Callable {
public:
	struct CallError {
		enum Error {
			CALL_OK,
			CALL_ERROR_INVALID_METHOD,
			CALL_ERROR_INVALID_ARGUMENT,
			CALL_ERROR_TOO_MANY_ARGUMENTS,
			CALL_ERROR_TOO_FEW_ARGUMENTS,
			CALL_ERROR_INSTANCE_IS_NULL,
			CALL_ERROR_METHOD_NOT_CONST,
		};
		Error error = CALL_OK;
		int argument = 0;
		int expected = 0;
	};
};
