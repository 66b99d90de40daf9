"""Checks that the module's own code leaves user logic free to choose its names: every symbol it
defines for the linker lies in namespace vexlo, carries the platform layer's "platform" prefix, or
is a name of the public headers, which user logic sees anyway. A user-logic definition of any
other name would clash with the module's at link time, or silently replace it.

Usage: module_names_test.py NM ARCHIVE PUBLIC_INCLUDE_DIR...
"""

import os
import re
import subprocess
import sys

# Names that the system defines or requires: the library entry of a DLL, and the C runtime's
# printf functions that mingw's headers define inline, and so in every object that calls them.
SYSTEM_NAMES = {"DllMain", "vsnprintf", "vsnwprintf"}
# Itanium-mangled names in namespace vexlo, and those of the standard library's instantiations.
MODULE_NAMESPACE = re.compile(r"_Z(?:T[VIST]|GV)?N[rVKRO]*5vexlo")
STANDARD_LIBRARY = re.compile(r"_Z(?:T[VIST]|GV)?N?[rVKRO]*(?:St|9__gnu_cxx)")
GLOBAL_CPP_NAME = re.compile(r"_Z(\d+)")


def public_identifiers(directories):
    names = set()
    for directory in directories:
        for root, _, files in os.walk(directory):
            for name in files:
                if not name.endswith((".h", ".inc")):
                    continue
                with open(os.path.join(root, name), encoding="utf-8") as header:
                    text = header.read()
                # A name mentioned in a comment is not declared.
                text = re.sub(r"/\*.*?\*/|//[^\n]*", " ", text, flags=re.S)
                names.update(re.findall(r"[A-Za-z_]\w*", text))
    return names


def defined_symbols(nm, archive):
    listing = subprocess.run([nm, "-g", "--defined-only", "--format=posix", archive],
                             check=True, capture_output=True, text=True).stdout
    symbols = set()
    for line in listing.splitlines():
        fields = line.split()
        # Member headers ("archive[member.o]:") have one field.
        if len(fields) >= 2 and not fields[0].endswith(":"):
            symbols.add(fields[0])
    return symbols


def undecorated(symbols):
    """The names as the source spells them. The 32-bit Windows ABI puts an underscore before every
    name (so C++'s _Z reads __Z) and an @ with the argument size after a __stdcall one."""
    if "_KPXVexloExtensionInit" not in symbols:
        return symbols
    return {re.sub(r"@\d+$", "", s[1:] if s.startswith("_") else s) for s in symbols}


def offending(symbol, public):
    """Why the symbol could clash with a name of user logic, or None."""
    # Made by the compiler or its runtime (sanitizer records, import stubs), not by our code.
    if "." in symbol or symbol.startswith("__"):
        return None
    if not symbol.startswith("_Z"):
        # C functions, and variables of any language at global scope.
        if symbol in public or symbol in SYSTEM_NAMES or symbol.startswith("platform"):
            return None
        return "a global name that the public headers do not declare"
    if MODULE_NAMESPACE.match(symbol) or STANDARD_LIBRARY.match(symbol):
        return None
    length = GLOBAL_CPP_NAME.match(symbol)
    if length:
        start = length.end()
        name = symbol[start:start + int(length.group(1))]
        if name.startswith("platform") or name in SYSTEM_NAMES:
            return None
        return "the C++ name %s outside namespace vexlo" % name
    return "a C++ name outside namespace vexlo"


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    nm, archive, include_directories = argv[1], argv[2], argv[3:]
    public = public_identifiers(include_directories)
    symbols = undecorated(defined_symbols(nm, archive))
    # A listing that lost its entry points or the namespace was not read right.
    for expected in ("KPXVexloExtensionInit", "KPXVexloAPIVersionCheck"):
        if expected not in symbols:
            print("FAIL: %s not among the %d symbols of %s" % (expected, len(symbols), archive))
            return 1
    if not any(MODULE_NAMESPACE.match(s) for s in symbols):
        print("FAIL: no symbol of namespace vexlo in %s" % archive)
        return 1
    failures = sorted((s, why) for s in symbols for why in [offending(s, public)] if why)
    for symbol, why in failures:
        print("FAIL: %s: %s" % (symbol, why))
    print("%d symbols checked, %d could clash with user logic" % (len(symbols), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
