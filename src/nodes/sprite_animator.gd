extends Node
## Plays the frames of its parent Sprite3D, answering like an AnimationPlayer with the one
## animation "default". The frame textures and their origins come from the sprite's
## metadata "tex_anim_frames" and "tex_anim_origins", which the sprite build keeps in step.
## It never raises or logs: input it cannot use is skipped quietly.

signal animation_finished(anim_name: String)
signal animation_started(anim_name: String)

@export var fps: float = 10.0
@export var loop_animation: bool = true
@export var autoplay: String = "default"

var speed_scale: float = 1.0
var current_animation: String = ""
# Mirrors the elapsed play time; writing it is accepted and ignored, as nothing reads it back.
var current_animation_position: float:
	get:
		return _tick
	set(_value):
		pass

var _playing: bool = false
var _tick: float = 0.0
var _last_idx: int = -1
var _frames: Array = []
var _origins: Array = []


func _ready() -> void:
	var parent := get_parent()
	if parent != null:
		if parent.has_meta("tex_anim_frames") and parent.get_meta("tex_anim_frames") is Array:
			_frames = parent.get_meta("tex_anim_frames")
		if parent.has_meta("tex_anim_origins") and parent.get_meta("tex_anim_origins") is Array:
			_origins = parent.get_meta("tex_anim_origins")
	# The engine switches processing on for any script with _process; it runs only while playing.
	set_process(false)
	if not autoplay.is_empty() and not _frames.is_empty():
		play(autoplay)


func play(anim_name: String = "default", _blend: float = -1.0, _speed: float = 1.0, _from_end: bool = false) -> void:
	if _frames.is_empty():
		return
	var restart := anim_name != current_animation or not _playing
	current_animation = anim_name
	if restart:
		_tick = 0.0
		_last_idx = -1
		animation_started.emit(anim_name)
	_playing = true
	set_process(true)
	_apply_frame(_frame_at(_tick))


func pause() -> void:
	_playing = false
	set_process(false)


func stop(keep_state: bool = true) -> void:
	_playing = false
	set_process(false)
	if not keep_state:
		_tick = 0.0
		_last_idx = -1
		current_animation = ""


func is_playing() -> bool:
	return _playing


func seek(seconds: float, update: bool = false) -> void:
	_tick = seconds
	_last_idx = -1
	if update and not _frames.is_empty():
		_apply_frame(_frame_at(_tick))


func get_animation_list() -> PackedStringArray:
	if _frames.is_empty():
		return PackedStringArray()
	return PackedStringArray(["default"])


func has_animation(anim_name: StringName) -> bool:
	return anim_name == &"default" and not _frames.is_empty()


func _process(delta: float) -> void:
	if _frames.is_empty():
		return
	_tick += delta * speed_scale
	var idx := _frame_at(_tick)
	if idx < 0:
		_playing = false
		set_process(false)
		var sprite := get_parent() as Node3D
		if sprite != null:
			sprite.visible = false
		var finished := current_animation
		current_animation = ""
		animation_finished.emit(finished)
		return
	if idx == _last_idx:
		return
	_apply_frame(idx)


# Frame k shows while k / fps <= t < (k + 1) / fps. When looping, times before 0 count
# backwards from the last frame, so a reversed or rewound loop keeps cycling instead of
# ending; without looping a time before the first frame ends the run like one past the last.
func _frame_at(t: float) -> int:
	var n := _frames.size()
	if n == 0:
		return -1
	if loop_animation:
		return posmod(floori(t * fps), n)
	var raw := int(t * fps)
	if raw < 0 or raw >= n:
		return -1
	return raw


func _apply_frame(idx: int) -> void:
	if idx < 0 or idx >= _frames.size():
		return
	_last_idx = idx
	var sprite := get_parent() as Sprite3D
	if sprite == null:
		return
	var item = _frames[idx]
	if not (item is Texture2D):
		return
	var tex: Texture2D = item
	sprite.texture = tex
	if idx < _origins.size():
		var origin = _origins[idx]
		if origin is Array and origin.size() >= 2:
			# The file's origin is the frame's top-left corner relative to the sprite's
			# centre, y up; the offset moves the centred quad there.
			sprite.offset = Vector2(float(origin[0]) + tex.get_width() * 0.5, float(origin[1]) - tex.get_height() * 0.5)
	var material := sprite.material_override as StandardMaterial3D
	if material != null:
		material.albedo_texture = tex
