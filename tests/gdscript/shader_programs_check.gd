extends Node
# Checks the uniforms of the map's five shader programs as the real engine reads them: names
# in declaration order, types, range hints and defaults, which the host relies on when it
# tunes the materials. (.ci/check_gdscript.sh compiles and draws each program on its own;
# this check reads what the compiled program exposes, and draws a few surfaces with them
# to compare the colours with the programs' maths.) generate.sh replaces the
# placeholders below with the programs' text. gdcheck runs it in the Compatibility
# renderer; .ci/render_check.sh runs it again in the native Compatibility, Forward+ and
# Mobile renderers, whose linear_output defaults differ. A failed check raises an engine
# error, which fails the run, and the last line proves that every check ran.

const CHECK_NAME := "shader_programs_check"
const PROGRAMS := {
	"lightstyle": "@EMBED_BASE64:src/nodes/shaders/lightstyle.gdshader@",
	"lightstyle_alpha": "@EMBED_BASE64:src/nodes/shaders/lightstyle_alpha.gdshader@",
	"sky_surface": "@EMBED_BASE64:src/nodes/shaders/sky_surface.gdshader@",
	"water": "@EMBED_BASE64:src/nodes/shaders/water.gdshader@",
	"water_depth": "@EMBED_BASE64:src/nodes/shaders/water_depth.gdshader@",
}

# Per uniform: name, type, range ([] for none) and default (null for textures). A colour
# with source_color reads as a Color; the engine lists no depth-texture uniform.
# LINEAR_BY_RENDERER: false in the Compatibility renderer (it draws in sRGB), true in the
# renderers that draw in linear colour.
const TEXTURE := [TYPE_OBJECT, [], null]
const LINEAR_BY_RENDERER := &"false in Compatibility, else true"
const LIGHTSTYLE := [
	["albedo_texture", TEXTURE],
	["lm_layer0", TEXTURE], ["lm_layer1", TEXTURE], ["lm_layer2", TEXTURE], ["lm_layer3", TEXTURE],
	["lightstyle_tex", TEXTURE],
	["overbright", [TYPE_FLOAT, [], 2.0]],
	["linear_output", [TYPE_BOOL, [], LINEAR_BY_RENDERER]],
]
const ALPHA_SCISSOR := [["alpha_scissor_threshold", [TYPE_FLOAT, [0.0, 1.0], 0.5]]]
const SKY := [["sky_cubemap", TEXTURE]]
const WATER := [
	["albedo_texture", TEXTURE],
	["wave_amplitude", [TYPE_FLOAT, [0.0, 0.1], 0.025]],
	["wave_frequency", [TYPE_FLOAT, [1.0, 20.0], 8.0]],
	["wave_speed", [TYPE_FLOAT, [0.1, 5.0], 1.6]],
	["water_alpha", [TYPE_FLOAT, [0.0, 1.0], 0.6]],
	["linear_output", [TYPE_BOOL, [], LINEAR_BY_RENDERER]],
	["linear_albedo_scale", [TYPE_FLOAT, [0.2, 1.0], 0.55]],
	["liquid_type", [TYPE_INT, [0.0, 2.0], 0]],
	["depth_effects", [TYPE_BOOL, [], false]],
	["deep_tint", [TYPE_COLOR, [], Color(0.04, 0.16, 0.20)]],
	["tint_ceiling", [TYPE_FLOAT, [0.0, 1.0], 0.55]],
	["absorb_distance", [TYPE_FLOAT, [0.1, 40.0], 14.0]],
	["foam_width", [TYPE_FLOAT, [0.0, 2.0], 0.35]],
	["wave_height", [TYPE_FLOAT, [], 0.0]],
]
const WATER_DEPTH := [
	["depth_push", [TYPE_FLOAT, [1.0, 1.01], 1.002]],
	["wave_height", [TYPE_FLOAT, [], 0.0]],
]

var _checks := 0
var _failures := 0


func _ready() -> void:
	var expected := {
		"lightstyle": LIGHTSTYLE,
		"lightstyle_alpha": LIGHTSTYLE + ALPHA_SCISSOR,
		"sky_surface": SKY,
		"water": WATER,
		"water_depth": WATER_DEPTH,
	}
	for program in PROGRAMS:
		_check_program(program, Marshalls.base64_to_utf8(PROGRAMS[program]), expected[program])
	await _check_drawn_colours()
	print("CHECKS DONE ", CHECK_NAME, ": ", _checks, " checks, ", _failures, " failed")


