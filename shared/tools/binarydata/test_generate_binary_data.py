"""Naming rules and refusals of the resource table generator."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

import generate_binary_data as gen

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "generate_binary_data.py")


class Identifiers(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("About.png", "About_png"),
            ("source_sans_pro.otf", "source_sans_pro_otf"),
            ("1st file.bin", "_1st_file_bin"),
            ("a-b c.d.e", "a_b_c_d_e"),
            ("gr\u00fc\u00dfe.bin", "gr__e_bin"),
            ("int", "_int"),
            ("Makefile", "Makefile"),
        ]
        for file_name, identifier in cases:
            with self.subTest(file_name=file_name):
                self.assertEqual(gen.make_identifier(file_name), identifier)

    def test_hash_examples(self):
        cases = [
            ("KnobBRight_png", 314146426),
            ("Background_png", 425835448),
            ("About_png", 664639063),
            ("settings_png", 534696973),
            ("", 0),
            ("\u00fc", 4294965337),  # UTF-8 C3 BC, both bytes negative as signed chars
        ]
        for name, value in cases:
            with self.subTest(name=name):
                self.assertEqual(gen.hash_name(name.encode("utf-8")), value)


def read_c_literal(literal):
    """Reads back the subset of C escapes the generator writes."""
    assert literal[0] == literal[-1] == '"'
    body, out, i = literal[1:-1], bytearray(), 0
    while i < len(body):
        if body[i] != "\\":
            assert body[i] != '"'
            out.append(ord(body[i]))
            i += 1
        elif body[i + 1] in "01234567":
            out.append(int(body[i + 1:i + 4], 8))
            i += 4
        else:
            assert body[i + 1] in '\\"?'
            out.append(ord(body[i + 1]))
            i += 2
    return bytes(out)


class Literals(unittest.TestCase):
    def test_every_byte_reads_back(self):
        data = bytes(range(256)) + b"\x001??=\\\""
        literal = gen.c_string_literal(data)
        self.assertEqual(read_c_literal(literal), data)
        self.assertNotIn("??", literal)


class Refusals(unittest.TestCase):
    def run_generator(self, names):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(b"x")
                paths.append(path)
            return subprocess.run([sys.executable, SCRIPT, "T", os.path.join(folder, "out")] + paths,
                                  capture_output=True, text=True)

    def test_clashing_identifiers(self):
        result = self.run_generator(["a.b", "a_b"])
        self.assertEqual(result.returncode, 1)
        self.assertIn("a_b", result.stderr)

    def test_identifier_clashing_with_a_size_constant(self):
        self.assertEqual(self.run_generator(["x", "xSize"]).returncode, 1)

    def test_identifier_clashing_with_the_table(self):
        self.assertEqual(self.run_generator(["getNamedResource"]).returncode, 1)

    def test_invalid_namespace(self):
        result = subprocess.run([sys.executable, SCRIPT, "Not-A-Name", "out"], capture_output=True)
        self.assertEqual(result.returncode, 2)


class Outputs(unittest.TestCase):
    def test_listed_outputs_are_written_and_unchanged_ones_left_alone(self):
        with tempfile.TemporaryDirectory() as folder:
            source_a = os.path.join(folder, "a.png")
            source_b = os.path.join(folder, "b.png")
            for path in (source_a, source_b):
                with open(path, "wb") as f:
                    f.write(b"first")
            out = os.path.join(folder, "out")
            args = ["Tbl", out, source_b, source_a]
            listed = subprocess.run([sys.executable, SCRIPT, "--list-outputs"] + args,
                                    capture_output=True, text=True, check=True).stdout.split("\n")[:-1]
            subprocess.run([sys.executable, SCRIPT] + args, check=True)
            self.assertEqual(sorted(listed), sorted(os.path.join(out, n) for n in os.listdir(out)))
            self.assertEqual([os.path.basename(p) for p in listed],
                             ["Tbl.h", "Tbl.cpp", "Tbl_a_png.cpp", "Tbl_b_png.cpp"])

            old = time.time() - 100
            for path in listed:
                os.utime(path, (old, old))
            with open(source_b, "wb") as f:
                f.write(b"second")
            subprocess.run([sys.executable, SCRIPT] + args, check=True)
            rewritten = [os.path.basename(p) for p in listed if os.path.getmtime(p) > old + 1]
            self.assertEqual(rewritten, ["Tbl_b_png.cpp"])

            subprocess.run([sys.executable, SCRIPT, "Tbl", out, source_b], check=True)
            self.assertEqual(sorted(os.listdir(out)), ["Tbl.cpp", "Tbl.h", "Tbl_b_png.cpp"])


if __name__ == "__main__":
    unittest.main()
