/*
 * Delivers each report to a linked chain of handlers, or to standard error while the chain is
 * empty. Two of the reporting overloads only adapt their arguments; the one taking a const char *
 * message locks and does the output. The chain links the callers' own nodes and allocates nothing,
 * so a node must stay alive until it is removed.
 */
#include "core/error/error_macros.h"

#include "core/string/ustring.h"

#include <cstdio>
#include <mutex>

// Reports can come from any thread, so the chain is walked and changed under one lock.
static std::mutex error_handler_mutex;
static ErrorHandlerList *error_handler_list = nullptr;

void add_error_handler(ErrorHandlerList *p_handler) {
	std::lock_guard<std::mutex> lock(error_handler_mutex);
	p_handler->next = error_handler_list;
	error_handler_list = p_handler;
}

void remove_error_handler(const ErrorHandlerList *p_handler) {
	std::lock_guard<std::mutex> lock(error_handler_mutex);
	// Points at the pointer that leads to the current node, so unlinking the head needs no special
	// case: it writes straight into error_handler_list. A handler that is not in the chain changes
	// nothing.
	ErrorHandlerList **link = &error_handler_list;
	while (*link) {
		if (*link == p_handler) {
			*link = (*link)->next;
			return;
		}
		link = &(*link)->next;
	}
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, bool p_editor_notify, ErrorHandlerType p_type) {
	_err_print_error(p_function, p_file, p_line, p_error, "", p_editor_notify, p_type);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const String &p_message, bool p_editor_notify, ErrorHandlerType p_type) {
	// The UTF-8 temporary lives until this call returns, so a handler that keeps the text must
	// copy it.
	_err_print_error(p_function, p_file, p_line, p_error, p_message.utf8().get_data(), p_editor_notify, p_type);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message, bool p_editor_notify, ErrorHandlerType p_type) {
	std::lock_guard<std::mutex> lock(error_handler_mutex);
	if (!error_handler_list) {
		const char *kind = p_type == ERR_HANDLER_WARNING ? "WARNING" : "ERROR";
		if (p_message[0]) {
			std::fprintf(stderr, "%s: %s: %s\n   at: %s (%s:%i)\n", kind, p_error, p_message, p_function, p_file, p_line);
		} else {
			std::fprintf(stderr, "%s: %s\n   at: %s (%s:%i)\n", kind, p_error, p_function, p_file, p_line);
		}
		return;
	}
	// Handlers run with the mutex held, and std::mutex is not recursive, so a handler must not
	// report an error or change the chain itself.
	for (ErrorHandlerList *handler = error_handler_list; handler; handler = handler->next) {
		handler->errfunc(handler->userdata, p_function, p_file, p_line, p_error, p_message, p_editor_notify, p_type);
	}
}
