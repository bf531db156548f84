#!/usr/bin/env python3
"""scripts/check-layers on small trees made for each case: what it must refuse, and what it must
let through."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-layers")

README = """\
# Fixture

## Development

| Folder | May include |
|---|---|
| `base` | nothing |
| `base/detail` | `base` |
| `top` | `base` |
| `side` | `base` |

| Internal header | Only for |
|---|---|
| `base/inner.h` | its folder, and `side/user.cpp` |
"""


class CheckLayers(unittest.TestCase):
    def tree(self, files, readme=README):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        root = tmp.name
        files = {"base/include/base/base.h": "#pragma once\n",
                 "base/include/base/inner.h": "#pragma once\n",
                 "base/detail/include/base/detail/impl.h": "#include \"base/base.h\"\n",
                 "top/top.cpp": "#include \"base/base.h\"\n",
                 "side/side.cpp": "#include <vector>\n",
                 "side/user.cpp": "#include \"base/inner.h\"\n", **files}
        for path, text in files.items():
            full = os.path.join(root, "src", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(textwrap.dedent(text))
        with open(os.path.join(root, "README.md"), "w") as f:
            f.write(readme)
        return root

    def run_check(self, root):
        result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True,
                                text=True)
        return result.returncode, result.stderr

    def test_a_tree_within_its_layers_passes(self):
        self.assertEqual(self.run_check(self.tree({})), (0, ""))

    def test_an_edge_the_table_does_not_list_fails_naming_file_line_and_edge(self):
        code, err = self.run_check(self.tree(
            {"base/base.cpp": "#include \"base/base.h\"\n\n#include \"top/top.h\"\n",
             "top/include/top/top.h": "#pragma once\n"}))
        self.assertEqual(code, 1)
        self.assertIn("src/base/base.cpp:3: base -> top is not a layer edge", err)

    def test_a_sibling_folder_is_not_reachable_either(self):
        code, err = self.run_check(self.tree({"side/include/side/side.h": "#pragma once\n",
                                              "top/top.cpp": "#include \"side/side.h\"\n"}))
        self.assertEqual(code, 1)
        self.assertIn("src/top/top.cpp:1: top -> side", err)

    def test_a_subfolder_has_its_own_row(self):
        code, err = self.run_check(self.tree({"base/base.cpp": "#include \"base/detail/impl.h\"\n"}))
        self.assertEqual(code, 1)
        self.assertIn("src/base/base.cpp:1: base -> base/detail", err)

    def test_angle_brackets_and_relative_paths_count_as_includes(self):
        code, err = self.run_check(self.tree({
            "top/include/top/top.h": "#pragma once\n",
            "base/a.cpp": "#include <top/top.h>\n",
            "base/b.cpp": "  #  include \"../top/include/top/top.h\"\n"}))
        self.assertEqual(code, 1)
        self.assertIn("src/base/a.cpp:1: base -> top", err)
        self.assertIn("src/base/b.cpp:1: base -> top", err)

    def test_an_internal_header_stays_in_its_folder_but_for_the_files_listed(self):
        code, err = self.run_check(self.tree({"top/top.cpp": "#include \"base/inner.h\"\n",
                                              "side/user.cpp": "#include \"base/inner.h\"\n",
                                              "base/base.cpp": "#include \"base/inner.h\"\n"}))
        self.assertEqual(code, 1)
        self.assertIn("src/top/top.cpp:1: base/inner.h is internal to base (included from top)",
                      err)
        self.assertNotIn("side/user.cpp", err)
        self.assertNotIn("base/base.cpp", err)

    def test_a_private_root_is_internal_to_its_folder_under_either_name(self):
        code, err = self.run_check(self.tree({
            "top/private/top/hidden.h": "#pragma once\n",
            "top/top.cpp": "#include \"top/hidden.h\"\n",
            "top/private/top/more.h": "#include \"top/hidden.h\"\n",
            "side/a.cpp": "#include \"top/hidden.h\"\n",
            "side/b.cpp": "#include \"top/private/top/hidden.h\"\n"},
            README.replace("| `side` | `base` |", "| `side` | `base`, `top` |")))
        self.assertEqual(code, 1)
        self.assertIn("src/side/a.cpp:1: top/hidden.h is internal to top (included from side)", err)
        self.assertIn("src/side/b.cpp:1: top/hidden.h is internal to top (included from side)", err)
        self.assertNotIn("src/top/", err)

    def test_a_header_outside_its_folders_include_roots_fails(self):
        code, err = self.run_check(self.tree({"top/stray.h": "#pragma once\n",
                                              "top/include/stray.h": "#pragma once\n",
                                              "top/private/other/x.h": "#pragma once\n"}))
        self.assertEqual(code, 1)
        for path in ("src/top/stray.h", "src/top/include/stray.h", "src/top/private/other/x.h"):
            self.assertIn(f"{path}: a header of top outside src/top/include/top/ and "
                          f"src/top/private/top/", err)

    def test_a_folder_without_a_row_fails(self):
        code, err = self.run_check(self.tree({"extra/extra.cpp": "int x;\n"}))
        self.assertEqual(code, 1)
        self.assertIn("src/extra: holds sources but is in no row of the layer table", err)

    def test_a_row_for_a_folder_that_is_gone_fails(self):
        code, err = self.run_check(self.tree({}, README.replace("| `side` |", "| `sides` |")))
        self.assertEqual(code, 1)
        self.assertIn("names `sides`, which is no folder of src/", err)

    def test_a_readme_without_the_table_is_an_error(self):
        code, err = self.run_check(self.tree({}, "# Fixture\n"))
        self.assertEqual(code, 2)
        self.assertIn("exactly one table headed | Folder | May include |", err)


if __name__ == "__main__":
    unittest.main()
