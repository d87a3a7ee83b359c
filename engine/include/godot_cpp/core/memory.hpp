#pragma once

#define memnew(m_class) (new m_class)

namespace godot {

// Objects free what they own in their destructors (a Node its children).
template <typename T>
void memdelete(T *p_class) {
	delete p_class;
}

} // namespace godot
