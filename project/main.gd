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
			_check_cpu_build(path)
			_check_map_pixels(path)
	if _check(ClassDB.class_exists("TessarkWAD"), "TessarkWAD is registered"):
		for path in _files(root.path_join("wads"), "wad"):
			_check_archive(path)
			_check_archive_pixels(path)
		_check_map_textures(root)
	if _check(ClassDB.class_exists("TessarkSPR"), "TessarkSPR is registered"):
		for path in _files(root.path_join("sprites"), "spr"):
			_check_sprite(path)
			_check_sprite_file(path)
		_check_sprite_animator(root.path_join("sprites/lightbulb.spr"))
	if _check(ClassDB.class_exists("TessarkMDL"), "TessarkMDL is registered"):
		for path in _files(root.path_join("models"), "mdl"):
			_check_model(path)
	if _check(ClassDB.class_exists("VisibilityManager"), "VisibilityManager is registered"):
		for path in _files(root.path_join("maps"), "bsp"):
			_check_visibility(path)
	if ClassDB.class_exists("TessarkBSP"):
		await load("res://checks/collision_checks.gd").new().run(self, root)
		load("res://checks/unlit_faces_checks.gd").new().run(self, root)
		load("res://checks/bad_numbers_checks.gd").new().run(self, root)
		await load("res://checks/threads_checks.gd").new().run(self, root)
	load("res://checks/players_see_checks.gd").new().run(self, root)
	load("res://checks/readme_examples_checks.gd").new().run(self, root)
	await load("res://checks/memory_checks.gd").new().run(self, root)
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
	_check_model_file(mdl, name, FileAccess.get_file_as_bytes(path))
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

	# Observers stand where the map's entities stand (inside the level, mostly) and at random
	# points. Each sees exactly the leaves of its leaf's visibility row, and an entity or a leaf
	# set is visible exactly when one of its leaves is.
	var points := []
	for entity in bsp.get_entities():
		var o: PackedFloat64Array = String(entity.get("origin", "")).split_floats(" ", false)
		if o.size() == 3:
			points.append(Vector3(-o[0], o[2], o[1]) * bsp.get_scale_factor())
	points = points.slice(0, 40)
	var rng := RandomNumberGenerator.new()
	rng.seed = 2
	for i in 20:
		points.append(Vector3(rng.randf_range(-50, 50), rng.randf_range(-20, 20), rng.randf_range(-50, 50)))
	var agree := true
	var placed := 0
	var observer: int = vm.add_observer(0, Vector3.ZERO)
	for i in points.size():
		var p: Vector3 = points[i]
		vm.update_observer_position(observer, p)
		var twin: int = from_blob.add_observer(i, p)
		var leaf: int = vm.get_observer_leaf(observer)
		agree = agree and leaf == from_blob.get_observer_leaf(twin) and leaf == bsp.point_to_leaf(p)
		var seen := PackedByteArray()
		seen.resize(leaves)
		seen.fill(1 if leaf <= 0 else 0)
		if leaf > 0:
			placed += 1
			for l in bsp.get_leaf_pvs(leaf):
				seen[l] = 1
		for l in leaves:
			agree = agree and vm.is_leaf_visible_to_observer(l, observer) == (seen[l] == 1)
		agree = agree and vm.is_position_visible_to_observer(p, observer) == (leaf < 0 or seen[leaf] == 1)
		var box := AABB(p - Vector3(0.4, 0.9, 0.4), Vector3(0.8, 1.8, 0.8))
		var touched: PackedInt32Array = bsp.get_leaves_in_aabb(box)
		var any_seen := touched.is_empty() or leaf < 0
		for l in touched:
			any_seen = any_seen or seen[l] == 1
		var entity: int = vm.register_entity(box)
		var leaf_set: int = vm.register_leaf_set(touched)
		agree = agree and vm.is_entity_visible_to_observer(entity, observer) == any_seen
		agree = agree and vm.is_leaf_set_visible_to_observer(leaf_set, observer) == any_seen
		vm.unregister_entity(entity)
		vm.unregister_leaf_set(leaf_set)
		agree = agree and not vm.is_entity_visible_to_observer(entity, observer)
		from_blob.remove_observer(twin)
	print("map ", name, ": visibility of ", points.size(), " observers (", placed, " placed in leaves) over ",
		leaves, " leaves")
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
	var lit: Array = _check_surfaces(bsp, name, true, _has_lighting(path))
	_check_texture_animator(bsp, name)
	var image = bsp.get_lightstyle_image()
	_check(image is Image and image.get_width() == 64 and image.get_height() == 1
		and image.get_format() == Image.FORMAT_RF, name + " lightstyle image")
	if image is Image:
		_check(is_equal_approx(image.get_pixel(1, 0).r, 0.5), name + " lightstyle image holds the brightness")
	bsp.set_lightstyle(1, 2.0)
	_check(is_equal_approx(bsp.get_lightstyle(1), 2.0), name + " lightstyle changes")
	# The change reaches the one texture every lightmapped material samples. A headless engine
	# keeps no texture contents to read back.
	var strip: ImageTexture = bsp.get_lightstyle_texture()
	var held := strip != null
	for material in lit:
		held = held and material.get_shader_parameter("lightstyle_tex") == strip
	_check(held, name + " lightmapped materials hold the lightstyle texture")
	_check(bsp.get_lightstyle_image().get_pixel(1, 0).r == 2.0, name + " lightstyle image takes the change")
	if strip != null and DisplayServer.get_name() != "headless":
		_check(strip.get_image().get_pixel(1, 0).r == 2.0, name + " lightstyle texture takes the change")
	_check(bsp.get_lightstyle(64) == 0.0, name + " lightstyle past the end is 0")
	bsp.build_mesh()
	_check(bsp.get_child_count() == children, name + " builds once per load")
	bsp.queue_free()


