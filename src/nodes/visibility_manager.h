#pragma once

#include <cstdint>
#include <vector>

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

class TessarkBSP;

// Answers, from a map's potentially visible sets alone, whether a leaf, a position, an
// entity box or a leaf set may be seen by an observer. Game servers ask this for every
// client and entity many times a second, so the answers are flag reads on rows and
// leaf lists computed when observers move and entities are updated.
class VisibilityManager : public Node {
    GDCLASS(VisibilityManager, Node)

public:
    VisibilityManager() = default;
    ~VisibilityManager() override;

    int32_t setup(const String &bsp_path, float scale_factor);
    int32_t setup_from_data(const PackedByteArray &pvs_blob, float scale_factor);
    void teardown();
    bool is_ready() const;
    int32_t get_leaf_count() const;
    int32_t add_observer(int32_t peer_id, const Vector3 &pos);
    void remove_observer(int32_t handle);
    void update_observer_position(int32_t handle, const Vector3 &pos);
    int32_t get_observer_leaf(int32_t handle) const;
    bool is_leaf_visible_to_observer(int32_t leaf, int32_t observer_handle) const;
    bool is_position_visible_to_observer(const Vector3 &pos, int32_t observer_handle) const;
    int32_t register_entity(const AABB &aabb);
    void unregister_entity(int32_t handle);
    void update_entity_aabb(int32_t handle, const AABB &aabb);
    bool is_entity_visible_to_observer(int32_t entity_handle, int32_t observer_handle) const;
    int32_t register_leaf_set(const PackedInt32Array &leaves);
    void unregister_leaf_set(int32_t handle);
    bool is_leaf_set_visible_to_observer(int32_t set_handle, int32_t observer_handle) const;

protected:
    static void _bind_methods();

private:
    struct Observer {
        int32_t peer_id = 0;
        int32_t leaf = -1;
        std::vector<uint8_t> pvs; // one flag per leaf: a visibility answer is one byte read
        bool valid = false;
    };

    struct Entity {
        std::vector<int32_t> leaves;
        bool valid = false;
    };

    struct LeafSet {
        std::vector<int32_t> leaves;
        bool valid = false;
    };

    template <typename Record>
    static int32_t _alloc(std::vector<Record> &table, std::vector<int32_t> &free_list);
    template <typename Record>
    static void _release(std::vector<Record> &table, std::vector<int32_t> &free_list, int32_t handle);
    template <typename LoadFn>
    int32_t setup_with(float scale_factor, LoadFn load);
    void _update_observer_pvs(Observer &observer, int32_t new_leaf);
    std::vector<int32_t> _aabb_to_leaves(const AABB &aabb) const;
    bool _is_leaf_set_visible(const std::vector<int32_t> &leaves, int32_t observer_handle) const;
    const Observer *placed_observer(int32_t observer_handle) const;

    TessarkBSP *bsp = nullptr;
    std::vector<Observer> observers;
    std::vector<int32_t> observer_free;
    std::vector<Entity> entities;
    std::vector<int32_t> entity_free;
    std::vector<LeafSet> leaf_sets;
    std::vector<int32_t> leaf_set_free;
};

} // namespace godot
