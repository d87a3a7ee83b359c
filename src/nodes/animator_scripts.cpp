/*
 * Compiles each of two built-in GDScript texts at most once per load and hands the same reference
 * to every caller. Both getters go through one helper that picks a slot, fills it on first use
 * under a shared lock and remembers a refusal. Release empties both slots under that lock.
 */
#include "nodes/animator_scripts.h"

#include <mutex>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/string.hpp>

#include "sprite_animator_script.gen.h"
#include "texture_animator_script.gen.h"

namespace tessark {

namespace {

struct SharedScript {
    godot::Ref<godot::GDScript> script;
    bool refused = false;
};

struct SharedScripts {
    std::mutex lock;
    SharedScript sprite;
    SharedScript texture;
};

// Never destroyed: the scripts are let go in release_animator_scripts() while the engine is
// there, not by an exit handler that may run after the engine has gone.
SharedScripts &shared() {
    static SharedScripts *scripts = new SharedScripts;
    return *scripts;
}

// The member pointer picks the slot, so both scripts share this code. The lock stays held during
// the compile, so two threads asking at once cannot both compile.
godot::Ref<godot::GDScript> compiled(SharedScript SharedScripts::*which, const char *source) {
    SharedScripts &all = shared();
    const std::lock_guard<std::mutex> guard(all.lock);
    SharedScript &slot = all.*which;
    if (slot.script.is_null() && !slot.refused) {
        godot::Ref<godot::GDScript> script;
        script.instantiate();
        script->set_source_code(godot::String::utf8(source));
        if (script->reload(false) == godot::OK) {
            slot.script = script;
        } else {
            slot.refused = true;
        }
    }
    return slot.script;
}

} // namespace

godot::Ref<godot::GDScript> sprite_animator_script() {
    return compiled(&SharedScripts::sprite, SPRITE_ANIMATOR_SCRIPT);
}

godot::Ref<godot::GDScript> texture_animator_script() {
    return compiled(&SharedScripts::texture, TEXTURE_ANIMATION_PLAYER_SCRIPT);
}

void release_animator_scripts() {
    SharedScripts &all = shared();
    const std::lock_guard<std::mutex> guard(all.lock);
    // A fresh slot drops the reference and clears the refusal flag together.
    all.sprite = SharedScript();
    all.texture = SharedScript();
}

} // namespace tessark
