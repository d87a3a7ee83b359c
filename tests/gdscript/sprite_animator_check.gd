extends Node
# Behaviour checks of the sprite animator, run in a real engine by .ci/check_gdscript.sh.
# generate.sh replaces the placeholder below with the animator's source, so this one file
# carries what it tests. Each check prints what it saw; a failed check raises an engine
# error, which fails the run, and the last line proves that every check ran.

const ANIMATOR_SOURCE_BASE64 := "@EMBED_BASE64:src/nodes/sprite_animator.gd@"
const CHECK_NAME := "sprite_animator_check"

var _script: GDScript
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
	_check_autoplay_and_looping()
	_check_one_shot_end()
	_check_no_autoplay()
	_check_other_names()
	_check_pause_and_replay()
	_check_stop()
	_check_seek()
	_check_speed_and_fps()
	_check_offsets()
	_check_negative_times()
	_check_parents_that_are_not_sprites()
	_check_without_frames()
	await _check_engine_drives_processing()
	_finish()


func _finish() -> void:
	print("CHECKS DONE ", CHECK_NAME, ": ", _checks, " checks, ", _failures, " failed")


# --- the scene under test, built the way the sprite build builds it --------------------

# Four frames of different sizes; the origins put every frame's corner somewhere else.
const SIZES := [Vector2i(32, 32), Vector2i(32, 32), Vector2i(16, 8), Vector2i(4, 6)]
const ORIGINS := [[-16, 16], [0, 0], [2, 3], [-7, 1]]
const OFFSETS := [Vector2(0, 0), Vector2(16, -16), Vector2(10, -1), Vector2(-5, -2)]

# A plain parent that notes every property someone tries to set on it that it lacks; the
# release engine would drop such a write silently.
const RECORDING_PARENT_SOURCE := """extends Node
var attempted: Array = []
func _set(property: StringName, _value) -> bool:
	attempted.append(String(property))
	return false
"""


func _texture(size: Vector2i, shade: int) -> ImageTexture:
	var bytes := PackedByteArray()
	bytes.resize(size.x * size.y * 4)
	bytes.fill(shade)
	return ImageTexture.create_from_image(Image.create_from_data(size.x, size.y, false, Image.FORMAT_RGBA8, bytes))


func _frames() -> Array:
	var frames := []
	for i in SIZES.size():
		frames.append(_texture(SIZES[i], 40 + 50 * i))
	return frames


# Returns the sprite outside the tree, so that a check can set the animator's exported
# properties and connect its signals before _ready runs. `parent_kind` builds the
# animator under a node that is not a sprite instead.
func _build(frames: Array, origins: Array, parent_kind: String = "Sprite3D") -> Node:
	var parent: Node
	match parent_kind:
		"Sprite3D":
			var sprite := Sprite3D.new()
			var material := StandardMaterial3D.new()
			material.shading_mode = BaseMaterial3D.SHADING_MODE_UNSHADED
			material.billboard_mode = BaseMaterial3D.BILLBOARD_ENABLED
			material.transparency = BaseMaterial3D.TRANSPARENCY_ALPHA
			if not frames.is_empty():
				material.albedo_texture = frames[0]
				sprite.texture = frames[0]
			sprite.material_override = material
			parent = sprite
		"Node3D":
			parent = Node3D.new()
		_:
			parent = Node.new()
			var recording := GDScript.new()
			recording.source_code = RECORDING_PARENT_SOURCE
			recording.reload()
			parent.set_script(recording)
	parent.set_meta("tex_anim_frames", frames)
	parent.set_meta("tex_anim_origins", origins)
	var animator := Node.new()
	animator.name = "SpriteAnimationPlayer"
	animator.set_script(_script)
	parent.add_child(animator)
	animator.owner = parent
	return parent


func _animator(parent: Node):
	return parent.get_node("SpriteAnimationPlayer")


# Records the animator's signals in order, as "started:<name>" and "finished:<name>".
func _record_signals(animator) -> Array:
	var seen := []
	animator.animation_started.connect(func(anim_name): seen.append("started:" + anim_name))
	animator.animation_finished.connect(func(anim_name): seen.append("finished:" + anim_name))
	return seen


# One processing step as the engine makes it: only while processing is on.
func _step(animator, delta: float) -> void:
	if animator.is_processing():
		animator._process(delta)


func _shown(sprite: Sprite3D, frames: Array) -> int:
	return frames.find(sprite.texture)


