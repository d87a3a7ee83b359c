extends Node3D

# A map with its textures, lightmaps, sky and collision, seen from its player start.
@export_file("*.bsp") var map_path := "res://maps/e3m4.bsp"
# Archives holding the textures that the map names but does not embed.
@export var wad_paths: PackedStringArray = ["res://wads/halflife.wad"]
@export var sky: Cubemap

var map := TessarkBSP.new()


func _ready() -> void:
	add_child(map)
	for path in wad_paths:
		var wad := TessarkWAD.new()
		if wad.load_wad(path) == OK:
			map.add_wad(wad)
	map.scale_factor = 0.025  # engine units per map unit, the default: 40 map units to the metre
	map.shader_lightstyles = true  # styles mixed by the shader, the default; false bakes them
	if map.load_bsp(map_path) != OK:
		return
	map.build_mesh()  # meshes, materials, collision and a node per entity, all beneath the map
	for surface in map.find_children("*", "MeshInstance3D", true, false):
		if sky and surface.has_meta("is_sky_surface"):
			surface.mesh.surface_get_material(0).set_shader_parameter("sky_cubemap", sky)
	var start := map.find_child("info_player_start_*", false, false)
	if start:
		# Entity nodes are placed, not turned: the camera faces the start's yaw, in degrees
		# about the map's up axis ("angle", or the second of "angles": pitch yaw roll).
		var keys: Dictionary = start.get_meta("entity", {})
		var angles := String(keys.get("angles", "")).split_floats(" ", false)
		var yaw := angles[1] if angles.size() == 3 else String(keys.get("angle", "0")).to_float()
		var camera := Camera3D.new()
		camera.rotation_degrees.y = yaw + 90.0  # a camera looks along -Z; map yaw 0 is engine -X
		start.add_child(camera)


func _process(_delta: float) -> void:
	# Light style 1 flickers: every lightmap of that style follows its brightness.
	map.set_lightstyle(1, 0.75 + 0.25 * sin(Time.get_ticks_msec() * 0.01))
