#!/usr/bin/env python3
"""Turns the C++ blocks of a Markdown document into programs and checks what they print.

  code_blocks.py extract DOCUMENT OUTDIR  writes OUTDIR/block_N.cpp and block_N.expected
                                          and prints the block numbers, one per line
  code_blocks.py check PROGRAM EXPECTED   runs PROGRAM in a new empty directory and
                                          compares its output with EXPECTED

A block is a ```cpp fence. It becomes a program with every umbrella header included; a
block without its own `int main()` is the body of one. Each `// prints: TEXT` comment
promises one line of output, in order; a program must print exactly those lines.
"""
import os
import re
import subprocess
import sys
import tempfile

HEADERS = """#include <calvaron/collections.h>
#include <calvaron/componentmodel.h>
#include <calvaron/config.h>
#include <calvaron/environment.h>
#include <calvaron/foundation.h>
#include <calvaron/history.h>
#include <calvaron/io.h>
#include <calvaron/objectmodel.h>
#include <calvaron/platform.h>
#include <calvaron/reflection.h>
#include <calvaron/text.h>
#include <calvaron/threading.h>
#include <calvaron/treemodels.h>
#include <calvaron/version.h>
#include <calvaron/web.h>
#include <calvaron/xmlserialization.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
"""

PRINTS = re.compile(r"//\s*prints:\s?(.*)$")


def blocks(document):
    inside, start, lines = False, 0, []
    with open(document, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            stripped = line.strip()
            if not inside and stripped == "```cpp":
                inside, start, lines = True, number, []
            elif inside and stripped == "```":
                inside = False
                yield start, lines
            elif inside:
                lines.append(line.rstrip("\n"))
    if inside:
        sys.exit(f"{document}:{start}: the C++ block is not closed")


def extract(document, outdir):
    os.makedirs(outdir, exist_ok=True)
    for index, (start, lines) in enumerate(blocks(document), 1):
        body = "\n".join(lines)
        source = [f"// Made from {os.path.basename(document)}, the C++ block at line {start}.",
                  HEADERS, f'#line {start + 1} "{os.path.abspath(document)}"']
        if re.search(r"^\s*int main\(", body, re.M):
            source.append(body)
        else:
            source += ["int main() {", body, "  return 0;", "}"]
        expected = [m.group(1).rstrip() for m in map(PRINTS.search, lines) if m]
        write(os.path.join(outdir, f"block_{index}.cpp"), "\n".join(source) + "\n")
        write(os.path.join(outdir, f"block_{index}.expected"), "".join(e + "\n" for e in expected))
        print(index)


def write(path, text):
    # Leave unchanged files alone, so that the build does not recompile them.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def check(program, expected_file):
    with open(expected_file, encoding="utf-8") as f:
        expected = f.read().splitlines()
    with tempfile.TemporaryDirectory() as work:
        run = subprocess.run([os.path.abspath(program)], cwd=work, capture_output=True,
                             text=True, timeout=120)
    actual = [line.rstrip() for line in run.stdout.splitlines()]
    if run.returncode != 0:
        sys.exit(f"the block exited with status {run.returncode}\n{run.stdout}{run.stderr}")
    if actual != expected:
        sys.exit("the block printed\n  " + "\n  ".join(actual) +
                 "\nbut its comments promise\n  " + "\n  ".join(expected))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "extract":
        extract(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
