#!/usr/bin/python3
"""Checks that every source of the reference host includes only headers of its own layer and of
the layers below it, as reference_host/CMakeLists.txt links them.

Usage: check_layers.py SOURCE_DIR LAYER...

Each LAYER is "library:folder,...:reachable folder,...". A file belongs to the layer of its top
folder under SOURCE_DIR ("." for the files at the top, the front end). An #include "x/..." whose
first folder is a layer's folder must be reachable from the file's layer; other includes
(vexlo/, platform/, system headers) are not the layers' business. Prints every offending line as
file:line: what, and exits 1 when there is one. Python 3 standard library only.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    root = argv[1]
    layer_of_folder = {}
    reachable = {}
    for layer in argv[2:]:
        name, folders, allowed = layer.split(":")
        for folder in folders.split(","):
            layer_of_folder[folder] = name
        reachable[name] = set(allowed.split(","))
    problems = []
    for directory, _, files in os.walk(root):
        for file in sorted(files):
            if not file.endswith((".cpp", ".h")):
                continue
            path = os.path.join(directory, file)
            relative = os.path.relpath(path, root)
            folder = relative.split(os.sep)[0] if os.sep in relative else "."
            layer = layer_of_folder.get(folder)
            if layer is None:
                problems.append("%s: the folder %s belongs to no layer" % (relative, folder))
                continue
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    top = included.split("/")[0] if "/" in included else "."
                    if top not in layer_of_folder or top in reachable[layer]:
                        continue
                    problems.append("%s:%d: %s includes %s of %s, a layer above it or beside it"
                                    % (relative, number, layer, included, layer_of_folder[top]))
    for problem in problems:
        sys.stderr.write("check_layers.py: %s\n" % problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
