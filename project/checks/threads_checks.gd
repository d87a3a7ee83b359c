extends RefCounted

# Shared objects used from worker threads, a node inside the tree built from a worker, a
# second map loaded into one node, and light styles after the mode property changed.
# main.gd, and threads_run.gd (which .ci/thread_check.sh runs under a display server, where
# the crashes of shared objects showed), call run() with themselves (for _check) and the
# fixtures folder. The tasks run in the engine's worker pool.

# Each round starts from an empty cache, so that the first requests of a name meet.
const ROUNDS := 10

var _main: Node


func run(main: Node, root: String) -> void:
	_main = main
	var started := Time.get_ticks_msec()
	await _check_shared_archive(root.path_join("wads/wad3_currents.wad"), 8)
	await _check_shared_sprite(root.path_join("sprites/lightbulb.spr"), 6)
	await _check_worker_builds(root)
	_check_second_map_textures(root)
	_check_lightstyles_follow_the_build(root.path_join("maps/v29_lq_end.bsp"))
	print("threads checks: %d ms" % (Time.get_ticks_msec() - started))


# Runs work(i) for i in 0 .. count - 1 as pool tasks. Under a renderer the main thread keeps
# running frames meanwhile, as in a game. A headless engine's stand-in renderer keeps its
# textures, meshes and materials in storage that is not safe to use from several threads: a
# frame on the main thread while a task makes a texture gives RID errors and leaks there,
# with or without this library, so there the main thread waits without running frames.
func _on_workers(work: Callable, count: int) -> void:
	var group := WorkerThreadPool.add_group_task(work, count, count)
	if DisplayServer.get_name() != "headless":
		while not WorkerThreadPool.is_group_task_completed(group):
			await _main.get_tree().process_frame
	WorkerThreadPool.wait_for_group_task_completion(group)


func _check_shared_archive(path: String, tasks: int) -> void:
	var wad = ClassDB.instantiate("TessarkWAD")
	if not _main._check(wad.load_wad(path) == OK, "threads: " + path.get_file() + " loads"):
		return
	var names: PackedStringArray = wad.get_texture_names()
	var same := names.size() > 0
	for _round in ROUNDS:
		wad.load_wad(path)
		var got := []
		got.resize(tasks)
		var lock := Mutex.new()
		# Every task asks every name, from its own start, every other task in capitals.
		var work := func(task: int) -> void:
			var mine := {}
			for k in names.size():
				var name: String = names[(k + task) % names.size()]
				mine[name] = wad.get_texture(name.to_upper() if task % 2 == 1 else name)
			lock.lock()
			got[task] = mine
			lock.unlock()
		await _on_workers(work, tasks)
		for name in names:
			var kept = wad.get_texture(name)
			for task in tasks:
				same = same and kept != null and got[task].get(name) == kept
	_main._check(same, "threads: one archive asked from %d tasks hands out one texture per name" % tasks)


# Under a renderer the tasks build whole sprites. The headless stand-in renderer's mesh and
# material storage is not safe to fill from several threads at once (it reports RID errors
# for sprites of separate resources too), so there the tasks ask for the frame textures only.
func _check_shared_sprite(path: String, tasks: int) -> void:
	var spr = ClassDB.instantiate("TessarkSPR")
	if not _main._check(spr.load_spr(path) == OK, "threads: " + path.get_file() + " loads"):
		return
	var build := DisplayServer.get_name() != "headless"
	var same := true
	for _round in ROUNDS:
		spr.load_spr(path)
		var sprites := []
		sprites.resize(tasks)
		var frames := []
		frames.resize(tasks)
		var lock := Mutex.new()
		var work := func(task: int) -> void:
			var sprite = spr.build_scene() if build else null
			var mine := []
			if sprite != null:
				mine = sprite.get_meta("tex_anim_frames", [])
			elif not build:
				for i in spr.get_frame_count():
					mine.append(spr.get_frame_texture(i))
			lock.lock()
			sprites[task] = sprite
			frames[task] = mine
			lock.unlock()
		await _on_workers(work, tasks)
		for task in tasks:
			var mine: Array = frames[task]
			same = same and mine.size() == spr.get_frame_count() and (sprites[task] != null) == build
			for i in mine.size():
				same = same and mine[i] != null and mine[i] == spr.get_frame_texture(i)
			if sprites[task] != null:
				sprites[task].free()
	var what := "built from %d tasks shows" if build else "asked from %d tasks hands out"
	_main._check(same, ("threads: one sprite " + what + " one texture per frame") % tasks)


