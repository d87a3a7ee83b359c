shader_type spatial;
// Sky faces show the host's cube map along the view direction, so the sky stays at
// infinity whatever the face's distance; black until the host sets a cube map.
render_mode unshaded, shadows_disabled, ambient_light_disabled, depth_draw_never;

uniform samplerCube sky_cubemap : source_color, hint_default_black;

void fragment() {
	vec3 eye = normalize((INV_VIEW_MATRIX * vec4(-VIEW, 0.0)).xyz);
	// The map's x axis is mirrored on the way into the engine; mirror the lookup back.
	ALBEDO = texture(sky_cubemap, vec3(-eye.x, eye.y, eye.z)).rgb;
}
