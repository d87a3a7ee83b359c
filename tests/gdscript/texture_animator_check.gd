extends Node
# Behaviour checks of the map's texture animator, run in a real engine by
# .ci/check_gdscript.sh. generate.sh replaces the placeholders below with the animator's
# source and the lightstyle program, so this one file carries what it tests. Each check
# prints what it saw; a failed check raises an engine error, which fails the run, and the
# last line proves that every check ran.

const ANIMATOR_SOURCE_BASE64 := "@EMBED_BASE64:src/nodes/texture_animator.gd@"
const LIGHTSTYLE_SOURCE_BASE64 := "@EMBED_BASE64:src/nodes/shaders/lightstyle.gdshader@"
const CHECK_NAME := "texture_animator_check"

var _script: GDScript
var _lightstyle: Shader
var _checks := 0
var _failures := 0


func _ready() -> void:
	_script = GDScript.new()
	_script.source_code = Marshalls.base64_to_utf8(ANIMATOR_SOURCE_BASE64)
	var err := _script.reload()
	_expect(err, OK, "the animator compiles")
	if err != OK:
		_finish()
		return
	_lightstyle = Shader.new()
	_lightstyle.code = Marshalls.base64_to_utf8(LIGHTSTYLE_SOURCE_BASE64)
	_check_collection()
	_check_frames_at_ten_fps()
	_check_surfaces_left_alone()
	_check_pause_and_play()
	_check_stop()
	_check_seek()
	_check_speed_and_fps()
	_check_play_arguments_ignored()
	_check_negative_times()
	_check_unusable_instances()
	_check_without_animated_instances()
	_check_map_entering_the_tree_later()
	await _check_engine_drives_processing()
	_finish()


func _finish() -> void:
	print("CHECKS DONE ", CHECK_NAME, ": ", _checks, " checks, ", _failures, " failed")


# --- the scene under test, built the way the map build builds it ------------------------

# A map node holds the world (with two spatial groups) and a brush entity body; the
# animator is its last child. Animated surfaces:
#   spatial_0/+2lava    3 frames, lightstyle ShaderMaterial shared with spatial_1/+2lava
#   spatial_1/+2lava    the same frames and material
#   spatial_1/+afan     4 frames, StandardMaterial3D (the unshaded material of CPU mode)
#   func_door_1/+0btn   4 frames, a mesh of two surfaces
# Surfaces without frames, and nodes that must not be touched, sit beside them.
class Scene:
	var map: Node3D
	var animator
	var lava_frames: Array
	var fan_frames: Array
	var button_frames: Array
	var lava_a: MeshInstance3D
	var lava_b: MeshInstance3D
	var fan: MeshInstance3D
	var button: MeshInstance3D
	var wall: MeshInstance3D
	var wall_texture: Texture2D
	var sprite: Sprite3D
	var below_animator: MeshInstance3D


var _shade := 0


func _texture() -> ImageTexture:
	_shade = (_shade + 37) % 256
	var bytes := PackedByteArray()
	bytes.resize(2 * 2 * 4)
	bytes.fill(_shade)
	return ImageTexture.create_from_image(Image.create_from_data(2, 2, false, Image.FORMAT_RGBA8, bytes))


func _textures(count: int) -> Array:
	var list := []
	for i in count:
		list.append(_texture())
	return list


func _quad_arrays() -> Array:
	var arrays := []
	arrays.resize(Mesh.ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = PackedVector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)])
	arrays[Mesh.ARRAY_NORMAL] = PackedVector3Array([Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1)])
	arrays[Mesh.ARRAY_TEX_UV] = PackedVector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)])
	arrays[Mesh.ARRAY_TEX_UV2] = PackedVector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)])
	arrays[Mesh.ARRAY_COLOR] = PackedColorArray([Color(0.5 / 64.0, 0, 0, 0), Color(0.5 / 64.0, 0, 0, 0), Color(0.5 / 64.0, 0, 0, 0)])
	arrays[Mesh.ARRAY_INDEX] = PackedInt32Array([0, 1, 2])
	return arrays


func _lightstyle_material(albedo: Texture2D) -> ShaderMaterial:
	var material := ShaderMaterial.new()
	material.shader = _lightstyle
	if albedo != null:
		material.set_shader_parameter("albedo_texture", albedo)
	material.set_shader_parameter("overbright", 2.0)
	return material


