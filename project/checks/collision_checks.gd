extends RefCounted

# What a player meets in every fixture map that has a world, checked in the running
# physics engine against the map's own tree:
# - physics rays from random open points, cast against "WorldCollision" and
#   "WorldSkyCollision" (brush bodies excluded, back faces not hit), stop where a march of
#   point_contents along the same ray first meets solid or sky, and none stops on a face
#   that opens onto a liquid;
# - points of water leaves lie inside "WaterVolumes", points of no water outside it;
# - each brush entity's body holds the points of its model's solid and water cells and no
#   point outside them.
# Every map prints one line for CI:
#   collision agreement <map file>: <agreeing>/<rays> rays (<percent>%), <n> stop on liquid; ...
# The random points come from a fixed seed, so each run judges the same rays.

const RAYS := 500
const RAY_LENGTH := 512.0 # source units
# The march reads point_contents this often along a ray; a face hit and the march's first
# blocking sample agree when they lie within TOLERANCE of each other: one step, plus room
# for face corners rounded off the tree's planes (the fixtures stay within 0.4).
const MARCH_STEP := 0.25
const TOLERANCE := 0.5
# Behind a hit face, open space is followed this far to a liquid, in these steps (a face a
# few units over a liquid, with open air between, still counts as standing on it).
const BEHIND_REACH := 8.0
const BEHIND_STEP := 0.5
# Points closer than this, along any axis, to contents of another kind are not judged:
# the shapes' corners are solved with a tenth of a unit of tolerance.
const BOUNDARY := 1.0
# The world box is grown by this much for the open points: a map may be a few brushes in
# open space, with nothing but empty leaves around its box.
const OPEN_MARGIN := 64.0
const WATER_SAMPLES := 40000
const WATER_POINTS := 200
# Water points are also taken from the rays' marches (every WATER_STRIDE-th sample), since
# random points of a large map rarely fall into its pools.
const WATER_STRIDE := 8
const WATER_SEEN := 4000
const BRUSH_POINTS := 24
const MAX_BODIES := 48
const SEED := 1717

const EMPTY := -1
const SOLID := -2
const WATER := -3
const SLIME := -4
const LAVA := -5
const SKY := -6
const WORLD_LAYERS := 1 | 256
# A body of every drawn world triangle, on a layer of its own, tells "no face is drawn
# there" from "a drawn face has no collision" where the tree blocks and the ray goes on.
const DRAWN_LAYER := 1 << 19
const WATER_LAYER := 4
const MODELS_LUMP := 14
const MODEL_SIZE := 64

var _main: Node
var _bsp # the map node (TessarkBSP, reached untyped so that this compiles without the library)
var _scale := 1.0
var _water_seen := PackedVector3Array()


func run(main: Node, root: String) -> void:
	_main = main
	for path in main._files(root.path_join("maps"), "bsp"):
		await _check_map(path)
	await main.get_tree().process_frame # lets the freed maps go


func _check_map(path: String) -> void:
	var name := path.get_file()
	var started := Time.get_ticks_msec()
	_bsp = ClassDB.instantiate("TessarkBSP")
	_main.add_child(_bsp)
	if _bsp.load_bsp(path) != OK:
		_bsp.queue_free()
		return
	_bsp.build_mesh()
	var world: Node = _bsp.get_node_or_null("worldspawn")
	var blob: PackedByteArray = _bsp.get_bsp_blob()
	if world == null or blob.is_empty():
		print("collision ", name, ": no world, not judged")
		_bsp.queue_free()
		return
	_main._check(world.get_node_or_null("WorldCollision") is StaticBody3D, name + " has a WorldCollision body")
	_scale = _bsp.scale_factor
	_add_drawn_body(world)
	# Bodies reach the physics space's queries only after a physics step.
	await _main.get_tree().physics_frame
	await _main.get_tree().physics_frame
	var space: PhysicsDirectSpaceState3D = _bsp.get_world_3d().direct_space_state
	var box := _model_box(blob, 0).grow(OPEN_MARGIN)
	var rng := RandomNumberGenerator.new()
	rng.seed = SEED
	_water_seen.clear()
	_check_rays(name, space, box, rng)
	_check_water(name, space, world, box, rng)
	_check_bodies(name, space, blob, rng)
	print("collision ", name, ": judged in ", Time.get_ticks_msec() - started, " ms")
	_bsp.queue_free()


# --- Rays --------------------------------------------------------------------------------

