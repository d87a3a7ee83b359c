#pragma once

// The programs that the map build hands to the engine: five shader programs for its
// materials and the texture animator script. Each is kept as its own file beside this
// header (shaders/*.gdshader, texture_animator.gd), so the real engine can check it, and
// embedded here at build time as one constant.
//   LIGHTSTYLE_SHADER_CODE          lightmapped surfaces whose light follows the lightstyles
//   LIGHTSTYLE_SHADER_ALPHA_CODE    the same for alpha-tested ("{") textures
//   SKY_SURFACE_SHADER_CODE         sky faces
//   WATER_SHADER_CODE               water, slime and lava surfaces
//   WATER_DEPTH_SHADER_CODE         the depth-only twin of each liquid surface
//   TEXTURE_ANIMATION_PLAYER_SCRIPT cycles the frames of animated textures

#include "lightstyle_alpha_shader.gen.h"
#include "lightstyle_shader.gen.h"
#include "sky_surface_shader.gen.h"
#include "texture_animator_script.gen.h"
#include "water_depth_shader.gen.h"
#include "water_shader.gen.h"