func _check_program(program: String, code: String, want: Array) -> void:
	var shader := Shader.new()
	shader.code = code
	_expect(shader.get_mode(), Shader.MODE_SPATIAL, program + ": a spatial program")
	var uniforms := shader.get_shader_uniform_list()
	var names := []
	for u in uniforms:
		names.append(u["name"])
	var want_names := []
	for w in want:
		want_names.append(w[0])
	_expect(names, want_names, program + ": uniforms in declaration order")
	for u in uniforms:
		var i := want_names.find(u["name"])
		if i < 0:
			continue
		var spec: Array = want[i][1]
		var what: String = program + "." + u["name"]
		_expect(u["type"], spec[0], what + ": type")
		var range_want: Array = spec[1]
		if range_want.is_empty():
			_expect(u["hint"] == PROPERTY_HINT_RANGE, false, what + ": no range")
		else:
			_expect(u["hint"], PROPERTY_HINT_RANGE, what + ": a range")
			var parts: PackedStringArray = u["hint_string"].split(",")
			var ok: bool = parts.size() >= 2 and is_equal_approx(parts[0].to_float(), range_want[0]) and is_equal_approx(parts[1].to_float(), range_want[1])
			_check(ok, "%s: range %s (want %s)" % [what, u["hint_string"], str(range_want)])
		var got_default = RenderingServer.shader_get_parameter_default(shader.get_rid(), u["name"])
		var default_want = spec[2]
		if default_want is StringName and default_want == LINEAR_BY_RENDERER:
			default_want = _linear_renderer()
		if default_want is float:
			_check(got_default is float and is_equal_approx(got_default, default_want), "%s: default %s (want %s)" % [what, str(got_default), str(default_want)])
		elif default_want is Color:
			_check(got_default is Color and (got_default as Color).is_equal_approx(default_want), "%s: default %s (want %s)" % [what, str(got_default), str(default_want)])
		else:
			_expect(got_default, default_want, what + ": default")


# --- drawn colours --------------------------------------------------------------------
# Each case draws one surface across a tiny viewport of its own world, seen straight on by
# an orthographic camera, over a plain background; all cases draw in the same frames (so
# TIME is the same for all) and are read back together. The surface's texture and
# lightmap coordinates sit at the centre of 1 x 1 textures, so every pixel shows the same
# value. Albedo channels are only 0 or 1, which read the same whether or not a renderer
# decodes the texture from sRGB; lightmap layers and styles carry the magnitudes.
# Read-backs are 8-bit, hence the tolerance. Cases that leave linear_output at its default
# must draw the same in every renderer; the cases that set it against the renderer show
# the picture a host gets by setting it wrongly.

const TOLERANCE := 0.012


class Case:
	var what: String
	var viewport: SubViewport
	var material: ShaderMaterial


var _shaders := {}


func _shader(program: String) -> Shader:
	if not _shaders.has(program):
		var shader := Shader.new()
		shader.code = Marshalls.base64_to_utf8(PROGRAMS[program])
		_shaders[program] = shader
	return _shaders[program]


func _texture(colour: Color) -> ImageTexture:
	var image := Image.create(1, 1, false, Image.FORMAT_RGBA8)
	image.set_pixel(0, 0, colour)
	return ImageTexture.create_from_image(image)


# The 64 x 1 brightness strip, every style 1.0 unless `values` names it.
func _strip(values: Dictionary) -> ImageTexture:
	var image := Image.create(64, 1, false, Image.FORMAT_RF)
	for i in 64:
		image.set_pixel(i, 0, Color(values.get(i, 1.0), 0, 0, 1))
	return ImageTexture.create_from_image(image)


# A screen-filling quad; COLOR carries the strip coordinates of `styles` (-1 for an empty
# slot, which the surface build writes as 0). Programs that cull back faces get both
# windings; the liquid program draws both sides of one winding, and a second one would
# blend it twice.
func _quad(styles: Array, both_windings: bool = true) -> ArrayMesh:
	var corners := [Vector3(-5, -5, 0), Vector3(5, -5, 0), Vector3(5, 5, 0), Vector3(-5, 5, 0)]
	var order := [0, 1, 2, 0, 2, 3]
	if both_windings:
		order += [0, 2, 1, 0, 3, 2]
	var coords := []
	for s in 4:
		var style: int = styles[s] if s < styles.size() else -1
		coords.append((style + 0.5) / 64.0 if style >= 0 else 0.0)
	var colour := Color(coords[0], coords[1], coords[2], coords[3])
	var vertices := PackedVector3Array()
	var normals := PackedVector3Array()
	var uvs := PackedVector2Array()
	var colours := PackedColorArray()
	for i in order:
		vertices.append(corners[i])
		normals.append(Vector3(0, 0, 1))
		uvs.append(Vector2(0.5, 0.5))
		colours.append(colour)
	var arrays := []
	arrays.resize(Mesh.ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = vertices
	arrays[Mesh.ARRAY_NORMAL] = normals
	arrays[Mesh.ARRAY_TEX_UV] = uvs
	arrays[Mesh.ARRAY_TEX_UV2] = uvs
	arrays[Mesh.ARRAY_COLOR] = colours
	var mesh := ArrayMesh.new()
	mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, arrays)
	return mesh