# --- Reading the sample files directly, to compare what the library made with the bytes ---

func _latin1(bytes: PackedByteArray, at: int, size: int) -> String:
	var text := ""
	for i in size:
		if at + i >= bytes.size() or bytes[at + i] == 0:
			break
		text += String.chr(bytes[at + i])
	return text


# Whether RGBA8 `rgba` holds the palette colours of `count` indices at `at`, looking at every
# `step`-th pixel. Alpha rules: 0 opaque; 1 index 255 transparent black; 3 alpha is the
# index. Without a palette (a texture that relies on the engine-wide one) each index must
# stand for one opaque colour throughout.
func _matches_indexed(rgba: PackedByteArray, bytes: PackedByteArray, at: int, count: int,
		palette: PackedByteArray, alpha_rule: int, step: int = 1) -> bool:
	if rgba.size() < count * 4 or at + count > bytes.size():
		return false
	var seen := {}
	for i in range(0, count, step):
		var index: int = bytes[at + i]
		var px := rgba.slice(4 * i, 4 * i + 4)
		if palette.is_empty():
			if alpha_rule == 1 and index == 255:
				if px != PackedByteArray([0, 0, 0, 0]):
					return false
			elif px[3] != 255 or seen.get(index, px) != px:
				return false
			seen[index] = px
			continue
		var want := PackedByteArray([palette[3 * index], palette[3 * index + 1], palette[3 * index + 2], 255])
		if alpha_rule == 1 and index == 255:
			want = PackedByteArray([0, 0, 0, 0])
		elif alpha_rule == 3:
			want[3] = index
		if px != want:
			return false
	return true


# Whether the second level of a mipmapped RGBA8 image averages 2 x 2 blocks of the first.
func _second_level_averages(image: Image) -> bool:
	var w := image.get_width()
	var h := image.get_height()
	if not image.has_mipmaps() or w < 2 or h < 2:
		return true
	var data := image.get_data()
	var level1 := w * h * 4
	for y in h / 2:
		for x in w / 2:
			for c in 4:
				var sum: int = data[((2 * y) * w + 2 * x) * 4 + c] + data[((2 * y) * w + 2 * x + 1) * 4 + c]
				sum += data[((2 * y + 1) * w + 2 * x) * 4 + c] + data[((2 * y + 1) * w + 2 * x + 1) * 4 + c]
				if data[level1 + (y * (w / 2) + x) * 4 + c] != (sum + 2) >> 2:
					return false
	return true


# Mip textures of a texture archive or a map's texture lump: name, size, where the indices of
# the first level start, and the texture's own palette (empty when it has none). Palettes: 0 each
# texture carries its own, 1 it may carry one, 2 none does (the engine-wide palette is meant).
func _mip_texture(bytes: PackedByteArray, base: int, end: int, palettes: int) -> Dictionary:
	if base < 0 or base + 40 > end or end > bytes.size():
		return {}
	var w := bytes.decode_u32(base + 16)
	var h := bytes.decode_u32(base + 20)
	var first := bytes.decode_u32(base + 24)
	if w == 0 or h == 0 or w > 4096 or h > 4096 or first == 0:
		return {}
	var pixels := w * h
	var levels_end := base + first + pixels + pixels / 4 + pixels / 16 + pixels / 64
	var palette := PackedByteArray()
	if palettes != 2 and levels_end + 770 <= end:
		palette = bytes.slice(levels_end + 2, levels_end + 770)
	elif palettes == 0 or levels_end > end:
		return {}
	return {"name": _latin1(bytes, base, 16), "w": w, "h": h, "at": base + first, "palette": palette}


func _check_texture_pixels(texture, bytes: PackedByteArray, mip: Dictionary, what: String, step: int) -> void:
	var image: Image = texture.get_image() if texture is ImageTexture else null
	if not _check(image != null and image.get_format() == Image.FORMAT_RGBA8, what + " is RGBA8"):
		return
	_check(image.get_width() == mip.w and image.get_height() == mip.h and image.has_mipmaps(),
		what + " has the file's size and a mip chain")
	var rule := 1 if mip.name.begins_with("{") else 0
	_check(_matches_indexed(image.get_data(), bytes, mip.at, mip.w * mip.h, mip.palette, rule, step),
		what + " pixels are the file's palette colours")
	_check(_second_level_averages(image), what + " second mip level averages the first")


