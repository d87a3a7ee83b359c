shader_type spatial;
// Liquid surface (water, slime, lava): a warped, see-through texture, optionally on a
// swelling surface, with optional shading by depth for hosts that enable it. It draws
// without depth; its depth-only twin puts the surface into the depth buffer.
render_mode unshaded, shadows_disabled, ambient_light_disabled, cull_disabled, depth_draw_never;

uniform sampler2D albedo_texture : source_color, filter_linear_mipmap_anisotropic;
uniform float wave_amplitude : hint_range(0.0, 0.1) = 0.025;
uniform float wave_frequency : hint_range(1.0, 20.0) = 8.0;
uniform float wave_speed : hint_range(0.1, 5.0) = 1.6;
uniform float water_alpha : hint_range(0.0, 1.0) = 0.6;
// The Compatibility renderer draws in sRGB and the others in linear colour, so the default
// follows the renderer; a value the host sets overrides it.
#if CURRENT_RENDERER == RENDERER_COMPATIBILITY
uniform bool linear_output = false;
#else
uniform bool linear_output = true;
#endif
uniform float linear_albedo_scale : hint_range(0.2, 1.0) = 0.55;
uniform int liquid_type : hint_range(0, 2) = 0;
uniform bool depth_effects = false;
uniform sampler2D depth_tex : hint_depth_texture, filter_nearest;
uniform vec3 deep_tint : source_color = vec3(0.04, 0.16, 0.20);
uniform float tint_ceiling : hint_range(0.0, 1.0) = 0.55;
uniform float absorb_distance : hint_range(0.1, 40.0) = 14.0;
uniform float foam_width : hint_range(0.0, 2.0) = 0.35;
uniform float wave_height = 0.0;

varying vec3 wave_normal;

const float WAVE_FREQ = 0.49;
const float WAVE_SPEED = 1.1;
const float WAVE_FREQ2 = 1.13;
const float WAVE_SPEED2 = 0.67;
const float WAVE_MIX2 = 0.4;

// Swell at a world position (y up), within -1 .. 1.
float tessark_water_height(vec3 w) {
	float p1 = TIME * WAVE_SPEED;
	float p2 = TIME * WAVE_SPEED2;
	float h = sin(w.x * WAVE_FREQ + p1) * cos(w.z * WAVE_FREQ + p1)
			+ WAVE_MIX2 * sin(w.z * WAVE_FREQ2 + p2) * cos(w.x * WAVE_FREQ2 - p2);
	return h / (1.0 + WAVE_MIX2);
}

vec3 tessark_water_wave(vec3 vertex, mat4 model) {
	if (wave_height <= 0.0) {
		return vertex;
	}
	vec3 w = (model * vec4(vertex, 1.0)).xyz;
	return vec3(vertex.x, vertex.y + wave_height * tessark_water_height(w), vertex.z);
}

// Normal of the swelling surface from forward differences, blended in only as far as the
// face looks up, so walls of a liquid volume keep their own normals.
vec3 tessark_water_normal(vec3 vertex, vec3 normal, mat4 model) {
	if (wave_height <= 0.0) {
		return normal;
	}
	vec3 w = (model * vec4(vertex, 1.0)).xyz;
	float e = 0.4;
	float h0 = tessark_water_height(w);
	float dx = (tessark_water_height(w + vec3(e, 0.0, 0.0)) - h0) * wave_height / e;
	float dz = (tessark_water_height(w + vec3(0.0, 0.0, e)) - h0) * wave_height / e;
	vec3 waved = normalize(vec3(-dx, 1.0, -dz));
	return normalize(mix(normal, waved, clamp(normal.y, 0.0, 1.0)));
}

// View-space thickness of liquid between this fragment and whatever the depth buffer holds
// behind it; 0 when that lies in front.
float water_thickness(vec2 screen_uv, vec3 view_vertex, mat4 inv_projection) {
	float raw = textureLod(depth_tex, screen_uv, 0.0).r;
#if CURRENT_RENDERER == RENDERER_COMPATIBILITY
	// OpenGL keeps depth in -1 .. 1.
	float ndc_z = raw * 2.0 - 1.0;
#else
	// The Vulkan renderers store reversed depth already in normalised device range.
	float ndc_z = raw;
#endif
	vec4 upos = inv_projection * vec4(screen_uv * 2.0 - 1.0, ndc_z, 1.0);
	float behind = -(upos.xyz / upos.w).z;
	return max(behind + view_vertex.z, 0.0);
}

void vertex() {
	wave_normal = tessark_water_normal(VERTEX, NORMAL, MODEL_MATRIX);
	VERTEX = tessark_water_wave(VERTEX, MODEL_MATRIX);
	NORMAL = wave_normal;
}

void fragment() {
	float speed_mul = 1.0;
	float amp_mul = 1.0;
	if (liquid_type == 1) {
		speed_mul = 0.6;
		amp_mul = 1.2;
	} else if (liquid_type == 2) {
		speed_mul = 0.25;
		amp_mul = 1.6;
	}
	float phase = TIME * wave_speed * speed_mul;
	float amp = wave_amplitude * amp_mul;
	vec2 uv = UV;
	uv.x += sin(uv.y * wave_frequency + phase) * amp;
	uv.y += sin(uv.x * wave_frequency + phase) * amp;

	vec3 albedo = texture(albedo_texture, uv).rgb;
	float alpha = water_alpha;
	if (linear_output) {
		albedo *= linear_albedo_scale;
	}
	if (depth_effects) {
		// Crests facing a fixed light direction read brighter; needs no depth read.
		albedo *= 0.85 + 0.3 * clamp(dot(normalize(wave_normal), normalize(vec3(0.4, 1.0, 0.2))), 0.0, 1.0);
		float thickness = water_thickness(SCREEN_UV, VERTEX, INV_PROJECTION_MATRIX);
		// A reading within 1 % of the view distance is the surface's own depth, not a floor.
		if (thickness > 0.01 * length(VERTEX)) {
			float absorbed = 1.0 - exp(-thickness / max(absorb_distance, 0.001));
			albedo = mix(albedo, deep_tint, absorbed * tint_ceiling);
			alpha = mix(water_alpha, min(water_alpha + 0.18, 0.85), absorbed);
			float foam = 1.0 - smoothstep(0.0, max(foam_width, 0.001), thickness);
			albedo = mix(albedo, vec3(1.0), foam * 0.3);
		}
	}
	ALBEDO = albedo;
	ALPHA = alpha;
	ROUGHNESS = 1.0;
}
