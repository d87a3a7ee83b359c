extends Node3D

# A sprite that plays its frames once where it stands, then goes: an explosion, say.
@export_file("*.spr") var sprite_path := "res://sprites/explosion.spr"


func _ready() -> void:
	var frames := TessarkSPR.new()
	if frames.load_spr(sprite_path) != OK:
		return
	var sprite: Sprite3D = frames.build_scene()  # a new node, ours to add or to free
	# A sprite of several frames carries an animator, driven like an AnimationPlayer.
	var animator := sprite.get_node_or_null("SpriteAnimationPlayer")
	if animator:
		animator.fps = 15.0
		animator.loop_animation = false  # once; at the end the sprite hides itself
		animator.animation_finished.connect(func(_name: String) -> void: queue_free())
	add_child(sprite)  # once in the tree, the animator plays "default"
