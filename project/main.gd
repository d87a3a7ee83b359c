extends Node

# Loads the Tessark library's classes on real files the way a game script would, checks
# what it can, and ends with "N passed, N failed" and a matching exit code.
#   godot --headless --path project -- [fixtures folder]
# The classes are reached through ClassDB so that this script also compiles in an engine
# that has not loaded the library (it then reports every check as failed).

var passed := 0
var failed := 0


func _ready() -> void:
	if OS.has_feature("web"):
		# A web build cannot load a native library: only this script's own compilation
		# is checked there.
		print("web build: nothing to run")
		return
	var root := _fixtures_dir()
	print("fixtures: ", root)
	if _check(ClassDB.class_exists("TessarkBSP"), "TessarkBSP is registered"):
		_check_map_class()
		for path in _files(root.path_join("maps"), "bsp"):
			_check_map(path)
			_check_map_build(path)
	if _check(ClassDB.class_exists("TessarkWAD"), "TessarkWAD is registered"):
		for path in _files(root.path_join("wads"), "wad"):
			_check_archive(path)
		_check_map_textures(root)
	if _check(ClassDB.class_exists("TessarkSPR"), "TessarkSPR is registered"):
		for path in _files(root.path_join("sprites"), "spr"):
			_check_sprite(path)
	if _check(ClassDB.class_exists("TessarkMDL"), "TessarkMDL is registered"):
		for path in _files(root.path_join("models"), "mdl"):
			_check_model(path)
	if _check(ClassDB.class_exists("VisibilityManager"), "VisibilityManager is registered"):
		for path in _files(root.path_join("maps"), "bsp"):
			_check_visibility(path)
	print("%d passed, %d failed" % [passed, failed])
	get_tree().quit(1 if failed > 0 else 0)


func _fixtures_dir() -> String:
	var args := OS.get_cmdline_user_args()
	if args.size() > 0:
		return args[0]
	return ProjectSettings.globalize_path("res://").path_join("../../shared/fixtures").simplify_path()


func _files(dir: String, extension: String) -> PackedStringArray:
	var out := PackedStringArray()
	for name in DirAccess.get_files_at(dir):
		if name.get_extension().to_lower() == extension:
			out.append(dir.path_join(name))
	out.sort()
	return out


func _check(condition: bool, what: String) -> bool:
	if condition:
		passed += 1
	else:
		failed += 1
		print("FAIL: ", what)
	return condition


func _check_map_class() -> void:
	var id = ClassDB.class_call_static("TessarkBSP", "get_pipeline_id")
	_check(id is String and id.length() == 16 and id.is_valid_hex_number(), "pipeline id is 16 hex digits")
	_check(id == ClassDB.class_call_static("TessarkBSP", "get_pipeline_id"), "pipeline id is fixed")

	var bsp = ClassDB.instantiate("TessarkBSP")
	_check(is_equal_approx(bsp.scale_factor, 0.025), "scale_factor defaults to 0.025")
	_check(bsp.shader_lightstyles == true, "shader_lightstyles defaults to true")
	bsp.scale_factor = 0.5
	_check(is_equal_approx(bsp.get_scale_factor(), 0.5), "scale_factor is stored")
	_check(bsp.load_bsp("res://no/such/map.bsp") == ERR_FILE_NOT_FOUND, "a missing map is not found")
	_check(bsp.load_bsp_from_data(PackedByteArray()) == ERR_INVALID_DATA, "no bytes are invalid data")
	_check(bsp.load_bsp_from_data(PackedByteArray([1, 2, 3])) == ERR_PARSE_ERROR, "three bytes do not parse")
	bsp.free()


