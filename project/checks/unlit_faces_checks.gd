extends RefCounted

# Faces that a lit map gives no light (no lightmap, or no style) must be drawn dark in both
# lightmap modes, also where they share a texture and a page with lit faces. The faces are
# read from the map file itself; each triangle the build made is found by its corners, and
# the lightmap textures its material holds are sampled at the triangle's second coordinates
# the way linear filtering reads them. main.gd calls run() with itself (for _check) and the
# fixtures folder.

const LUMP_VERTEXES := 3
const LUMP_FACES := 7
const LUMP_LIGHTING := 8
const LUMP_EDGES := 12
const LUMP_SURFEDGES := 13

var _main: Node
# Images of the lightmap textures by instance id, each read once per build.
var _images := {}


func run(main: Node, root: String) -> void:
	_main = main
	for path in main._files(root.path_join("maps"), "bsp"):
		var bytes := FileAccess.get_file_as_bytes(path)
		if bytes.size() < 124 or _lump_length(bytes, LUMP_LIGHTING) <= 0:
			continue # a map without lighting is drawn fully bright on purpose
		for shader_mode in [true, false]:
			_check_map(path, bytes, shader_mode)


func _lump_offset(bytes: PackedByteArray, lump: int) -> int:
	return bytes.decode_s32(4 + 8 * lump)


func _lump_length(bytes: PackedByteArray, lump: int) -> int:
	return bytes.decode_s32(4 + 8 * lump + 4)


# Every face of the file without light, as the fan triangles the build makes of it: a map
# from the triangle's three engine-space corners, in order, to true. Lit faces map to false,
# so that a triangle found under both (two faces on the same corners) is left out.
func _unlit_triangles(bytes: PackedByteArray, scale: float) -> Dictionary:
	var vertexes := _lump_offset(bytes, LUMP_VERTEXES)
	var edges := _lump_offset(bytes, LUMP_EDGES)
	var surfedges := _lump_offset(bytes, LUMP_SURFEDGES)
	var faces := _lump_offset(bytes, LUMP_FACES)
	var vertex_count := _lump_length(bytes, LUMP_VERTEXES) / 12
	var edge_count := _lump_length(bytes, LUMP_EDGES) / 4
	var surfedge_count := _lump_length(bytes, LUMP_SURFEDGES) / 4
	var triangles := {}
	for f in _lump_length(bytes, LUMP_FACES) / 20:
		var at := faces + 20 * f
		var first_edge := bytes.decode_s32(at + 4)
		var edge_total := bytes.decode_s16(at + 8)
		var no_light := bytes.decode_u8(at + 12) == 255 or bytes.decode_s32(at + 16) < 0
		var corners := []
		for e in edge_total:
			if first_edge + e < 0 or first_edge + e >= surfedge_count:
				corners.clear()
				break
			var se := bytes.decode_s32(surfedges + 4 * (first_edge + e))
			var edge := absi(se)
			if edge >= edge_count:
				corners.clear()
				break
			var v := bytes.decode_u16(edges + 4 * edge + (2 if se < 0 else 0))
			if v >= vertex_count:
				corners.clear()
				break
			var p := vertexes + 12 * v
			var x := bytes.decode_float(p)
			var y := bytes.decode_float(p + 4)
			var z := bytes.decode_float(p + 8)
			corners.append(Vector3(-x, z, y) * scale)
		for i in range(2, corners.size()):
			var key := [corners[0], corners[i - 1], corners[i]]
			triangles[key] = no_light and triangles.get(key, true)
	return triangles


func _image_of(texture) -> Image:
	if texture == null:
		return null
	var id: int = texture.get_instance_id()
	if not _images.has(id):
		_images[id] = texture.get_image()
	return _images[id]


# The brightest texel that linear filtering gives any weight at `uv` (wrapping, as the
# lightmap samplers repeat), or black.
func _light_at(image: Image, uv: Vector2) -> Color:
	var w := image.get_width()
	var h := image.get_height()
	var px := uv.x * w - 0.5
	var py := uv.y * h - 0.5
	var x0 := floori(px)
	var y0 := floori(py)
	var brightest := Color(0, 0, 0)
	for dy in 2:
		for dx in 2:
			var weight := (px - x0 if dx == 1 else 1.0 - (px - x0)) * (py - y0 if dy == 1 else 1.0 - (py - y0))
			if weight <= 0.0:
				continue
			var texel := image.get_pixel(posmod(x0 + dx, w), posmod(y0 + dy, h))
			brightest = Color(maxf(brightest.r, texel.r), maxf(brightest.g, texel.g), maxf(brightest.b, texel.b))
	return brightest


