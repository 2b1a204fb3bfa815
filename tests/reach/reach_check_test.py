#!/usr/bin/env python3
"""The reach check on a small build of its own: two archives, a module that
pulls in some of their members, a map written by GNU ld."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reach_check  # noqa: E402


def sh(cmd, cwd):
    subprocess.run(cmd, cwd=cwd, check=True, shell=True)


class ReachCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.build = cls.tmp.name
        sources = {
            "Used.cpp": "int used() { return 1; }",
            "AlsoUsed.cpp": "int alsoUsed() { return 2; }",
            "Unit.cpp": "int unitOnly() { return 3; }",
            "Entry.cpp": "int used(); int alsoUsed(); extern \"C\" int entry() { return used() + alsoUsed(); }",
        }
        for name, text in sources.items():
            with open(os.path.join(d, name), "w") as f:
                f.write(text + "\n")
            sh(f"c++ -fPIC -c {name} -o {name}.o", d)
        os.makedirs(os.path.join(d, "lower"))
        sh("ar rcs libbrastel_core.a Used.cpp.o", d)
        sh("ar rcs lower/libbrastel_units.a AlsoUsed.cpp.o Unit.cpp.o", d)
        sh("ar rcs libbrastel_testsupport.a Unit.cpp.o", d)
        sh("c++ -shared -fuse-ld=bfd -Wl,-Map=module.map -o module.so Entry.cpp.o "
           "libbrastel_core.a lower/libbrastel_units.a", d)
        with open(os.path.join(d, "module.map"), encoding="latin-1") as f:
            cls.map_text = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_check(self, allow_text):
        allow = os.path.join(self.build, "allow.txt")
        with open(allow, "w") as f:
            f.write(allow_text)
        return reach_check.main(["reach_check", self.build, "module", allow,
                                 "--map", os.path.join(self.build, "module.map")])

    def test_members_read_from_the_map_as_ld_writes_it(self):
        self.assertEqual(reach_check.included_members(self.map_text),
                         {("libbrastel_core.a", "Used.cpp.o"),
                          ("libbrastel_units.a", "AlsoUsed.cpp.o")})

    def test_text_that_is_no_map_is_refused(self):
        with self.assertRaises(ValueError):
            reach_check.included_members("Memory Configuration\n")

    def test_cases(self):
        cases = [
            ("unreached file not listed", "", 1),
            ("unreached file listed with its reason", "brastel_units/Unit.cpp  no caller yet\n", 0),
            ("reached file still listed", "brastel_units/Unit.cpp  x\nbrastel_core/Used.cpp  y\n", 1),
            ("listed file that does not exist", "brastel_units/Unit.cpp  x\nbrastel_units/Gone.cpp  y\n", 1),
        ]
        for label, allow, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.run_check(allow), expected)

    def test_a_name_without_a_reason_is_refused(self):
        with self.assertRaises(ValueError):
            self.run_check("brastel_units/Unit.cpp\n")


if __name__ == "__main__":
    unittest.main()