func _expect_frame(sprite: Sprite3D, frames: Array, idx: int, what: String) -> void:
	_expect(_shown(sprite, frames), idx, what + ": frame on show")
	var material := sprite.material_override as StandardMaterial3D
	_expect(frames.find(material.albedo_texture), idx, what + ": material texture")


# --- checks -----------------------------------------------------------------------------

func _check_autoplay_and_looping() -> void:
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var animator = _animator(sprite)
	var seen := _record_signals(animator)
	add_child(sprite)
	_expect(animator.is_playing(), true, "autoplay: playing once in the tree")
	_expect(animator.is_processing(), true, "autoplay: processing on")
	_expect(seen, ["started:default"], "autoplay: signals")
	_expect(animator.current_animation, "default", "autoplay: current animation")
	_expect_frame(sprite, frames, 0, "autoplay at 0 s")
	_expect(sprite.offset, OFFSETS[0], "autoplay at 0 s: offset")
	_expect(animator.get_animation_list(), PackedStringArray(["default"]), "animation list")
	_expect(animator.has_animation(&"default"), true, "has \"default\"")
	var times := [0.05, 0.15, 0.25, 0.35, 0.45, 0.55]
	var expected := [0, 1, 2, 3, 0, 1]
	var elapsed := 0.0
	for i in times.size():
		_step(animator, times[i] - elapsed)
		elapsed = times[i]
		_expect_frame(sprite, frames, expected[i], "looping at %.2f s" % elapsed)
		_expect(sprite.offset, OFFSETS[expected[i]], "looping at %.2f s: offset" % elapsed)
	_expect(animator.is_playing(), true, "looping: still playing after the wrap")
	_expect(sprite.visible, true, "looping: still visible after the wrap")
	_expect(is_equal_approx(animator.current_animation_position, 0.55), true, "looping: position reads the play time")
	animator.current_animation_position = 9.0
	_expect(is_equal_approx(animator.current_animation_position, 0.55), true, "writing the position changes nothing")
	_expect(seen, ["started:default"], "looping: no further signal")
	sprite.free()


func _check_one_shot_end() -> void:
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var animator = _animator(sprite)
	animator.loop_animation = false
	var seen := _record_signals(animator)
	add_child(sprite)
	for t in [0.15, 0.25, 0.35]:
		animator.seek(t)
		_step(animator, 0.0)
	_expect_frame(sprite, frames, 3, "one shot at 0.35 s")
	_expect(sprite.visible, true, "one shot: visible before the end")
	_step(animator, 0.1)
	_expect(sprite.visible, false, "one shot: hidden at 0.45 s")
	_expect(animator.is_playing(), false, "one shot: not playing after the end")
	_expect(animator.is_processing(), false, "one shot: processing off after the end")
	_expect(animator.current_animation, "", "one shot: current animation emptied")
	_expect_frame(sprite, frames, 3, "one shot after the end")
	_step(animator, 0.1)
	_expect(seen, ["started:default", "finished:default"], "one shot: signals")
	sprite.free()


func _check_no_autoplay() -> void:
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var animator = _animator(sprite)
	animator.autoplay = ""
	var seen := _record_signals(animator)
	add_child(sprite)
	_expect(animator.is_playing(), false, "no autoplay: idle in the tree")
	_expect(animator.is_processing(), false, "no autoplay: processing off")
	_expect(seen, [], "no autoplay: no signal")
	_expect(animator.current_animation, "", "no autoplay: no current animation")
	animator.play()
	_expect(animator.is_playing(), true, "no autoplay: play() starts")
	_expect(seen, ["started:default"], "no autoplay: play() signals")
	sprite.free()


func _check_other_names() -> void:
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var animator = _animator(sprite)
	animator.autoplay = ""
	var seen := _record_signals(animator)
	add_child(sprite)
	animator.play("walk")
	_expect(animator.current_animation, "walk", "play(\"walk\"): current animation")
	_expect(animator.has_animation(&"walk"), false, "play(\"walk\"): has_animation(\"walk\")")
	_step(animator, 0.15)
	_expect_frame(sprite, frames, 1, "play(\"walk\") at 0.15 s")
	animator.play("default")
	_expect(seen, ["started:walk", "started:default"], "another name restarts")
	_expect_frame(sprite, frames, 0, "another name restarts at frame 0")
	sprite.free()