func _check_map(path: String) -> void:
	var name := path.get_file()
	var bsp = ClassDB.instantiate("TessarkBSP")
	var err: int = bsp.load_bsp(path)
	_check(err == OK, "load_bsp " + name)
	var bytes := FileAccess.get_file_as_bytes(path)
	_check(bsp.load_bsp_from_data(bytes) == OK, "load_bsp_from_data " + name)

	var leaves: int = bsp.get_leaf_count()
	var entities: Array = bsp.get_entities()
	var blob: PackedByteArray = bsp.get_bsp_blob()
	print("map ", name, ": load ", error_string(err), ", ", leaves, " leaves, ", entities.size(),
		" entities, blob ", blob.size(), " bytes")
	if entities.size() > 0:
		_check(entities[0].get("classname", "") == "worldspawn", name + " starts with worldspawn")
	_check(bsp.get_pvs_blob() == blob, name + " pvs blob equals bsp blob")
	if leaves == 0 or blob.is_empty():
		bsp.free()
		return

	# A server keeps only the blob: a second node loaded from it answers the same.
	var reduced = ClassDB.instantiate("TessarkBSP")
	_check(reduced.load_bsp_from_data(blob) == OK, name + " blob loads")
	_check(reduced.get_leaf_count() == leaves, name + " blob keeps the leaves")
	_check(reduced.get_entities().is_empty(), name + " blob has no entities")
	_check(reduced.get_bsp_blob() == blob, name + " blob writes itself again")
	var same := true
	var rng := RandomNumberGenerator.new()
	rng.seed = 1
	for i in 200:
		var p := Vector3(rng.randf_range(-50, 50), rng.randf_range(-20, 20), rng.randf_range(-50, 50))
		var box := AABB(p, Vector3(1, 2, 1))
		var leaf: int = bsp.point_to_leaf(p)
		same = same and leaf == reduced.point_to_leaf(p)
		same = same and bsp.point_contents(p) == reduced.point_contents(p)
		same = same and bsp.get_leaves_in_aabb(box) == reduced.get_leaves_in_aabb(box)
		same = same and bsp.get_leaf_pvs(leaf) == reduced.get_leaf_pvs(leaf)
		var row: PackedInt32Array = bsp.get_leaf_pvs(leaf)
		if not row.is_empty():
			same = same and row.has(leaf)
	_check(same, name + " blob answers like the map")

	# Debug views a game draws: the clipping hulls of the world, and a probe-lighting grid.
	var hulls_ok := true
	var hull_corners := 0
	for hull in [1, 2, 3]:
		var tris: PackedVector3Array = bsp.get_hull_mesh(0, hull)
		hull_corners += tris.size()
		hulls_ok = hulls_ok and tris.size() % 3 == 0
		hulls_ok = hulls_ok and tris == reduced.get_hull_mesh(0, hull)
	_check(hulls_ok, name + " hull meshes are triangles, the same from the blob")
	_check(bsp.get_hull_mesh(0, 0).is_empty() and bsp.get_hull_mesh(0, 4).is_empty(),
		name + " hulls 0 and 4 have no mesh")
	var grid: Dictionary = bsp.bake_light_grid(128.0)
	if not grid.is_empty():
		var dims: Vector3i = grid["grid_dims"]
		var slices: Array = grid["dir_slices"]
		var shaped := slices.size() == 6
		for layers in slices:
			shaped = shaped and layers.size() == dims.y
			for image in layers:
				shaped = shaped and image.get_width() == dims.x and image.get_height() == dims.z
		_check(shaped, name + " light grid has six stacks of layer images")
		print("map ", name, ": hull corners ", hull_corners, ", light grid ", dims)
	reduced.free()
	bsp.free()


func _check_sprite(path: String) -> void:
	var name := path.get_file()
	var spr = ClassDB.instantiate("TessarkSPR")
	var err: int = spr.load_spr(path)
	_check(err == OK, "load_spr " + name)
	var frames: int = spr.get_frame_count()
	print("sprite ", name, ": load ", error_string(err), ", ", frames, " frames, type ", spr.get_type(),
		", format ", spr.get_texture_format())
	_check(frames > 0, name + " has frames")
	var texture = spr.get_frame_texture(0)
	_check(texture is ImageTexture, name + " frame 0 is a texture")
	_check(texture == spr.get_frame_texture(0), name + " frame textures are cached")
	_check(spr.get_frame_texture(frames) == null, name + " frame past the end is null")
	var sprite = spr.build_scene()
	_check(sprite is Sprite3D, name + " builds a Sprite3D")
	if sprite is Sprite3D:
		_check(sprite.texture == texture, name + " shows frame 0")
		_check(sprite.material_override is StandardMaterial3D, name + " has its material")
		var frame_list: Array = sprite.get_meta("tex_anim_frames", [])
		var origin_list: Array = sprite.get_meta("tex_anim_origins", [])
		_check(frame_list.size() == origin_list.size(), name + " frames and origins in step")
		var animator = sprite.get_node_or_null("SpriteAnimationPlayer")
		_check((animator != null) == (frame_list.size() > 1), name + " animates only several frames")
		add_child(sprite)
		sprite.queue_free()