func _unshaded_material(albedo: Texture2D) -> StandardMaterial3D:
	var material := StandardMaterial3D.new()
	material.shading_mode = BaseMaterial3D.SHADING_MODE_UNSHADED
	material.albedo_texture = albedo
	material.texture_filter = BaseMaterial3D.TEXTURE_FILTER_LINEAR_WITH_MIPMAPS
	return material


func _mesh_instance(surface_name: String, materials: Array, frames) -> MeshInstance3D:
	var mesh := ArrayMesh.new()
	for i in materials.size():
		mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, _quad_arrays())
		mesh.surface_set_material(i, materials[i])
	var mi := MeshInstance3D.new()
	mi.name = surface_name
	mi.mesh = mesh
	mi.layers = 2
	if frames != null:
		mi.set_meta("tex_anim_frames", frames)
	return mi


func _animator_node() -> Node:
	var animator := Node.new()
	animator.name = "TextureAnimationPlayer"
	animator.set_script(_script)
	return animator


# Returns the scene outside the tree; `_enter` adds it.
func _build() -> Scene:
	var scene := Scene.new()
	scene.map = Node3D.new()
	scene.map.name = "map"
	var world := Node3D.new()
	world.name = "worldspawn"
	scene.map.add_child(world)
	var group0 := Node3D.new()
	group0.name = "spatial_0"
	world.add_child(group0)
	var group1 := Node3D.new()
	group1.name = "spatial_1"
	world.add_child(group1)

	scene.lava_frames = _textures(3)
	var lava_material := _lightstyle_material(scene.lava_frames[2])
	scene.lava_a = _mesh_instance("+2lava", [lava_material], scene.lava_frames)
	group0.add_child(scene.lava_a)
	scene.wall_texture = _texture()
	scene.wall = _mesh_instance("wall", [_lightstyle_material(scene.wall_texture)], null)
	group0.add_child(scene.wall)
	scene.lava_b = _mesh_instance("+2lava", [lava_material], scene.lava_frames)
	group1.add_child(scene.lava_b)
	scene.fan_frames = _textures(4)
	scene.fan = _mesh_instance("+afan", [_unshaded_material(scene.fan_frames[0])], scene.fan_frames)
	group1.add_child(scene.fan)
	var collision := StaticBody3D.new()
	collision.name = "WorldCollision"
	world.add_child(collision)

	var door := AnimatableBody3D.new()
	door.name = "func_door_1"
	scene.map.add_child(door)
	scene.button_frames = _textures(4)
	scene.button = _mesh_instance("+0btn", [_lightstyle_material(scene.button_frames[0]), _lightstyle_material(null)], scene.button_frames)
	door.add_child(scene.button)

	# A sprite placed by the host keeps its own frames in the same metadata key.
	scene.sprite = Sprite3D.new()
	scene.sprite.name = "env_sprite"
	scene.sprite.texture = _texture()
	scene.sprite.set_meta("tex_anim_frames", _textures(2))
	scene.map.add_child(scene.sprite)

	scene.animator = _animator_node()
	scene.map.add_child(scene.animator)
	scene.below_animator = _mesh_instance("below", [_unshaded_material(scene.wall_texture)], _textures(2))
	scene.animator.add_child(scene.below_animator)
	return scene


func _enter(scene: Scene) -> void:
	add_child(scene.map)


# One processing step as the engine makes it: only while processing is on.
func _step(animator, delta: float) -> void:
	if animator.is_processing():
		animator._process(delta)


func _shown(mi: MeshInstance3D, surface: int = 0) -> Texture2D:
	var material := mi.get_active_material(surface)
	if material is ShaderMaterial:
		return (material as ShaderMaterial).get_shader_parameter("albedo_texture")
	if material is StandardMaterial3D:
		return (material as StandardMaterial3D).albedo_texture
	return null


func _frame_of(scene: Scene, mi: MeshInstance3D) -> int:
	var frames: Array = mi.get_meta("tex_anim_frames")
	return frames.find(_shown(mi))


# Frames on show of lava, fan and button, in that order.
func _expect_frames(scene: Scene, want: Array, what: String) -> void:
	var got := [_frame_of(scene, scene.lava_a), _frame_of(scene, scene.fan), _frame_of(scene, scene.button)]
	_expect(got, want, what + ": frames of the 3-, 4- and 4-frame surfaces")