func _check_pause_and_replay() -> void:
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var animator = _animator(sprite)
	var seen := _record_signals(animator)
	add_child(sprite)
	_step(animator, 0.15)
	animator.play()
	_expect(seen, ["started:default"], "play() while playing: no signal")
	_expect(is_equal_approx(animator.current_animation_position, 0.15), true, "play() while playing: time kept")
	_expect_frame(sprite, frames, 1, "play() while playing")
	_step(animator, 0.1)
	animator.pause()
	_expect(animator.is_playing(), false, "pause: not playing")
	_expect(animator.is_processing(), false, "pause: processing off")
	_expect(animator.current_animation, "default", "pause: name kept")
	_expect(is_equal_approx(animator.current_animation_position, 0.25), true, "pause: position still reads the time")
	_expect_frame(sprite, frames, 2, "pause keeps the frame")
	animator.play()
	_expect(seen, ["started:default", "started:default"], "play() after pause signals again")
	_expect(animator.current_animation_position, 0.0, "play() after pause restarts the time")
	_expect_frame(sprite, frames, 0, "play() after pause")
	sprite.free()


func _check_stop() -> void:
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var animator = _animator(sprite)
	add_child(sprite)
	_step(animator, 0.25)
	animator.stop()
	_expect(animator.is_playing(), false, "stop(): not playing")
	_expect(animator.current_animation, "default", "stop(): name kept")
	_expect(is_equal_approx(animator.current_animation_position, 0.25), true, "stop(): time kept")
	animator.stop(false)
	_expect(animator.current_animation, "", "stop(false): name emptied")
	_expect(animator.current_animation_position, 0.0, "stop(false): time reset")
	_expect_frame(sprite, frames, 2, "stop keeps the frame on show")
	sprite.free()


func _check_seek() -> void:
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var animator = _animator(sprite)
	add_child(sprite)
	animator.seek(0.25, true)
	_expect_frame(sprite, frames, 2, "seek(0.25, true) at once")
	_expect(sprite.offset, OFFSETS[2], "seek(0.25, true): offset")
	animator.seek(0.15)
	_expect_frame(sprite, frames, 2, "seek(0.15) waits for the next step")
	_step(animator, 0.0)
	_expect_frame(sprite, frames, 1, "seek(0.15) after the next step")
	# A seek forces the next step to apply its frame, even the one on show.
	sprite.texture = null
	animator.seek(0.15)
	_step(animator, 0.0)
	_expect_frame(sprite, frames, 1, "seek to the frame on show re-applies it")
	animator.pause()
	animator.seek(0.35, true)
	_expect_frame(sprite, frames, 3, "seek(0.35, true) while paused")
	_expect(animator.is_playing(), false, "seek does not start playing")
	sprite.free()


func _check_speed_and_fps() -> void:
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var animator = _animator(sprite)
	add_child(sprite)
	animator.speed_scale = 2.0
	_step(animator, 0.075)
	_expect_frame(sprite, frames, 1, "speed 2 after 0.075 s")
	animator.speed_scale = 0.0
	_step(animator, 5.0)
	_expect_frame(sprite, frames, 1, "speed 0 freezes the frame")
	sprite.free()

	frames = _frames()
	sprite = _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	animator = _animator(sprite)
	animator.fps = 0.0
	animator.loop_animation = false
	add_child(sprite)
	for i in 5:
		_step(animator, 10.0)
	_expect_frame(sprite, frames, 0, "fps 0 shows frame 0")
	_expect(animator.is_playing(), true, "fps 0: a one-shot run never ends")
	_expect(sprite.visible, true, "fps 0: still visible")
	sprite.free()


func _check_offsets() -> void:
	# A frame without an origin keeps the offset it had.
	var frames := _frames()
	var sprite := _build(frames, [[-16, 16], [0, 0]]) as Sprite3D
	var animator = _animator(sprite)
	add_child(sprite)
	_expect(sprite.offset, Vector2(0, 0), "32 x 32 at (-16, 16)")
	_step(animator, 0.15)
	_expect(sprite.offset, Vector2(16, -16), "32 x 32 at (0, 0)")
	_step(animator, 0.1)
	_expect_frame(sprite, frames, 2, "frame without an origin is shown")
	_expect(sprite.offset, Vector2(16, -16), "frame without an origin keeps the offset")
	sprite.free()