func _case(what: String, program: String, mesh: Mesh, background: Color = Color.BLACK, lit: bool = false) -> Case:
	var c := Case.new()
	c.what = what
	c.viewport = SubViewport.new()
	c.viewport.size = Vector2i(4, 4)
	c.viewport.own_world_3d = true
	c.viewport.render_target_update_mode = SubViewport.UPDATE_ALWAYS
	var camera := Camera3D.new()
	camera.projection = Camera3D.PROJECTION_ORTHOGONAL
	camera.size = 2.0
	camera.position = Vector3(0, 0, 1)
	var environment := Environment.new()
	environment.background_mode = Environment.BG_COLOR
	environment.background_color = background
	camera.environment = environment
	c.viewport.add_child(camera)
	if lit:
		# Dim, so that the lit albedo stays well below white.
		var light := DirectionalLight3D.new()
		light.light_energy = 0.25
		c.viewport.add_child(light)
	var instance := MeshInstance3D.new()
	instance.mesh = mesh
	c.material = ShaderMaterial.new()
	c.material.shader = _shader(program)
	instance.material_override = c.material
	c.viewport.add_child(instance)
	add_child(c.viewport)
	return c


# A lightmapped surface: albedo, layer colours per slot, styles per slot, strip.
func _lightmapped(what: String, program: String, albedo: Color, layers: Array, styles: Array, strip: Dictionary, lit: bool = false) -> Case:
	var c := _case(what, program, _quad(styles), Color.BLACK, lit)
	c.material.set_shader_parameter("albedo_texture", _texture(albedo))
	for s in 4:
		var layer: Color = layers[s] if s < layers.size() else Color.BLACK
		c.material.set_shader_parameter("lm_layer%d" % s, _texture(layer))
	c.material.set_shader_parameter("lightstyle_tex", _strip(strip))
	c.material.set_shader_parameter("overbright", 2.0)
	return c


# Whether this renderer draws in linear colour (and converts to sRGB at output).
func _linear_renderer() -> bool:
	return RenderingServer.get_current_rendering_method() != "gl_compatibility"


func _to_srgb(x: float) -> float:
	return 1.055 * pow(maxf(x, 0.0), 1.0 / 2.4) - 0.055 if x >= 0.0031308 else x * 12.92


func _to_linear(x: float) -> float:
	return pow((maxf(x, 0.0) + 0.055) / 1.055, 2.4) if x >= 0.04045 else x / 12.92


func _pixel(c: Case) -> Color:
	return c.viewport.get_texture().get_image().get_pixel(2, 2)


func _expect_colour(got: Color, want: Color, what: String) -> void:
	var ok := absf(got.r - want.r) <= TOLERANCE and absf(got.g - want.g) <= TOLERANCE and absf(got.b - want.b) <= TOLERANCE
	_check(ok, "%s: %s%s" % [what, str(got), "" if ok else " (want %s)" % str(want)])


