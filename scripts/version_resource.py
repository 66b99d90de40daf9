#!/usr/bin/python3
"""Reads the version resource of a Windows DLL (32 or 64 bits) and checks it against a version.
Usage: version_resource.py DLL [X.Y.Z]
Prints the fixed file and product versions and the strings of the resource; with X.Y.Z, exits 1
unless both fixed versions are X.Y.Z.0 and the FileVersion and ProductVersion strings are X.Y.Z.
Walks the PE headers, the section table and the resource directory to the RT_VERSION entry, then
the VS_VERSIONINFO tree; python's standard library only.
"""
import struct
import sys

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


class Fault(Exception):
    pass


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def resource_section(image):
    if image[:2] != b"MZ":
        raise Fault("not a PE image (no MZ header)")
    pe = u32(image, 0x3C)
    if image[pe:pe + 4] != b"PE\0\0":
        raise Fault("not a PE image (no PE signature)")
    sections = u16(image, pe + 6)
    optional_size = u16(image, pe + 20)
    optional = pe + 24
    magic = u16(image, optional)
    # The data directories follow the optional header's fixed part: 96 bytes for PE32, 112 for
    # PE32+; the resource table is the third.
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva = u32(image, directories + 2 * 8)
    if resource_rva == 0:
        raise Fault("no resource table")
    table = optional + optional_size
    for i in range(sections):
        header = table + 40 * i
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from(
            "<IIII", image, header + 8)
        if virtual_address <= resource_rva < virtual_address + max(virtual_size, raw_size):
            return virtual_address, raw_pointer, resource_rva
    raise Fault("the resource table lies in no section")


def version_data(image):
    section_rva, section_raw, resource_rva = resource_section(image)
    base = section_raw + (resource_rva - section_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", image, base + directory + 12)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", image, base + directory + 16 + 8 * i)
            yield ident, target

    def first_leaf(target):
        # Below the type: the name, then the language; the first of each.
        while target & 0x80000000:
            children = list(entries(target & 0x7FFFFFFF))
            if not children:
                raise Fault("an empty resource directory")
            target = children[0][1]
        rva, size = struct.unpack_from("<II", image, base + target)
        return image[section_raw + (rva - section_rva):][:size]

    for ident, target in entries(0):
        if ident == RT_VERSION:
            return first_leaf(target)
    raise Fault("no version resource")


def align(at):
    return (at + 3) & ~3


def read_block(data, at):
    """One block of the VS_VERSIONINFO tree: (key, value, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = align(key_end + 2)
    if kind == 1:  # text, counted in characters
        value = data[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
        value_end = value_at + 2 * value_length
    else:
        value = data[value_at:value_at + value_length]
        value_end = value_at + value_length
    children = []
    child = align(value_end)
    while child < end:
        block = read_block(data, child)
        children.append(block)
        child = align(block[3])
    return key, value, children, end


def version_info(path):
    with open(path, "rb") as f:
        image = f.read()
    key, fixed, children, _ = read_block(version_data(image), 0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or u32(fixed, 0) != FIXED_SIGNATURE:
        raise Fault("the version resource has no VS_FIXEDFILEINFO")
    def quad(high, low):
        return "%d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
    file_version = quad(u32(fixed, 8), u32(fixed, 12))
    product_version = quad(u32(fixed, 16), u32(fixed, 20))
    strings = {}
    for child_key, _, tables, _ in children:
        if child_key == "StringFileInfo":
            for _, _, values, _ in tables:
                for name, text, _, _ in values:
                    strings[name] = text
    return file_version, product_version, strings


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    try:
        file_version, product_version, strings = version_info(argv[1])
    except (Fault, OSError, struct.error, UnicodeDecodeError) as fault:
        print("version_resource.py: %s: %s" % (argv[1], fault), file=sys.stderr)
        return 1
    print("%s: file version %s, product version %s" % (argv[1], file_version, product_version))
    for name in sorted(strings):
        print("  %s: %s" % (name, strings[name]))
    if len(argv) == 2:
        return 0
    want = argv[2]
    found = {"the fixed file version": file_version, "the fixed product version": product_version,
             "FileVersion": strings.get("FileVersion"),
             "ProductVersion": strings.get("ProductVersion")}
    expected = {what: want + ".0" if what.startswith("the fixed") else want for what in found}
    wrong = [what for what in found if found[what] != expected[what]]
    for what in wrong:
        print("FAIL: %s is %s, expected %s" % (what, found[what], expected[what]), file=sys.stderr)
    if not wrong:
        print("ok: the version resource carries %s" % want)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
