extends Node
## Cycles the frames of a built map's animated textures. Every mesh instance under the map
## node (this node's parent) that carries the metadata "tex_anim_frames", an array of frame
## textures, takes part. All of them share one clock and one frame rate; each wraps the
## shared frame index by its own frame count. It never raises or logs: an instance or a
## frame it cannot use is passed over quietly.

@export var fps: float = 10.0
var speed_scale: float = 1.0

var _playing: bool = false
# One entry per animated mesh instance: {"mi": the MeshInstance3D, "frames": its frames}.
var _animated: Array = []
var _tick: float = 0.0
# The shared frame index last applied; -1 also stands for "none applied yet" (see _tick_frame).
var _last_frame_idx: int = -1


func _ready() -> void:
	_animated = []
	var map_node := get_parent()
	if map_node != null:
		_find_animated(map_node)
	if not _animated.is_empty():
		play()


func play(_anim_name: String = "", _blend: float = -1.0, _speed: float = 1.0, _from_end: bool = false) -> void:
	_playing = true
	set_process(true)


func pause() -> void:
	_playing = false
	set_process(false)


func stop(keep_state: bool = true) -> void:
	_playing = false
	set_process(false)
	if not keep_state:
		_tick = 0.0
		_last_frame_idx = -1


func is_playing() -> bool:
	return _playing


func seek(seconds: float, update: bool = false) -> void:
	_tick = seconds
	_last_frame_idx = -1
	if update:
		_tick_frame()


func _process(delta: float) -> void:
	_tick += delta * speed_scale
	_tick_frame()


# Depth-first pre-order over the map node's subtree, leaving out this node and what lies
# beneath it. Only mesh instances take part: other nodes may carry the same metadata (a
# sprite keeps its own frames there) and have no surfaces to set.
func _find_animated(node: Node) -> void:
	for child in node.get_children():
		if child == self:
			continue
		if child is MeshInstance3D and child.has_meta("tex_anim_frames"):
			var frames = child.get_meta("tex_anim_frames")
			if frames is Array:
				_animated.append({"mi": child, "frames": frames})
		_find_animated(child)


func _tick_frame() -> void:
	# Flooring keeps every frame equally long on both sides of 0, so a clock that a seek or
	# a negative speed takes below 0 keeps cycling backwards through the frames.
	var frame_idx := floori(_tick * fps)
	# Index -1 (the last tenth of a second before 0 at 10 fps) looks like "none applied";
	# it is applied on every step there, which is always right and costs little.
	if frame_idx == _last_frame_idx and frame_idx != -1:
		return
	_last_frame_idx = frame_idx
	var kept: Array = []
	for entry in _animated:
		var mi = entry["mi"]
		# The host may free a mesh instance at any time; it drops out of the list.
		if not is_instance_valid(mi):
			continue
		kept.append(entry)
		var frames: Array = entry["frames"]
		if frames.is_empty():
			continue
		_apply_frame(mi, frames[posmod(frame_idx, frames.size())])
	_animated = kept


func _apply_frame(mi: MeshInstance3D, tex) -> void:
	if not (tex is Texture2D):
		return
	var mesh := mi.mesh
	if mesh == null:
		return
	for s in mesh.get_surface_count():
		var mat := mi.get_active_material(s)
		if mat is ShaderMaterial:
			(mat as ShaderMaterial).set_shader_parameter("albedo_texture", tex)
		elif mat is StandardMaterial3D:
			(mat as StandardMaterial3D).set_texture(BaseMaterial3D.TEXTURE_ALBEDO, tex)
