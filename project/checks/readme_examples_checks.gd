extends RefCounted

# The README's first-use examples are the scripts of res://examples/, shown in the README as
# they are. Each one runs here for real on the sample files (the check points its exported
# path at them) and is checked to do what the README says it does, so that neither the
# text nor the scripts can drift from what the library does.

const EXAMPLES := ["map_example", "model_example", "sprite_example", "visibility_example"]
const CLASSES := ["TessarkBSP", "TessarkWAD", "TessarkMDL", "TessarkSPR", "VisibilityManager"]

var main: Node
var root: String


func run(main_node: Node, fixtures: String) -> void:
	main = main_node
	root = fixtures
	_check_readme_shows_the_examples()
	for name in CLASSES:
		if not ClassDB.class_exists(name):
			# The examples name the classes, so they do not even compile without the library.
			print("README examples: not run, ", name, " is not registered")
			return
	_check_map_example()
	_check_model_example()
	_check_sprite_example()
	_check_visibility_example()


func _check_readme_shows_the_examples() -> void:
	var readme_path := ProjectSettings.globalize_path("res://").path_join("../README.md").simplify_path()
	if not FileAccess.file_exists(readme_path):
		print("README examples: skipped the comparison, no README at ", readme_path)
		return
	var readme := FileAccess.get_file_as_string(readme_path)
	for name in EXAMPLES:
		var file := "project/examples/%s.gd" % name
		var script := FileAccess.get_file_as_string("res://examples/%s.gd" % name)
		# The block that follows the example's file link, fenced as GDScript.
		var link := readme.find("(%s)" % file)
		var fence := readme.find("```gdscript\n", link) if link >= 0 else -1
		var start := fence + "```gdscript\n".length() if fence >= 0 else -1
		var end := readme.find("\n```\n", start) if start >= 0 else -1
		var block := readme.substr(start, end - start + 1) if end >= 0 else ""
		main._check(not script.is_empty() and block == script, "the README shows " + file + " as it is")


# Runs an example as a scene would: configured first, then added to the tree (its _ready).
func _start(example: String, settings: Dictionary) -> Node:
	var node: Node = load("res://examples/%s.gd" % example).new()
	for key in settings:
		main._check(key in node, "%s has the setting %s" % [example, key])
		node.set(key, settings[key])
	main.add_child(node)
	return node


func _fixtures_present(paths: Array) -> bool:
	for path in paths:
		if not FileAccess.file_exists(root.path_join(path)):
			print("README examples: skipped a run, no ", root.path_join(path))
			return false
	return true


func _check_map_example() -> void:
	# Archives: a map that embeds some of its textures and finds the others in an archive.
	if _fixtures_present(["maps/v30_mixed_textures.bsp", "wads/wad3_external.wad"]):
		var example := _start("map_example", {"map_path": root.path_join("maps/v30_mixed_textures.bsp"),
			"wad_paths": PackedStringArray([root.path_join("wads/wad3_external.wad")])})
		var map: Node3D = example.map
		var external = map.get_texture("external")
		# Surfaces are named after their texture as the map spells it.
		var shown := 0
		var right := true
		for surface in map.find_children("*", "MeshInstance3D", true, false):
			if String(surface.name).to_lower() == "external":
				shown += 1
				var material: ShaderMaterial = surface.mesh.surface_get_material(0)
				right = right and material.get_shader_parameter("albedo_texture") == external
		main._check(external != null and shown > 0 and right,
			"map example: the archive's texture reaches the map's surfaces")
		example.free()

	# A large lit map with sky, light styles and a player start.
	if not _fixtures_present(["maps/v30_e3m4.bsp"]):
		return
	var faces: Array[Image] = []
	for i in 6:
		faces.append(Image.create_empty(4, 4, false, Image.FORMAT_RGB8))
	var sky := Cubemap.new()
	sky.create_from_images(faces)
	var example := _start("map_example", {"map_path": root.path_join("maps/v30_e3m4.bsp"), "wad_paths":
		PackedStringArray(), "sky": sky})
	var map: Node3D = example.map
	var surfaces: Array = map.find_children("*", "MeshInstance3D", true, false)
	var sky_count := 0
	var sky_set := true
	for surface in surfaces:
		if surface.has_meta("is_sky_surface"):
			sky_count += 1
			sky_set = sky_set and surface.mesh.surface_get_material(0).get_shader_parameter("sky_cubemap") == sky
	print("README map example: ", surfaces.size(), " mesh instances, ", sky_count, " sky surfaces")
	main._check(map.get_parent() == example and surfaces.size() > 100, "map example: the map shows its meshes")
	main._check(map.get_node_or_null("worldspawn/WorldCollision") is StaticBody3D, "map example: the map collides")
	main._check(sky_count > 0 and sky_set, "map example: the sky surfaces show the host's cubemap")
	var start: Node3D = map.find_child("info_player_start_*", false, false)
	main._check(start != null and start.get_children().any(func(node: Node) -> bool: return node is Camera3D),
		"map example: a camera stands at the player start")
	_check_camera_faces_start(example, "v30_e3m4", 90.0)
	example._process(0.0)
	var style: float = map.get_lightstyle(1)
	main._check(style >= 0.5 and style <= 1.0 and map.get_lightstyle_image().get_pixel(1, 0).r == style,
		"map example: light style 1 follows the script")
	example.free()

	# The start's yaw as each map holds it: "angle" in both versions, "angles" (pitch yaw
	# roll) in the version 30 liquids map.
	for case in [["v29_lq_e0m1", 15.0], ["v30_liquids", -90.0]]:
		var file := "maps/%s.bsp" % case[0]
		if _fixtures_present([file]):
			example = _start("map_example", {"map_path": root.path_join(file), "wad_paths": PackedStringArray()})
			_check_camera_faces_start(example, case[0], case[1])
			example.free()


