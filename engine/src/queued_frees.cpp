#include "queued_frees.hpp"

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <standin/inspect.hpp>

#include <algorithm>
#include <vector>

namespace {

// Frees what is still queued when the process ends, so that a test that never flushes leaks nothing.
struct Queue {
	std::vector<uint64_t> ids;
	~Queue() { standin::flush_queued_frees(); }
};

Queue &queue() {
	static Queue q;
	return q;
}

} // namespace

namespace standin {

void flush_queued_frees() {
	// Ids, not pointers: a queued node may already be gone with its parent.
	std::vector<uint64_t> ids;
	ids.swap(queue().ids);
	for (uint64_t id : ids) {
		godot::memdelete(godot::ObjectDB::get_instance(id));
	}
}

namespace detail {

void queue_free(uint64_t p_instance_id) {
	std::vector<uint64_t> &ids = queue().ids;
	if (std::find(ids.begin(), ids.end(), p_instance_id) == ids.end()) {
		ids.push_back(p_instance_id);
	}
}

} // namespace detail
} // namespace standin
