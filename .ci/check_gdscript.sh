#!/usr/bin/env bash
# Checks the library's engine scripts and shader programs in a real Godot engine through
# gdcheck (../shared/tools/gdcheck beside the repository): every src/nodes/*.gd and every
# src/**/*.gdshader must compile on its own, and every behaviour check of tests/gdscript/
# must run to its end without an engine error. Installs gdcheck first when this machine
# lacks it. Exits non-zero on any failure; the last line is gdcheck's own summary.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
gdcheck=$root/../shared/tools/gdcheck
home=${GDCHECK_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/gdcheck}

if [ ! -f "$gdcheck/gdcheck.mjs" ]; then
    echo "check_gdscript: gdcheck not found at $gdcheck" >&2
    exit 2
fi
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -q && apt-get install -y -q nodejs npm
    else
        echo "check_gdscript: install Node.js and npm first" >&2
        exit 2
    fi
fi
if [ ! -d "$home/node_modules" ] || ! command -v chromium >/dev/null 2>&1; then
    "$gdcheck/setup.sh"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=()
while IFS= read -r f; do files+=("$f"); done < <(
    find "$root/src/nodes" -maxdepth 1 -name '*.gd' | sort
    find "$root/src" -name '*.gdshader' | sort
    echo "$root/project/main.gd"
    find "$root/project/render" "$root/project/checks" -name '*.gd' | sort
    # The README's examples name the library's classes, which the web engine cannot load:
    # each is compiled with the stand-ins of project/examples/stand_in_classes.txt appended.
    mkdir -p "$work/examples"
    find "$root/project/examples" -name '*.gd' | sort | while IFS= read -r f; do
        cat "$f" "$root/project/examples/stand_in_classes.txt" >"$work/examples/$(basename "$f")"
        echo "$work/examples/$(basename "$f")"
    done
)
checks=()
while IFS= read -r f; do checks+=("$f"); done < <(bash "$root/tests/gdscript/generate.sh" "$root" "$work/checks")
files+=("${checks[@]}")
if [ ${#files[@]} -eq 0 ]; then
    echo "check_gdscript: nothing to check"
    exit 0
fi

# Enough frames for checks that await the engine's own processing.
status=0
node "$gdcheck/gdcheck.mjs" --frames 8 "${files[@]}" >"$work/log" 2>&1 || status=$?
summary=$(tail -n 1 "$work/log")
head -n -1 "$work/log"

# A check that stopped early (an engine crash, or freed before its last await) may still
# pass: each check must print its closing line.
for check in "${checks[@]}"; do
    name=$(basename "$check" .gd)
    if ! grep -q "stdout: CHECKS DONE $name:" "$work/log"; then
        echo "check_gdscript: $name did not run to its end" >&2
        status=1
    fi
done

echo "$summary"
exit $status