# Point-entity nodes are placed, not turned, so the example turns its camera itself. Its
# forward, taken back into map axes ((x, y, z) -> (-x, z, y) inverted), must lie level along
# the start's yaw, which the caller gives as the map file holds it.
func _check_camera_faces_start(example: Node, map_name: String, yaw: float) -> void:
	var start: Node3D = example.map.find_child("info_player_start_*", false, false)
	var cameras: Array = start.get_children().filter(func(node: Node) -> bool: return node is Camera3D) if start else []
	if not main._check(cameras.size() == 1, "map example: one camera at the player start of " + map_name):
		return
	var forward: Vector3 = -cameras[0].global_transform.basis.z
	var in_map := Vector3(-forward.x, forward.z, forward.y)
	var faces := rad_to_deg(atan2(in_map.y, in_map.x))
	var off := absf(wrapf(faces - yaw, -180.0, 180.0))
	print("map example camera: %s start yaw %.1f, camera faces %.2f (off by %.3f degrees, rise %.4f)" % [
		map_name, yaw, faces, off, in_map.z])
	main._check(off <= 1.0 and absf(in_map.z) < 0.01, "map example: the camera faces the start's yaw on " + map_name)


func _check_model_example() -> void:
	if not _fixtures_present(["models/man.mdl", "models/blend_additive.mdl"]):
		return
	# A model with a walk and a body part of three heads.
	var example := _start("model_example", {"model_path": root.path_join("models/man.mdl"), "sequence": "walk"})
	var model: Node3D = example.model
	var player: AnimationPlayer = model.get_node_or_null("AnimationPlayer")
	var skeleton: Skeleton3D = model.get_node_or_null("Skeleton3D")
	if not main._check(player != null and skeleton != null, "model example: the model is built"):
		example.free()
		return
	main._check(player.is_playing() and player.current_animation == "walk", "model example: the walk plays")
	var poses := []
	for step in 2:
		var pose := []
		for bone in skeleton.get_bone_count():
			pose.append(skeleton.get_bone_pose(bone))
		poses.append(pose)
		player.advance(0.3)
	main._check(poses[0] != poses[1], "model example: the walk moves the skeleton")
	example.show_body("heads", 2)
	var shown := []
	for mesh in ["studio", "heads", "heads_1", "heads_2"]:
		shown.append(skeleton.get_node(mesh).visible)
	main._check(shown == [true, false, false, true], "model example: the third head shows in place of the first")
	example.free()

	# A model with its own textures: the skin family becomes the surfaces' override material.
	example = _start("model_example", {"model_path": root.path_join("models/blend_additive.mdl"), "sequence": "idle"})
	var surface: MeshInstance3D = example.model.find_child("studio", true, false)
	var skinned := surface != null and surface.mesh.get_surface_count() > 0
	for i in surface.mesh.get_surface_count() if surface else 0:
		var material := surface.get_surface_override_material(i)
		skinned = skinned and material != null and material == surface.mesh.surface_get_material(i)
	main._check(skinned, "model example: the skin family dresses every surface")
	example.free()