# Clears what every animated surface shows, so that the next applied frame is visible.
func _blank(scene: Scene) -> void:
	for mi in [scene.lava_a, scene.fan, scene.button]:
		var material = mi.get_active_material(0)
		if material is ShaderMaterial:
			material.set_shader_parameter("albedo_texture", null)
		else:
			material.albedo_texture = null


# --- checks -----------------------------------------------------------------------------

func _check_collection() -> void:
	var scene := _build()
	_expect(scene.animator.is_playing(), false, "outside the tree: not playing")
	_enter(scene)
	var animator = scene.animator
	_expect(animator.fps, 10.0, "fps default")
	_expect(animator.speed_scale, 1.0, "speed_scale default")
	_expect(animator.is_playing(), true, "plays once in the tree")
	_expect(animator.is_processing(), true, "processing on once in the tree")
	var names := []
	for entry in animator._animated:
		names.append(str(scene.map.get_path_to(entry["mi"])))
	_expect(names, ["worldspawn/spatial_0/+2lava", "worldspawn/spatial_1/+2lava", "worldspawn/spatial_1/+afan", "func_door_1/+0btn"],
		"animated instances in pre-order, without the sprite or anything below the animator")
	_expect(animator._animated[0]["frames"] == scene.lava_frames, true, "an entry holds its instance's frame list")
	_expect(_frame_of(scene, scene.lava_a), 2, "before the first step the surface shows its own frame")
	_step(animator, 0.0)
	_expect_frames(scene, [0, 0, 0], "first step at 0 s")
	_expect(animator._last_frame_idx, 0, "first step: index 0 applied")
	scene.map.free()


func _check_frames_at_ten_fps() -> void:
	var scene := _build()
	_enter(scene)
	var animator = scene.animator
	var times := [0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75, 0.85]
	var elapsed := 0.0
	for t in times:
		_step(animator, t - elapsed)
		elapsed = t
		var idx := int(t * 10.0)
		_expect_frames(scene, [idx % 3, idx % 4, idx % 4], "at %.2f s" % t)
	# A shared material shows the same frame on every instance that uses it.
	_expect(_frame_of(scene, scene.lava_b), 8 % 3, "shared material at 0.85 s")
	# Every surface of an instance gets the frame, one without a texture of its own too.
	_expect(scene.button_frames.find(_shown(scene.button, 1)), 8 % 4, "second surface at 0.85 s")
	# Between changes of the index nothing is applied.
	_blank(scene)
	_step(animator, 0.04)
	_expect_frames(scene, [-1, -1, -1], "same index at 0.89 s: nothing re-applied")
	_step(animator, 0.02)
	_expect_frames(scene, [0, 1, 1], "index 9 at 0.91 s")
	scene.map.free()


func _check_surfaces_left_alone() -> void:
	var scene := _build()
	var below_material: StandardMaterial3D = scene.below_animator.get_active_material(0)
	var sprite_texture := scene.sprite.texture
	# An override replaces the surface material; only the active one takes the frame.
	var override := _unshaded_material(null)
	scene.fan.material_override = override
	var fan_surface: StandardMaterial3D = scene.fan.mesh.surface_get_material(0)
	var fan_own := fan_surface.albedo_texture
	# A material of another kind, and a surface without any, are passed over.
	var other := ORMMaterial3D.new()
	scene.button.set_surface_override_material(1, other)
	_enter(scene)
	for t in [0.0, 0.15, 0.25]:
		scene.animator.seek(t, true)
	_expect_same(_shown(scene.wall), scene.wall_texture, "surface without metadata untouched")
	_expect_same(scene.sprite.texture, sprite_texture, "sprite with the same metadata untouched")
	_expect_same(below_material.albedo_texture, scene.wall_texture, "instance below the animator untouched")
	_expect(scene.fan_frames.find(override.albedo_texture), 2, "material override takes the frame")
	_expect_same(fan_surface.albedo_texture, fan_own, "surface material under an override untouched")
	_expect_same(other.albedo_texture, null, "material of another kind untouched")
	_expect(_frame_of(scene, scene.button), 2, "first surface beside it still updated")
	scene.map.free()


