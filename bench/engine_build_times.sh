#!/usr/bin/env bash
# Load and build times of one map in a native Godot: headless, then drawn under Xvfb in the
# Compatibility and the Forward+ renderer. Prints the script's own timings and the map's
# progress lines. Needs the library in project/bin (the build or the test command).
#
#   bench/engine_build_times.sh [MAP.bsp]    (default ../shared/fixtures/maps/v30_e3m4.bsp)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
map=$(realpath "${1:-$root/../shared/fixtures/maps/v30_e3m4.bsp}")
project=$root/project
[ -f "$project/bin/libtessark.linux.x86_64.so" ] || { echo "no library in $project/bin: build first" >&2; exit 1; }
mkdir -p "$project/.godot" && echo 'res://tessark.gdextension' >"$project/.godot/extension_list.cfg"

run() { # label, engine arguments...
  local label=$1; shift
  echo "== $label"
  "$@" --path "$project" -s res://bench/build_times.gd -- "$map" 2>&1 |
    grep -E '^\[timing\]|^\[Tessark\] [a-zA-Z0-9 +]+: [0-9]+ms|^\[Tessark\] Built BSP|ERROR' || true
}

godot=$("$project/find_godot.sh")
run headless "$godot" --headless
godot=$("$project/find_godot.sh" --render)
screen=(xvfb-run -a -s "-screen 0 1280x720x24")
run "Compatibility (Xvfb, llvmpipe)" "${screen[@]}" "$godot" --audio-driver Dummy \
  --rendering-driver opengl3 --rendering-method gl_compatibility
run "Forward+ (Xvfb, lavapipe)" "${screen[@]}" "$godot" --audio-driver Dummy \
  --rendering-driver vulkan --rendering-method forward_plus
