/*
 * Gathers engine error reports into a vector that a test can inspect. The constructor registers a
 * handler whose userdata leads the static callback back to the object, and the destructor
 * unregisters it.
 */
#pragma once

#include "core/error/error_macros.h"

#include <string>
#include <vector>

struct ErrorReport {
	std::string function;
	std::string file;
	int line = 0;
	std::string error;
	std::string message;
	bool editor_notify = false;
	ErrorHandlerType type = ERR_HANDLER_ERROR;
};

// Collects the engine's error reports for as long as it lives.
class ErrorCapture {
	ErrorHandlerList handler;

	static void record(void *p_userdata, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, bool p_editor_notify, ErrorHandlerType p_type) {
		// The braces fill ErrorReport by position, so its field order must match; the texts are
		// copied into strings.
		static_cast<ErrorCapture *>(p_userdata)->reports.push_back({ p_function, p_file, p_line, p_error, p_message, p_editor_notify, p_type });
	}

public:
	std::vector<ErrorReport> reports;

	ErrorCapture() {
		handler.errfunc = &ErrorCapture::record;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	~ErrorCapture() { remove_error_handler(&handler); }
	// A copied handler's userdata would still point at the first object.
	ErrorCapture(const ErrorCapture &) = delete;
	ErrorCapture &operator=(const ErrorCapture &) = delete;
};
