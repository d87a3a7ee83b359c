#!/usr/bin/env bash
# Runs the checks of shared objects used from worker threads and of worker builds
# (project/checks/threads_checks.gd, through project/checks/threads_run.tscn) a few times in
# the Compatibility (OpenGL) renderer under Xvfb, where a cache written from several threads
# at once crashed the engine, with the library in project/bin.
#   .ci/thread_check.sh [RUNS] [OUT_DIR]      default 3 runs, logs in build/threads
# The engine comes from GODOT, else from ../shared/tools/godot/setup.sh --render (which
# also installs Xvfb and Mesa). Without fixtures or an engine it says so and skips.
# Fails on a missing library, a crash or any other non-zero exit, an engine or script error,
# a leak reported at exit, or a failed check, in any run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
out=${2:-$root/build/threads}
check=thread_check
# shellcheck source=engine_under_xvfb.sh
source "$root/.ci/engine_under_xvfb.sh"

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/run*.log

status=0
for run in $(seq 1 "$runs"); do
    log=$out/run$run.log
    started=$SECONDS
    code=0
    timeout 300 xvfb-run -a -s "-screen 0 1280x720x24" "$GODOT" --audio-driver Dummy \
        --rendering-driver opengl3 --rendering-method gl_compatibility --resolution 320x180 \
        --path "$root/project" res://checks/threads_run.tscn -- "$fixtures" >"$log" 2>&1 || code=$?
    summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1 || true)
    echo "thread_check: run $run: ${summary:-no summary}, exit code $code, $((SECONDS - started)) s"
    problems=()
    [ "$code" -eq 0 ] || problems+=("exit code $code")
    grep -qE '^[1-9][0-9]* passed, 0 failed$' <<<"$summary" || problems+=("checks did not all pass")
    # A crash prints the engine's handler lines; errors and leaks at exit print these.
    if grep -E 'ERROR:|SCRIPT ERROR|FATAL|signal [0-9]+|leaked at exit|still in use at exit' "$log"; then
        problems+=("engine errors, a crash or leaks")
    fi
    grep '^FAIL: ' "$log" || true
    if [ ${#problems[@]} -gt 0 ]; then
        echo "thread_check: run $run failed: ${problems[*]} (see $log)" >&2
        status=1
    fi
done

if [ "$status" -ne 0 ]; then
    echo "thread_check: FAILED" >&2
else
    echo "thread_check: passed"
fi
exit $status
