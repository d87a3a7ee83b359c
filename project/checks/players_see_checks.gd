extends RefCounted

# What a player sees of models and sprites, beyond what the files say:
# - a looping animation wraps from its last key straight to its first, so its last key
#   sits on its end: a length one frame past the last key would hold the last pose for
#   that frame in every cycle;
# - the cut-out texels of an alpha-tested sprite carry no colour, so that the renderer's
#   linear filtering blends the edge of the visible texels with nothing rather than with
#   the key colour (a magenta or blue fringe).
# main.gd calls run() with itself (for _check) and the fixtures folder.

const SPR_ALPHATEST := 3

var _main: Node


func run(main: Node, root: String) -> void:
	_main = main
	if ClassDB.class_exists("TessarkMDL"):
		for path in main._files(root.path_join("models"), "mdl"):
			_check_looping_animations(path)
	if ClassDB.class_exists("TessarkSPR"):
		for path in main._files(root.path_join("sprites"), "spr"):
			_check_cut_out_texels(path)


# The time of the latest key on any track of `animation`, or -1 without keys.
func _last_key_time(animation: Animation) -> float:
	var last := -1.0
	for t in animation.get_track_count():
		var keys := animation.track_get_key_count(t)
		if keys > 0:
			last = maxf(last, animation.track_get_key_time(t, keys - 1))
	return last


func _check_looping_animations(path: String) -> void:
	var name := path.get_file()
	var mdl = ClassDB.instantiate("TessarkMDL")
	if mdl.load_mdl(path) != OK:
		mdl.free()
		return
	_main.add_child(mdl)
	mdl.build_model()
	var player = mdl.get_node_or_null("AnimationPlayer")
	if player is AnimationPlayer and player.has_animation_library(""):
		var library: AnimationLibrary = player.get_animation_library("")
		var looping := 0
		var on_end := 0
		var lengths := PackedStringArray()
		for anim_name in library.get_animation_list():
			var animation: Animation = library.get_animation(anim_name)
			if animation.loop_mode != Animation.LOOP_LINEAR:
				continue
			looping += 1
			var last := _last_key_time(animation)
			if absf(last - animation.length) <= 1e-4:
				on_end += 1
			if lengths.size() < 3:
				lengths.append("%s %.4f s (last key %.4f s)" % [anim_name, animation.length, last])
		if looping > 0:
			print("model ", name, ": ", looping, " looping animations, ", on_end, " end on their last key; ",
				", ".join(lengths), ", ..." if looping > lengths.size() else "")
			_main._check(on_end == looping, name + " looping animations end on their last key")
	mdl.free()


func _check_cut_out_texels(path: String) -> void:
	var name := path.get_file()
	var spr = ClassDB.instantiate("TessarkSPR")
	if spr.load_spr(path) != OK or spr.get_texture_format() != SPR_ALPHATEST:
		return
	var cut_out := 0
	var coloured := 0
	for i in spr.get_frame_count():
		var texture: Texture2D = spr.get_frame_texture(i)
		if texture == null:
			continue
		var rgba := texture.get_image().get_data()
		for p in range(0, rgba.size() - 3, 4):
			if rgba[p + 3] != 0:
				continue
			cut_out += 1
			if rgba[p] != 0 or rgba[p + 1] != 0 or rgba[p + 2] != 0:
				coloured += 1
	print("sprite ", name, ": ", cut_out, " cut-out texels, ", coloured, " of them coloured")
	_main._check(cut_out > 0 and coloured == 0, name + " cut-out texels carry no colour")
