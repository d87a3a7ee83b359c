extends Node

# On a game server: which things each player may see, from the map's visibility data.
@export_file("*.bsp") var map_path := "res://maps/e3m4.bsp"

var visibility := VisibilityManager.new()
var eyes: Dictionary[Node3D, int] = {}  # player -> observer handle
var boxes: Dictionary[Node3D, int] = {}  # thing -> entity handle


func _ready() -> void:
	add_child(visibility)
	visibility.setup(map_path, 0.025)  # at the scale_factor the map is built with


func add_player(player: Node3D) -> void:
	eyes[player] = visibility.add_observer(player.get_multiplayer_authority(), player.global_position)


func add_thing(thing: Node3D) -> void:
	boxes[thing] = visibility.register_entity(box_of(thing))


func _physics_process(_delta: float) -> void:
	for player in eyes:
		visibility.update_observer_position(eyes[player], player.global_position)
	for thing in boxes:
		visibility.update_entity_aabb(boxes[thing], box_of(thing))


func can_see(player: Node3D, thing: Node3D) -> bool:
	return visibility.is_entity_visible_to_observer(boxes[thing], eyes[player])


func box_of(thing: Node3D) -> AABB:
	return AABB(thing.global_position - Vector3(0.4, 0.9, 0.4), Vector3(0.8, 1.8, 0.8))
