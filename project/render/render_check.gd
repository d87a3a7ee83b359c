extends Node

# Renders every lit map of the fixtures folder from each of its player starts and checks
# the pictures. Two modes, chosen by the arguments after "--":
#   render OUT_DIR [FIXTURES_DIR]   a rendering run (a display, e.g. Xvfb): one PNG per view
#                                   and variant, and OUT_DIR/<renderer>.views listing the views
#   compare OUT_DIR                 headless: loads the pictures of both renderers, prints the
#                                   figures of every view and exits 1 when a check fails
# Two renderers cannot run in one engine process, so .ci/render_check.sh starts one render
# run per renderer and then the comparison.
#
# Variants of a view: "default" with linear_output left as the build leaves it (unset, so
# each program's default for this renderer holds), "dim" the same with lightstyle 0 turned
# down to DIM_BRIGHTNESS, and "forced" with linear_output set by the host against the
# renderer (true in Compatibility, false in Forward+) on every material that has it.

const COMPAT := "compat"
const FORWARD := "forward"
const DIM_BRIGHTNESS := 0.2
# Quake's eye height above a player's origin, in map units.
const EYE_HEIGHT := 22.0
# A map whose brightest lightmap texel stays below this is too dark to judge in 8-bit
# pictures: the Compatibility renderer rounds its light to black (its sRGB conversions
# crush values below about 6/255). Its pictures are made and compared between the
# renderers, but not judged empty or undimmed.
const DARK_LIGHTMAP := 0.25
# Frames drawn after a change before the picture is taken: a lightstyle change and a new
# camera position need one; the rest covers first-use pipeline work.
const SETTLE_FRAMES := 3

# A picture whose luminance varies less than this (standard deviation, 0..1) is uniform:
# nothing was drawn, or everything came out one colour.
const MIN_LUMINANCE_SPREAD := 0.02
# Lightstyle 0 at DIM_BRIGHTNESS must take the mean luminance below this share of the
# full-light one. Seen: 0.02 to 0.14 in Compatibility, 0.20 to 0.29 in Forward+ (light
# clamped at white and faces lit by other styles keep it from falling in proportion).
const MAX_DIM_RATIO := 0.5
# Root mean square difference of normalised RGB between the Compatibility and the Forward+
# picture, both with linear_output at its default. Seen at 640 x 360 on llvmpipe/lavapipe:
# 0.014 to 0.024 over the judged views, the rest being the Compatibility renderer's
# crushed darks, texture filtering and water drawn at another moment of its animation.
# With linear_output set false on Forward+ the same views give 0.031 to 0.077: the dark
# views of v29_lq_end and v30_mixed_textures stay at 0.031 to 0.038, so a looser bound
# would pass a Forward+ default that fell back to the sRGB maths on those maps.
const MAX_RMSE := 0.03
# The README's map example, run as a user runs it (its own camera), must show its first
# view: a mean luminance of at least this. A camera that does not face the way the player
# start faces looks into the wall behind the start on v30_e3m4: 0.0017 in Forward+, 0 in
# Compatibility; facing the start, about 0.02 to 0.035.
const MIN_EXAMPLE_LUMINANCE := 0.01
# Setting linear_output against the renderer must change a judged view as the README says:
# the picture then fails the comparison that the default passes (more than MAX_RMSE from
# the other renderer's picture with no setting), and its mean luminance moves by at least
# this factor, up in Forward+ set false, down in Compatibility set true. Seen: Forward+
# set false 1.14 to 1.18 times as bright on v29_lq_end and v30_mixed_textures, whose light
# lies mostly near the lightmap value 0.5 (1.0 after the overbright doubling), where the
# two maths give the same colour, and 1.3 to 2.0 on v30_e3m4; Compatibility set true 1.3
# to 9 times as dark.
const MIN_FORCED_LUM_RATIO := 1.1

var failures := 0


func _ready() -> void:
	if OS.has_feature("web"):
		# A web build cannot load a native library: only this script's own compilation
		# is checked there.
		print("web build: nothing to run")
		return
	var args := OS.get_cmdline_user_args()
	if args.size() >= 2 and args[0] == "render":
		var fixtures := args[2] if args.size() >= 3 else _default_fixtures()
		await _render_all(args[1], fixtures)
	elif args.size() >= 2 and args[0] == "compare":
		_compare_all(args[1])
	else:
		_fail("usage: -- render OUT_DIR [FIXTURES_DIR] | -- compare OUT_DIR")
	get_tree().quit(1 if failures > 0 else 0)


