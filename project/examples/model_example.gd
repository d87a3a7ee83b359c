extends Node3D

# A studio model, built and playing one of its sequences.
@export_file("*.mdl") var model_path := "res://models/scientist.mdl"
@export var sequence := "walk"
@export var skin := 0

var model := TessarkMDL.new()


func _ready() -> void:
	add_child(model)
	if model.load_mdl(model_path) != OK:
		return
	model.build_model()  # a Skeleton3D with hitboxes and meshes, and an AnimationPlayer
	model.set_skin(skin)  # a skin family, 0 to get_skin_count() - 1
	var player: AnimationPlayer = model.get_node("AnimationPlayer")
	player.play(sequence)  # one animation per sequence, named as the sequence in lower case


# The sub-models of a body part are named part, part_1, part_2...; the first one shows.
func show_body(part: String, choice: int) -> void:
	var wanted := part if choice == 0 else "%s_%d" % [part, choice]
	for mesh in model.get_node("Skeleton3D").get_children():
		if mesh is MeshInstance3D and (mesh.name == part or mesh.name.begins_with(part + "_")):
			mesh.visible = mesh.name == wanted
