extends SceneTree

# Loads and builds one map as a game would and prints how long it took: the load (timed
# here), the build (timed here, and step by step in the map's own "[Tessark] <step>: Nms"
# lines), and, where the engine draws, the first frame from a player start.
#   godot [--headless] --path project -s res://bench/build_times.gd -- MAP.bsp
# bench/engine_build_times.sh runs it headless and rendered.


func _initialize() -> void:
	var args := OS.get_cmdline_user_args()
	if args.is_empty() or not ClassDB.class_exists("TessarkBSP"):
		printerr("build_times: give a map after --, with the library loaded")
		quit(2)
		return
	_run(args[0])


func _run(path: String) -> void:
	# The root joins the tree only after _initialize.
	await process_frame
	var map: Node3D = ClassDB.instantiate("TessarkBSP")
	root.add_child(map)
	var start := Time.get_ticks_usec()
	if map.load_bsp(path) != OK:
		printerr("build_times: cannot load ", path)
		quit(1)
		return
	var loaded := Time.get_ticks_usec()
	map.build_mesh()
	var built := Time.get_ticks_usec()
	print("[timing] load_bsp: %.1f ms" % ((loaded - start) / 1000.0))
	print("[timing] build_mesh: %.1f ms" % ((built - loaded) / 1000.0))
	if DisplayServer.get_name() != "headless":
		var camera := Camera3D.new()
		root.add_child(camera)
		camera.global_position = _player_start(map) + Vector3(0, 1.5, 0)
		camera.make_current()
		await RenderingServer.frame_post_draw
		print("[timing] first frame: %.1f ms" % ((Time.get_ticks_usec() - built) / 1000.0))
	map.queue_free()
	quit(0)


func _player_start(map: Node3D) -> Vector3:
	for child in map.get_children():
		var entity: Dictionary = child.get_meta("entity", {})
		if entity.get("classname", "") == "info_player_start":
			return child.global_position
	return Vector3.ZERO