func _check_archive_pixels(path: String) -> void:
	var name := path.get_file()
	var bytes := FileAccess.get_file_as_bytes(path)
	var wad = ClassDB.instantiate("TessarkWAD")
	if wad.load_wad(path) != OK:
		return
	var is_wad2 := bytes.slice(0, 4).get_string_from_ascii() == "WAD2"
	var entries := bytes.decode_s32(4)
	var directory := bytes.decode_s32(8)
	var checked := {}
	for i in entries:
		var entry := directory + 32 * i
		var type: int = bytes[entry + 12]
		if type != 0x43 and type != 0x44:
			continue
		var base := bytes.decode_s32(entry)
		var mip := _mip_texture(bytes, base, base + bytes.decode_s32(entry + 4), 1 if is_wad2 else 0)
		if mip.is_empty() or checked.has(mip.name.to_lower()):
			continue
		checked[mip.name.to_lower()] = true
		_check_texture_pixels(wad.get_texture(mip.name), bytes, mip, name + " " + mip.name, 1)
	_check(checked.size() == wad.get_texture_count(), name + " decodes every texture of its directory")


func _check_map_pixels(path: String) -> void:
	var name := path.get_file()
	var bytes := FileAccess.get_file_as_bytes(path)
	var bsp = ClassDB.instantiate("TessarkBSP")
	if bsp.load_bsp(path) != OK:
		bsp.free()
		return
	var version := bytes.decode_s32(0)
	var lump := bytes.decode_s32(4 + 2 * 8)
	var lump_end := lump + bytes.decode_s32(4 + 2 * 8 + 4)
	var count := bytes.decode_s32(lump) if lump_end - lump >= 4 else 0
	var checked := {}
	for i in count:
		var offset := bytes.decode_s32(lump + 4 + 4 * i)
		if offset < 0:
			continue
		var mip := _mip_texture(bytes, lump + offset, lump_end, 0 if version == 30 else 2)
		if mip.is_empty() or checked.has(mip.name.to_lower()):
			continue
		checked[mip.name.to_lower()] = true
		# Large levels: every 7th pixel is enough to catch a wrong palette or row order.
		_check_texture_pixels(bsp.get_texture(mip.name), bytes, mip, name + " texture " + mip.name, 7)
	print("map ", name, ": ", checked.size(), " embedded textures compared with the file")
	bsp.free()


# Frames of a sprite file, group frames flattened: origin, size and where the indices start.
func _sprite_frames(bytes: PackedByteArray) -> Array:
	var frames := []
	var at := 810
	for entry in bytes.decode_s32(28):
		var bodies := 1
		if bytes.decode_s32(at) != 0:
			bodies = bytes.decode_s32(at + 4)
			at += 8 + 4 * bodies
		else:
			at += 4
		for i in bodies:
			var w := bytes.decode_s32(at + 8)
			var h := bytes.decode_s32(at + 12)
			frames.append({"origin": Vector2i(bytes.decode_s32(at), bytes.decode_s32(at + 4)), "w": w, "h": h,
				"at": at + 16})
			at += 16 + w * h
	return frames


func _check_sprite_file(path: String) -> void:
	var name := path.get_file()
	var bytes := FileAccess.get_file_as_bytes(path)
	var spr = ClassDB.instantiate("TessarkSPR")
	if spr.load_spr(path) != OK:
		return
	var type := bytes.decode_s32(8)
	var format := bytes.decode_s32(12)
	_check(spr.get_type() == type and spr.get_texture_format() == format, name + " type and format as stored")
	var frames := _sprite_frames(bytes)
	_check(spr.get_frame_count() == frames.size(), name + " counts the file's frames")
	var palette := bytes.slice(42, 810)
	var rule: int = {2: 3, 3: 1}.get(format, 0)
	var sound := true
	for i in frames.size():
		var frame: Dictionary = frames[i]
		var image: Image = spr.get_frame_texture(i).get_image()
		sound = sound and image.get_width() == frame.w and image.get_height() == frame.h
		sound = sound and not image.has_mipmaps() and image.get_format() == Image.FORMAT_RGBA8
		sound = sound and _matches_indexed(image.get_data(), bytes, frame.at, frame.w * frame.h, palette, rule)
		sound = sound and spr.get_frame_origin(i) == frame.origin
	_check(sound, name + " frames hold the file's pixels, sizes and origins")

	var sprite: Sprite3D = spr.build_scene()
	var material: StandardMaterial3D = sprite.material_override
	var billboards := [BaseMaterial3D.BILLBOARD_FIXED_Y, BaseMaterial3D.BILLBOARD_FIXED_Y,
		BaseMaterial3D.BILLBOARD_ENABLED, BaseMaterial3D.BILLBOARD_DISABLED, BaseMaterial3D.BILLBOARD_ENABLED]
	var billboard: int = billboards[type] if type >= 0 and type < 5 else BaseMaterial3D.BILLBOARD_ENABLED
	var transparency: int = {3: BaseMaterial3D.TRANSPARENCY_ALPHA_SCISSOR}.get(format, BaseMaterial3D.TRANSPARENCY_ALPHA)
	_check(material.shading_mode == BaseMaterial3D.SHADING_MODE_UNSHADED and material.billboard_mode == billboard,
		name + " material is unshaded with the billboard of its type")
	_check(material.transparency == transparency and (material.blend_mode == BaseMaterial3D.BLEND_MODE_ADD) == (format == 1),
		name + " material's transparency follows the texture format")
	_check(material.albedo_texture == spr.get_frame_texture(0), name + " material shows frame 0")
	var origins := []
	for frame in frames:
		origins.append([frame.origin.x, frame.origin.y])
	_check(sprite.get_meta("tex_anim_origins") == origins, name + " origins travel as metadata")
	_check(sprite.offset == Vector2.ZERO, name + " offset is left to the animator")
	sprite.free()


