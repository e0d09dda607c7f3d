/*
 * Turns failed checks into a report followed by an early return from the calling function. The
 * macros build the error text from the source of the checked expression and pass it on with the
 * function, file and line through _err_print_error to the handlers. The _V forms return a value,
 * the _MSG forms add the caller's message, and ERR_PRINT and WARN_PRINT report without returning.
 */
#pragma once

#include "core/typedefs.h"

class String;

enum ErrorHandlerType {
	ERR_HANDLER_ERROR,
	ERR_HANDLER_WARNING,
};

// The strings are only good for the duration of the call. A report made without a message arrives
// with p_message as "", not null.
typedef void (*ErrorHandlerFunc)(void *p_userdata, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, bool p_editor_notify, ErrorHandlerType p_type);

// A node owned by whoever adds it. Set errfunc before adding, because it is called without a null
// check. Adding overwrites next, so a node may be in the chain only once at a time.
struct ErrorHandlerList {
	ErrorHandlerFunc errfunc = nullptr;
	void *userdata = nullptr;
	ErrorHandlerList *next = nullptr;
};

// Handlers are called newest first. With none added, reports go to standard error.
void add_error_handler(ErrorHandlerList *p_handler);
// Matches by address, so pass the same node that was added.
void remove_error_handler(const ErrorHandlerList *p_handler);

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, bool p_editor_notify = false, ErrorHandlerType p_type = ERR_HANDLER_ERROR);
// A string literal as the fifth argument selects this overload and not the bool one, since
// array-to-pointer conversion ranks above conversion to bool.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, bool p_editor_notify = false, ErrorHandlerType p_type = ERR_HANDLER_ERROR);
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const String &p_message, bool p_editor_notify = false, ErrorHandlerType p_type = ERR_HANDLER_ERROR);

// The closing else takes the caller's semicolon and keeps an else written after the macro attached
// to the caller's own if. m_msg is evaluated only on failure, so a message built by concatenation
// costs nothing when the check passes.
#define ERR_FAIL_COND_MSG(m_cond, m_msg)                                                                      \
	if (unlikely(m_cond)) {                                                                                   \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true.", m_msg); \
		return;                                                                                               \
	} else                                                                                                    \
		((void)0)

// m_retval appears in the report as source text and is evaluated only by the return.
// ERR_FAIL_COND_V(count < 0, -1) reports: Condition "count < 0" is true. Returning: -1.
#define ERR_FAIL_COND_V(m_cond, m_retval)                                                                                         \
	if (unlikely(m_cond)) {                                                                                                       \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Returning: " _STR(m_retval)); \
		return m_retval;                                                                                                          \
	} else                                                                                                                        \
		((void)0)

#define ERR_FAIL_COND_V_MSG(m_cond, m_retval, m_msg)                                                                                     \
	if (unlikely(m_cond)) {                                                                                                              \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Returning: " _STR(m_retval), m_msg); \
		return m_retval;                                                                                                                 \
	} else                                                                                                                               \
		((void)0)

// Evaluates m_param once, in the test; the report only quotes its source text, as in: Parameter
// "info" is null.
#define ERR_FAIL_NULL(m_param)                                                                          \
	if (unlikely(m_param == nullptr)) {                                                                 \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null."); \
		return;                                                                                         \
	} else                                                                                              \
		((void)0)

#define ERR_FAIL_NULL_V_MSG(m_param, m_retval, m_msg)                                                          \
	if (unlikely(m_param == nullptr)) {                                                                        \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null.", m_msg); \
		return m_retval;                                                                                       \
	} else                                                                                                     \
		((void)0)

// Returns unconditionally; the if (true) keeps the same single-statement form as the checks above.
#define ERR_FAIL_V_MSG(m_retval, m_msg)                                                                            \
	if (true) {                                                                                                    \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/function failed. Returning: " _STR(m_retval), m_msg); \
		return m_retval;                                                                                           \
	} else                                                                                                         \
		((void)0)

// The text travels as p_error, with no separate message, so m_msg must convert to const char *.
#define ERR_PRINT(m_msg) \
	_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg)

// The false has to be spelled out to reach p_type behind it, and being a bool it selects the
// overload without a message.
#define WARN_PRINT(m_msg) \
	_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg, false, ERR_HANDLER_WARNING)