func _default_fixtures() -> String:
	return ProjectSettings.globalize_path("res://").path_join("../../shared/fixtures").simplify_path()


func _fail(what: String) -> void:
	failures += 1
	print("render_check FAIL: ", what)


func _renderer_tag() -> String:
	return COMPAT if RenderingServer.get_current_rendering_method() == "gl_compatibility" else FORWARD


# --- render ---------------------------------------------------------------------------

func _render_all(out_dir: String, fixtures: String) -> void:
	if not ClassDB.class_exists("TessarkBSP"):
		_fail("TessarkBSP is not registered: is the library in project/bin?")
		return
	DirAccess.make_dir_recursive_absolute(out_dir)
	var tag := _renderer_tag()
	# The programs default to linear_output false in the Compatibility renderer, which draws
	# in sRGB, and to true in the others, which draw in linear colour.
	var linear_default := tag != COMPAT
	print("render_check: renderer ", tag, " (", RenderingServer.get_current_rendering_method(),
		"), window ", get_window().size)
	RenderingServer.set_default_clear_color(Color.BLACK)
	await _render_map_example(out_dir, fixtures, tag)
	var camera := Camera3D.new()
	add_child(camera)
	camera.make_current()

	var views := PackedStringArray()
	var maps_dir := fixtures.path_join("maps")
	var names := DirAccess.get_files_at(maps_dir)
	names.sort()
	for file in names:
		if file.get_extension().to_lower() != "bsp":
			continue
		var bsp = ClassDB.instantiate("TessarkBSP")
		if bsp.load_bsp(maps_dir.path_join(file)) != OK:
			_fail(file + " does not load")
			bsp.free()
			continue
		add_child(bsp)
		var started := Time.get_ticks_msec()
		bsp.build_mesh()
		var built_ms := Time.get_ticks_msec() - started
		var animator: Node = bsp.get_node_or_null("TextureAnimationPlayer")
		if animator != null:
			# Both renderers must show the same frame of every animated texture.
			animator.stop()
		var materials := _materials_of(bsp)
		if not _is_lit(materials):
			var lighting := _lighting_bytes(maps_dir.path_join(file))
			if lighting > 0:
				print("render_check: ", file, " has ", lighting, " bytes of lighting but no lit surface was built, not rendered")
			else:
				print("render_check: ", file, " has no lighting, not rendered")
			bsp.free()
			continue
		var switches := _linear_switches(materials)
		_check_linear_defaults(file, switches, linear_default)
		var starts := _player_starts(bsp)
		var brightest := _brightest_lightmap(materials)
		print("render_check: ", file, " built in ", built_ms, " ms, ", materials.size(),
			" materials (", switches.size(), " with linear_output), ", starts.size(),
			" player starts, brightest lightmap texel %.2f" % brightest)
		if starts.is_empty():
			var outside := _outside_view(bsp)
			if outside == null:
				_fail(file + " has neither a player start nor a world to look at")
			else:
				print("render_check: ", file, " has no player start: looking at the world from outside")
				starts.append(outside)
		for i in starts.size():
			var start: Node3D = starts[i]
			_aim(camera, start, bsp.scale_factor)
			var stem := "%s.%d" % [file.get_basename(), i]
			await _capture(out_dir, stem, tag, "default")
			bsp.set_lightstyle(0, DIM_BRIGHTNESS)
			await _capture(out_dir, stem, tag, "dim")
			bsp.set_lightstyle(0, 1.0)
			_set_linear(switches, not linear_default)
			await _capture(out_dir, stem, tag, "forced")
			# Unset again: the next view shows the defaults.
			_set_linear(switches, null)
			var entity: Dictionary = start.get_meta("entity")
			views.append("%s\t%s\t%s\t%s\t%.2f" % [stem, file, entity.get("classname", ""), start.position, brightest])
		bsp.free()

	var list := FileAccess.open(out_dir.path_join(tag + ".views"), FileAccess.WRITE)
	if list == null:
		_fail("cannot write " + out_dir.path_join(tag + ".views"))
		return
	for line in views:
		list.store_line(line)
	list.close()
	print("render_check: ", views.size(), " views rendered by ", tag)


