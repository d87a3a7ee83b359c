#!/usr/bin/env bash
# Exports the small game of .ci/export_game with `--export-pack` (no export templates
# needed) in a temporary folder, with the library and one map, texture archive, model and
# sprite of ../shared/fixtures, and runs the pack with the library (`--main-pack`): once
# with the README's filter for non-resource files in the export preset, where every file
# must load from res:// and the map build, and once without it, where the loads must fail
# (the engine packs only the files it knows as resources).
#   .ci/export_check.sh [LIBRARY]   default project/bin/, else the test command's build
# The engine comes from GODOT, else from ../shared/tools/godot/setup.sh. Without fixtures
# or an engine it says so and skips. Prints "export_check: passed" at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
fixtures=$root/../shared/fixtures
setup=$root/../shared/tools/godot/setup.sh
# The filter as the README gives it.
filter='*.bsp, *.wad, *.mdl, *.spr'
files=(maps/v30_mixed_textures.bsp wads/wad3_external.wad models/blend_additive.mdl sprites/lightbulb.spr)

lib=${1:-}
if [ -z "$lib" ]; then
    for lib in "$root/project/bin/libtessark.linux.x86_64.so" "$root/build/test/real/src/libtessark.linux.x86_64.so"; do
        [ -f "$lib" ] && break
    done
fi
if [ ! -f "$lib" ]; then
    echo "export_check: no library (build it first: cmake --workflow --preset build)" >&2
    exit 1
fi
for f in "${files[@]}"; do
    if [ ! -f "$fixtures/$f" ]; then
        echo "export_check: no $fixtures/$f, skipped"
        exit 0
    fi
done
if [ -z "${GODOT:-}" ]; then
    if [ ! -x "$setup" ]; then
        echo "export_check: no engine (set GODOT, or provide $setup), skipped"
        exit 0
    fi
    GODOT=$("$setup" | tail -n 1)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
# Exports and runs the game with the given include filter: TAG LABEL FILTER WANT, WANT
# being "loads" or "fails"; prints the game's line.
export_and_run() {
    local tag=$1 label=$2 include=$3 want=$4
    local game=$work/$tag code=0
    mkdir -p "$game/bin"
    cp "$root/.ci/export_game/main.gd" "$root/.ci/export_game/main.tscn" "$root/.ci/export_game/project.godot" "$game/"
    sed "s/INCLUDE_FILTER/$include/" "$root/.ci/export_game/export_presets.cfg" >"$game/export_presets.cfg"
    cp "$root/project/tessark.gdextension" "$game/"
    cp "$lib" "$game/bin/"
    for f in "${files[@]}"; do
        mkdir -p "$game/$(dirname "$f")"
        cp "$fixtures/$f" "$game/$f"
    done
    # The engine's first headless editor run of a project that holds an extension aborts
    # on exit (see the README): the delay between frames avoids it.
    timeout 300 "$GODOT" --headless --frame-delay 800 --path "$game" --export-pack Linux "$work/$tag.pck" \
        >"$work/$tag.export.log" 2>&1 || code=$?
    if [ "$code" -ne 0 ] || [ ! -f "$work/$tag.pck" ]; then
        cat "$work/$tag.export.log" >&2
        echo "export_check: the export $label failed (exit code $code)" >&2
        status=1
        return
    fi
    # The pack holds no library (the engine cannot load one from it): a shipped game has it
    # beside the executable, and the engine also looks for it at its res:// path taken
    # from the working folder, where this run puts it, away from the project.
    code=0
    mkdir -p "$work/$tag.run/bin"
    cp "$lib" "$work/$tag.run/bin/"
    (cd "$work/$tag.run" && timeout 120 "$GODOT" --headless --main-pack "$work/$tag.pck") \
        >"$work/$tag.run.log" 2>&1 || code=$?
    local line
    line=$(grep '^export_game: ' "$work/$tag.run.log" || true)
    echo "export_check: $label: ${line#export_game: } (exit code $code)"
    grep -E '^\[Tessark\] (Cannot|Failed)' "$work/$tag.run.log" | sed 's/^/export_check:   /' || true
    if [ "$want" = loads ] && { [ "$code" -ne 0 ] || grep -q 'ERROR:' "$work/$tag.run.log"; }; then
        cat "$work/$tag.run.log" >&2
        echo "export_check: the game exported $label does not load its files" >&2
        status=1
    elif [ "$want" = fails ] && { [ "$code" -ne 1 ] || grep -qE '(map|archive|model|sprite) loaded' <<<"$line"; }; then
        cat "$work/$tag.run.log" >&2
        echo "export_check: the game exported $label was expected to find none of its files" >&2
        status=1
    fi
}

started=$SECONDS
export_and_run filtered "with the filter" "$filter" loads
export_and_run unfiltered "without the filter" "" fails
echo "export_check: took $((SECONDS - started)) s"
if [ "$status" -ne 0 ]; then
    echo "export_check: FAILED" >&2
else
    echo "export_check: passed"
fi
exit $status
