#!/usr/bin/env bash
# Runs the shader programs' check (tests/gdscript/shader_programs_check.gd) in the native
# Compatibility, Forward+ and Mobile renderers, whose linear_output defaults differ; then
# renders the README's map example on v30_e3m4 with its own camera, and every lit map of
# ../shared/fixtures from its player starts, in the Compatibility (OpenGL) and the Forward+
# (Vulkan) renderer under Xvfb with the library in project/bin, and compares the pictures in
# a headless run (project/render/render_check.gd).
#   .ci/render_check.sh [OUT_DIR]      pictures, logs and view lists; default build/render
# The engine comes from GODOT, else from ../shared/tools/godot/setup.sh --render (which
# also installs Xvfb and Mesa). Without fixtures or an engine it says so and skips.
# Fails on a missing library, an engine error, a shader or script error, or a failed check.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/render}
size=640x360
check=render_check
# shellcheck source=engine_under_xvfb.sh
source "$root/.ci/engine_under_xvfb.sh"

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.png "$out"/*.views "$out"/*.log

status=0
# Engine errors do not change the exit code: the log is read instead.
check_log() {
    local log=$1
    if grep -E 'SHADER ERROR|SCRIPT ERROR|ERROR:' "$log"; then
        echo "render_check: errors in $log" >&2
        status=1
    fi
}

# The programs' check, made self-contained by tests/gdscript/generate.sh, as the main
# scene of a project of its own; it finishes within a few frames.
programs_project=$(mktemp -d)
trap 'rm -rf "$programs_project"' EXIT
bash "$root/tests/gdscript/generate.sh" "$root" "$programs_project/generated" >/dev/null
cp "$programs_project/generated/shader_programs_check.gd" "$programs_project/check.gd"
printf '%s\n' 'config_version=5' '[application]' 'config/name="Tessark shader programs check"' \
    'run/main_scene="res://check.tscn"' >"$programs_project/project.godot"
printf '%s\n' '[gd_scene load_steps=2 format=3]' '[ext_resource type="Script" path="res://check.gd" id="1"]' \
    '[node name="Check" type="Node"]' 'script = ExtResource("1")' >"$programs_project/check.tscn"

# Runs the engine under Xvfb with one renderer: LOG SECONDS DRIVER METHOD ENGINE-ARGS...;
# prints the exit code (engine errors are read from the log, not from it).
under_xvfb() {
    local log=$1 seconds=$2 driver=$3 method=$4 code=0
    shift 4
    timeout "$seconds" xvfb-run -a -s "-screen 0 1280x720x24" "$GODOT" --audio-driver Dummy \
        --rendering-driver "$driver" --rendering-method "$method" "$@" >"$log" 2>&1 || code=$?
    echo "$code"
}

# A run counts when it printed no error, exited 0 and logged its closing line:
# LOG CODE CLOSING-LINE-PATTERN MESSAGE.
finished() {
    check_log "$1"
    if [ "$2" -ne 0 ] || ! grep -q "$3" "$1"; then
        echo "render_check: $4" >&2
        status=1
    fi
}

programs() {
    local tag=$1 driver=$2 method=$3
    local log=$out/programs.$tag.log code
    code=$(under_xvfb "$log" 300 "$driver" "$method" --path "$programs_project" --quit-after 120)
    echo "render_check: shader programs in $tag: $(grep -E 'linear_output: default' "$log" | sed 's/^ok *//' | tr '\n' ';' | sed 's/;$//')"
    grep '^CHECKS DONE' "$log" || true
    finished "$log" "$code" '^CHECKS DONE shader_programs_check: [0-9]* checks, 0 failed' \
        "the shader programs check failed in $tag (see $log)"
}

programs compat opengl3 gl_compatibility
programs forward vulkan forward_plus
programs mobile vulkan mobile

render() {
    local tag=$1 driver=$2 method=$3
    local started=$SECONDS code
    code=$(under_xvfb "$out/$tag.log" 600 "$driver" "$method" --path "$root/project" --resolution "$size" \
        res://render/render_check.tscn -- render "$out" "$fixtures")
    grep '^render_check' "$out/$tag.log" || true
    echo "render_check: $tag renderer took $((SECONDS - started)) s, exit code $code"
    finished "$out/$tag.log" "$code" "^render_check: .* views rendered by $tag" "the $tag run did not finish"
}

render compat opengl3 gl_compatibility
render forward vulkan forward_plus

code=0
"$GODOT" --headless --path "$root/project" res://render/render_check.tscn -- compare "$out" \
    >"$out/compare.log" 2>&1 || code=$?
grep -v '^Godot Engine\|^$' "$out/compare.log" || true
check_log "$out/compare.log"
[ "$code" -eq 0 ] || status=1

echo "render_check: pictures in $out"
if [ "$status" -ne 0 ]; then
    echo "render_check: FAILED" >&2
else
    echo "render_check: passed"
fi
exit $status