# The example as a scene of its own: configured, then added to the tree, which runs its
# _ready; the first camera to enter a viewport without one becomes its current camera.
func _render_map_example(out_dir: String, fixtures: String, tag: String) -> void:
	var path := fixtures.path_join("maps/v30_e3m4.bsp")
	if not FileAccess.file_exists(path):
		print("render_check: no ", path, ": the map example not rendered")
		return
	var started := Time.get_ticks_msec()
	var example: Node = load("res://examples/map_example.gd").new()
	example.map_path = path
	example.wad_paths = PackedStringArray()
	add_child(example)
	var camera := get_viewport().get_camera_3d()
	if camera == null or not example.is_ancestor_of(camera):
		_fail("the map example's own camera is not the current one in " + tag)
	else:
		var image := await _capture(out_dir, "map_example", tag, "first_view")
		var luminance := _luminance(image).x if image != null else 0.0
		print("render_check: map example first view in %s: mean brightness %.4f (at least %.2f), %d ms" % [
			tag, luminance, MIN_EXAMPLE_LUMINANCE, Time.get_ticks_msec() - started])
		if luminance < MIN_EXAMPLE_LUMINANCE:
			_fail("the map example's first view is black in " + tag)
	example.free()


func _capture(out_dir: String, stem: String, tag: String, variant: String) -> Image:
	for i in SETTLE_FRAMES:
		await get_tree().process_frame
	await RenderingServer.frame_post_draw
	var image := get_viewport().get_texture().get_image()
	var path := out_dir.path_join("%s.%s.%s.png" % [stem, tag, variant])
	if image == null or image.save_png(path) != OK:
		_fail("cannot save " + path)
	if image != null:
		image.convert(Image.FORMAT_RGB8)
	return image


func _materials_of(root: Node) -> Array[Material]:
	var seen := {}
	var pending: Array[Node] = [root]
	while not pending.is_empty():
		var node: Node = pending.pop_back()
		pending.append_array(node.get_children())
		if not node is MeshInstance3D:
			continue
		var instance := node as MeshInstance3D
		if instance.material_override != null:
			seen[instance.material_override] = true
		if instance.mesh != null:
			for s in instance.mesh.get_surface_count():
				var material := instance.mesh.surface_get_material(s)
				if material != null:
					seen[material] = true
	var out: Array[Material] = []
	for material in seen:
		out.append(material)
	return out


# Lit: some surface shows a lightmap page (an unlit surface gets the 1 x 1 black texture).
func _is_lit(materials: Array[Material]) -> bool:
	for material in materials:
		if material is ShaderMaterial:
			var page = material.get_shader_parameter("lm_layer0")
			if page is Texture2D and page.get_width() > 1:
				return true
	return false


# The brightest channel of any lightmap page, 0..1.
func _brightest_lightmap(materials: Array[Material]) -> float:
	var brightest := 0.0
	var seen := {}
	for material in materials:
		if not material is ShaderMaterial:
			continue
		for slot in 4:
			var page = material.get_shader_parameter("lm_layer%d" % slot)
			if not page is Texture2D or seen.has(page):
				continue
			seen[page] = true
			var image: Image = page.get_image()
			if image == null or image.is_empty():
				continue
			image.convert(Image.FORMAT_RGB8)
			var black := Image.create(image.get_width(), image.get_height(), false, Image.FORMAT_RGB8)
			brightest = maxf(brightest, image.compute_image_metrics(black, false)["max"] / 255.0)
	return brightest


func _linear_switches(materials: Array[Material]) -> Array[ShaderMaterial]:
	var out: Array[ShaderMaterial] = []
	for material in materials:
		if not material is ShaderMaterial or material.shader == null:
			continue
		for uniform in material.shader.get_shader_uniform_list():
			if uniform["name"] == "linear_output":
				out.append(material)
				break
	return out


# A value of null removes the host's setting, so the program's default applies again.
func _set_linear(switches: Array[ShaderMaterial], value: Variant) -> void:
	for material in switches:
		material.set_shader_parameter("linear_output", value)


# The build leaves linear_output unset, and every program that has it defaults to the
# renderer's colour space.
func _check_linear_defaults(file: String, switches: Array[ShaderMaterial], want: bool) -> void:
	var shaders := {}
	for material in switches:
		if material.get_shader_parameter("linear_output") != null:
			_fail("%s: the build set linear_output on %s" % [file, material])
			return
		shaders[material.shader] = true
	for shader in shaders:
		var got = RenderingServer.shader_get_parameter_default(shader.get_rid(), "linear_output")
		if not got is bool or got != want:
			_fail("%s: linear_output defaults to %s in this renderer (want %s)" % [file, got, want])
	if not switches.is_empty():
		print("render_check: %s: linear_output unset, its default %s in every one of %d programs" % [file, want, shaders.size()])