func _check_rays(name: String, space: PhysicsDirectSpaceState3D, box: AABB, rng: RandomNumberGenerator) -> void:
	var excluded: Array[RID] = []
	for child in _bsp.get_children():
		if child is CollisionObject3D:
			excluded.append(child.get_rid()) # the brush entity bodies
	var agreeing := 0
	var rays := 0
	var on_liquid := 0
	var kinds := {}
	for i in RAYS:
		var start := _open_point(box, rng)
		if start == Vector3.INF:
			continue
		var dir := Vector3(rng.randfn(), rng.randfn(), rng.randfn()).normalized()
		var kind := _judge_ray(space, excluded, start, dir)
		rays += 1
		if kind == "":
			agreeing += 1
		else:
			kinds[kind] = kinds.get(kind, 0) + 1
			if kind == "face opening onto a liquid":
				on_liquid += 1
	var percent := 100.0 * agreeing / maxi(rays, 1)
	var causes := PackedStringArray()
	for kind in kinds:
		causes.append("%d %s" % [kinds[kind], kind])
	print("collision agreement %s: %d/%d rays (%.1f%%), %d stop on liquid; disagreeing: %s" % [
		name, agreeing, rays, percent, on_liquid, ", ".join(causes) if not causes.is_empty() else "none"])
	_main._check(rays == RAYS, name + " collision rays all start in open space")
	_main._check(on_liquid == 0, name + " no collision ray stops on a face over a liquid")
	_main._check(not kinds.has("unexplained"), name + " every collision ray that disagrees has a known cause")
	# Only faces with a liquid's name are drawn without collision; they are rare.
	var undrawn := 0
	for kind in kinds:
		if kind.contains("drawn face without collision"):
			undrawn += kinds[kind]
	_main._check(undrawn * 100 <= rays, name + " few collision rays pass a drawn face")


# "" when the physics ray and the march agree; otherwise the cause of the disagreement.
func _judge_ray(space: PhysicsDirectSpaceState3D, excluded: Array[RID], start: Vector3, dir: Vector3) -> String:
	var from := _engine(start)
	var query := PhysicsRayQueryParameters3D.create(from, _engine(start + dir * RAY_LENGTH), WORLD_LAYERS, excluded)
	query.hit_back_faces = false
	var hit := space.intersect_ray(query)
	var t_hit := INF
	if not hit.is_empty():
		t_hit = from.distance_to(hit.position) / _scale
	# The march needs to go no farther than where it could still agree with the hit.
	var limit := RAY_LENGTH if t_hit == INF else t_hit + TOLERANCE
	var t_march := INF
	var met := EMPTY
	var step := 1
	while step * MARCH_STEP <= limit:
		var t := step * MARCH_STEP
		var c: int = _bsp.point_contents(_engine(start + dir * t))
		if _blocks(c):
			t_march = t
			met = c
			break
		if c == WATER and step % WATER_STRIDE == 0 and _water_seen.size() < WATER_SEEN:
			_water_seen.append(start + dir * t)
		step += 1
	if t_hit == INF and t_march == INF:
		return ""
	if t_hit != INF and t_march != INF and absf(t_march - t_hit) <= TOLERANCE:
		return ""
	if t_hit != INF and (t_march == INF or t_march > t_hit):
		# The ray stopped on a face where the tree lets it through.
		var behind := _behind_face(hit.position, hit.normal)
		if _liquid(behind):
			return "face opening onto a liquid"
		if behind == EMPTY:
			return "face with open space behind (fence, detail)"
		if _blocks(_bsp.point_contents(hit.position + _engine_dir(dir) * 0.05 * _scale)):
			return "solid thinner than the march step (a corner grazed)"
		return "unexplained"
	# The tree blocks where the ray goes on.
	var what := _contents_name(met)
	if absf(_ray_hit(space, excluded, start, dir, WORLD_LAYERS) - t_march) <= TOLERANCE:
		return "tree turns %s at a face turned away" % what
	var everything: Array[RID] = []
	if absf(_ray_hit(space, everything, start, dir, DRAWN_LAYER) - t_march) <= TOLERANCE:
		return "tree turns %s at a drawn face without collision (a liquid's name)" % what
	return "tree turns %s where no face is drawn" % what