func _check_sprite_example() -> void:
	var path := root.path_join("sprites/lightbulb.spr")
	if not _fixtures_present(["sprites/lightbulb.spr"]):
		return
	# One frame: a sprite that stays, without an animator.
	var example := _start("sprite_example", {"sprite_path": path})
	var sprite: Sprite3D = example.get_child(0) if example.get_child_count() == 1 else null
	main._check(sprite != null and sprite.texture != null and sprite.get_child_count() == 0,
		"sprite example: a sprite of one frame shows it")
	example.free()

	# No sample sprite has more frames: one of three is made from the lightbulb's frame.
	var made_path := OS.get_user_data_dir().path_join("readme_three_frames.spr")
	var bytes := FileAccess.get_file_as_bytes(path)
	var w := bytes.decode_s32(822)
	var h := bytes.decode_s32(826)
	var made := bytes.slice(0, 810)
	made.encode_s32(28, 3)
	for i in 3:
		made += bytes.slice(810, 830 + w * h)
	var file := FileAccess.open(made_path, FileAccess.WRITE)
	if not main._check(file != null, "sprite example: a sprite of three frames can be written"):
		return
	file.store_buffer(made)
	file.close()
	example = _start("sprite_example", {"sprite_path": made_path})
	sprite = example.get_child(0) if example.get_child_count() == 1 else null
	var animator: Node = sprite.get_node_or_null("SpriteAnimationPlayer") if sprite else null
	var frames: Array = sprite.get_meta("tex_anim_frames", []) if sprite else []
	if main._check(animator != null and animator.is_playing() and frames.size() == 3,
			"sprite example: the animator plays the three frames"):
		# The engine's processing steps, at the example's 15 frames per second.
		animator._process(0.1)
		main._check(sprite.texture == frames[1] and sprite.visible, "sprite example: the second frame follows")
		animator._process(0.1)
		main._check(not sprite.visible and example.is_queued_for_deletion(),
			"sprite example: after the last frame the sprite hides and the example goes")
	example.free()
	DirAccess.remove_absolute(made_path)


func _check_visibility_example() -> void:
	var path := root.path_join("maps/v30_e3m4.bsp")
	if not _fixtures_present(["maps/v30_e3m4.bsp"]):
		return
	var example := _start("visibility_example", {"map_path": path})
	var map: Node3D = ClassDB.instantiate("TessarkBSP")
	map.load_bsp(path)
	# The player stands at the player start; the things stand where the map's other entities do.
	var start := Vector3.INF
	var places: Array[Vector3] = []
	for entity in map.get_entities():
		var o: PackedFloat64Array = String(entity.get("origin", "")).split_floats(" ", false)
		if o.size() != 3 or entity.get("classname", "") == "light":
			continue
		var place: Vector3 = Vector3(-o[0], o[2], o[1]) * map.get_scale_factor()
		if entity.get("classname", "") == "info_player_start":
			start = place
		else:
			places.append(place)
	var start_leaf: int = map.point_to_leaf(start) if start != Vector3.INF else -1
	if not main._check(example.visibility.is_ready() and start_leaf > 0 and places.size() > 1,
			"visibility example: the map is set up, with a player start inside a leaf"):
		map.free()
		example.free()
		return
	var player := Node3D.new()
	example.add_child(player)
	player.global_position = start
	example.add_player(player)
	var row: PackedInt32Array = map.get_leaf_pvs(start_leaf)
	var agree := true
	var hidden: Node3D = null
	for place in places.slice(0, 60):
		var thing := Node3D.new()
		example.add_child(thing)
		thing.global_position = place
		example.add_thing(thing)
		var touched: PackedInt32Array = map.get_leaves_in_aabb(example.box_of(thing))
		var expected := touched.is_empty()
		for leaf in touched:
			expected = expected or leaf in row
		agree = agree and example.can_see(player, thing) == expected
		if not expected and hidden == null:
			hidden = thing
	main._check(agree, "visibility example: each thing is seen exactly from where the map's data says")
	if main._check(hidden != null, "visibility example: some thing is out of the player's sight"):
		# The player walks up to it; the next physics step moves the observer.
		player.global_position = hidden.global_position
		example._physics_process(0.0)
		main._check(example.can_see(player, hidden), "visibility example: a player that moves sees anew")
	map.free()
	example.free()