func _player_starts(bsp: Node) -> Array[Node3D]:
	var out: Array[Node3D] = []
	for child in bsp.get_children():
		if child is Node3D and child.has_meta("entity"):
			var entity: Dictionary = child.get_meta("entity")
			if String(entity.get("classname", "")).begins_with("info_player_"):
				out.append(child)
	return out


# A stand-in start for a map without one: outside the world's drawn surfaces, on a
# diagonal, looking at their middle (a map may be a lone box lit from outside).
func _outside_view(bsp: Node) -> Node3D:
	var world: Node = bsp.get_node_or_null("worldspawn")
	if world == null:
		return null
	var bounds := AABB()
	var found := false
	var pending: Array[Node] = [world]
	while not pending.is_empty():
		var node: Node = pending.pop_back()
		pending.append_array(node.get_children())
		if node is MeshInstance3D:
			var box: AABB = node.global_transform * node.get_aabb()
			bounds = bounds.merge(box) if found else box
			found = true
	if not found:
		return null
	var view := Node3D.new()
	view.set_meta("entity", {"classname": "(outside view)"})
	view.set_meta("look_at", bounds.get_center())
	bsp.add_child(view)
	view.global_position = bounds.get_center() + Vector3(1.0, 0.6, 0.8).normalized() * bounds.size.length()
	return view


# Size of the lighting lump, read from the file's header: the lump sits at the same place
# in both map versions.
func _lighting_bytes(path: String) -> int:
	var file := FileAccess.open(path, FileAccess.READ)
	if file == null or file.get_length() < 4 + 15 * 8:
		return 0
	file.seek(4 + 8 * 8 + 4)
	return file.get_32()


# The camera at the start's eye, looking along its yaw ("angle", or the second of
# "angles"; degrees about the map's up axis, 0 along the map's x axis).
func _aim(camera: Camera3D, start: Node3D, scale: float) -> void:
	var entity: Dictionary = start.get_meta("entity")
	var yaw := 0.0
	if entity.has("angle"):
		yaw = String(entity["angle"]).to_float()
	elif entity.has("angles"):
		var parts := String(entity["angles"]).split(" ", false)
		if parts.size() >= 2:
			yaw = parts[1].to_float()
	if start.has_meta("look_at"):
		camera.look_at_from_position(start.global_position, start.get_meta("look_at"), Vector3.UP)
		return
	var eye := start.global_position + Vector3(0, EYE_HEIGHT * scale, 0)
	# Map (x, y) goes to engine (-x, z).
	var look := Vector3(-cos(deg_to_rad(yaw)), 0, sin(deg_to_rad(yaw)))
	camera.look_at_from_position(eye, eye + look, Vector3.UP)


# --- compare --------------------------------------------------------------------------