# What lies behind a face at a hit point: the first contents that are not empty, followed
# through open space out to BEHIND_REACH; empty when there are none.
func _behind_face(position: Vector3, normal: Vector3) -> int:
	var d := BEHIND_STEP
	while d <= BEHIND_REACH:
		var c: int = _bsp.point_contents(position - normal * d * _scale)
		if c != EMPTY:
			return c
		d += BEHIND_STEP
	return EMPTY


# Distance in source units to the first face on `layers` from either side, INF for none.
func _ray_hit(space: PhysicsDirectSpaceState3D, excluded: Array[RID], start: Vector3, dir: Vector3, layers: int) -> float:
	var from := _engine(start)
	var query := PhysicsRayQueryParameters3D.create(from, _engine(start + dir * RAY_LENGTH), layers, excluded)
	query.hit_back_faces = true
	var hit := space.intersect_ray(query)
	return INF if hit.is_empty() else from.distance_to(hit.position) / _scale


func _add_drawn_body(world: Node) -> void:
	var triangles := PackedVector3Array()
	for instance in world.find_children("*", "MeshInstance3D", true, false):
		if instance.mesh == null:
			continue
		var to_world: Transform3D = world.global_transform.affine_inverse() * instance.global_transform
		for v in instance.mesh.get_faces():
			triangles.append(to_world * v)
	if triangles.is_empty():
		return
	var shape := ConcavePolygonShape3D.new()
	shape.set_faces(triangles)
	var holder := CollisionShape3D.new()
	holder.shape = shape
	var body := StaticBody3D.new()
	body.name = "DrawnFacesForCollisionCheck"
	body.collision_layer = DRAWN_LAYER
	body.collision_mask = 0
	body.add_child(holder)
	world.add_child(body)


func _open_point(box: AABB, rng: RandomNumberGenerator) -> Vector3:
	for attempt in 1000:
		var p := _random_in(box, rng)
		var c: int = _bsp.point_contents(_engine(p))
		if c == EMPTY or _liquid(c):
			return p
	return Vector3.INF


# --- Water volumes ---------------------------------------------------------------------------

func _check_water(name: String, space: PhysicsDirectSpaceState3D, world: Node, box: AABB, rng: RandomNumberGenerator) -> void:
	var area: Area3D = world.get_node_or_null("WaterVolumes")
	var inside := 0
	var water := 0
	var outside := 0
	var dry := 0
	var near_boundary := 0
	# An even spread of the water the rays met, then random points of the map's box.
	var candidates := PackedVector3Array()
	var every := maxi(1, int(_water_seen.size() / float(WATER_POINTS)))
	for i in range(0, _water_seen.size(), every):
		candidates.append(_water_seen[i])
	for i in candidates.size() + WATER_SAMPLES:
		if water >= WATER_POINTS and dry >= WATER_POINTS:
			break
		var p := candidates[i] if i < candidates.size() else _random_in(box, rng)
		var is_water: bool = _bsp.point_contents(_engine(p)) == WATER
		if (water >= WATER_POINTS and is_water) or (dry >= WATER_POINTS and not is_water):
			continue
		if not _same_around(p, is_water, func(q): return _bsp.point_contents(_engine(q)) == WATER):
			near_boundary += 1
			continue
		var held := area != null and _holds(space, area, WATER_LAYER, _engine(p))
		if is_water:
			water += 1
			inside += int(held)
		else:
			dry += 1
			outside += int(not held)
	print("collision water %s: %d/%d water points inside WaterVolumes, %d/%d other points outside, %d near a boundary not judged" % [
		name, inside, water, outside, dry, near_boundary])
	_main._check(inside == water, name + " points of water leaves lie inside WaterVolumes")
	_main._check(outside == dry, name + " points of no water lie outside WaterVolumes")


# Whether a point query at `point` on `layer` meets `target`, an area or a body.
func _holds(space: PhysicsDirectSpaceState3D, target: CollisionObject3D, layer: int, point: Vector3) -> bool:
	var query := PhysicsPointQueryParameters3D.new()
	query.position = point
	query.collision_mask = layer
	query.collide_with_areas = target is Area3D
	query.collide_with_bodies = not (target is Area3D)
	for result in space.intersect_point(query, 32):
		if result.collider == target:
			return true
	return false


# --- Brush entity bodies -----------------------------------------------------------------------