func _check_pause_and_play() -> void:
	var scene := _build()
	_enter(scene)
	var animator = scene.animator
	_step(animator, 0.25)
	animator.pause()
	_expect(animator.is_playing(), false, "pause: not playing")
	_expect(animator.is_processing(), false, "pause: processing off")
	_step(animator, 0.5)
	_expect_frames(scene, [2, 2, 2], "pause keeps the frame")
	animator.play()
	_expect(animator.is_playing(), true, "play after pause: playing")
	_expect(animator.is_processing(), true, "play after pause: processing on")
	_step(animator, 0.1)
	_expect_frames(scene, [0, 3, 3], "play continues from the paused time (0.35 s)")
	scene.map.free()


func _check_stop() -> void:
	var scene := _build()
	_enter(scene)
	var animator = scene.animator
	_step(animator, 0.25)
	animator.stop()
	_expect(animator.is_playing(), false, "stop(): not playing")
	_expect(animator.is_processing(), false, "stop(): processing off")
	_expect(is_equal_approx(animator._tick, 0.25), true, "stop(): time kept")
	animator.play()
	_step(animator, 0.1)
	_expect_frames(scene, [0, 3, 3], "stop() then play() continues (0.35 s)")
	animator.stop(false)
	_expect(animator._tick, 0.0, "stop(false): time reset")
	_expect(animator._last_frame_idx, -1, "stop(false): no frame applied")
	_expect_frames(scene, [0, 3, 3], "stop(false) keeps the frame on show")
	_blank(scene)
	animator.play()
	_step(animator, 0.0)
	_expect_frames(scene, [0, 0, 0], "stop(false) then play() restarts at 0 and re-applies")
	scene.map.free()


func _check_seek() -> void:
	var scene := _build()
	_enter(scene)
	var animator = scene.animator
	_step(animator, 0.0)
	animator.seek(1.0)
	_expect(animator.is_playing(), true, "seek keeps playing")
	_expect_frames(scene, [0, 0, 0], "seek(1.0) waits for the next step")
	_step(animator, 0.0)
	_expect_frames(scene, [1, 2, 2], "seek(1.0) after the next step (index 10)")
	# A seek forces the next step to apply its index, even the one on show.
	_blank(scene)
	animator.seek(1.0)
	_step(animator, 0.0)
	_expect_frames(scene, [1, 2, 2], "seek to the index on show re-applies it")
	animator.pause()
	animator.seek(0.55, true)
	_expect_frames(scene, [2, 1, 1], "seek(0.55, true) at once while paused")
	_expect(animator.is_playing(), false, "seek does not start playing")
	scene.map.free()


func _check_speed_and_fps() -> void:
	var scene := _build()
	_enter(scene)
	var animator = scene.animator
	animator.speed_scale = 2.0
	_step(animator, 0.125)
	_expect_frames(scene, [2, 2, 2], "speed 2 after 0.125 s")
	animator.speed_scale = 0.0
	for i in 5:
		_step(animator, 1.0)
	_expect_frames(scene, [2, 2, 2], "speed 0 freezes the frame")
	_expect(animator.is_playing(), true, "speed 0: still playing")
	animator.speed_scale = 1.0
	animator.fps = 0.0
	for i in 5:
		_step(animator, 0.37)
	_expect_frames(scene, [0, 0, 0], "fps 0 keeps every surface on frame 0")
	animator.fps = 20.0
	animator.seek(0.3, true)
	_expect_frames(scene, [0, 2, 2], "fps 20 at 0.3 s (index 6)")
	scene.map.free()


func _check_play_arguments_ignored() -> void:
	var scene := _build()
	_enter(scene)
	var animator = scene.animator
	_step(animator, 0.15)
	animator.pause()
	animator.play("any", 0.5, 2.0, true)
	_expect(animator.is_playing(), true, "play(\"any\", 0.5, 2.0, true): playing")
	_expect(animator.speed_scale, 1.0, "play arguments: speed unchanged")
	_step(animator, 0.1)
	_expect_frames(scene, [2, 2, 2], "play arguments: time kept and not reversed (0.25 s)")
	scene.map.free()


func _check_negative_times() -> void:
	var scene := _build()
	_enter(scene)
	var animator = scene.animator
	animator.seek(-0.05, true)
	_expect_frames(scene, [2, 3, 3], "seek(-0.05, true) shows the frame before 0")
	# Index -1 also marks "none applied": it must not stop its own next application.
	_blank(scene)
	_step(animator, 0.01)
	_expect_frames(scene, [2, 3, 3], "index -1 applied again on the next step")
	animator.seek(0.0, true)
	animator.speed_scale = -1.0
	var expected := [[2, 3, 3], [1, 2, 2], [0, 1, 1], [2, 0, 0], [1, 3, 3]]
	for i in expected.size():
		_step(animator, 0.1 if i > 0 else 0.05)
		_expect_frames(scene, expected[i], "speed -1, step %d" % i)
	animator.speed_scale = 1.0
	animator.seek(-3.95, true)
	_expect_frames(scene, [2, 0, 0], "seek(-3.95, true) (index -40)")
	animator.seek(INF, true)
	animator.seek(-INF, true)
	animator.seek(NAN, true)
	_step(animator, 0.1)
	_expect(animator.is_playing(), true, "infinite and undefined times: still playing")
	scene.map.free()


