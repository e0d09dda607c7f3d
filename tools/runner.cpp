// The script runner: plays the engine's part of "a script calls a method".
// It starts the engine stand-in, makes one ZelkFormulaCore through the class
// database and calls its methods by name through their binding records, one
// call per input line, answering each with one output line.

#include "json_variant.h"

#include "core/object/class_db.h"
#include "core/object/ref_counted.h"
#include "core/variant/array.h"
#include "core/variant/callable.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "main/main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

// Printed to standard output for a help request and to standard error for too many arguments. It
// restates rules kept elsewhere, such as the nesting limit of 64 from JSON_MAX_DEPTH and the exit
// statuses, so change them together.
static const char USAGE[] = R"(usage: zelk_runner [FILE]

Calls methods of ZelkFormulaCore as a script does. Reads one call a line from
FILE, or from standard input without FILE:

  {"method": "clearance_budget", "args": [{"initial_enemy_counts": {"0": 4}}, "victory"]}

and writes one JSON line a call: the returned value. Lines that hold only
white space are skipped and get no output line, so output line k answers the
k-th non-blank input line; messages name the physical input line (from 1).

Arguments: objects are Dictionaries with String keys in the order written,
arrays are Arrays, numbers without fraction or exponent are ints (64-bit;
larger ones are refused), others floats, null is null (a null object where an
object is expected). {"$rng": {"seed": S}} or {"$rng": {"seed": S, "state": T}}
- exactly that one key - is a new RandomNumberGenerator given set_seed(S), then
set_state(T). Arguments of another type than a method declares are converted
by the binding, as for a script. Containers may nest 64 deep.

Results: floats are written to read back bit for bit and always as floats
(50.0, not 50); NaN and the infinities as NaN, Infinity and -Infinity, as
Python's json module writes them (not strict JSON). Key order is kept.

A line that cannot be called (not JSON, not {"method": string, "args": array}
with no other key, an unknown method, a wrong argument count, too deep, a
number out of range) gets "line N: <why>" on standard error and null on
standard output in its place; the other lines are still answered. Engine error
reports go to standard error in the engine's form; such a call still answers.
At the end, a count of the failed lines goes to standard error.

Exit status: 0 when every line was answered, 1 when some line failed,
2 for a usage error or an input file that cannot be read.
)";

// Used both to create the instance and to look up its methods, so the two cannot name different
// classes.
static const char CORE_CLASS[] = "ZelkFormulaCore";
static const char METHOD_KEY[] = "method";
static const char ARGUMENTS_KEY[] = "args";

// A line that cannot be answered; the message says why.
class LineError : public std::runtime_error {
public:
	explicit LineError(const std::string &p_message) :
			std::runtime_error(p_message) {}
};

// Owns the arguments for the length of a call: call_method passes pointers to the elements of this
// array.
struct ScriptCall {
	String method;
	Array arguments;
};

static std::string utf8_of(const String &p_text) {
	const CharString utf8 = p_text.utf8();
	return std::string(utf8.get_data(), size_t(utf8.length()));
}

