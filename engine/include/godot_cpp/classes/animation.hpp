/*
 * Holds keyframed tracks together with a length and a loop mode. Callers add a track, give it a
 * node path and insert keys through the method for its type. Later calls address tracks and keys
 * by index.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <cstdint>
#include <vector>

namespace godot {

class Animation : public Resource {
	GDCLASS(Animation, Resource)

public:
	enum TrackType {
		TYPE_VALUE = 0,
		TYPE_POSITION_3D = 1,
		TYPE_ROTATION_3D = 2,
		TYPE_SCALE_3D = 3,
		TYPE_BLEND_SHAPE = 4,
		TYPE_METHOD = 5,
		TYPE_BEZIER = 6,
		TYPE_AUDIO = 7,
		TYPE_ANIMATION = 8,
	};

	enum LoopMode {
		LOOP_NONE = 0,
		LOOP_LINEAR = 1,
		LOOP_PINGPONG = 2,
	};

private:
	struct Key {
		double time;
		// A Variant lets one key type hold a Vector3 for a position track and a Quaternion for a
		// rotation track.
		Variant value;
	};
	struct Track {
		TrackType type;
		NodePath path;
		std::vector<Key> keys; // in time order
	};
	// Putting a track ahead of others moves their indices up: adding at 0 turns tracks 0 and 1
	// into 1 and 2.
	std::vector<Track> _tracks;
	// In seconds, and stored apart from the key times.
	float _length = 1.0f;
	LoopMode _loop_mode = LOOP_NONE;

	bool valid_track(int32_t p_track_idx) const;
	// Takes the expected track type and a Variant, so keys of different types can go through one
	// routine.
	int32_t insert_key(int32_t p_track_idx, TrackType p_type, const char *p_type_name, double p_time, const Variant &p_value);

protected:
	static void _bind_methods();

public:
	int32_t add_track(Animation::TrackType p_type, int32_t p_at_position = -1);
	int32_t get_track_count() const;
	Animation::TrackType track_get_type(int32_t p_track_idx) const;
	void track_set_path(int32_t p_track_idx, const NodePath &p_path);
	NodePath track_get_path(int32_t p_track_idx) const;
	int32_t position_track_insert_key(int32_t p_track_idx, double p_time, const Vector3 &p_position);
	int32_t rotation_track_insert_key(int32_t p_track_idx, double p_time, const Quaternion &p_rotation);
	int32_t track_get_key_count(int32_t p_track_idx) const;
	double track_get_key_time(int32_t p_track_idx, int32_t p_key_idx) const;
	Variant track_get_key_value(int32_t p_track_idx, int32_t p_key_idx) const;
	void set_length(float p_time_sec);
	float get_length() const;
	void set_loop_mode(Animation::LoopMode p_loop_mode);
	Animation::LoopMode get_loop_mode() const;
};

} // namespace godot