func _check_negative_times() -> void:
	# A looping animator run backwards keeps cycling through the frames.
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var animator = _animator(sprite)
	var seen := _record_signals(animator)
	add_child(sprite)
	animator.speed_scale = -1.0
	var expected := [3, 2, 1, 0, 3]
	for i in expected.size():
		_step(animator, 0.1 if i > 0 else 0.05)
		_expect_frame(sprite, frames, expected[i], "speed -1, step %d" % i)
	_expect(animator.is_playing(), true, "speed -1: still playing")
	_expect(sprite.visible, true, "speed -1: still visible")
	animator.speed_scale = 1.0
	animator.seek(-0.25, true)
	_expect_frame(sprite, frames, 1, "looping seek(-0.25, true)")
	animator.seek(-3.95, true)
	_expect_frame(sprite, frames, 0, "looping seek(-3.95, true)")
	_step(animator, 0.0)
	_expect(sprite.visible, true, "looping after a negative seek: visible")
	_expect(seen, ["started:default"], "negative times: no finished signal")
	sprite.free()

	# Without looping a time before the start ends the run, like one past the end.
	frames = _frames()
	sprite = _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	animator = _animator(sprite)
	animator.loop_animation = false
	add_child(sprite)
	animator.seek(-1.0)
	_step(animator, 0.0)
	_expect(animator.is_playing(), false, "one shot before the start ends the run")
	sprite.free()


func _check_parents_that_are_not_sprites() -> void:
	for kind in ["Node", "Node3D"]:
		var frames := _frames()
		var parent: Node = _build(frames, ORIGINS.duplicate(true), kind)
		var animator = _animator(parent)
		animator.loop_animation = false
		var seen := _record_signals(animator)
		add_child(parent)
		_expect(animator.is_playing(), true, kind + " parent: plays")
		_step(animator, 0.25)
		_expect(animator._last_idx, 2, kind + " parent: frames counted")
		_step(animator, 0.25)
		_expect(animator.is_playing(), false, kind + " parent: run ends")
		_expect(seen, ["started:default", "finished:default"], kind + " parent: signals")
		if parent is Node3D:
			_expect((parent as Node3D).visible, false, kind + " parent: hidden at the end")
		else:
			_expect(parent.get("attempted"), [], kind + " parent: left alone at the end")
		parent.free()


func _check_without_frames() -> void:
	var parent := Node3D.new()
	var animator := Node.new()
	animator.set_script(_script)
	parent.add_child(animator)
	var dyn = animator
	var seen := _record_signals(dyn)
	add_child(parent)
	dyn.play()
	_expect(dyn.is_playing(), false, "no metadata: play does nothing")
	dyn.seek(0.7, true)
	_expect(is_equal_approx(dyn.current_animation_position, 0.7), true, "no metadata: seek stores the time")
	_expect(dyn.get_animation_list(), PackedStringArray(), "no metadata: no animation")
	_expect(dyn.has_animation(&"default"), false, "no metadata: has_animation(\"default\")")
	# Processing switched on from outside: nothing to show and nothing to divide by.
	dyn.set_process(true)
	dyn._process(0.1)
	_expect(parent.visible, true, "no frames while processing: parent untouched")
	_expect(seen, [], "no frames: no signal")
	parent.free()

	# The host empties the frame list while it plays.
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var playing = _animator(sprite)
	var playing_seen := _record_signals(playing)
	add_child(sprite)
	frames.clear()
	_step(playing, 0.15)
	_expect(sprite.visible, true, "frames emptied while playing: still visible")
	_expect(playing_seen, ["started:default"], "frames emptied while playing: no finished signal")
	sprite.free()

	var empty := _build([], []) as Sprite3D
	var empty_animator = _animator(empty)
	add_child(empty)
	_expect(empty_animator.is_playing(), false, "empty metadata: nothing autoplays")
	empty.free()


func _check_engine_drives_processing() -> void:
	var frames := _frames()
	var sprite := _build(frames, ORIGINS.duplicate(true)) as Sprite3D
	var animator = _animator(sprite)
	add_child(sprite)
	await get_tree().process_frame
	await get_tree().process_frame
	_expect(animator.current_animation_position > 0.0, true, "the engine advances the play time")
	animator.pause()
	var paused_at: float = animator.current_animation_position
	await get_tree().process_frame
	_expect(animator.current_animation_position, paused_at, "no processing while paused")
	sprite.free()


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