# A node inside the tree is built on the main thread only: a worker's call is refused and
# changes nothing, so the main thread's call then builds. A node outside the tree may be
# built on a worker.
func _check_worker_builds(root: String) -> void:
	var map_path := root.path_join("maps/v29_cube.bsp")
	var bsp = ClassDB.instantiate("TessarkBSP")
	_main.add_child(bsp)
	bsp.load_bsp(map_path)
	await _on_workers(func(_task: int) -> void: bsp.build_mesh(), 1)
	var untouched: bool = bsp.get_child_count() == 0 and not bsp.has_meta("bsp_data")
	bsp.build_mesh()
	_main._check(untouched and bsp.get_child_count() > 0,
		"threads: a map node in the tree built from a worker is refused and changes nothing")
	bsp.free()

	var mdl = ClassDB.instantiate("TessarkMDL")
	_main.add_child(mdl)
	mdl.load_mdl(root.path_join("models/multiple_roots.mdl"))
	await _on_workers(func(_task: int) -> void: mdl.build_model(), 1)
	untouched = mdl.get_child_count() == 0
	mdl.build_model()
	_main._check(untouched and mdl.get_child_count() > 0,
		"threads: a model node in the tree built from a worker is refused and changes nothing")
	mdl.free()

	var outside = ClassDB.instantiate("TessarkBSP")
	outside.load_bsp(map_path)
	await _on_workers(func(_task: int) -> void: outside.build_mesh(), 1)
	_main._check(outside.get_child_count() > 0 and outside.has_meta("bsp_data"),
		"threads: a map node outside the tree is built on a worker")
	outside.free()


# A node that held one map and loads another shows what a fresh node shows for the second.
func _check_second_map_textures(root: String) -> void:
	var wad = ClassDB.instantiate("TessarkWAD")
	wad.load_wad(root.path_join("wads/wad3_external.wad"))
	var reused = ClassDB.instantiate("TessarkBSP")
	var fresh = ClassDB.instantiate("TessarkBSP")
	reused.add_wad(wad)
	fresh.add_wad(wad)
	reused.load_bsp(root.path_join("maps/v29_lq_end.bsp"))
	var before = reused.get_texture("skip")
	reused.load_bsp(root.path_join("maps/v30_mixed_textures.bsp"))
	fresh.load_bsp(root.path_join("maps/v30_mixed_textures.bsp"))
	var ok := true
	var sizes := []
	for name in ["skip", "external"]:
		var shown = reused.get_texture(name)
		var want = fresh.get_texture(name)
		ok = ok and shown != null and want != null and shown.get_size() == want.get_size() \
				and shown.get_image().get_data() == want.get_image().get_data()
		if shown != null:
			sizes.append("%s %dx%d" % [name, shown.get_width(), shown.get_height()])
	var first_size: String = ("%dx%d" % [before.get_width(), before.get_height()]) if before != null else "none"
	print("threads: skip of the first map ", first_size, ", after the second load ", ", ".join(sizes))
	_main._check(before != null and ok, "threads: a second map loaded into one node shows its own textures")
	reused.free()
	fresh.free()


# The mode a build was made in decides how a style change reaches it; the property acts on
# the next build only.
func _check_lightstyles_follow_the_build(path: String) -> void:
	var bsp = ClassDB.instantiate("TessarkBSP")
	bsp.shader_lightstyles = true
	bsp.load_bsp(path)
	bsp.build_mesh()
	bsp.shader_lightstyles = false
	bsp.set_lightstyle(11, 0.0)
	var image: Image = bsp.get_lightstyle_image()
	_main._check(image != null and image.get_pixel(11, 0).r == 0.0 and bsp.get_lightstyle(11) == 0.0,
		"threads: after a shader-mode build and the property turned off, a style change rewrites its texel")

	# A CPU-mode build of a new load on the same node, then the property turned back on:
	# a change re-bakes that build's pages. A headless engine hands back a texture's first
	# image whatever updates it had, so the pages are compared only where they are drawn.
	bsp.load_bsp(path)
	var first_build: int = bsp.get_child_count()
	bsp.build_mesh()
	bsp.shader_lightstyles = true
	var pages := {}
	for i in range(first_build, bsp.get_child_count()):
		for instance in bsp.get_child(i).find_children("*", "MeshInstance3D", true, false):
			var material = instance.mesh.surface_get_material(0)
			if material is StandardMaterial3D and material.detail_enabled and material.detail_albedo != null:
				pages[material.detail_albedo] = material.detail_albedo.get_image().get_data()
	bsp.set_lightstyle(11, 2.0)
	if DisplayServer.get_name() == "headless":
		print("threads: CPU pages after a style change not compared (headless)")
	else:
		var rebaked := 0
		for texture in pages:
			if texture.get_image().get_data() != pages[texture]:
				rebaked += 1
		print("threads: %d of %d CPU pages re-baked by a change of style 11" % [rebaked, pages.size()])
		_main._check(rebaked > 0,
			"threads: after a CPU-mode build and the property turned on, a style change re-bakes its pages")
	bsp.free()
