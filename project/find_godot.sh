#!/usr/bin/env bash
# Prints the path of a native Godot engine: $GODOT when it is set, else the engine that
# ../shared/tools/godot/setup.sh beside the checkout installs (arguments go to it, e.g.
# --render). Exits 1 with a message on stderr when there is neither.
set -euo pipefail

if [ -n "${GODOT:-}" ]; then
  if [ ! -x "$GODOT" ]; then
    echo "GODOT=$GODOT is not an executable" >&2
    exit 1
  fi
  printf '%s\n' "$GODOT"
  exit 0
fi
setup=$(cd "$(dirname "$0")/.." && pwd)/../shared/tools/godot/setup.sh
if [ ! -f "$setup" ]; then
  echo "no native Godot: GODOT is not set and $setup does not exist" >&2
  exit 1
fi
bash "$setup" "$@" | tail -n 1