func _check_drawn_colours() -> void:
	var grey := Color(0.5, 0.5, 0.5)
	var clamped := _lightmapped("lightstyle: albedo x lightmap x 2, at most 1", "lightstyle",
		Color(1, 1, 1), [Color(0.6, 0.2, 0.1)], [0], {})
	# Slot i pairs layer i with the style named by COLOR channel i.
	var slots := _lightmapped("lightstyle: four slots, each layer weighted by its own style", "lightstyle",
		Color(1, 1, 1), [Color(0.2, 0, 0), Color(0, 0.4, 0), Color(0, 0, 0.8), Color(0.1, 0.1, 0.1)],
		[1, 5, 9, 20], {1: 1.0, 5: 0.5, 9: 0.25, 20: 0.5})
	slots.material.set_shader_parameter("overbright", 1.5)
	var empty_slots := _lightmapped("lightstyle: empty slots add nothing", "lightstyle",
		Color(1, 1, 1), [Color(0.25, 0.25, 0.25), Color(0, 0, 0), Color(0, 0, 0), Color(0, 0, 0)],
		[7, -1, -1, -1], {0: 3.0, 7: 1.0})
	var dark := _lightmapped("lightstyle: all styles 0", "lightstyle", Color(1, 1, 1), [grey], [0], {0: 0.0})
	var dark_lit := _lightmapped("lightstyle: all styles 0, under a light", "lightstyle", Color(1, 1, 1), [grey], [0], {0: 0.0}, true)
	var negative_lit := _lightmapped("lightstyle: a negative style, under a light", "lightstyle", Color(1, 1, 1), [grey], [0], {0: -1.0}, true)
	var linear_renderer := _linear_renderer()
	var against := "linear_output %s against the renderer" % ("false" if linear_renderer else "true")
	var linear := _lightmapped("lightstyle: " + against, "lightstyle", Color(1, 1, 1), [Color(0.25, 0.25, 0.25)], [0], {})
	linear.material.set_shader_parameter("linear_output", not linear_renderer)
	var cut := _lightmapped("alpha-tested: alpha 0.4 is cut", "lightstyle_alpha", Color(1, 1, 1, 0.4), [grey], [0], {})
	var kept := _lightmapped("alpha-tested: alpha 0.6 is drawn", "lightstyle_alpha", Color(1, 1, 1, 0.6), [grey], [0], {})
	var sky := _case("sky: black until a cube map is set", "sky_surface", _quad([]), Color(1, 0, 0))
	var water_colour := Color(1, 0, 1)
	var water := _case("water: the texture at alpha 0.6", "water", _quad([], false))
	water.material.set_shader_parameter("albedo_texture", _texture(water_colour))
	var water_linear := _case("water: " + against, "water", _quad([], false))
	water_linear.material.set_shader_parameter("albedo_texture", _texture(water_colour))
	water_linear.material.set_shader_parameter("linear_output", not linear_renderer)
	# A texture with a gradient, so that the UV warp shows in the colour.
	var gradient := Image.create(2, 1, false, Image.FORMAT_RGBA8)
	gradient.set_pixel(0, 0, Color(0, 0, 0))
	gradient.set_pixel(1, 0, Color(1, 1, 1))
	var gradient_texture := ImageTexture.create_from_image(gradient)
	var kinds := {}
	for kind in [0, 3, -1]:
		var c := _case("water: liquid_type %d" % kind, "water", _quad([], false))
		c.material.set_shader_parameter("albedo_texture", gradient_texture)
		c.material.set_shader_parameter("liquid_type", kind)
		kinds[kind] = c

	for i in 3:
		await RenderingServer.frame_post_draw

	_expect_colour(_pixel(clamped), Color(1.0, 0.4, 0.2), clamped.what)
	_expect_colour(_pixel(slots), Color(0.375, 0.375, 0.375), slots.what)
	_expect_colour(_pixel(empty_slots), Color(0.5, 0.5, 0.5), empty_slots.what)
	_expect_colour(_pixel(dark), Color.BLACK, dark.what)
	var lit_albedo := _pixel(dark_lit)
	_check(lit_albedo.r > 0.1 and lit_albedo.r < 0.8, "%s: the albedo shows to the light: %s" % [dark_lit.what, str(lit_albedo)])
	_expect_colour(_pixel(negative_lit), _pixel(dark_lit), negative_lit.what + ": light never goes below black")
	# Set true in an sRGB renderer, the sRGB result is drawn as if it were linear: too dark.
	# Set false in a linear renderer, the sRGB result is converted once more: too bright.
	var v := _to_srgb(0.25 * 2.0) if linear_renderer else _to_linear(minf(_to_srgb(1.0) * 0.25 * 2.0, 1.0))
	_expect_colour(_pixel(linear), Color(v, v, v), linear.what)
	_expect_colour(_pixel(cut), Color.BLACK, cut.what)
	_expect_colour(_pixel(kept), Color(1, 1, 1), kept.what)
	_expect_colour(_pixel(sky), Color.BLACK, sky.what)
	_expect_colour(_pixel(water), water_colour * 0.6, water.what)
	# Set true, the albedo is scaled down for a linear renderer; set false in one, the
	# blended colour is converted to sRGB at output.
	var w := _to_srgb(0.6) if linear_renderer else 0.55 * 0.6
	_expect_colour(_pixel(water_linear), water_colour * w, water_linear.what)
	var water_kind := _pixel(kinds[0])
	_check(water_kind.r > 0.05 and water_kind.r < 0.55, "water: the gradient shows: %s" % str(water_kind))
	for kind in [3, -1]:
		_expect_colour(_pixel(kinds[kind]), water_kind, kinds[kind].what + " draws like water")
	for c in [clamped, slots, empty_slots, dark, dark_lit, negative_lit, linear, cut, kept, sky, water, water_linear]:
		c.viewport.free()
	for kind in kinds:
		kinds[kind].viewport.free()


# --- reporting ------------------------------------------------------------------------

func _check(ok: bool, what: String) -> void:
	_checks += 1
	if ok:
		print("ok   ", what)
	else:
		_failures += 1
		push_error("FAIL " + what)


func _expect(got, want, what: String) -> void:
	var same: bool = typeof(got) == typeof(want) and got == want
	_check(same, "%s: %s%s" % [what, var_to_str(got), "" if same else " (want %s)" % var_to_str(want)])
