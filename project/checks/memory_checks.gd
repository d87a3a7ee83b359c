extends RefCounted

# A game builds things again and again and frees them (a sprite per explosion, the map of
# each level), so what it frees must not stay behind. The engine keeps every GDScript that
# is compiled at run time until it quits, which is why the library compiles each animator
# script only once. A sprite of three frames is built SPRITE_ROUNDS times and the fixture
# map with animated textures MAP_ROUNDS times, each build with its animator, each in the
# tree for one frame and then freed: the live objects after the last round may not exceed
# those after the first, and static memory may grow by less than STATIC_GROWTH_LIMIT_KB.
# main.gd awaits run() with itself (for _check) and the fixtures folder. One line for CI:
#   memory: sprite 200 builds: objects +N, static +X KB (T ms); map <file> 10 builds: ...

const SPRITE_ROUNDS := 200
const MAP_ROUNDS := 10
const STATIC_GROWTH_LIMIT_KB := 512
const SPRITE_SOURCE := "sprites/lightbulb.spr" # one frame: main.gd makes three of it
# The one fixture map with animated textures ("+0" names).
const ANIMATED_MAP := "maps/v30_e3m4.bsp"


# One node per frame, built, added to the tree, and freed at the next frame. Driven by the
# tree's frame signal rather than by an await per round: a coroutine that awaits again
# holds one state object more than at its first resume, which would count as a live object.
class Rounds:
	signal finished

	var main: Node
	var build: Callable
	var rounds := 0
	var animator_name := ""
	var done := 0
	var animated := 0
	var node: Node
	var objects_first := 0
	var static_first := 0
	var objects := 0
	var static_bytes := 0

	func start() -> void:
		main.get_tree().process_frame.connect(_next)
		_next()

	func _next() -> void:
		if node != null:
			node.free()
			node = null
			done += 1
			if done == 1:
				objects_first = int(Performance.get_monitor(Performance.OBJECT_COUNT))
				static_first = int(Performance.get_monitor(Performance.MEMORY_STATIC))
			if done == rounds:
				objects = int(Performance.get_monitor(Performance.OBJECT_COUNT)) - objects_first
				static_bytes = int(Performance.get_monitor(Performance.MEMORY_STATIC)) - static_first
				main.get_tree().process_frame.disconnect(_next)
				finished.emit.call_deferred()
				return
		node = build.call()
		if node.get_node_or_null(animator_name) != null:
			animated += 1
		main.add_child(node)


var _main: Node


func run(main: Node, root: String) -> void:
	_main = main
	var figures := PackedStringArray()
	var sprite_source := root.path_join(SPRITE_SOURCE)
	if ClassDB.class_exists("TessarkSPR") and FileAccess.file_exists(sprite_source):
		var made_path: String = main._write_three_frame_sprite(sprite_source, "memory_three_frames.spr")
		if main._check(made_path != "", "memory: a sprite file of three frames can be written"):
			var spr = ClassDB.instantiate("TessarkSPR")
			if main._check(spr.load_spr(made_path) == OK, "memory: the sprite of three frames loads"):
				var build_sprite := func() -> Node: return spr.build_scene()
				figures.append(await _rounds("sprite", SPRITE_ROUNDS, build_sprite, "SpriteAnimationPlayer"))
			DirAccess.remove_absolute(made_path)
	var map_path := root.path_join(ANIMATED_MAP)
	if ClassDB.class_exists("TessarkBSP") and FileAccess.file_exists(map_path):
		var build_map := func() -> Node:
			var bsp = ClassDB.instantiate("TessarkBSP")
			if bsp.load_bsp(map_path) == OK:
				bsp.build_mesh()
			return bsp
		figures.append(await _rounds("map " + map_path.get_file(), MAP_ROUNDS, build_map, "TextureAnimationPlayer"))
	if not figures.is_empty():
		print("memory: ", "; ".join(figures))


# Runs the rounds of one kind of build, checks them and returns their figures.
func _rounds(what: String, rounds: int, build: Callable, animator_name: String) -> String:
	var started := Time.get_ticks_msec()
	var r := Rounds.new()
	r.main = _main
	r.build = build
	r.rounds = rounds
	r.animator_name = animator_name
	r.start()
	await r.finished
	var label := "memory: %s, %d builds" % [what, rounds]
	_main._check(r.animated == rounds, label + ": each build carries its animator (%d of %d)" % [r.animated, rounds])
	_main._check(r.objects <= 0, label + ": no more live objects after the last than after the first (%+d)" % r.objects)
	_main._check(r.static_bytes < STATIC_GROWTH_LIMIT_KB * 1024,
		label + ": static memory grows by less than %d KB (%+.1f KB)" % [STATIC_GROWTH_LIMIT_KB, r.static_bytes / 1024.0])
	return "%s %d builds: objects %+d, static %+.1f KB (%d ms)" % [what, rounds, r.objects, r.static_bytes / 1024.0,
		Time.get_ticks_msec() - started]
