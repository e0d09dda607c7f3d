#!/usr/bin/env python3
"""Fails when a module's object files define a global name that is not its own.

The engine links every module into one executable, so a global name that two
modules define breaks the link or, worse, quietly binds one module's calls to
the other's code. A module may define its class's members and its two entries;
everything else it writes must have internal linkage.

Usage: check_symbols.py --engine DIR --module DIR --class NAME --entry NAME...
                        [--expect-rejected NAME]... OBJECT...
OBJECT may also be one argument holding a CMake list (paths joined by ';').
With --expect-rejected the check passes exactly when every symbol it rejects
contains one of the names and every name is in a rejected symbol: that is how
the check itself is tested against an object file that leaks on purpose.
"""

import argparse
import pathlib
import re
import subprocess
import sys

# Which global symbols are the module's to define. A strong one must belong to
# the module's class (its members, virtual table and type information) or be
# one of its entries. One that the linker merges (weak, or GNU unique for the
# static data of inline code) is a copy of inline code or of a template
# instantiation, emitted alike by every object file that uses the same header;
# it is allowed when its outermost name (namespace, class or function template)
# is the module's class, the standard library's or declared in the engine's
# headers, and it names no type that the module declares besides its class (a
# standard container of a global module type is the module's name however it is
# spelled). Names that begin with two underscores are reserved to the compiler
# and its runtime, such as the sanitizers' own globals.

MERGED_TYPES = set("VWu")
STANDARD_NAMES = {"std", "__gnu_cxx", "__cxxabiv1"}
SPECIAL_NAME = re.compile(r"_Z(?:T[VIST]|GV|TH|TW|T[hv](?:n?\d+_){1,2}|Tc(?:[hv](?:n?\d+_){1,2}){2})")
DECLARED_TYPE = re.compile(r"\b(?:class|struct|union|enum(?:\s+class)?|namespace)\s+([A-Za-z_]\w*)")
TOP_LEVEL_FUNCTION = re.compile(r"^(?=[A-Za-z_])[^;{(]*?\b([A-Za-z_]\w*)\s*\(")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")


def source_texts(p_directory, p_suffixes):
	for path in sorted(p_directory.rglob("*")):
		if path.suffix in p_suffixes:
			yield COMMENT.sub("", path.read_text(encoding="utf-8"))


def engine_names(p_engine):
	"""The types, namespaces and top-level functions that the engine's headers declare."""
	names = set()
	for text in source_texts(p_engine, (".h", ".inc")):
		names.update(DECLARED_TYPE.findall(text))
		for line in text.splitlines():
			match = TOP_LEVEL_FUNCTION.match(line)
			if match and not line.startswith(("return", "typedef", "using")):
				names.add(match.group(1))
	return names


def module_types(p_module, p_class):
	names = set()
	for text in source_texts(p_module, (".h", ".cpp", ".inc")):
		names.update(DECLARED_TYPE.findall(text))
	names.discard(p_class)
	return names


def outermost_name(p_mangled):
	"""The first name of a mangled symbol's qualified name: its outermost
	namespace or class, or the function itself when it has no scope. None for
	an unscoped operator, whose name says nothing of whose it is."""
	special = SPECIAL_NAME.match(p_mangled)
	rest = p_mangled[special.end():] if special else p_mangled[2:]
	while True:
		if rest.startswith("Z"):
			# The static data of a function: the function's own name decides.
			rest = rest[1:]
			continue
		if rest.startswith("N"):
			rest = re.sub(r"^[rVKRO]*", "", rest[1:])
			continue
		if rest.startswith("L"):
			rest = rest[1:]
			continue
		break
	if re.match(r"St|S[absiod]", rest):
		return "std"
	length = re.match(r"\d+", rest)
	if not length:
		return None
	start = length.end()
	return rest[start:start + int(length.group())]


def demangle(p_names):
	result = subprocess.run(["c++filt"], input="\n".join(p_names), capture_output=True, text=True, check=True)
	return result.stdout.splitlines()


def global_symbols(p_nm, p_objects):
	symbols = []
	for path in p_objects:
		listing = subprocess.run([p_nm, "--defined-only", "-P", path], capture_output=True, text=True, check=True)
		for line in listing.stdout.splitlines():
			fields = line.split()
			if len(fields) >= 2 and (fields[1].isupper() or fields[1] == "u") and fields[1] != "N":
				symbols.append((path, fields[0], fields[1]))
	return symbols


def rejection(p_mangled, p_demangled, p_type, p_arguments, p_engine_names, p_module_types):
	"""Why the symbol is not the module's to define, or None when it is."""
	if p_mangled.startswith("__") or p_mangled.startswith("DW.ref.__"):
		return None
	# A name that is not mangled is a variable of the global namespace or a
	# function with C linkage: it is its own outermost name.
	outer = outermost_name(p_mangled) if p_mangled.startswith("_Z") else p_mangled
	is_entry = outer in p_arguments.entry and re.match(r"_Z\d", p_mangled)
	if p_type not in MERGED_TYPES:
		if outer == p_arguments.class_name or is_entry:
			return None
		return "a strong global symbol outside the module's class and entries"
	if outer is not None and outer != p_arguments.class_name and outer not in STANDARD_NAMES and outer not in p_engine_names:
		return "merged code that belongs to neither the engine, the standard library nor the module's class"
	named = p_module_types.intersection(IDENTIFIER.findall(p_demangled))
	if named:
		return "merged code built from the module's own global type " + ", ".join(sorted(named))
	return None


def main():
	parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
	parser.add_argument("--nm", default="nm", help="the nm that reads the objects' format")
	parser.add_argument("--engine", type=pathlib.Path, required=True, help="the engine's source folder")
	parser.add_argument("--module", type=pathlib.Path, required=True, help="the module's source folder")
	parser.add_argument("--class", dest="class_name", required=True, help="the module's class")
	parser.add_argument("--entry", action="append", required=True, help="a module entry function")
	parser.add_argument("--expect-rejected", action="append", default=None, metavar="NAME")
	parser.add_argument("objects", nargs="+")
	arguments = parser.parse_args()

	objects = [path for argument in arguments.objects for path in argument.split(";") if path]
	names = engine_names(arguments.engine)
	types = module_types(arguments.module, arguments.class_name)
	symbols = global_symbols(arguments.nm, objects)
	demangled = demangle([mangled for _, mangled, _ in symbols])

	rejected = []
	for (path, mangled, kind), readable in zip(symbols, demangled):
		reason = rejection(mangled, readable, kind, arguments, names, types)
		if reason:
			rejected.append(readable)
			print(f"{pathlib.Path(path).name}: {kind} {readable}: {reason}")
	print(f"{len(symbols)} global symbols in {len(objects)} object files, {len(rejected)} rejected")

	if arguments.expect_rejected is None:
		return 1 if rejected else 0
	unexpected = [name for name in rejected if not any(expected in name for expected in arguments.expect_rejected)]
	missed = [expected for expected in arguments.expect_rejected if not any(expected in name for name in rejected)]
	for name in unexpected:
		print("rejected, but not expected to be: " + name)
	for expected in missed:
		print("expected to be rejected, but was not: " + expected)
	return 1 if unexpected or missed else 0


if __name__ == "__main__":
	sys.exit(main())
