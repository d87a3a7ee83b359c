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
	reduced.free()
	bsp.free()
