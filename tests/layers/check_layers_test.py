#!/usr/bin/env python3
"""scripts/check-layers passes on the tree and refuses each planted fault."""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(__file__, "../../.."))
CHECK = os.path.join(ROOT, "scripts", "check-layers")


def copy_tree(dest):
    for part in ("src", "tests", "docs"):
        shutil.copytree(os.path.join(ROOT, part), os.path.join(dest, part),
                        ignore=shutil.ignore_patterns("screenshots", "*.png"))
    shutil.copy(os.path.join(ROOT, "CMakeLists.txt"), dest)


def append(path, text):
    with open(path, "a", encoding="utf-8") as f:
        f.write(text)


def replace(path, old, new):
    text = open(path, encoding="utf-8").read()
    assert old in text, f"{old!r} not in {path}"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new, 1))


# (what is planted, how, what the check must say)
CASES = [
    ("a room includes one it does not link",
     lambda d: append(f"{d}/src/textio/LineScan.cpp", '#include "ui/MainForm.h"\n'),
     'src/textio/LineScan.cpp:', 'includes "ui/..." but room textio does not link ui'),
    ("a room links one it never includes",
     lambda d: replace(f"{d}/CMakeLists.txt", "lorvant_room(image base)",
                       "lorvant_room(image log base)"),
     "room image links log but includes nothing of it"),
    ("the lists form a circle",
     lambda d: replace(f"{d}/CMakeLists.txt", "lorvant_room(os base)", "lorvant_room(os fs base)"),
     "form a circle"),
    ("a folder of src is no room",
     lambda d: os.makedirs(f"{d}/src/extra"),
     "src/extra is not declared as a room"),
    ("a test reaches above its room",
     lambda d: append(f"{d}/tests/os/Env_test.cpp", '#include "engine/FileSplitter.h"\n'),
     'a test of os includes "engine/..." which is built on os'),
    ("a system call past the doors",
     lambda d: replace(f"{d}/src/ui/Desktop.cpp", '#include "', '#include <unistd.h>\n#include "'),
     "includes <unistd.h> outside the doors to the system"),
    ("the drawing no longer matches the lists",
     lambda d: replace(f"{d}/docs/ARCHITECTURE.md", "links base", "links nothing", ),
     "drawing of the rooms differs"),
]


def run(root):
    return subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        clean = os.path.join(tmp, "clean")
        copy_tree(clean)
        result = run(clean)
        if result.returncode != 0:
            failures.append("the tree itself fails:\n" + result.stderr)
        for name, plant, *expected in CASES:
            tree = os.path.join(tmp, name.replace(" ", "_"))
            copy_tree(tree)
            plant(tree)
            result = run(tree)
            if result.returncode == 0:
                failures.append(f"{name}: passed")
            for text in expected:
                if text not in result.stderr:
                    failures.append(f"{name}: no {text!r} in:\n{result.stderr}")
    for f in failures:
        print("FAIL", f)
    print(f"{len(CASES) + 1} checks, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
