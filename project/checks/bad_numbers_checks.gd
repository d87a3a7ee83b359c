extends RefCounted

# Numbers a careless script may pass: a scale factor that is not finite or is zero is
# refused by the map and model nodes (the old value stays) and by the visibility manager's
# setups (0, not ready, nothing kept from before); a light-grid cell size that is not a
# finite number above zero bakes nothing. Each refusal writes one "[Tessark] ..." line with
# the print-error utility, which the engine log shows without "ERROR:". main.gd calls run()
# with itself (for _check) and the fixtures folder.

const MAP := "maps/v29_lq_end.bsp"
const MODEL := "models/man.mdl"

var _main: Node


func _bad_values() -> Array:
	return [NAN, INF, -INF, 0.0, -0.0]


func run(main: Node, root: String) -> void:
	_main = main
	_check_map(root.path_join(MAP))
	_check_model(root.path_join(MODEL))
	_check_visibility(root.path_join(MAP))


func _check_map(path: String) -> void:
	var bsp = ClassDB.instantiate("TessarkBSP")
	if not _main._check(bsp.load_bsp(path) == OK, "bad numbers: " + path.get_file() + " loads"):
		bsp.free()
		return
	# A point inside the level: the first entity with an origin.
	var inside := Vector3.ZERO
	for entity in bsp.get_entities():
		var o: PackedFloat64Array = String(entity.get("origin", "")).split_floats(" ", false)
		if o.size() == 3:
			inside = Vector3(-o[0], o[2], o[1])
			break
	var good := {"0.025": 0.025, "-1.5": -1.5, "1e-6": 1e-6, "1e30": 1e30}
	for label in good:
		var scale: float = good[label]
		bsp.scale_factor = scale
		var kept: float = bsp.scale_factor
		var leaf: int = bsp.point_to_leaf(inside * kept)
		var held := is_equal_approx(kept, scale)
		for bad in _bad_values():
			bsp.scale_factor = bad
			held = held and bsp.scale_factor == kept
			bsp.set_scale_factor(bad)
			held = held and bsp.get_scale_factor() == kept
		_main._check(held, "bad numbers: the map node keeps scale_factor " + label)
		_main._check(bsp.point_to_leaf(inside * kept) == leaf and leaf > 0,
			"bad numbers: the map's queries go on at scale_factor " + label)
	bsp.scale_factor = 0.025
	var refused := true
	for bad in _bad_values() + [-64.0, -1e-30]:
		refused = refused and bsp.bake_light_grid(bad).is_empty()
	_main._check(refused, "bad numbers: light grid cell sizes that are not finite or above 0 bake nothing")
	_main._check(bsp.bake_light_grid(1e-30).is_empty(), "bad numbers: a tiny cell size bakes nothing")
	var grid: Dictionary = bsp.bake_light_grid(128.0)
	_main._check(not grid.is_empty() and is_equal_approx(grid["cell_size"], 128.0 * 0.025),
		"bad numbers: a good cell size still bakes")
	bsp.free()


func _check_model(path: String) -> void:
	var mdl = ClassDB.instantiate("TessarkMDL")
	var held := true
	for scale in [0.025, -1.5, 1e-6, 1e30]:
		mdl.scale_factor = scale
		var kept: float = mdl.scale_factor
		held = held and is_equal_approx(kept, scale)
		for bad in _bad_values():
			mdl.scale_factor = bad
			held = held and mdl.scale_factor == kept
			mdl.set_scale_factor(bad)
			held = held and mdl.get_scale_factor() == kept
	_main._check(held, "bad numbers: the model node keeps its scale_factor")
	# A build after refusals stands at the kept scale: the same bone rests as a build at it.
	mdl.scale_factor = 0.5
	mdl.scale_factor = NAN
	mdl.scale_factor = 0.0
	var plain = ClassDB.instantiate("TessarkMDL")
	plain.scale_factor = 0.5
	if _main._check(mdl.load_mdl(path) == OK and plain.load_mdl(path) == OK, "bad numbers: " + path.get_file() + " loads"):
		mdl.build_model()
		plain.build_model()
		var a = mdl.get_node_or_null("Skeleton3D")
		var b = plain.get_node_or_null("Skeleton3D")
		var same: bool = a is Skeleton3D and b is Skeleton3D and a.get_bone_count() == b.get_bone_count() \
			and a.get_bone_count() > 0
		if same:
			for i in a.get_bone_count():
				var origin: Vector3 = a.get_bone_rest(i).origin
				same = same and origin.is_finite() and origin.is_equal_approx(b.get_bone_rest(i).origin)
		_main._check(same, "bad numbers: a model built after refused scales stands at the kept one")
	mdl.free()
	plain.free()


func _check_visibility(path: String) -> void:
	var vm = ClassDB.instantiate("VisibilityManager")
	var bytes := FileAccess.get_file_as_bytes(path)
	var ready_leaves: int = vm.setup(path, 0.025)
	if not _main._check(ready_leaves > 0 and vm.is_ready(), "bad numbers: visibility setup at 0.025"):
		vm.free()
		return
	var refused := true
	var wiped := true
	for bad in _bad_values():
		for from_file in [true, false]:
			vm.setup_from_data(bytes, 0.025)
			vm.add_observer(1, Vector3.ZERO)
			vm.register_entity(AABB(Vector3.ZERO, Vector3.ONE))
			var leaves: int = vm.setup(path, bad) if from_file else vm.setup_from_data(bytes, bad)
			refused = refused and leaves == 0 and not vm.is_ready() and vm.get_leaf_count() == 0
			wiped = wiped and vm.add_observer(1, Vector3.ZERO) == 0 and vm.register_entity(AABB()) == 0
	_main._check(refused, "bad numbers: visibility setup at a scale not finite or 0 returns 0, not ready")
	_main._check(wiped, "bad numbers: a refused visibility setup leaves the tables empty")
	_main._check(vm.setup(path, -0.025) == ready_leaves and vm.setup_from_data(bytes, 1e-6) == ready_leaves,
		"bad numbers: visibility setup at a negative or tiny scale")
	vm.free()
