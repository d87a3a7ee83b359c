shader_type spatial;
// Lightmapped surface whose light follows the map's lightstyles at run time: each of the
// face's four style slots has its own raw lightmap layer, weighted by that style's current
// brightness, read from a 64 x 1 strip (COLOR holds each slot's strip coordinate).
render_mode ambient_light_disabled, specular_disabled;

uniform sampler2D albedo_texture : source_color, filter_linear_mipmap_anisotropic;
uniform sampler2D lm_layer0 : filter_linear;
uniform sampler2D lm_layer1 : filter_linear;
uniform sampler2D lm_layer2 : filter_linear;
uniform sampler2D lm_layer3 : filter_linear;
uniform sampler2D lightstyle_tex : filter_nearest;
uniform float overbright = 2.0;
// The Compatibility renderer draws in sRGB and the others in linear colour, so the default
// follows the renderer; a value the host sets overrides it.
#if CURRENT_RENDERER == RENDERER_COMPATIBILITY
uniform bool linear_output = false;
#else
uniform bool linear_output = true;
#endif

varying vec4 style_coords;

vec3 tk_to_srgb(vec3 x) {
	vec3 curve = 1.055 * pow(max(x, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;
	return mix(x * 12.92, curve, step(vec3(0.0031308), x));
}

vec3 tk_to_linear(vec3 x) {
	vec3 curve = pow((max(x, vec3(0.0)) + 0.055) / 1.055, vec3(2.4));
	return mix(x / 12.92, curve, step(vec3(0.04045), x));
}

void vertex() {
	style_coords = COLOR;
}

void fragment() {
	vec4 albedo = texture(albedo_texture, UV);
	vec3 lm = texture(lm_layer0, UV2).rgb * texture(lightstyle_tex, vec2(style_coords.r, 0.5)).r
			+ texture(lm_layer1, UV2).rgb * texture(lightstyle_tex, vec2(style_coords.g, 0.5)).r
			+ texture(lm_layer2, UV2).rgb * texture(lightstyle_tex, vec2(style_coords.b, 0.5)).r
			+ texture(lm_layer3, UV2).rgb * texture(lightstyle_tex, vec2(style_coords.a, 0.5)).r;
	vec3 base = linear_output ? tk_to_srgb(albedo.rgb) : albedo.rgb;
	// Brightnesses may be negative; light never goes below black.
	vec3 lit = clamp(base * lm * overbright, vec3(0.0), vec3(1.0));
	ALBEDO = albedo.rgb;
	EMISSION = linear_output ? tk_to_linear(lit) : lit;
	ROUGHNESS = 1.0;
}
