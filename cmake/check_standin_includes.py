#!/usr/bin/env python3
"""Fails when a header of the engine stand-in brings in more of the binding layer than the
godot-cpp header of the same name does: code built on the stand-in would then compile there
and fail against godot-cpp, as a Dictionary used with a Variant that only the stand-in's
dictionary.hpp had included once did.

    check_standin_includes.py STANDIN_INCLUDE_DIR GODOT_CPP_BUILD_DIR

GODOT_CPP_BUILD_DIR is a CMake build folder of this project against godot-cpp; its cache
names godot-cpp's source and build folders (the generated headers are in the latter).
Headers that only the stand-in has are its own internals and are not compared."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](godot_cpp/[^>"]+)[>"]', re.M)


def cache_value(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":")[0] == name:
                return value
    sys.exit(f"{build_dir}/CMakeCache.txt has no {name}")


def finder(roots):
    def find(header):
        for root in roots:
            path = os.path.join(root, header)
            if os.path.isfile(path):
                return path
        return None
    return find


def reached(header, find):
    """Every godot_cpp header that including `header` brings in, itself too."""
    seen, todo = set(), [header]
    while todo:
        name = todo.pop()
        path = find(name)
        if name in seen or path is None:
            continue
        seen.add(name)
        with open(path, encoding="utf-8", errors="replace") as text:
            todo.extend(INCLUDE.findall(text.read()))
    return seen


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    standin_dir, build_dir = sys.argv[1], sys.argv[2]
    source = cache_value(build_dir, "godot-cpp_SOURCE_DIR")
    binary = cache_value(build_dir, "godot-cpp_BINARY_DIR")
    standin = finder([standin_dir])
    real = finder([os.path.join(source, "include"), os.path.join(binary, "gen", "include")])

    headers = []
    for folder, _, files in os.walk(os.path.join(standin_dir, "godot_cpp")):
        headers += [os.path.relpath(os.path.join(folder, f), standin_dir) for f in files]
    compared, faults = 0, []
    for header in sorted(headers):
        if real(header) is None:
            continue
        compared += 1
        extra = sorted(h for h in reached(header, standin) - reached(header, real) if real(h))
        if extra:
            faults.append(f"{header} brings in {', '.join(extra)}; godot-cpp's does not")
    print(f"{compared} stand-in headers compared with godot-cpp's")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