# The light a lightmapped material gives a point of its surface: every layer of a shader-mode
# material, the baked page or the albedo colour of a CPU-mode one. Null for materials that
# take no light from the map (sky, liquids).
func _material_light(material, uv: Vector2):
	if material is ShaderMaterial:
		if material.get_shader_parameter("lightstyle_tex") == null:
			return null
		var brightest := Color(0, 0, 0)
		for slot in 4:
			var image := _image_of(material.get_shader_parameter("lm_layer%d" % slot))
			if image == null:
				return Color.WHITE # a layer the check cannot read counts as light
			var c := _light_at(image, uv)
			brightest = Color(maxf(brightest.r, c.r), maxf(brightest.g, c.g), maxf(brightest.b, c.b))
		return brightest
	if material is StandardMaterial3D:
		if not material.detail_enabled:
			var a: Color = material.albedo_color
			return Color(a.r, a.g, a.b)
		var page := _image_of(material.detail_albedo)
		return Color.WHITE if page == null else _light_at(page, uv)
	return null


func _check_map(path: String, bytes: PackedByteArray, shader_mode: bool) -> void:
	var name := path.get_file()
	var mode := " (shader mode)" if shader_mode else " (CPU mode)"
	var bsp = ClassDB.instantiate("TessarkBSP")
	bsp.shader_lightstyles = shader_mode
	if bsp.load_bsp(path) != OK:
		bsp.free()
		return
	bsp.build_mesh()
	_images.clear()
	var unlit := _unlit_triangles(bytes, bsp.get_scale_factor())
	var found := 0 # triangles of faces without light in lightmapped surfaces
	var on_pages := 0 # of those, in surfaces that show a lightmap page
	var at_corner := 0 # of those, with second coordinates (0, 0)
	var lit_up := 0 # triangles of faces without light that receive some
	var one_point := true # each such triangle on a page samples a single point
	var brightest := Color(0, 0, 0)
	for instance in bsp.find_children("*", "MeshInstance3D", true, false):
		var mi: MeshInstance3D = instance
		if mi.material_override != null or mi.has_meta("is_sky_surface") or mi.has_meta("is_water_surface"):
			continue
		var material = mi.mesh.surface_get_material(0)
		if _material_light(material, Vector2.ZERO) == null:
			continue
		var paged := false
		if material is ShaderMaterial:
			var layer0 = material.get_shader_parameter("lm_layer0")
			paged = layer0 != null and layer0.get_width() > 1
		else:
			paged = material.detail_enabled
		var arrays := mi.mesh.surface_get_arrays(0)
		var positions: PackedVector3Array = arrays[Mesh.ARRAY_VERTEX]
		var uv2s: PackedVector2Array = arrays[Mesh.ARRAY_TEX_UV2]
		for t in range(0, positions.size() - 2, 3):
			if not unlit.get([positions[t], positions[t + 1], positions[t + 2]], false):
				continue
			found += 1
			if paged:
				on_pages += 1
				one_point = one_point and uv2s[t] == uv2s[t + 1] and uv2s[t] == uv2s[t + 2]
				if uv2s[t] == Vector2.ZERO:
					at_corner += 1
			var shown := false
			for k in 3:
				var c: Color = _material_light(material, uv2s[t + k])
				if c.r > 0.0 or c.g > 0.0 or c.b > 0.0:
					shown = true
					brightest = Color(maxf(brightest.r, c.r), maxf(brightest.g, c.g), maxf(brightest.b, c.b))
			if shown:
				lit_up += 1
	print("map ", name, mode, ": ", found, " triangles of faces without light, ", on_pages,
		" on lightmap pages, ", at_corner, " at second coordinates (0, 0), ", lit_up, " receive light",
		(" (up to %.2f, %.2f, %.2f)" % [brightest.r, brightest.g, brightest.b]) if lit_up > 0 else "")
	_main._check(lit_up == 0, name + " faces without light receive none" + mode)
	_main._check(one_point, name + " a face without light on a page samples one point" + mode)
	_images.clear()
	bsp.free()
