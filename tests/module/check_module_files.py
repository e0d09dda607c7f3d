#!/usr/bin/env python3
"""Checks the files through which the engine's build and documentation tool see the
module: config.py, SCsub and the class reference.

usage: check_module_files.py MODULE_DIR
"""

import os
import sys
import types
import unittest
import xml.etree.ElementTree as ElementTree

MODULE_DIR = None

# What a script sees of the class: each method with its argument types, its return
# type and whether it is const, as the class reference names the types.
EXPECTED_METHODS = {
    "resolve": (["Dictionary", "Dictionary", "Dictionary", "Dictionary", "String"], "Dictionary", False),
    "clearance_budget": (["Dictionary", "String"], "Dictionary", False),
    "build_observations": (["Dictionary", "Dictionary", "Dictionary"], "Dictionary", False),
    "create_traits": (["RandomNumberGenerator"], "Dictionary", False),
    "contract": ([], "String", True),
}


def load_config():
    config = types.ModuleType("config")
    path = os.path.join(MODULE_DIR, "config.py")
    with open(path) as source:
        exec(compile(source.read(), path, "exec"), config.__dict__)
    return config


class FakeEnvironment:
    """Just enough of an SCons environment to run SCsub: what it appends and which
    sources it adds, and from which environment."""

    def __init__(self, msvc):
        self.msvc = msvc
        self.appended = []
        self.clones = []
        self.modules_sources = []
        self.added_by = None

    def Clone(self):
        clone = FakeEnvironment(self.msvc)
        self.clones.append(clone)
        return clone

    def Append(self, **flags):
        self.appended.append(flags)

    def add_source_files(self, sources, pattern):
        sources.append(pattern)
        self.added_by = self


def run_scsub(msvc):
    env = FakeEnvironment(msvc)
    env_modules = FakeEnvironment(msvc)
    script_globals = {}

    def Import(name):
        script_globals[name] = {"env": env, "env_modules": env_modules}[name]

    hints = types.ModuleType("misc.utility.scons_hints")
    hints.Import = Import
    sys.modules.update({"misc": types.ModuleType("misc"), "misc.utility": types.ModuleType("misc.utility"), "misc.utility.scons_hints": hints})
    script_globals["Import"] = Import
    path = os.path.join(MODULE_DIR, "SCsub")
    with open(path) as source:
        exec(compile(source.read(), path, "exec"), script_globals)
    return env, env_modules


class ConfigTest(unittest.TestCase):
    def test_builds_everywhere_and_names_its_documentation(self):
        config = load_config()
        self.assertTrue(config.can_build(None, "linuxbsd"))
        self.assertTrue(config.can_build(None, "windows"))
        self.assertEqual(config.get_doc_classes(), ["ZelkFormulaCore"])
        self.assertEqual(config.get_doc_path(), "doc_classes")
        self.assertTrue(os.path.isdir(os.path.join(MODULE_DIR, config.get_doc_path())))


class SCsubTest(unittest.TestCase):
    def test_gcc_and_clang_never_fuse_the_module_arithmetic(self):
        env, env_modules = run_scsub(msvc=False)
        self.assertEqual(len(env_modules.clones), 1)
        module_env = env_modules.clones[0]
        self.assertEqual(module_env.appended, [{"CCFLAGS": ["-ffp-contract=off"]}])
        # Only the module's own environment carries the flag, and it compiles the sources.
        self.assertEqual(env.appended, [])
        self.assertEqual(env_modules.appended, [])
        self.assertIs(module_env.added_by, module_env)
        self.assertEqual(env.modules_sources, ["*.cpp"])

    def test_msvc_needs_no_flag(self):
        env, env_modules = run_scsub(msvc=True)
        module_env = env_modules.clones[0]
        self.assertEqual(module_env.appended, [])
        self.assertEqual(env.modules_sources, ["*.cpp"])


class ClassReferenceTest(unittest.TestCase):
    def setUp(self):
        config = load_config()
        self.references = {}
        folder = os.path.join(MODULE_DIR, config.get_doc_path())
        for name in config.get_doc_classes():
            # Parsing fails on a file that is not well-formed.
            self.references[name] = ElementTree.parse(os.path.join(folder, name + ".xml")).getroot()

    def test_one_reference_per_documented_class(self):
        config = load_config()
        folder = os.path.join(MODULE_DIR, config.get_doc_path())
        self.assertEqual(sorted(os.listdir(folder)), [name + ".xml" for name in sorted(config.get_doc_classes())])

    def test_names_the_class_and_its_parent(self):
        root = self.references["ZelkFormulaCore"]
        self.assertEqual(root.tag, "class")
        self.assertEqual(root.get("name"), "ZelkFormulaCore")
        self.assertEqual(root.get("inherits"), "RefCounted")
        self.assertEqual(root.get("keywords"), "")
        for section in ("brief_description", "description", "tutorials", "methods"):
            self.assertIsNotNone(root.find(section), section)
        self.assertTrue(root.find("brief_description").text.strip())
        self.assertTrue(root.find("description").text.strip())

    def test_documents_exactly_the_bound_methods(self):
        methods = self.references["ZelkFormulaCore"].find("methods").findall("method")
        names = [method.get("name") for method in methods]
        # The documentation tool lists methods by name.
        self.assertEqual(names, sorted(EXPECTED_METHODS))
        for method in methods:
            name = method.get("name")
            with self.subTest(method=name):
                arguments, returns, is_const = EXPECTED_METHODS[name]
                self.assertEqual(method.find("return").get("type"), returns)
                self.assertEqual(method.get("qualifiers"), "const" if is_const else None)
                params = method.findall("param")
                self.assertEqual([param.get("type") for param in params], arguments)
                # Arguments are bound without names, and listed as the engine names them.
                self.assertEqual([param.get("index") for param in params], [str(index) for index in range(len(arguments))])
                self.assertEqual([param.get("name") for param in params], ["_unnamed_arg%d" % index for index in range(len(arguments))])
                self.assertTrue(method.find("description").text.strip())


if __name__ == "__main__":
    MODULE_DIR = sys.argv.pop(1)
    unittest.main()