func _check_model(path: String) -> void:
	var name := path.get_file()
	var mdl = ClassDB.instantiate("TessarkMDL")
	var err: int = mdl.load_mdl(path)
	if name.begins_with("man01"):
		# A sequence-group file is not a model.
		_check(err == ERR_PARSE_ERROR, name + " is refused")
		_check(mdl.get_skin_info() == "no parser", name + " leaves no model")
		mdl.free()
		return
	_check(err == OK, "load_mdl " + name)
	var sequences: int = mdl.get_sequence_count()
	print("model ", name, ": load ", error_string(err), ", ", mdl.get_bone_count(), " bones, ", sequences,
		" sequences, ", mdl.get_bodypart_count(), " body parts, ", mdl.get_skin_count(), " skins")
	var sane := true
	for i in sequences:
		sane = sane and mdl.get_sequence_name(i) is String and mdl.get_sequence_fps(i) >= 0.0
		sane = sane and mdl.get_sequence_num_frames(i) >= 0
	_check(sane, name + " sequences answer")
	_check(mdl.get_sequence_name(sequences) == "", name + " sequence past the end is empty")
	_check(mdl.get_bodypart_name(mdl.get_bodypart_count()) == "", name + " body part past the end is empty")
	_check(mdl.get_skin_info().begins_with("Skin families: "), name + " reports its skins")

	# The build: a skeleton with hitboxes and animations when the model has bones, and a
	# mesh instance per body-part sub-model with surfaces.
	add_child(mdl)
	mdl.build_model()
	var skeleton = mdl.get_node_or_null("Skeleton3D")
	var bones: int = mdl.get_bone_count()
	_check((skeleton != null) == (bones > 0), name + " has a skeleton exactly when it has bones")
	if skeleton is Skeleton3D:
		_check(skeleton.get_bone_count() == bones, name + " skeleton holds every bone")
		var player = mdl.get_node_or_null("AnimationPlayer")
		_check(player is AnimationPlayer, name + " has an animation player")
		if player is AnimationPlayer:
			print("model ", name, ": animations ", player.get_animation_list())
	for family in mdl.get_skin_count():
		mdl.set_skin(family)
	mdl.set_skin(-1)
	mdl.set_skin(mdl.get_skin_count())
	mdl.queue_free()


func _check_visibility(path: String) -> void:
	var name := path.get_file()
	var bsp = ClassDB.instantiate("TessarkBSP")
	if bsp.load_bsp(path) != OK or bsp.get_leaf_count() == 0:
		bsp.free()
		return
	var vm = ClassDB.instantiate("VisibilityManager")
	var leaves: int = vm.setup(path, bsp.get_scale_factor())
	_check(leaves == bsp.get_leaf_count(), name + " visibility setup from the file")
	var from_blob = ClassDB.instantiate("VisibilityManager")
	_check(from_blob.setup_from_data(bsp.get_bsp_blob(), bsp.get_scale_factor()) == leaves,
		name + " visibility setup from the blob")

	# An observer in some leaf sees exactly the leaves of that leaf's visibility row.
	var rng := RandomNumberGenerator.new()
	rng.seed = 2
	var agree := true
	for i in 50:
		var p := Vector3(rng.randf_range(-50, 50), rng.randf_range(-20, 20), rng.randf_range(-50, 50))
		var observer: int = vm.add_observer(i, p)
		var twin: int = from_blob.add_observer(i, p)
		var leaf: int = vm.get_observer_leaf(observer)
		agree = agree and leaf == from_blob.get_observer_leaf(twin) and leaf == bsp.point_to_leaf(p)
		var sees_itself := leaf <= 0
		if leaf > 0:
			var row: PackedInt32Array = bsp.get_leaf_pvs(leaf)
			sees_itself = row.has(leaf)
			for l in [0, 1, leaf, leaves - 1]:
				agree = agree and vm.is_leaf_visible_to_observer(l, observer) == row.has(l)
		# An entity standing where the observer stands is in the observer's leaf.
		var entity: int = vm.register_entity(AABB(p, Vector3(1, 2, 1)))
		if sees_itself:
			agree = agree and vm.is_entity_visible_to_observer(entity, observer)
		vm.remove_observer(observer)
		vm.unregister_entity(entity)
	_check(agree, name + " observers see their visibility rows")
	vm.teardown()
	_check(not vm.is_ready() and vm.get_leaf_count() == 0, name + " teardown forgets the map")
	vm.free()
	from_blob.free()
	bsp.free()


