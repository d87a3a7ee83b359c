/*
 * Keeps an animation's tracks and their time-ordered keys, plus its length and loop mode. The
 * typed insert functions go through insert_key(), which checks the track's index and type and then
 * replaces or inserts a key. Track accessors go through valid_track(), which records an engine
 * message for a bad index, and then return a fallback value. Track and key indexes are positions
 * in vectors, so an insertion shifts those after it.
 */
#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/core/engine_message.hpp>

#include <cmath>
#include <string>

namespace godot {

namespace {

// Shorter animations are lengthened to this.
constexpr float MIN_LENGTH = 0.001f;
constexpr double CMP_EPSILON = 0.00001;

// The engine's approximate equality of two times.
bool same_time(double p_a, double p_b) {
	// Also catches equal infinities, whose difference below would be NaN and fail the test.
	if (p_a == p_b) {
		return true;
	}
	// The tolerance scales with the first time and never drops below CMP_EPSILON: around 100 it is
	// 0.001, while for times up to 1 it is 0.00001.
	double tolerance = CMP_EPSILON * std::fabs(p_a);
	if (tolerance < CMP_EPSILON) {
		tolerance = CMP_EPSILON;
	}
	return std::fabs(p_a - p_b) < tolerance;
}

} // namespace

void Animation::_bind_methods() {}

bool Animation::valid_track(int32_t p_track_idx) const {
	if (p_track_idx < 0 || size_t(p_track_idx) >= _tracks.size()) {
		internal::record_engine_message("Index p_track = " + std::to_string(p_track_idx) + " is out of bounds (tracks.size() = " + std::to_string(_tracks.size()) + ").");
		return false;
	}
	return true;
}

int32_t Animation::add_track(Animation::TrackType p_type, int32_t p_at_position) {
	// A negative or too large position means append. With two tracks, -1 and 7 both insert at 2,
	// and the caller learns the real position from the result.
	if (p_at_position < 0 || size_t(p_at_position) >= _tracks.size()) {
		p_at_position = int32_t(_tracks.size());
	}
	Track track;
	track.type = p_type;
	// Tracks from this position on move up by one, so indexes to them obtained earlier no longer
	// match.
	_tracks.insert(_tracks.begin() + p_at_position, track);
	return p_at_position;
}

int32_t Animation::get_track_count() const { return int32_t(_tracks.size()); }

Animation::TrackType Animation::track_get_type(int32_t p_track_idx) const {
	// The fallback is also a real track type, so the recorded message is what tells a bad index
	// from a value track.
	return valid_track(p_track_idx) ? _tracks[size_t(p_track_idx)].type : TYPE_VALUE;
}

void Animation::track_set_path(int32_t p_track_idx, const NodePath &p_path) {
	if (valid_track(p_track_idx)) {
		_tracks[size_t(p_track_idx)].path = p_path;
	}
}

NodePath Animation::track_get_path(int32_t p_track_idx) const {
	return valid_track(p_track_idx) ? _tracks[size_t(p_track_idx)].path : NodePath();
}

// Keys stay in time order; a key at a time the track already has (within the engine's
// tolerance) replaces the one there. Keys outside 0..length are kept as given.
int32_t Animation::insert_key(int32_t p_track_idx, TrackType p_type, const char *p_type_name, double p_time, const Variant &p_value) {
	if (!valid_track(p_track_idx)) {
		return -1;
	}
	Track &track = _tracks[size_t(p_track_idx)];
	// A track takes keys of its own type alone; p_type_name serves just the message text.
	if (track.type != p_type) {
		internal::record_engine_message(std::string("Condition \"t->type != ") + p_type_name + "\" is true. Returning: -1");
		return -1;
	}
	// Searches from the end, so adding keys in time order finishes at the first step. With keys at
	// 0, 1 and 2, inserting 1.5 passes the key at 2, stops after the one at 1 and returns 2.
	size_t idx = track.keys.size();
	while (true) {
		// Must come before the ordering test: an existing key a hair earlier than p_time would
		// otherwise count as smaller and gain a near duplicate beside it.
		if (idx > 0 && same_time(track.keys[idx - 1].time, p_time)) {
			// The key keeps its original time; just the value changes.
			track.keys[idx - 1].value = p_value;
			return int32_t(idx - 1);
		}
		// Testing idx == 0 first ends the loop at the front and keeps keys[idx - 1] from being
		// read there.
		if (idx == 0 || track.keys[idx - 1].time < p_time) {
			track.keys.insert(track.keys.begin() + std::ptrdiff_t(idx), Key{ p_time, p_value });
			return int32_t(idx);
		}
		idx--;
	}
}

int32_t Animation::position_track_insert_key(int32_t p_track_idx, double p_time, const Vector3 &p_position) {
	// The vector converts to a Variant implicitly in this call.
	return insert_key(p_track_idx, TYPE_POSITION_3D, "TYPE_POSITION_3D", p_time, p_position);
}

// The quaternion is stored as given, unnormalised.
int32_t Animation::rotation_track_insert_key(int32_t p_track_idx, double p_time, const Quaternion &p_rotation) {
	return insert_key(p_track_idx, TYPE_ROTATION_3D, "TYPE_ROTATION_3D", p_time, p_rotation);
}

int32_t Animation::track_get_key_count(int32_t p_track_idx) const {
	// -1 marks a bad track index, which differs from the 0 of a track without keys.
	return valid_track(p_track_idx) ? int32_t(_tracks[size_t(p_track_idx)].keys.size()) : -1;
}

double Animation::track_get_key_time(int32_t p_track_idx, int32_t p_key_idx) const {
	if (!valid_track(p_track_idx)) {
		return -1;
	}
	const Track &track = _tracks[size_t(p_track_idx)];
	if (p_key_idx < 0 || size_t(p_key_idx) >= track.keys.size()) {
		internal::record_engine_message("Index p_key_idx = " + std::to_string(p_key_idx) + " is out of bounds (tt->positions.size() = " + std::to_string(track.keys.size()) + ").");
		return -1;
	}
	return track.keys[size_t(p_key_idx)].time;
}

Variant Animation::track_get_key_value(int32_t p_track_idx, int32_t p_key_idx) const {
	if (!valid_track(p_track_idx)) {
		return Variant();
	}
	const Track &track = _tracks[size_t(p_track_idx)];
	if (p_key_idx < 0 || size_t(p_key_idx) >= track.keys.size()) {
		internal::record_engine_message("Index p_key_idx = " + std::to_string(p_key_idx) + " is out of bounds (tt->positions.size() = " + std::to_string(track.keys.size()) + ").");
		return Variant();
	}
	return track.keys[size_t(p_key_idx)].value;
}

void Animation::set_length(float p_time_sec) { _length = p_time_sec < MIN_LENGTH ? MIN_LENGTH : p_time_sec; }
float Animation::get_length() const { return _length; }
void Animation::set_loop_mode(Animation::LoopMode p_loop_mode) { _loop_mode = p_loop_mode; }
Animation::LoopMode Animation::get_loop_mode() const { return _loop_mode; }

} // namespace godot