# No sample sprite has several frames: one is made from a sprite file (lightbulb.spr), its
# first frame repeated with the origins (-32, 32), (-16, 16) and (0, 0) and its second and
# third frames stored as a group. Returns the path of the file made in the user folder, or ""
# when it cannot be written.
func _write_three_frame_sprite(path: String, made_name: String) -> String:
	var bytes := FileAccess.get_file_as_bytes(path)
	var frame: Dictionary = _sprite_frames(bytes)[0]
	var pixels := bytes.slice(frame.at, frame.at + frame.w * frame.h)
	var made := bytes.slice(0, 810)
	made.encode_s32(28, 2)
	var group := PackedByteArray()
	group.resize(16)
	group.encode_s32(0, 1)
	group.encode_s32(4, 2)
	group.encode_float(8, 0.1)
	group.encode_float(12, 0.1)
	var bodies := [PackedByteArray([0, 0, 0, 0])]
	for origin in [Vector2i(-32, 32), Vector2i(-16, 16), Vector2i(0, 0)]:
		var body := PackedByteArray()
		body.resize(16)
		body.encode_s32(0, origin.x)
		body.encode_s32(4, origin.y)
		body.encode_s32(8, frame.w)
		body.encode_s32(12, frame.h)
		bodies.append(body + pixels)
		if origin.x == -32:
			bodies.append(group)
	for part in bodies:
		made += part
	var made_path := OS.get_user_data_dir().path_join(made_name)
	var file := FileAccess.open(made_path, FileAccess.WRITE)
	if file == null:
		return ""
	file.store_buffer(made)
	file.close()
	return made_path


func _check_sprite_animator(path: String) -> void:
	if not FileAccess.file_exists(path):
		return
	var frame: Dictionary = _sprite_frames(FileAccess.get_file_as_bytes(path))[0]
	var made_path := _write_three_frame_sprite(path, "three_frames.spr")
	if not _check(made_path != "", "a sprite file can be written for the animator"):
		return

	var spr = ClassDB.instantiate("TessarkSPR")
	_check(spr.load_spr(made_path) == OK and spr.get_frame_count() == 3, "a grouped sprite flattens to three frames")
	var sprite: Sprite3D = spr.build_scene()
	var animator = sprite.get_node_or_null("SpriteAnimationPlayer")
	if not _check(animator != null and animator.get_script() is GDScript and animator.owner == sprite,
			"a sprite of three frames gets its animator"):
		sprite.free()
		return
	add_child(sprite)
	_check(animator.is_playing() and animator.get_animation_list() == PackedStringArray(["default"]),
		"the sprite animator plays its one animation once in the tree")
	# 10 frames per second: 0.25 s shows frame 2, whose origin (0, 0) puts the offset at half a frame.
	animator.seek(0.25, true)
	_check(sprite.texture == spr.get_frame_texture(2) and sprite.material_override.albedo_texture == sprite.texture,
		"the sprite animator shows the frame of the time it is given")
	_check(sprite.offset == Vector2(frame.w * 0.5, -frame.h * 0.5), "the sprite animator offsets by the frame origin")
	animator.seek(0.1, true)
	_check(sprite.texture == spr.get_frame_texture(1) and sprite.offset == Vector2(-16 + frame.w * 0.5, 16 - frame.h * 0.5),
		"the sprite animator recentres each frame")
	animator.stop(false)
	_check(not animator.is_playing() and animator.current_animation == "", "the sprite animator stops")
	sprite.queue_free()
	DirAccess.remove_absolute(made_path)


func _uniforms(material) -> Array:
	var names := []
	if material is ShaderMaterial and material.shader != null:
		for uniform in material.shader.get_shader_uniform_list():
			names.append(uniform.name)
	return names