static bool is_blank(const std::string &p_line) {
	// JSON's own white space; a trailing carriage return counts as white space too.
	return p_line.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Unexpected keys are reported before wrong types, so {"method": 1, "x": 2} complains about "x".
// Text that is not acceptable JSON leaves through JsonReadError from json_to_variant.
static ScriptCall read_call(const std::string &p_line) {
	static const std::string EXPECTED = std::string("expected {\"") + METHOD_KEY + "\": string, \"" + ARGUMENTS_KEY + "\": array}";
	const Variant parsed = json_to_variant(p_line);
	// This also refuses a line that is itself {"$rng": {"seed": 1}}, since the reader turns it
	// into a generator object and not a Dictionary.
	if (parsed.get_type() != Variant::DICTIONARY) {
		throw LineError(EXPECTED);
	}
	const Dictionary call = parsed;
	const Array keys = call.keys();
	for (int index = 0; index < keys.size(); index++) {
		const String key = keys[index];
		if (key != METHOD_KEY && key != ARGUMENTS_KEY) {
			throw LineError("unexpected key \"" + utf8_of(key) + "\"; " + EXPECTED);
		}
	}
	// A missing key reads as NIL and so fails the type check below. "args" is therefore required
	// even for a method without parameters, as an empty array.
	const Variant method = call.get(METHOD_KEY, Variant());
	const Variant arguments = call.get(ARGUMENTS_KEY, Variant());
	if (method.get_type() != Variant::STRING || arguments.get_type() != Variant::ARRAY) {
		throw LineError(EXPECTED);
	}
	return { method, arguments };
}

static std::string count_of_arguments(int p_count) {
	return std::to_string(p_count) + (p_count == 1 ? " argument" : " arguments");
}

// The expected count is read only for the two count errors, giving for example "'resolve' takes 5
// arguments, given 3". Other errors are reported by their number.
static std::string describe_call_error(const std::string &p_method, const Callable::CallError &p_error, int p_given) {
	switch (p_error.error) {
		case Callable::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
		case Callable::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
			return "'" + p_method + "' takes " + count_of_arguments(p_error.expected) + ", given " + std::to_string(p_given);
		default:
			return "'" + p_method + "' could not be called (call error " + std::to_string(int(p_error.error)) + ")";
	}
}

// Looks the method up by name for each call and turns a failed lookup or call into a LineError, so
// a returned value means that the call was made.
static Variant call_method(Object *p_core, const ScriptCall &p_call) {
	const std::string name = utf8_of(p_call.method);
	MethodBind *method = ClassDB::get_method(CORE_CLASS, StringName(p_call.method));
	if (!method) {
		throw LineError("unknown method '" + name + "'");
	}
	std::vector<const Variant *> arguments;
	// These are pointers into p_call.arguments, not copies, so that array must stay alive and
	// unchanged until the call returns. With no arguments the loop adds nothing and the count
	// passed is 0.
	for (int index = 0; index < p_call.arguments.size(); index++) {
		arguments.push_back(&p_call.arguments[index]);
	}
	Callable::CallError error;
	const Variant result = method->call(p_core, arguments.data(), int(arguments.size()), error);
	if (error.error != Callable::CallError::CALL_OK) {
		throw LineError(describe_call_error(name, error, int(arguments.size())));
	}
	return result;
}

// Throws LineError, JsonReadError or JsonWriteError when the line cannot be answered.
static std::string answer(Object *p_core, const std::string &p_line) {
	// The whole answer is built as text before anything is printed, so a failure at any stage
	// leaves no partial line on standard output.
	return variant_to_json(call_method(p_core, read_call(p_line)));
}

static void write_line(const std::string &p_text) {
	std::fwrite(p_text.data(), 1, p_text.size(), stdout);
	std::fputc('\n', stdout);
	// Flushed per line, so that a script driving the runner through a pipe
	// gets each answer as soon as it is made.
	std::fflush(stdout);
}

// Answers every line; returns how many failed.
static int run_calls(Object *p_core, std::istream &p_input) {
	int failed = 0;
	int line_number = 0;
	std::string line;
	// A last line without a newline is still read and answered.
	while (std::getline(p_input, line)) {
		line_number++;
		if (is_blank(line)) {
			continue;
		}
		// LineError, JsonReadError and JsonWriteError all derive from std::runtime_error, so one
		// handler covers them and the loop goes on with the next line.
		try {
			write_line(answer(p_core, line));
		} catch (const std::exception &error) {
			std::fprintf(stderr, "line %d: %s\n", line_number, error.what());
			failed++;
			// The null keeps the outputs aligned with the inputs.
			write_line("null");
		}
	}
	return failed;
}

// Main::setup must come before the instance is made, and Main::cleanup after it is gone.
static int run_session(std::istream &p_input) {
	Main::setup();
	int failed = 0;
	{
		// The instance is released before clean-up frees the class database.
		const Ref<RefCounted> core = Object::cast_to<RefCounted>(ClassDB::instantiate(CORE_CLASS));
		// The reference is null when no instance was made or when it is not a RefCounted. No input
		// is read then, and the session ends with status 1.
		if (core.is_null()) {
			std::fprintf(stderr, "zelk_runner: cannot instantiate %s\n", CORE_CLASS);
			failed = 1;
		} else {
			failed = run_calls(core.ptr(), p_input);
		}
	}
	Main::cleanup();
	if (failed > 0) {
		std::fprintf(stderr, "zelk_runner: %d %s failed\n", failed, failed == 1 ? "line" : "lines");
	}
	// The count itself is not returned, because a POSIX exit status keeps only the low 8 bits: 256
	// failed lines would look like success.
	return failed > 0 ? 1 : 0;
}

// A path that stat cannot examine counts as not a directory.
static bool is_directory(const char *p_path) {
	struct stat status;
	return stat(p_path, &status) == 0 && S_ISDIR(status.st_mode);
}

int main(int p_argc, char **p_argv) {
	// Help is recognised only as the sole argument; with a second argument the call is a usage
	// error.
	if (p_argc == 2 && (std::strcmp(p_argv[1], "--help") == 0 || std::strcmp(p_argv[1], "-h") == 0)) {
		std::fputs(USAGE, stdout);
		return 0;
	}
	if (p_argc > 2) {
		std::fputs(USAGE, stderr);
		return 2;
	}
	if (p_argc == 1) {
		return run_session(std::cin);
	}
	const char *path = p_argv[1];
	std::ifstream file(path);
	// Opening a directory for reading can succeed on POSIX systems, so it is checked separately.
	// When the open itself failed, the short circuit skips stat, which could overwrite errno
	// before the message uses it. When the stream is good, the path must be a directory, hence
	// EISDIR.
	if (!file || is_directory(path)) {
		std::fprintf(stderr, "zelk_runner: cannot read '%s': %s\n", path, file ? std::strerror(EISDIR) : std::strerror(errno));
		return 2;
	}
	// Reached only with a readable file, so a bad path returns 2 without starting the engine.
	return run_session(file);
}
