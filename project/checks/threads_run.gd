extends Node

# Runs only checks/threads_checks.gd and ends as main.gd does, with "N passed, N failed" and
# a matching exit code; .ci/thread_check.sh runs it under a display server.
#   godot --path project res://checks/threads_run.tscn -- [fixtures folder]

var passed := 0
var failed := 0


func _ready() -> void:
	if OS.has_feature("web"):
		# A web build cannot load a native library: only this script's own compilation
		# is checked there.
		print("web build: nothing to run")
		return
	var args := OS.get_cmdline_user_args()
	var root: String = args[0] if args.size() > 0 else \
			ProjectSettings.globalize_path("res://").path_join("../../shared/fixtures").simplify_path()
	if _check(ClassDB.class_exists("TessarkBSP"), "the library is loaded"):
		await load("res://checks/threads_checks.gd").new().run(self, root)
	print("%d passed, %d failed" % [passed, failed])
	get_tree().quit(1 if failed > 0 else 0)


func _check(condition: bool, what: String) -> bool:
	if condition:
		passed += 1
	else:
		failed += 1
		print("FAIL: ", what)
	return condition
