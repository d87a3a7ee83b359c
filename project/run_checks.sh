#!/usr/bin/env bash
# Runs main.gd headless in a native Godot with the given library (built against godot-cpp)
# on the sample files, and fails unless it ends "N passed, 0 failed" with exit code 0 and the
# engine printed no error, script error, shader error, leaked instance or leaked resource.
# The library is put into project/bin, where project/tessark.gdextension names it.
#
#   project/run_checks.sh LIBRARY [FIXTURES] [LOG]
#
# FIXTURES defaults to ../shared/fixtures beside the checkout; LOG (the engine's output)
# to a temporary file. Exits 77 (skipped) when there is no engine (see find_godot.sh) or no
# fixtures folder.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 1 ]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
library=$1
fixtures=${2:-$here/../../shared/fixtures}
log=${3:-}
skipped=77
# A log of an earlier run must not stand for this one.
[ -z "$log" ] || rm -f "$log"

if [ ! -f "$library" ]; then
  echo "run_checks: no library at $library" >&2
  exit 1
fi
if [ ! -d "$fixtures" ]; then
  echo "run_checks: skipped, no fixtures folder at $fixtures"
  exit $skipped
fi
if ! godot=$("$here/find_godot.sh"); then
  echo "run_checks: skipped, no native Godot (set GODOT to one)"
  exit $skipped
fi
if [ -z "$log" ]; then
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
fi
mkdir -p "$(dirname "$log")"

# Replaced, not overwritten: an engine that has the old file open keeps its copy.
mkdir -p "$here/bin" "$here/.godot"
cp -f "$library" "$here/bin/.libtessark.linux.x86_64.so.new"
mv -f "$here/bin/.libtessark.linux.x86_64.so.new" "$here/bin/libtessark.linux.x86_64.so"
# Without an editor import the engine loads only the extensions listed here.
echo 'res://tessark.gdextension' >"$here/.godot/extension_list.cfg"

echo "run_checks: $godot --headless --path $here -- $fixtures"
"$godot" --headless --path "$here" -- "$fixtures" >"$log" 2>&1
status=$?
cat "$log"

problems=()
[ $status -eq 0 ] || problems+=("the engine exited with $status")
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1)
if [ -z "$summary" ]; then
  problems+=("no 'N passed, N failed' line")
elif ! grep -qE '^[1-9][0-9]* passed, 0 failed$' <<<"$summary"; then
  problems+=("$summary")
fi
# At exit the engine reports leaks as "ObjectDB instances leaked at exit", "RID
# allocations ... leaked at exit" and "resources still in use at exit".
bad_lines=$(grep -E 'ERROR:|SCRIPT ERROR|SHADER ERROR|leaked at exit|still in use at exit' "$log")
if [ -n "$bad_lines" ]; then
  problems+=("the engine printed $(wc -l <<<"$bad_lines") error or leak lines")
fi

if [ ${#problems[@]} -gt 0 ]; then
  if grep -qE 'leaked at exit|still in use at exit' <<<"$bad_lines"; then
    echo "run_checks: what leaked (--verbose):"
    "$godot" --headless --verbose --path "$here" -- "$fixtures" 2>&1 |
      grep -E '^(Leaked instance|Resource still in use)' | head -n 40
  fi
  echo "run_checks: FAILED:"
  printf '  %s\n' "${problems[@]}"
  [ -z "$bad_lines" ] || printf '%s\n' "$bad_lines" | head -n 20 | sed 's/^/  > /'
  exit 1
fi
echo "run_checks: real engine: $summary"