func _compare_all(out_dir: String) -> void:
	var compat_views := _read_views(out_dir, COMPAT)
	var forward_views := _read_views(out_dir, FORWARD)
	if compat_views.is_empty():
		_fail("no views rendered by " + COMPAT)
	if compat_views != forward_views:
		_fail("the renderers rendered different views: %s against %s" % [compat_views, forward_views])
	print("render_check: lum = mean Rec. 709 luma of the stored pixels (0..1); dim = lum with lightstyle 0 at %.1f / lum;" % DIM_BRIGHTNESS)
	print("render_check: rmse = RMS difference of normalised RGB between Compatibility and Forward+, both with no host setting of linear_output;")
	print("render_check: set C1 / set F0 = linear_output set true in Compatibility / false in Forward+: lum, and rmse against the other renderer with no setting")
	print("%-20s %-22s %5s %6s %6s %5s %5s %5s %6s | %6s %6s %6s %6s  %s" % ["view", "start", "lmmax", "lum C", "lum F",
		"sd", "dim C", "dim F", "rmse", "lum C1", "rmse", "lum F0", "rmse", "result"])
	var worst := 0.0
	var least_forced := INF
	for line in compat_views:
		var fields := line.split("\t")
		var stem := fields[0]
		var pictures := {}
		var keys := []
		for tag in [COMPAT, FORWARD]:
			for variant in ["default", "dim", "forced"]:
				keys.append(tag + "." + variant)
		for key in keys:
			var path := out_dir.path_join("%s.%s.png" % [stem, key])
			var image := Image.load_from_file(path)
			if image == null or image.is_empty():
				_fail("cannot load " + path)
				break
			image.convert(Image.FORMAT_RGB8)
			pictures[key] = image
		if pictures.size() < keys.size():
			continue
		var size: Vector2i = pictures["compat.default"].get_size()
		var sizes_agree := true
		for key in pictures:
			sizes_agree = sizes_agree and pictures[key].get_size() == size
		if not sizes_agree:
			_fail(stem + ": pictures differ in size")
			continue
		var c := _luminance(pictures["compat.default"])
		var f := _luminance(pictures["forward.default"])
		var c1 := _luminance(pictures["compat.forced"])
		var f0 := _luminance(pictures["forward.forced"])
		var cd := _luminance(pictures["compat.dim"])
		var fd := _luminance(pictures["forward.dim"])
		var dim_c := cd.x / c.x if c.x > 0.0 else 1.0
		var dim_f := fd.x / f.x if f.x > 0.0 else 1.0
		var rmse := _rmse(pictures["compat.default"], pictures["forward.default"])
		var rmse_c1 := _rmse(pictures["compat.forced"], pictures["forward.default"])
		var rmse_f0 := _rmse(pictures["compat.default"], pictures["forward.forced"])
		worst = maxf(worst, rmse)
		var faults := PackedStringArray()
		var dark := fields[4].to_float() < DARK_LIGHTMAP
		if not dark:
			least_forced = minf(least_forced, minf(rmse_c1, rmse_f0))
			for pair in [[c, "compat"], [f, "forward"]]:
				if pair[0].y < MIN_LUMINANCE_SPREAD:
					faults.append(pair[1] + " uniform")
			if dim_c >= MAX_DIM_RATIO:
				faults.append("compat not darkened")
			if dim_f >= MAX_DIM_RATIO:
				faults.append("forward not darkened")
			if rmse_c1 <= MAX_RMSE or c1.x * MIN_FORCED_LUM_RATIO > c.x:
				faults.append("compat with linear_output true not clearly darker")
			if rmse_f0 <= MAX_RMSE or f0.x < f.x * MIN_FORCED_LUM_RATIO:
				faults.append("forward with linear_output false not clearly brighter")
		if rmse > MAX_RMSE:
			faults.append("renderers disagree")
		var verdict := ", ".join(faults) if not faults.is_empty() else ("ok (dark map: only compared)" if dark else "ok")
		print("%-20s %-22s %5s %6.3f %6.3f %5.3f %5.2f %5.2f %6.3f | %6.3f %6.3f %6.3f %6.3f  %s" % [stem, fields[2],
			fields[4], c.x, f.x, minf(c.y, f.y), dim_c, dim_f, rmse, c1.x, rmse_c1, f0.x, rmse_f0, verdict])
		for fault in faults:
			_fail(stem + ": " + fault)
	print("render_check: %d views, largest RMSE with no host setting %.3f (tolerance %.3f); smallest with linear_output set against the renderer %.3f on judged views; %d failed checks" % [
		compat_views.size(), worst, MAX_RMSE, least_forced, failures])


func _read_views(out_dir: String, tag: String) -> PackedStringArray:
	var path := out_dir.path_join(tag + ".views")
	if not FileAccess.file_exists(path):
		_fail("missing " + path)
		return PackedStringArray()
	var out := PackedStringArray()
	for line in FileAccess.get_file_as_string(path).split("\n", false):
		out.append(line)
	return out


# Mean and standard deviation of the Rec. 709 luma of the stored (sRGB-encoded) pixels.
func _luminance(image: Image) -> Vector2:
	var data := image.get_data()
	var pixels := data.size() / 3
	var total := 0.0
	var squares := 0.0
	for p in pixels:
		var i := p * 3
		var luma := (0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2]) / 255.0
		total += luma
		squares += luma * luma
	var mean := total / pixels
	return Vector2(mean, sqrt(maxf(squares / pixels - mean * mean, 0.0)))


func _rmse(a: Image, b: Image) -> float:
	var da := a.get_data()
	var db := b.get_data()
	var total := 0
	for i in da.size():
		var d := da[i] - db[i]
		total += d * d
	return sqrt(float(total) / da.size()) / 255.0