func _check_archive(path: String) -> void:
	var name := path.get_file()
	var wad = ClassDB.instantiate("TessarkWAD")
	var err: int = wad.load_wad(path)
	_check(err == OK, "load_wad " + name)
	var names: PackedStringArray = wad.get_texture_names()
	print("archive ", name, ": load ", error_string(err), ", ", wad.get_texture_count(), " textures ", names)
	_check(names.size() == wad.get_texture_count(), name + " lists every texture")
	var all_mipmapped := true
	for texture_name in names:
		var texture = wad.get_texture(texture_name.to_upper())
		all_mipmapped = all_mipmapped and texture is ImageTexture and texture.get_image().has_mipmaps()
		all_mipmapped = all_mipmapped and texture == wad.get_texture(texture_name)
		all_mipmapped = all_mipmapped and wad.has_texture(texture_name)
	_check(all_mipmapped, name + " serves cached, mipmapped textures in any case")
	_check(wad.get_texture("no such texture") == null, name + " misses give null")


func _check_map_textures(root: String) -> void:
	# A map whose textures live partly in the map and partly in an archive.
	var map_path := root.path_join("maps/v30_mixed_textures.bsp")
	var wad_path := root.path_join("wads/wad3_external.wad")
	if not FileAccess.file_exists(map_path) or not FileAccess.file_exists(wad_path):
		return
	var wad = ClassDB.instantiate("TessarkWAD")
	_check(wad.load_wad(wad_path) == OK, "load_wad for the map")
	var bsp = ClassDB.instantiate("TessarkBSP")
	_check(bsp.load_bsp(map_path) == OK, "load_bsp of the mixed map")
	bsp.add_wad(wad)
	var external = bsp.get_texture("EXTERNAL")
	_check(external != null and external == wad.get_texture("external"), "the map finds its archive texture")
	_check(bsp.get_texture("embedded") != null, "the map serves its embedded texture")
	_check(bsp.get_texture("no such texture") == null, "the map answers a miss with null")
	bsp.free()


func _check_map_build(path: String) -> void:
	var name := path.get_file()
	var bsp = ClassDB.instantiate("TessarkBSP")
	add_child(bsp)
	bsp.build_mesh()
	_check(bsp.get_child_count() == 0 and not bsp.has_meta("bsp_data"), name + " builds nothing before a load")
	if bsp.load_bsp(path) != OK:
		bsp.queue_free()
		return
	bsp.set_lightstyle(1, 0.5)
	bsp.build_mesh()
	var children: int = bsp.get_child_count()
	_check(bsp.get_meta("bsp_data", PackedByteArray()) == bsp.get_bsp_blob(), name + " keeps its blob as bsp_data")
	var world = bsp.get_node_or_null("worldspawn")
	var meshes: Array = bsp.find_children("*", "MeshInstance3D", true, false)
	print("map ", name, ": built ", children, " nodes, ", meshes.size(), " mesh instances, world children ",
		world.get_child_count() if world else -1)
	var arrays_sound := true
	for instance in meshes:
		var mesh: Mesh = instance.mesh
		arrays_sound = arrays_sound and mesh != null and mesh.get_surface_count() > 0
	_check(arrays_sound, name + " mesh instances carry surfaces")
	if bsp.get_node_or_null("TextureAnimationPlayer") != null:
		var animator = bsp.get_node("TextureAnimationPlayer")
		animator.pause()
		_check(not animator.is_playing(), name + " texture animator pauses")
		animator.play()
	var image = bsp.get_lightstyle_image()
	_check(image is Image and image.get_width() == 64 and image.get_height() == 1, name + " lightstyle image")
	if image is Image:
		_check(is_equal_approx(image.get_pixel(1, 0).r, 0.5), name + " lightstyle image holds the brightness")
	bsp.set_lightstyle(1, 2.0)
	_check(is_equal_approx(bsp.get_lightstyle(1), 2.0), name + " lightstyle changes")
	_check(bsp.get_lightstyle(64) == 0.0, name + " lightstyle past the end is 0")
	bsp.build_mesh()
	_check(bsp.get_child_count() == children, name + " builds once per load")
	bsp.queue_free()
