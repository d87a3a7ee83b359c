#pragma once

namespace standin::detail {

// The initialization level classes are registered at (the binding layer starts at CORE).
void set_current_level(int p_level);
// Drops the classes registered at a level, newest first, as the binding layer does when the level ends.
void unregister_level(int p_level);

} // namespace standin::detail
