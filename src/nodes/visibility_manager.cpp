/*
 * Keeps three tables of records (observers, entities, leaf sets) addressed by integer handles, and
 * answers visibility queries against one loaded map. Setup comes first: it empties the tables, so
 * handles taken earlier mean nothing afterwards and callers register again. Adding or moving an
 * observer turns its position into a leaf and that leaf's visible set into a row of byte flags,
 * while entities store the leaves their box touches. A query then only combines a stored leaf list
 * with a stored row. Doubtful cases, such as no map or an observer that is not placed, mostly
 * answer visible, so that nothing is hidden by mistake.
 */
#include "nodes/visibility_manager.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "nodes/scale_factor_check.h"
#include "nodes/tessark_bsp.h"

namespace godot {

namespace {

template <typename Record>
bool in_range(const std::vector<Record> &table, int32_t handle) {
    // The sign is tested before the cast, because a negative handle would turn into a huge
    // unsigned index. Passing says only that the slot exists; whether it is in use is told by the
    // record's valid flag.
    return handle >= 0 && static_cast<size_t>(handle) < table.size();
}

} // namespace

// Scripts reach these methods by the strings given here, so renaming one breaks its callers
// without a compile error.
void VisibilityManager::_bind_methods() {
    ClassDB::bind_method(D_METHOD("setup", "bsp_path", "scale_factor"), &VisibilityManager::setup);
    ClassDB::bind_method(D_METHOD("setup_from_data", "pvs_blob", "scale_factor"), &VisibilityManager::setup_from_data);
    ClassDB::bind_method(D_METHOD("teardown"), &VisibilityManager::teardown);
    ClassDB::bind_method(D_METHOD("is_ready"), &VisibilityManager::is_ready);
    ClassDB::bind_method(D_METHOD("get_leaf_count"), &VisibilityManager::get_leaf_count);
    ClassDB::bind_method(D_METHOD("add_observer", "peer_id", "pos"), &VisibilityManager::add_observer);
    ClassDB::bind_method(D_METHOD("remove_observer", "handle"), &VisibilityManager::remove_observer);
    ClassDB::bind_method(D_METHOD("update_observer_position", "handle", "pos"),
                         &VisibilityManager::update_observer_position);
    ClassDB::bind_method(D_METHOD("get_observer_leaf", "handle"), &VisibilityManager::get_observer_leaf);
    ClassDB::bind_method(D_METHOD("is_leaf_visible_to_observer", "leaf", "observer_handle"),
                         &VisibilityManager::is_leaf_visible_to_observer);
    ClassDB::bind_method(D_METHOD("is_position_visible_to_observer", "pos", "observer_handle"),
                         &VisibilityManager::is_position_visible_to_observer);
    ClassDB::bind_method(D_METHOD("register_entity", "aabb"), &VisibilityManager::register_entity);
    ClassDB::bind_method(D_METHOD("unregister_entity", "handle"), &VisibilityManager::unregister_entity);
    ClassDB::bind_method(D_METHOD("update_entity_aabb", "handle", "aabb"), &VisibilityManager::update_entity_aabb);
    ClassDB::bind_method(D_METHOD("is_entity_visible_to_observer", "entity_handle", "observer_handle"),
                         &VisibilityManager::is_entity_visible_to_observer);
    ClassDB::bind_method(D_METHOD("register_leaf_set", "leaves"), &VisibilityManager::register_leaf_set);
    ClassDB::bind_method(D_METHOD("unregister_leaf_set", "handle"), &VisibilityManager::unregister_leaf_set);
    ClassDB::bind_method(D_METHOD("is_leaf_set_visible_to_observer", "set_handle", "observer_handle"),
                         &VisibilityManager::is_leaf_set_visible_to_observer);
}

// The map object is made with memnew and held through a raw pointer, so it has to be freed here.
VisibilityManager::~VisibilityManager() { teardown(); }

// ---- map -------------------------------------------------------------------------

template <typename LoadFn>
int32_t VisibilityManager::setup_with(float scale_factor, LoadFn load) {
    // The old map and all handles go first, even when the new setup then fails. Both setup methods
    // therefore end either with a loaded map and its leaf count, or with no map and 0.
    teardown();
    // A scale the map node would refuse leaves nothing to set up: every point it was given
    // would land in leaf 0 or nowhere, and nothing would ever be hidden.
    if (!tessark::is_usable_scale_factor(scale_factor)) {
        UtilityFunctions::printerr("[Tessark] VisibilityManager not set up: ",
                                   tessark::scale_factor_refusal(scale_factor));
        return 0;
    }
    bsp = memnew(TessarkBSP);
    bsp->set_scale_factor(scale_factor);
    if (load(*bsp) != OK) {
        // Dropping the half-made map keeps the rule that a non-null bsp is a loaded one, which
        // is_ready and the queries rely on.
        teardown();
        return 0;
    }
    return bsp->get_leaf_count();
}

int32_t VisibilityManager::setup(const String &bsp_path, float scale_factor) {
    // Capturing by reference is enough, since setup_with calls the lambda before it returns.
    return setup_with(scale_factor, [&bsp_path](TessarkBSP &map) { return map.load_bsp(bsp_path); });
}

int32_t VisibilityManager::setup_from_data(const PackedByteArray &pvs_blob, float scale_factor) {
    return setup_with(scale_factor, [&pvs_blob](TessarkBSP &map) { return map.load_bsp_from_data(pvs_blob); });
}

// Can be called repeatedly or without a map. Each table is cleared together with its free list: a
// free index left behind would make _alloc write past the end of the emptied table.
void VisibilityManager::teardown() {
    if (bsp != nullptr) {
        memdelete(bsp);
        bsp = nullptr;
    }
    observers.clear();
    observer_free.clear();
    entities.clear();
    entity_free.clear();
    leaf_sets.clear();
    leaf_set_free.clear();
}

bool VisibilityManager::is_ready() const { return bsp != nullptr; }

int32_t VisibilityManager::get_leaf_count() const { return bsp != nullptr ? bsp->get_leaf_count() : 0; }

// ---- handles -------------------------------------------------------------------------

template <typename Record>
int32_t VisibilityManager::_alloc(std::vector<Record> &table, std::vector<int32_t> &free_list) {
    // The handle released last is reused first: after releasing 2 and then 0, the next
    // registrations get 0, then 2, and only then does the table grow. A caller must therefore
    // forget a handle once it is released, as it may soon name another record.
    if (!free_list.empty()) {
        const int32_t handle = free_list.back();
        free_list.pop_back();
        table[static_cast<size_t>(handle)] = Record();
        return handle;
    }
    table.emplace_back();
    return static_cast<int32_t>(table.size() - 1);
}

// A record that is not valid is already on its free list; releasing it again would let
// two later registrations share one record, so it changes nothing.
template <typename Record>
void VisibilityManager::_release(std::vector<Record> &table, std::vector<int32_t> &free_list, int32_t handle) {
    if (!in_range(table, handle) || !table[static_cast<size_t>(handle)].valid) {
        return;
    }
    // Resetting the record clears valid and, for an observer, puts the leaf back to -1, which is
    // what get_observer_leaf then reports.
    table[static_cast<size_t>(handle)] = Record();
    free_list.push_back(handle);
}

// ---- observers -------------------------------------------------------------------------

void VisibilityManager::_update_observer_pvs(Observer &observer, int32_t new_leaf) {
    // Moving within one leaf leaves the row as it is, so such an update costs only the point
    // lookup.
    if (new_leaf == observer.leaf) {
        return;
    }
    observer.leaf = new_leaf;
    const int32_t n = bsp->get_leaf_count();
    if (new_leaf <= 0) {
        observer.pvs.assign(static_cast<size_t>(n), 1); // leaf 0 (or nowhere) sees everything
        return;
    }
    observer.pvs.assign(static_cast<size_t>(n), 0);
    const PackedInt32Array visible = bsp->get_leaf_pvs(new_leaf);
    const int32_t *leaves = visible.ptr();
    for (int64_t i = 0, count = visible.size(); i < count; ++i) {
        // Indices outside the map are skipped to keep the write inside the row. With n = 6 and a
        // visible list of 1, 3, 9, flags 1 and 3 are set and 9 is ignored.
        if (leaves[i] >= 0 && leaves[i] < n) {
            observer.pvs[static_cast<size_t>(leaves[i])] = 1;
        }
    }
}

int32_t VisibilityManager::add_observer(int32_t peer_id, const Vector3 &pos) {
    const int32_t handle = _alloc(observers, observer_free);
    // The reference is taken after _alloc, which may grow the vector and move its records.
    Observer &observer = observers[static_cast<size_t>(handle)];
    observer.peer_id = peer_id;
    observer.valid = true;
    if (bsp != nullptr) {
        // A new record has leaf -1, so when the position is in no leaf the update below returns
        // early and this row stays zero. Queries still answer visible, because placed_observer
        // rejects a negative leaf before the row is read.
        observer.pvs.assign(static_cast<size_t>(bsp->get_leaf_count()), 0);
        _update_observer_pvs(observer, bsp->point_to_leaf(pos));
    }
    return handle;
}

void VisibilityManager::remove_observer(int32_t handle) { _release(observers, observer_free, handle); }

void VisibilityManager::update_observer_position(int32_t handle, const Vector3 &pos) {
    // Without a map there is no leaf to look up, so the observer stays unplaced.
    if (!in_range(observers, handle) || bsp == nullptr) {
        return;
    }
    Observer &observer = observers[static_cast<size_t>(handle)];
    if (observer.valid) {
        _update_observer_pvs(observer, bsp->point_to_leaf(pos));
    }
}

int32_t VisibilityManager::get_observer_leaf(int32_t handle) const {
    return in_range(observers, handle) ? observers[static_cast<size_t>(handle)].leaf : -1;
}

// The observer whose row answers a query, or null when the answer is "visible" because
// the observer is unknown, removed or not placed.
const VisibilityManager::Observer *VisibilityManager::placed_observer(int32_t observer_handle) const {
    if (!in_range(observers, observer_handle)) {
        return nullptr;
    }
    const Observer &observer = observers[static_cast<size_t>(observer_handle)];
    // Leaf 0 counts as placed; its row is all ones, so it sees each leaf of the map.
    return observer.valid && observer.leaf >= 0 ? &observer : nullptr;
}

bool VisibilityManager::is_leaf_visible_to_observer(int32_t leaf, int32_t observer_handle) const {
    if (bsp == nullptr) {
        return true;
    }
    const Observer *observer = placed_observer(observer_handle);
    if (observer == nullptr) {
        return true;
    }
    // For a placed observer, a leaf outside the row is hidden. This also covers a position for
    // which point_to_leaf gives a negative leaf.
    if (leaf < 0 || static_cast<size_t>(leaf) >= observer->pvs.size()) {
        return false;
    }
    return observer->pvs[static_cast<size_t>(leaf)] != 0;
}

bool VisibilityManager::is_position_visible_to_observer(const Vector3 &pos, int32_t observer_handle) const {
    // The map is checked here as well as in the leaf query, since point_to_leaf is called on it
    // first.
    if (bsp == nullptr) {
        return true;
    }
    return is_leaf_visible_to_observer(bsp->point_to_leaf(pos), observer_handle);
}

// ---- entities and leaf sets -------------------------------------------------------------

std::vector<int32_t> VisibilityManager::_aabb_to_leaves(const AABB &aabb) const {
    if (bsp == nullptr) {
        return {};
    }
    const PackedInt32Array leaves = bsp->get_leaves_in_aabb(aabb);
    return std::vector<int32_t>(leaves.ptr(), leaves.ptr() + leaves.size());
}

bool VisibilityManager::_is_leaf_set_visible(const std::vector<int32_t> &leaves, int32_t observer_handle) const {
    // A box that touches no leaf gives no grounds for hiding it, so it counts as visible.
    if (leaves.empty()) {
        return true;
    }
    const Observer *observer = placed_observer(observer_handle);
    if (observer == nullptr) {
        return true;
    }
    const size_t row = observer->pvs.size();
    for (const int32_t leaf : leaves) {
        // One visible leaf is enough. Leaf sets arrive unchecked from the caller, so each index is
        // tested against the row: with a row of 6, the set -1, 99, 4 is decided by flag 4 alone.
        if (leaf >= 0 && static_cast<size_t>(leaf) < row && observer->pvs[static_cast<size_t>(leaf)] != 0) {
            return true;
        }
    }
    return false;
}

int32_t VisibilityManager::register_entity(const AABB &aabb) {
    const int32_t handle = _alloc(entities, entity_free);
    Entity &entity = entities[static_cast<size_t>(handle)];
    entity.valid = true;
    entity.leaves = _aabb_to_leaves(aabb);
    return handle;
}

void VisibilityManager::unregister_entity(int32_t handle) { _release(entities, entity_free, handle); }

void VisibilityManager::update_entity_aabb(int32_t handle, const AABB &aabb) {
    // A released slot is left alone; otherwise it would hold leaves while sitting on the free
    // list.
    if (in_range(entities, handle) && entities[static_cast<size_t>(handle)].valid) {
        entities[static_cast<size_t>(handle)].leaves = _aabb_to_leaves(aabb);
    }
}

bool VisibilityManager::is_entity_visible_to_observer(int32_t entity_handle, int32_t observer_handle) const {
    if (bsp == nullptr || !in_range(entities, entity_handle)) {
        return true;
    }
    const Entity &entity = entities[static_cast<size_t>(entity_handle)];
    // A handle past the table answers visible above, but a released slot inside it answers false
    // here until it is reused.
    return entity.valid && _is_leaf_set_visible(entity.leaves, observer_handle);
}

int32_t VisibilityManager::register_leaf_set(const PackedInt32Array &leaves) {
    const int32_t handle = _alloc(leaf_sets, leaf_set_free);
    LeafSet &set = leaf_sets[static_cast<size_t>(handle)];
    set.valid = true;
    // The indices are copied as given, duplicates and out-of-range values included; the query
    // skips those that do not fit the row.
    set.leaves.assign(leaves.ptr(), leaves.ptr() + leaves.size());
    return handle;
}

void VisibilityManager::unregister_leaf_set(int32_t handle) { _release(leaf_sets, leaf_set_free, handle); }

bool VisibilityManager::is_leaf_set_visible_to_observer(int32_t set_handle, int32_t observer_handle) const {
    // Follows the entity query: no map or an unknown handle answers visible, a released set does
    // not.
    if (bsp == nullptr || !in_range(leaf_sets, set_handle)) {
        return true;
    }
    const LeafSet &set = leaf_sets[static_cast<size_t>(set_handle)];
    return set.valid && _is_leaf_set_visible(set.leaves, observer_handle);
}

} // namespace godot
