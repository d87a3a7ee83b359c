# Sourced by the checks that run the native engine under Xvfb with the library in
# project/bin. Given `check` (the name its lines start with) and `root` (the checkout), it
# sets fixtures, lib and GODOT (from the environment, else ../shared/tools/godot/setup.sh
# --render, which also installs Xvfb and Mesa) and lists the extension for the test project.
# Without fixtures or an engine it says so and exits 0 (skipped); without the library or
# xvfb-run it exits 1.
fixtures=$root/../shared/fixtures
setup=$root/../shared/tools/godot/setup.sh
lib=$root/project/bin/libtessark.linux.x86_64.so

if [ ! -d "$fixtures/maps" ]; then
    echo "$check: no fixtures at $fixtures, skipped"
    exit 0
fi
if [ ! -f "$lib" ]; then
    echo "$check: $lib is missing: build the library first (cmake --workflow --preset build)" >&2
    exit 1
fi
if [ -z "${GODOT:-}" ]; then
    if [ ! -x "$setup" ]; then
        echo "$check: no engine (set GODOT, or provide $setup), skipped"
        exit 0
    fi
    GODOT=$("$setup" --render | tail -n 1)
elif ! command -v xvfb-run >/dev/null 2>&1 && [ -x "$setup" ]; then
    "$setup" --render >/dev/null
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "$check: xvfb-run is missing (install xvfb and the Mesa GL/Vulkan drivers)" >&2
    exit 1
fi

# The engine loads only the extensions listed here; no editor import is needed.
mkdir -p "$root/project/.godot"
grep -qx 'res://tessark.gdextension' "$root/project/.godot/extension_list.cfg" 2>/dev/null ||
    echo 'res://tessark.gdextension' >"$root/project/.godot/extension_list.cfg"