# Whether the map file holds lighting data: the length of its lighting lump (the ninth entry
# of the header's lump table) is not zero.
func _has_lighting(path: String) -> bool:
	var bytes := FileAccess.get_file_as_bytes(path)
	return bytes.size() >= 76 and bytes.decode_s32(4 + 8 * 8 + 4) > 0


# Every surface a build made: its arrays, and the material the texture name and the lightmap
# mode call for with the parameters the build sets. Returns the lightmapped materials.
# A surface without light of a map with lighting data is drawn dark, only a map without any
# lighting fully bright.
func _check_surfaces(bsp, name: String, shader_mode: bool, map_lit: bool) -> Array:
	var mode := " (shader mode)" if shader_mode else " (CPU mode)"
	var lit_materials := []
	var arrays_ok := true
	var materials_ok := true
	var companions_ok := true
	var frames_ok := true
	var surfaces := 0
	for instance in bsp.find_children("*", "MeshInstance3D", true, false):
		var mi: MeshInstance3D = instance
		var label := String(mi.name)
		if mi.material_override != null:
			# A liquid's depth companion: the surface's own mesh drawn with the depth program.
			var surface_instance = mi.get_parent().get_node_or_null(label.trim_suffix("_depth"))
			companions_ok = companions_ok and label.ends_with("_depth") and surface_instance is MeshInstance3D
			companions_ok = companions_ok and surface_instance.mesh == mi.mesh
			companions_ok = companions_ok and surface_instance.has_meta("is_water_surface")
			companions_ok = companions_ok and mi.material_override.render_priority == -1
			companions_ok = companions_ok and "depth_push" in _uniforms(mi.material_override)
			companions_ok = companions_ok and mi.cast_shadow == GeometryInstance3D.SHADOW_CASTING_SETTING_OFF
			continue
		surfaces += 1
		var mesh: Mesh = mi.mesh
		var arrays := mesh.surface_get_arrays(0)
		var n: int = arrays[Mesh.ARRAY_VERTEX].size()
		arrays_ok = arrays_ok and mesh.get_surface_count() == 1 and n > 0 and n % 3 == 0 and mi.layers == 2
		for slot in [Mesh.ARRAY_NORMAL, Mesh.ARRAY_TEX_UV, Mesh.ARRAY_TEX_UV2, Mesh.ARRAY_INDEX]:
			arrays_ok = arrays_ok and arrays[slot].size() == n
		arrays_ok = arrays_ok and (arrays[Mesh.ARRAY_COLOR].size() == n if shader_mode else arrays[Mesh.ARRAY_COLOR] == null)
		arrays_ok = arrays_ok and arrays[Mesh.ARRAY_INDEX] == PackedInt32Array(range(n))
		var lit := false
		for uv2 in arrays[Mesh.ARRAY_TEX_UV2]:
			arrays_ok = arrays_ok and uv2.x >= 0.0 and uv2.x <= 1.0 and uv2.y >= 0.0 and uv2.y <= 1.0
			lit = lit or uv2 != Vector2.ZERO
		if shader_mode:
			for colour in arrays[Mesh.ARRAY_COLOR]:
				# One lightstyle per channel, at the middle of its texel of the 64-texel strip.
				for c in [colour.r, colour.g, colour.b, colour.a]:
					arrays_ok = arrays_ok and (c == 0.0 or absf(fmod(c * 64.0, 1.0) - 0.5) < 0.3)

		# A renamed instance (a clash of names among siblings) no longer tells its texture.
		var texture = null if label.begins_with("@") else bsp.get_texture(label)
		var material = mesh.surface_get_material(0)
		var uniforms := _uniforms(material)
		var ok := false
		if mi.has_meta("is_sky_surface"):
			ok = material is ShaderMaterial and material.render_priority == -3 and "sky_cubemap" in uniforms
		elif mi.has_meta("is_water_surface"):
			ok = material is ShaderMaterial and material.render_priority == 0 and "liquid_type" in uniforms
			ok = ok and material.get_shader_parameter("liquid_type") in [0, 1, 2]
			ok = ok and material.get_shader_parameter("wave_height") is float
			ok = ok and (texture == null or material.get_shader_parameter("albedo_texture") == texture)
			ok = ok and mi.get_parent().get_node_or_null(label + "_depth") is MeshInstance3D
		elif shader_mode:
			ok = material is ShaderMaterial and material.render_priority == 0 and "lightstyle_tex" in uniforms
			ok = ok and ("alpha_scissor_threshold" in uniforms) == label.begins_with("{")
			ok = ok and material.get_shader_parameter("overbright") is float
			ok = ok and material.get_shader_parameter("overbright") == 2.0
			ok = ok and (label.begins_with("@") or material.get_shader_parameter("albedo_texture") == texture)
			for slot in 4:
				var layer = material.get_shader_parameter("lm_layer%d" % slot)
				ok = ok and layer is ImageTexture and layer.get_image().get_format() == Image.FORMAT_RGB8
			ok = ok and (material.get_shader_parameter("lm_layer0").get_width() > 1) == lit
			if not lit:
				var texel: Color = material.get_shader_parameter("lm_layer0").get_image().get_pixel(0, 0)
				ok = ok and texel.is_equal_approx(Color.BLACK if map_lit else Color8(128, 128, 128))
			lit_materials.append(material)
		else:
			ok = material is StandardMaterial3D and material.shading_mode == BaseMaterial3D.SHADING_MODE_UNSHADED
			var dark := map_lit and not lit
			if texture != null:
				ok = ok and material.albedo_texture == texture
				ok = ok and material.texture_filter == BaseMaterial3D.TEXTURE_FILTER_LINEAR_WITH_MIPMAPS
				ok = ok and material.albedo_color == (Color.BLACK if dark else Color.WHITE)
			elif not label.begins_with("@"):
				ok = ok and material.albedo_texture == null
				ok = ok and material.albedo_color == (Color.BLACK if dark else Color(0.5, 0.5, 0.5))
			var scissor := BaseMaterial3D.TRANSPARENCY_DISABLED
			if label.begins_with("{"):
				scissor = BaseMaterial3D.TRANSPARENCY_ALPHA_SCISSOR
			ok = ok and material.transparency == scissor and material.detail_enabled == lit
			if lit:
				ok = ok and material.detail_blend_mode == BaseMaterial3D.BLEND_MODE_MUL
				ok = ok and material.detail_uv_layer == BaseMaterial3D.DETAIL_UV_2
				ok = ok and material.detail_albedo.get_image().get_format() == Image.FORMAT_RGB8
				lit_materials.append(material)
		if not ok and materials_ok:
			print("FAIL: material of ", label, ": ", material)
		materials_ok = materials_ok and ok
		if mi.has_meta("tex_anim_frames"):
			var frames: Array = mi.get_meta("tex_anim_frames")
			frames_ok = frames_ok and frames.size() > 1 and label.begins_with("+")
			for frame in frames:
				frames_ok = frames_ok and frame is ImageTexture
	if surfaces == 0:
		return lit_materials
	_check(arrays_ok, name + " surface arrays line up" + mode)
	_check(materials_ok, name + " surfaces carry the materials of their textures" + mode)
	_check(companions_ok, name + " liquid depth companions share their surface's mesh" + mode)
	_check(frames_ok, name + " animated surfaces list their frames" + mode)
	return lit_materials


