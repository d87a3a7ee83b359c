extends RefCounted

# Filled in by its own change; main.gd calls run() with itself (for _check) and the
# fixtures folder.


func run(_main: Node, _root: String) -> void:
	pass
