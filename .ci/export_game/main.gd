extends Node

# The game that .ci/export_check.sh exports: it loads a map, a texture archive, a model and a
# sprite from res://, as a shipped game would, builds the map, prints one line and quits:
# 0 when everything loaded and the map built, 1 otherwise.


func _ready() -> void:
	if not ClassDB.class_exists("TessarkBSP"):
		print("export_game: the library is not loaded")
		get_tree().quit(2)
		return
	var map: Node3D = ClassDB.instantiate("TessarkBSP")
	var wad: Resource = ClassDB.instantiate("TessarkWAD")
	var model: Node3D = ClassDB.instantiate("TessarkMDL")
	var sprite: Resource = ClassDB.instantiate("TessarkSPR")
	var loaded := {
		"map": map.load_bsp("res://maps/v30_mixed_textures.bsp") == OK,
		"archive": wad.load_wad("res://wads/wad3_external.wad") == OK,
		"model": model.load_mdl("res://models/blend_additive.mdl") == OK,
		"sprite": sprite.load_spr("res://sprites/lightbulb.spr") == OK,
	}
	var meshes := 0
	add_child(map)
	if loaded["map"]:
		if loaded["archive"]:
			map.add_wad(wad)
		map.build_mesh()
		meshes = map.find_children("*", "MeshInstance3D", true, false).size()
	var parts := PackedStringArray()
	for kind in loaded:
		parts.append("%s %s" % [kind, "loaded" if loaded[kind] else "not loaded"])
	print("export_game: ", ", ".join(parts), "; the map built ", meshes, " meshes")
	model.free()
	var everything: bool = loaded.values().all(func(ok: bool) -> bool: return ok) and meshes > 0
	get_tree().quit(0 if everything else 1)
