#pragma once

#include <cstdint>

namespace standin::detail {

// Objects queue_free() asked for; freed by flush_queued_frees() (or when the process ends).
void queue_free(uint64_t p_instance_id);

} // namespace standin::detail