func _check_unusable_instances() -> void:
	var scene := _build()
	var group: Node = scene.lava_a.get_parent()
	var empty := _mesh_instance("+0empty", [_lightstyle_material(null)], [])
	group.add_child(empty)
	var not_a_list := _mesh_instance("+0text", [_lightstyle_material(null)], "frames")
	group.add_child(not_a_list)
	var holes_frames := [_texture(), null, "frame"]
	var holes := _mesh_instance("+0holes", [_lightstyle_material(holes_frames[0])], holes_frames)
	group.add_child(holes)
	var meshless := _mesh_instance("+0meshless", [_lightstyle_material(null)], _textures(2))
	group.add_child(meshless)
	_enter(scene)
	var animator = scene.animator
	_expect(animator._animated.size(), 7, "every instance with a frame list is collected, a text is not")
	meshless.mesh = null
	for t in [0.0, 0.15, 0.25]:
		animator.seek(t, true)
	_expect_frames(scene, [2, 2, 2], "others update beside an empty list, a hole and a lost mesh")
	_expect(holes_frames.find(_shown(holes)), 0, "entries that are not textures are passed over")
	# The host frees an instance, and empties a list, while the animator plays.
	scene.lava_a.free()
	scene.fan_frames.clear()
	_step(animator, 0.1)
	_expect(_frame_of(scene, scene.button), 3, "after a free: the others update")
	_expect(animator._animated.size(), 6, "a freed instance drops out of the list")
	_expect(scene.fan.get_active_material(0).albedo_texture != null, true, "an emptied list keeps the frame on show")
	scene.map.free()


func _check_without_animated_instances() -> void:
	var map := Node3D.new()
	var plain := _mesh_instance("wall", [_lightstyle_material(null)], null)
	map.add_child(plain)
	var animator = _animator_node()
	map.add_child(animator)
	add_child(map)
	_expect(animator.is_playing(), false, "no animated surface: not playing")
	_expect(animator._animated, [], "no animated surface: empty list")
	animator._process(0.5)
	animator.seek(0.3, true)
	_expect_same(_shown(plain), null, "no animated surface: nothing set")
	map.free()


func _check_map_entering_the_tree_later() -> void:
	# The build may run before the map node is in the tree: collection waits for _ready.
	var scene := _build()
	var late := _mesh_instance("+0late", [_lightstyle_material(null)], _textures(2))
	scene.map.add_child(late)
	_enter(scene)
	_expect(scene.animator._animated.size(), 5, "instances present when the map enters are collected")
	var later := _mesh_instance("+0later", [_lightstyle_material(null)], _textures(2))
	scene.map.add_child(later)
	scene.animator.seek(0.15, true)
	_expect_same(_shown(later), null, "instances added after _ready are not picked up")
	_expect(late.get_meta("tex_anim_frames").find(_shown(late)), 1, "a late sibling of the animator animates")
	scene.map.free()


func _check_engine_drives_processing() -> void:
	var scene := _build()
	_enter(scene)
	var animator = scene.animator
	await get_tree().process_frame
	await get_tree().process_frame
	_expect(animator._tick > 0.0, true, "the engine advances the clock")
	_expect(animator._last_frame_idx >= 0, true, "the engine's steps apply a frame")
	animator.pause()
	var paused_at: float = animator._tick
	await get_tree().process_frame
	_expect(animator._tick, paused_at, "no processing while paused")
	scene.map.free()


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


# Compares objects by identity and prints them briefly (a texture's full text is long).
func _expect_same(got: Object, want: Object, what: String) -> void:
	var same := got == want
	_check(same, "%s: %s%s" % [what, _describe(got), "" if same else " (want %s)" % _describe(want)])


func _describe(object: Object) -> String:
	if object == null:
		return "null"
	return object.get_class()
