#!/usr/bin/env python3
"""Bash completion for Lorvant, as bash itself completes the words.

The options offered after "split" are exactly those `Lorvant split --help`
names, so the completion cannot drift from the program.
Usage: completion_test.py SOURCE_DIR LORVANT_EXE
"""
import os
import re
import subprocess
import sys
import unittest

SOURCE, LORVANT = sys.argv.pop(1), sys.argv.pop(1)
SCRIPT = os.path.join(SOURCE, "data", "completion", "Lorvant")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def complete(line):
    """What bash offers for the last word of line."""
    program = f"""
source {BASH_COMPLETION}
source {SCRIPT}
COMP_LINE={line!r}
read -ra COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${{#COMP_WORDS[@]}} - 1))
COMP_POINT=${{#COMP_LINE}}
_lorvant Lorvant "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    run = subprocess.run(["bash", "-c", program], capture_output=True, text=True, check=True,
                         cwd=os.path.dirname(SCRIPT))
    return sorted(w for w in run.stdout.split("\n") if w)


class CompletionTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(BASH_COMPLETION):
            self.fail("bash-completion is not installed: run scripts/setup")

    def test_split_options_are_the_helps(self):
        usage = subprocess.run([LORVANT, "split", "--help"], capture_output=True, text=True,
                               check=True).stdout
        named = sorted(set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", usage)) | {"--help"})
        offered = [w for w in complete("Lorvant split in.csv out --") if w.startswith("--")]
        self.assertEqual(offered, named)
        shorts = sorted(set(re.findall(r"(?<![\w-])(-[a-z])\b", usage)))
        self.assertEqual([w for w in complete("Lorvant split in.csv out -") if len(w) == 2],
                         shorts)

    def test_words_and_values(self):
        cases = [
            ("Lorvant sp", ["split"]),
            ("Lorvant ", ["--help", "--version", "logfile=", "split", "task="]),
            ("Lorvant split in.csv out --compress ", ["gz", "zst"]),
            ("Lorvant split in.csv out --compress z", ["zst"]),
            ("Lorvant split in.csv out --lines ", []),
            ("Lorvant split in.csv out --c", ["--clean", "--compress", "--crlf", "--csv"]),
            ("Lorvant split in.csv out --digits ", []),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(complete(line), sorted(expected))


if __name__ == "__main__":
    unittest.main()