# At 10 frames per second, 0.35 s shows frame 3 of every animated surface, wrapped by its count.
func _check_texture_animator(bsp, name: String) -> void:
	var animator = bsp.get_node_or_null("TextureAnimationPlayer")
	if animator == null:
		return
	animator.seek(0.35, true)
	var shown := true
	for mi in bsp.find_children("*", "MeshInstance3D", true, false):
		if mi.has_meta("tex_anim_frames") and mi.material_override == null:
			var frames: Array = mi.get_meta("tex_anim_frames")
			var material = mi.get_active_material(0)
			var albedo = material.albedo_texture if material is StandardMaterial3D \
				else material.get_shader_parameter("albedo_texture")
			shown = shown and albedo == frames[3 % frames.size()]
	_check(shown, name + " texture animator shows the frame of the time it is given")


func _check_cpu_build(path: String) -> void:
	var name := path.get_file()
	var bsp = ClassDB.instantiate("TessarkBSP")
	bsp.shader_lightstyles = false
	if bsp.load_bsp(path) != OK:
		bsp.free()
		return
	add_child(bsp)
	bsp.build_mesh()
	var lit: Array = _check_surfaces(bsp, name, false, _has_lighting(path))
	_check(bsp.get_lightstyle_texture() == null, name + " CPU mode makes no lightstyle texture")
	if not lit.is_empty():
		# A brightness change bakes the pages again into the very textures the materials show.
		var page: ImageTexture = lit[0].detail_albedo
		var before := page.get_image().get_data()
		bsp.set_lightstyle(0, 0.25)
		_check(lit[0].detail_albedo == page, name + " CPU-mode pages stay the same textures")
		if DisplayServer.get_name() != "headless":
			_check(page.get_image().get_data() != before, name + " a brightness change reaches the page texture")
	bsp.queue_free()


func _euler_to_quat(x: float, y: float, z: float) -> Quaternion:
	var cx := cos(x / 2)
	var sx := sin(x / 2)
	var cy := cos(y / 2)
	var sy := sin(y / 2)
	var cz := cos(z / 2)
	var sz := sin(z / 2)
	return Quaternion(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
		cx * cy * cz + sx * sy * sz)


func _near(a: Transform3D, b: Transform3D) -> bool:
	for axis in 4:
		var d: Vector3 = (a.basis[axis] - b.basis[axis]) if axis < 3 else (a.origin - b.origin)
		if d.length() > 1e-4:
			return false
	return true


