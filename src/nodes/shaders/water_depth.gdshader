shader_type spatial;
// Invisible depth-only twin of a liquid surface: the liquid itself draws without depth,
// so this pass puts the (optionally swelling) surface into the depth buffer, a touch
// behind the surface so it never hides the liquid's own colour.
render_mode unshaded, shadows_disabled, ambient_light_disabled, cull_disabled, depth_draw_always;

uniform sampler2D depth_tex : hint_depth_texture, filter_nearest;
uniform float depth_push : hint_range(1.0, 1.01) = 1.002;
uniform float wave_height = 0.0;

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

void vertex() {
	VERTEX = tessark_water_wave(VERTEX, MODEL_MATRIX);
	vec4 view = MODELVIEW_MATRIX * vec4(VERTEX, 1.0);
	// Scaling about the camera keeps the screen position and only deepens the depth.
	view.xyz *= depth_push;
	POSITION = PROJECTION_MATRIX * view;
}

void fragment() {
	// Nothing of the colour shows; the pass is drawn for its depth writes alone.
	ALPHA = 0.0 * textureLod(depth_tex, SCREEN_UV, 0.0).r;
}
