#pragma once

#include <godot_cpp/classes/gd_script.hpp>
#include <godot_cpp/classes/ref.hpp>

// The two animator scripts that builds attach to their animator nodes: the sprite animator
// (sprite_animator.gd) and the texture animator of a map (texture_animator.gd).
//
// The engine never frees a GDScript compiled at run time, even once no node uses it: every
// compile holds one object and tens of kilobytes until the process ends. A game that builds
// a sprite per explosion would grow without end, so each script is compiled once, by the
// first build that needs it, and every later animator node gets that same script.

namespace tessark {

// The compiled script, or null when its text does not compile. A refused text is not
// compiled again: it is the library's own and the engine gives it the same answer every
// time (and each attempt would hold memory for good). Safe to call from several threads.
godot::Ref<godot::GDScript> sprite_animator_script();
godot::Ref<godot::GDScript> texture_animator_script();

// Lets go of both scripts and of a remembered refusal, so that the engine frees them while
// it is still there (the library is unloaded); nodes that still carry a script keep it.
// The next build compiles again.
void release_animator_scripts();

} // namespace tessark