# What the file says of a model's bones, hitboxes, textures and sequences, against what the build made.
func _check_model_file(mdl, name: String, bytes: PackedByteArray) -> void:
	var s: float = mdl.scale_factor
	var bones := bytes.decode_s32(140)
	var bone_at := bytes.decode_s32(144)
	var skeleton = mdl.get_node_or_null("Skeleton3D")
	if bones > 0 and skeleton is Skeleton3D:
		var rests := true
		var names := true
		for b in bones:
			var at := bone_at + 112 * b
			var file_name := _latin1(bytes, at, 32)
			if file_name.is_empty() or file_name.contains(":") or file_name.contains("/"):
				file_name = "bone_%d" % b
			names = names and skeleton.get_bone_name(b) == file_name
			var parent := bytes.decode_s32(at + 32)
			names = names and skeleton.get_bone_parent(b) == (parent if parent >= 0 and parent < bones else -1)
			var v := []
			for k in 6:
				v.append(bytes.decode_float(at + 64 + 4 * k))
			var q := _euler_to_quat(v[3], v[4], v[5])
			var rest := Transform3D(Basis(Quaternion(q.x, q.z, -q.y, q.w)), Vector3(v[0] * s, v[2] * s, -v[1] * s))
			rests = rests and _near(skeleton.get_bone_rest(b), rest) and _near(skeleton.get_bone_pose(b), rest)
		_check(names, name + " skeleton has the file's bone names and parents")
		_check(rests, name + " skeleton rests are the file's bone positions and rotations")

		var hitboxes_ok := true
		var hitbox_at := bytes.decode_s32(160)
		for i in bytes.decode_s32(156):
			var at := hitbox_at + 32 * i
			var bone := bytes.decode_s32(at)
			var attachment = skeleton.get_node_or_null("Hitbox_%d" % i)
			if bone < 0 or bone >= bones:
				hitboxes_ok = hitboxes_ok and attachment == null
				continue
			var lo := Vector3(bytes.decode_float(at + 8), bytes.decode_float(at + 12), bytes.decode_float(at + 16))
			var hi := Vector3(bytes.decode_float(at + 20), bytes.decode_float(at + 24), bytes.decode_float(at + 28))
			var area = attachment.get_node_or_null("Area") if attachment is BoneAttachment3D else null
			var shape = area.get_node_or_null("Shape") if area is Area3D else null
			hitboxes_ok = hitboxes_ok and shape is CollisionShape3D and attachment.bone_idx == bone
			if shape is CollisionShape3D:
				hitboxes_ok = hitboxes_ok and area.collision_layer == 512 and area.collision_mask == 0
				hitboxes_ok = hitboxes_ok and not area.monitoring and area.monitorable
				var group := bytes.decode_s32(at + 4)
				if group == 0 and _latin1(bytes, bone_at + 112 * bone, 32).to_lower().contains("head"):
					group = 1
				hitboxes_ok = hitboxes_ok and area.get_meta("hitbox_group") == group
				var size := Vector3(hi.x - lo.x, hi.z - lo.z, hi.y - lo.y) * s
				var centre := Vector3(lo.x + hi.x, lo.z + hi.z, -(lo.y + hi.y)) * 0.5 * s
				hitboxes_ok = hitboxes_ok and shape.shape.size.is_equal_approx(size)
				hitboxes_ok = hitboxes_ok and shape.transform.is_equal_approx(Transform3D(Basis(), centre))
		_check(hitboxes_ok, name + " hitboxes are the file's boxes on their bones")

	# Textures: each material shows one of the file's pictures, with the settings of its flags.
	var textures := []
	var texture_at := bytes.decode_s32(184)
	for i in bytes.decode_s32(180):
		var at := texture_at + 80 * i
		var w := bytes.decode_s32(at + 68)
		var h := bytes.decode_s32(at + 72)
		var pixels := bytes.decode_s32(at + 76)
		textures.append({"flags": bytes.decode_s32(at + 64), "w": w, "h": h, "at": pixels,
			"palette": bytes.slice(pixels + w * h, pixels + w * h + 768)})
	var meshes_ok := true
	var materials_ok := true
	var holder = skeleton if skeleton is Skeleton3D else mdl
	# Only a body part's first sub-model is shown; names that several sub-models would take say nothing.
	var shown := {}
	for bp in bytes.decode_s32(204):
		var at := bytes.decode_s32(208) + 76 * bp
		var part := _latin1(bytes, at, 64).validate_node_name()
		for sm in bytes.decode_s32(at + 64):
			var label := (part if not part.is_empty() else "bodypart%d" % bp) + ("_%d" % sm if sm > 0 else "")
			shown[label] = null if shown.has(label) else sm == 0
	for mi in holder.find_children("*", "MeshInstance3D", false, false):
		if shown.get(String(mi.name)) != null:
			meshes_ok = meshes_ok and mi.visible == shown[String(mi.name)]
		meshes_ok = meshes_ok and mi.skeleton == (NodePath("..") if skeleton is Skeleton3D else NodePath())
		for surface in mi.mesh.get_surface_count():
			var arrays: Array = mi.mesh.surface_get_arrays(surface)
			var n: int = arrays[Mesh.ARRAY_VERTEX].size()
			meshes_ok = meshes_ok and n > 0 and arrays[Mesh.ARRAY_NORMAL].size() == n
			meshes_ok = meshes_ok and arrays[Mesh.ARRAY_TEX_UV].size() == n and arrays[Mesh.ARRAY_INDEX].size() % 3 == 0
			if skeleton is Skeleton3D:
				var weights: PackedFloat32Array = arrays[Mesh.ARRAY_WEIGHTS]
				meshes_ok = meshes_ok and arrays[Mesh.ARRAY_BONES].size() == 4 * n and weights.size() == 4 * n
				for k in range(0, weights.size(), 4):
					meshes_ok = meshes_ok and weights.slice(k, k + 4) == PackedFloat32Array([1, 0, 0, 0])
			else:
				meshes_ok = meshes_ok and arrays[Mesh.ARRAY_BONES] == null
			var material = mi.mesh.surface_get_material(surface)
			if material == null:
				continue
			var ok: bool = material is StandardMaterial3D
			ok = ok and material.texture_filter == BaseMaterial3D.TEXTURE_FILTER_NEAREST
			ok = ok and material.shading_mode == BaseMaterial3D.SHADING_MODE_PER_PIXEL
			var found := {}
			if ok and material.albedo_texture != null:
				var image: Image = material.albedo_texture.get_image()
				for texture in textures:
					if texture.w == image.get_width() and texture.h == image.get_height() and image.has_mipmaps() \
							and _matches_indexed(image.get_data(), bytes, texture.at, texture.w * texture.h, texture.palette, 0):
						found = texture
			ok = ok and not found.is_empty()
			if ok:
				var chrome: bool = is_equal_approx(material.metallic, 0.8) and is_equal_approx(material.metallic_specular, 0.8)
				ok = ok and chrome == bool(found.flags & 0x02)
				ok = ok and (material.blend_mode == BaseMaterial3D.BLEND_MODE_ADD) == bool(found.flags & 0x20)
			materials_ok = materials_ok and ok
	_check(meshes_ok, name + " meshes are skinned, shown and arrayed as built")
	_check(materials_ok, name + " materials show the file's textures with the settings of their flags")

	var player = mdl.get_node_or_null("AnimationPlayer")
	if not player is AnimationPlayer:
		return
	# Animations: one per sequence with frames, a position and a rotation track per bone.
	var library: AnimationLibrary = player.get_animation_library("")
	var tracks_ok := true
	var posed := true
	var sequence_at := bytes.decode_s32(168)
	var listed := 0
	for i in mdl.get_sequence_count():
		var anim_name: String = mdl.get_sequence_name(i).replace(" ", "_").replace("/", "_").to_lower()
		if anim_name.is_empty():
			anim_name = "sequence_%d" % i
		var fps: float = mdl.get_sequence_fps(i)
		if not library.has_animation(anim_name):
			continue
		listed += 1
		var animation: Animation = library.get_animation(anim_name)
		var looped := bytes.decode_s32(sequence_at + 176 * i + 36) & 1 == 1
		# A looping animation ends on its last key; the others one frame after theirs.
		var frames: int = mdl.get_sequence_num_frames(i)
		var spans: int = frames - 1 if looped and frames >= 2 else frames
		tracks_ok = tracks_ok and is_equal_approx(animation.length, maxf(spans / fps, 0.01))
		tracks_ok = tracks_ok and animation.loop_mode == (Animation.LOOP_LINEAR if looped else Animation.LOOP_NONE)
		tracks_ok = tracks_ok and animation.get_track_count() == 2 * skeleton.get_bone_count()
		for t in animation.get_track_count():
			var path := NodePath("Skeleton3D:" + skeleton.get_bone_name(t / 2))
			tracks_ok = tracks_ok and animation.track_get_path(t) == path
			var type := Animation.TYPE_POSITION_3D if t % 2 == 0 else Animation.TYPE_ROTATION_3D
			tracks_ok = tracks_ok and animation.track_get_type(t) == type
			tracks_ok = tracks_ok and animation.track_get_key_count(t) == animation.track_get_key_count(0)
			var last := animation.track_get_key_count(t) - 1
			tracks_ok = tracks_ok and is_equal_approx(animation.track_get_key_time(t, last), last / fps)
		# Played at its start, the skeleton takes the first keys of each bone.
		player.play(anim_name)
		player.seek(0.0, true)
		for b in skeleton.get_bone_count():
			posed = posed and skeleton.get_bone_pose_position(b).is_equal_approx(animation.track_get_key_value(2 * b, 0))
			var want: Quaternion = animation.track_get_key_value(2 * b + 1, 0)
			posed = posed and absf(skeleton.get_bone_pose_rotation(b).dot(want)) > 0.9999
		player.stop()
	_check(listed == library.get_animation_list().size() and listed > 0, name + " animations are named after the sequences")
	_check(tracks_ok, name + " animation tracks follow the bones and the sequences' rates")
	_check(posed, name + " animations pose the skeleton through their track paths")