func _check_bodies(name: String, space: PhysicsDirectSpaceState3D, blob: PackedByteArray, rng: RandomNumberGenerator) -> void:
	var bodies: Array = []
	for child in _bsp.get_children():
		if child is AnimatableBody3D and child.has_meta("bsp_model"):
			bodies.append(child)
	if bodies.is_empty():
		print("collision bodies ", name, ": no brush entity")
		return
	# An even spread over the bodies when there are too many to judge them all.
	var every := int(ceil(bodies.size() / float(MAX_BODIES)))
	var judged := 0
	var held := 0
	var in_cells := 0
	var left_out := 0
	var outside := 0
	var near_boundary := 0
	for index in range(0, bodies.size(), every):
		var body: AnimatableBody3D = bodies[index]
		var model: int = body.get_meta("bsp_model")
		var oracle = _model_oracle(blob, model)
		if oracle == null:
			continue
		judged += 1
		var box := _model_box(blob, model)
		var in_cell := func(q: Vector3) -> bool:
			var c: int = oracle.point_contents(_engine(q))
			return c == SOLID or c == WATER # the contents a body takes shapes of
		for i in BRUSH_POINTS:
			var p := _random_in(box, rng)
			var inside: bool = in_cell.call(p)
			if not _same_around(p, inside, in_cell):
				near_boundary += 1
				continue
			var holds := _holds(space, body, body.collision_layer, body.global_transform * _engine(p))
			if inside:
				in_cells += 1
				held += int(holds)
			else:
				outside += 1
				left_out += int(not holds)
		oracle.free()
	print("collision bodies %s: %d of %d bodies judged; %d/%d points of their cells held, %d/%d other points not, %d near a boundary not judged" % [
		name, judged, bodies.size(), held, in_cells, left_out, outside, near_boundary])
	_main._check(held == in_cells, name + " brush bodies hold the points of their models' cells")
	_main._check(left_out == outside, name + " brush bodies hold no point outside their models' cells")


# A map node whose point_contents answers for the tree of `model`: the map's reduced blob
# with the world's root replaced by the model's.
func _model_oracle(blob: PackedByteArray, model: int):
	var at := _model_offset(blob, model)
	if at < 0:
		return null
	var patched := blob.duplicate()
	patched.encode_s32(_model_offset(blob, 0) + 36, blob.decode_s32(at + 36))
	var oracle = ClassDB.instantiate("TessarkBSP")
	oracle.scale_factor = _scale
	if oracle.load_bsp_from_data(patched) != OK:
		oracle.free()
		return null
	return oracle


# --- Helpers ---------------------------------------------------------------------------------

func _model_offset(blob: PackedByteArray, model: int) -> int:
	var offset := blob.decode_s32(4 + MODELS_LUMP * 8)
	var length := blob.decode_s32(4 + MODELS_LUMP * 8 + 4)
	if model < 0 or (model + 1) * MODEL_SIZE > length:
		return -1
	return offset + model * MODEL_SIZE


# A model's box in source units, from its record (mins, then maxs).
func _model_box(blob: PackedByteArray, model: int) -> AABB:
	var at := _model_offset(blob, model)
	if at < 0:
		return AABB()
	var lo := Vector3(blob.decode_float(at), blob.decode_float(at + 4), blob.decode_float(at + 8))
	var hi := Vector3(blob.decode_float(at + 12), blob.decode_float(at + 16), blob.decode_float(at + 20))
	return AABB(lo, hi - lo)


func _random_in(box: AABB, rng: RandomNumberGenerator) -> Vector3:
	return box.position + Vector3(rng.randf(), rng.randf(), rng.randf()) * box.size


# Whether `test` answers `expected` for all six points BOUNDARY away along the axes.
func _same_around(p: Vector3, expected: bool, test: Callable) -> bool:
	for axis in 3:
		for sign in [-1.0, 1.0]:
			var q := p
			q[axis] += sign * BOUNDARY
			if test.call(q) != expected:
				return false
	return true


# Source point to engine point, and source direction to engine direction.
func _engine(p: Vector3) -> Vector3:
	return Vector3(-p.x, p.z, p.y) * _scale


func _engine_dir(d: Vector3) -> Vector3:
	return Vector3(-d.x, d.z, d.y)


func _liquid(c: int) -> bool:
	return c == WATER or c == SLIME or c == LAVA


# Contents a player cannot move through: everything but open space and liquids.
func _blocks(c: int) -> bool:
	return c != EMPTY and not _liquid(c)


func _contents_name(c: int) -> String:
	match c:
		SOLID:
			return "solid"
		SKY:
			return "sky"
	return "contents %d" % c
