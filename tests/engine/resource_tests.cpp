/*
 * Checks how images, image textures, array meshes, materials and scripts behave through the
 * godot-cpp API, down to exact byte counts, rounding and error text. Each test builds its own
 * objects, often with bad input on purpose, then looks at both the state left behind and the
 * messages recorded. The three suite names are aliases of one fixture, so all tests share the same
 * helpers and message log. Messages pile up within a test, so the log is cleared before a step
 * whose exact messages or count matter, while logged() is used where finding a text is enough.
 */
#include "standin_test.hpp"

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/concave_polygon_shape3d.hpp>
#include <godot_cpp/classes/gd_script.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/skin.hpp>
#include <godot_cpp/classes/standard_material3d.hpp>

#include <cstring>

using namespace godot;

namespace {

using ImageTests = StandinTest;
using MeshTests = StandinTest;
using MaterialTests = StandinTest;

// The size is in bytes, not pixels, so callers multiply by the bytes per pixel of their format.
// Several tests pass a size that does not fit the image, to provoke a refusal.
PackedByteArray filled(int64_t p_size, uint8_t p_value) {
	PackedByteArray data;
	data.resize(p_size);
	data.fill(p_value);
	return data;
}

// A unit square in the XY plane facing +Z, split into triangles 0-1-2 and 2-1-3 that share the
// edge between vertices 1 and 2. Slots that are not assigned stay null, which is how a surface
// says it lacks that attribute. Each call builds a new Array, and since Array is a shared
// reference type, tests can change a slot without affecting one another.
Array quad_arrays() {
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = PackedVector3Array({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0) });
	arrays[Mesh::ARRAY_NORMAL] = PackedVector3Array({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
	arrays[Mesh::ARRAY_TEX_UV] = PackedVector2Array({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1) });
	arrays[Mesh::ARRAY_INDEX] = PackedInt32Array({ 0, 1, 2, 2, 1, 3 });
	return arrays;
}

} // namespace

// Each level halves both sides, rounding down but never below 1, until 1x1. For 100x30 the levels
// are 100x30, 50x15, 25x7, 12x3, 6x1, 3x1 and 1x1: 3971 pixels, or 15884 bytes at 4 bytes each.
// The mipmap count leaves out the base level, so that is 6, and a 1x1 image has 0.
TEST_F(ImageTests, MipmapChainsHaveTheEngineSizes) {
	const struct {
		int32_t width, height;
		int32_t mipmaps;
		int64_t bytes;
	} cases[] = { { 64, 64, 6, 21844 }, { 100, 30, 6, 15884 }, { 16, 16, 4, 1364 }, { 4, 1, 2, 28 }, { 1, 1, 0, 4 } };
	for (const auto &c : cases) {
		Ref<Image> image = Image::create_from_data(c.width, c.height, false, Image::FORMAT_RGBA8, filled(int64_t(c.width) * c.height * 4, 9));
		ASSERT_EQ(image->generate_mipmaps(), OK);
		EXPECT_TRUE(image->has_mipmaps());
		EXPECT_EQ(image->get_mipmap_count(), c.mipmaps) << c.width << "x" << c.height;
		EXPECT_EQ(image->get_data().size(), c.bytes) << c.width << "x" << c.height;
		// Feeding the chain back with the mipmap flag set shows that creation expects the same
		// total size that generation produced; any other size would give an empty image.
		EXPECT_EQ(Image::create_from_data(c.width, c.height, true, Image::FORMAT_RGBA8, image->get_data())->is_empty(), false);
	}
}

TEST_F(ImageTests, MipmapsAverageTwoByTwoBlocks) {
	Ref<Image> image = Image::create_from_data(2, 2, false, Image::FORMAT_L8, PackedByteArray({ 0, 10, 20, 31 }));
	image->generate_mipmaps();
	// The four base pixels take bytes 0 to 3, so byte 4 is the single 1x1 level. The sum is 61,
	// and (61 + 2) / 4 gives 15 in integer arithmetic.
	EXPECT_EQ(image->get_data()[4], (0 + 10 + 20 + 31 + 2) / 4);

	Ref<Image> floats = Image::create(2, 1, false, Image::FORMAT_RF);
	floats->set_pixel(0, 0, Color(1.0f, 0, 0));
	floats->set_pixel(1, 0, Color(2.0f, 0, 0));
	floats->generate_mipmaps();
	// Two 4-byte floats form the base level and the 1x1 level adds one more, hence 12 bytes with
	// the average at offset 8. Float formats keep the fraction: (1 + 2) / 2 is 1.5. A 2x1 image
	// also shows averaging when one side is already 1.
	const PackedByteArray data = floats->get_data();
	ASSERT_EQ(data.size(), 12);
	EXPECT_EQ(data.decode_float(8), 1.5);
}

// A failed creation still returns a non-null reference, so callers must test is_empty() and not
// only is_valid(). The failed image falls back to zero size and format L8, not the format that was
// asked for.
TEST_F(ImageTests, WrongSizedDataGivesAValidEmptyImage) {
	Ref<Image> image = Image::create_from_data(4, 4, false, Image::FORMAT_RGBA8, filled(10, 0));
	ASSERT_TRUE(image.is_valid());
	EXPECT_TRUE(image->is_empty());
	EXPECT_EQ(image->get_width(), 0);
	EXPECT_EQ(image->get_format(), Image::FORMAT_L8);
	EXPECT_TRUE(logged("Expected Image data size of 4x4x4 (RGBA8 without mipmaps) = 64 bytes, got 10 bytes instead."));

	EXPECT_TRUE(Image::create_from_data(0, 4, false, Image::FORMAT_RGB8, PackedByteArray())->is_empty());
	EXPECT_TRUE(logged("The Image width specified (0 pixels) must be greater than 0 pixels."));
	// The matching case: 2 x 2 pixels at 3 bytes each is exactly 12 bytes, so the image is
	// accepted.
	EXPECT_FALSE(Image::create_from_data(2, 2, false, Image::FORMAT_RGB8, filled(12, 0))->is_empty());
}

TEST_F(ImageTests, PixelsAreStoredInTheFormat) {
	// RF stores one 4-byte float per pixel, so 64 pixels take 256 bytes and pixel 3 begins at byte
	// 12. Green and blue are dropped.
	Ref<Image> rf = Image::create(64, 1, false, Image::FORMAT_RF);
	rf->set_pixel(3, 0, Color(0.25f, 0.9f, 0.9f));
	const PackedByteArray data = rf->get_data();
	ASSERT_EQ(data.size(), 256);
	EXPECT_EQ(data.decode_float(12), 0.25);

	Ref<Image> rgb = Image::create_empty(1, 1, false, Image::FORMAT_RGB8);
	// Eight-bit channels are clamped and then truncated, not rounded: 0.5 * 255 = 127.5 is stored
	// as 127, and 2.0 as 255. Reading the pixel back therefore gives 127/255 and not 0.5.
	rgb->set_pixel(0, 0, Color(0.5f, 1.0f, 2.0f));
	EXPECT_EQ(rgb->get_data(), PackedByteArray({ 127, 255, 255 }));
	EXPECT_EQ(rgb->get_pixel(0, 0), Color(127 / 255.0f, 1, 1));

	Ref<Image> l8 = Image::create_empty(1, 1, false, Image::FORMAT_L8);
	// L8 keeps the largest channel, not the mean or a weighted luminance: 0.6 * 255 = 153, while
	// the mean of 0.4 would give 102.
	l8->set_pixel(0, 0, Color(0.2f, 0.6f, 0.4f));
	EXPECT_EQ(l8->get_data()[0], 153);
	rgb->set_pixel(1, 0, Color());
	EXPECT_TRUE(logged("Index p_x = 1 is out of bounds (width = 1)."));
}

TEST_F(ImageTests, TextureUpdateKeepsTheObjectAndChecksTheImage) {
	// One byte where 64 are needed yields an empty image, and a texture made from an empty image
	// is a null reference, unlike the image itself.
	EXPECT_TRUE(ImageTexture::create_from_image(Image::create_from_data(4, 4, false, Image::FORMAT_RGBA8, filled(1, 0))).is_null());
	EXPECT_TRUE(logged("Invalid image: image is empty"));

	Ref<ImageTexture> texture = ImageTexture::create_from_image(Image::create_from_data(2, 2, false, Image::FORMAT_RGBA8, filled(16, 1)));
	ASSERT_TRUE(texture.is_valid());
	const uint64_t id = texture->get_instance_id();
	// Each image differs from the 2x2 RGBA8 texture without mipmaps in just one respect: size,
	// format or mipmaps. Its byte count fits its own layout (the last is 16 + 4 = 20), so the
	// refusal comes from update() and not from image creation.
	const struct {
		Ref<Image> image;
		const char *message;
	} refused[] = {
		{ Image::create_from_data(4, 2, false, Image::FORMAT_RGBA8, filled(32, 2)), "The new image dimensions must match the texture size." },
		{ Image::create_from_data(2, 2, false, Image::FORMAT_RGB8, filled(12, 2)), "The new image format must match the texture's image format." },
		{ Image::create_from_data(2, 2, true, Image::FORMAT_RGBA8, filled(20, 2)), "The new image mipmaps configuration must match the texture's image mipmaps configuration" },
	};
	// Clearing first ties the message to this case. The first byte must still be 1, since the
	// refused images are filled with 2.
	for (const auto &c : refused) {
		standin::clear_engine_messages();
		texture->update(c.image);
		EXPECT_TRUE(logged(c.message)) << c.message;
		EXPECT_EQ(texture->get_image()->get_data()[0], 1);
	}
	// One held image until an update replaces it; the image given is copied, not held.
	const Ref<Image> given = Image::create_from_data(2, 2, false, Image::FORMAT_RGBA8, filled(16, 7));
	// Taken before the update so the old image can be compared afterwards. It still reads 1 while
	// the texture reads 7, so an update swaps in another image and does not write into the one
	// already handed out.
	const Ref<Image> held = texture->get_image();
	EXPECT_TRUE(texture->get_image() == held);
	texture->update(given);
	EXPECT_EQ(texture->get_instance_id(), id);
	EXPECT_FALSE(texture->get_image() == held || texture->get_image() == given);
	EXPECT_EQ(held->get_data()[0], 1);
	EXPECT_EQ(texture->get_image()->get_data()[0], 7);

	Ref<Texture2D> as_base = texture;
	// Unlike update(), set_image() may change size and format (8 x 4 x 3 = 96 bytes). The
	// base-class reference sees the new width because it points to the same object.
	texture->set_image(Image::create_from_data(8, 4, false, Image::FORMAT_RGB8, filled(96, 0)));
	EXPECT_EQ(as_base->get_width(), 8);
	EXPECT_EQ(texture->get_format(), Image::FORMAT_RGB8);
}

TEST_F(MeshTests, SurfacesFromArraysAreCheckedAndKeptAsTheEngineKeepsThem) {
	Ref<ArrayMesh> mesh;
	mesh.instantiate();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, quad_arrays());
	ASSERT_EQ(mesh->get_surface_count(), 1);
	EXPECT_EQ(mesh->surface_get_array_len(0), 4);
	EXPECT_EQ(mesh->surface_get_array_index_len(0), 6);
	EXPECT_EQ(mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
	// The format names the tangents the engine made and its storage version (bit 35).
	EXPECT_EQ(int64_t(mesh->surface_get_format(0)), int64_t(Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_NORMAL | Mesh::ARRAY_FORMAT_TANGENT | Mesh::ARRAY_FORMAT_TEX_UV | Mesh::ARRAY_FORMAT_INDEX) | (int64_t(1) << 35));
	const Array back = mesh->surface_get_arrays(0);
	// One entry for each array slot, present or not. Slots the surface does not have, such as
	// colour here, come back as null and not as empty arrays.
	EXPECT_EQ(back.size(), 13);
	EXPECT_EQ(back[Mesh::ARRAY_INDEX], quad_arrays()[Mesh::ARRAY_INDEX]);
	EXPECT_EQ(back[Mesh::ARRAY_COLOR].get_type(), Variant::NIL);

	// Refusals as the engine reports them: the slot's own condition, then the two lines of the
	// layers above it.
	const auto with = [](int p_slot, const Variant &p_value) {
		Array a = quad_arrays();
		a[p_slot] = p_value;
		return a;
	};
	// One slot fewer than the 13 that ARRAY_MAX stands for.
	Array too_short = quad_arrays();
	too_short.resize(12);
	// Sixteen indices for four vertices means four bones per vertex, so sixteen weights are needed
	// and the four given are too few.
	Array weights_short = with(Mesh::ARRAY_BONES, PackedInt32Array({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
	weights_short[Mesh::ARRAY_WEIGHTS] = PackedFloat32Array({ 1, 0, 0, 0 });
	const std::string format = "Invalid array format for surface.";
	const std::string failed = "Condition \"err != OK\" is true.";
	const struct {
		Array arrays;
		std::vector<std::string> messages;
	} refused[] = {
		{ too_short, { "Condition \"p_arrays.size() != ARRAY_MAX\" is true." } },
		{ with(Mesh::ARRAY_VERTEX, PackedVector3Array()), { "Condition \"array_len == 0\" is true. Returning: ERR_INVALID_DATA", failed } },
		{ with(Mesh::ARRAY_VERTEX, PackedFloat32Array({ 1, 2, 3 })), { "Vertex array must be a PackedVector2Array or PackedVector3Array.", failed } },
		{ with(Mesh::ARRAY_NORMAL, PackedVector3Array({ Vector3() })), { "Condition \"array.size() != p_vertex_array_len\" is true. Returning: ERR_INVALID_PARAMETER", format, failed } },
		{ with(Mesh::ARRAY_NORMAL, PackedVector2Array({ Vector2(), Vector2(), Vector2(), Vector2() })), { "Condition \"p_arrays[ai].get_type() != Variant::PACKED_VECTOR3_ARRAY\" is true. Returning: ERR_INVALID_PARAMETER", format, failed } },
		{ with(Mesh::ARRAY_TANGENT, PackedFloat32Array({ 1, 0, 0, 1 })), { "Condition \"array.size() != p_vertex_array_len * 4\" is true. Returning: ERR_INVALID_PARAMETER", format, failed } },
		{ with(Mesh::ARRAY_COLOR, PackedInt32Array({ 1 })), { "Condition \"p_arrays[ai].get_type() != Variant::PACKED_COLOR_ARRAY\" is true. Returning: ERR_INVALID_PARAMETER", format, failed } },
		{ with(Mesh::ARRAY_TEX_UV, PackedVector2Array({ Vector2() })), { "Condition \"array.size() != p_vertex_array_len\" is true. Returning: ERR_INVALID_PARAMETER", format, failed } },
		{ with(Mesh::ARRAY_BONES, PackedFloat32Array({ 0 })), { "Bones array must be a PackedInt32Array.", failed } },
		{ weights_short, { "Condition \"array.size() != (int32_t)(p_vertex_array_len * bone_count)\" is true. Returning: ERR_INVALID_PARAMETER", format, failed } },
		{ with(Mesh::ARRAY_INDEX, PackedVector3Array()), { "Condition \"p_arrays[ai].get_type() != Variant::PACKED_INT32_ARRAY\" is true. Returning: ERR_INVALID_PARAMETER", format, failed } },
		{ with(Mesh::ARRAY_INDEX, PackedInt32Array()), { "index_array_len==NO_INDEX_ARRAY", "Parameter \"iw\" is null.", format, failed } },
	};
	// The whole message list is compared, so a missing, extra or reordered message fails the case.
	// The first message labels the failing case in the output.
	for (const auto &c : refused) {
		standin::clear_engine_messages();
		mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, c.arrays);
		EXPECT_EQ(standin::engine_messages(), c.messages) << c.messages[0];
	}
	standin::clear_engine_messages();
	mesh->add_surface_from_arrays(Mesh::PrimitiveType(7), quad_arrays());
	EXPECT_EQ(standin::engine_messages(), (std::vector<std::string>{ "Index p_primitive = 7 is out of bounds (RenderingServer::PRIMITIVE_MAX = 5).", failed }));
	// Only the quad added at the start is there; none of the refused calls left a partial surface
	// behind.
	EXPECT_EQ(mesh->get_surface_count(), 1);

	Ref<ConcavePolygonShape3D> shape = mesh->create_trimesh_shape();
	ASSERT_TRUE(shape.is_valid());
	// The shape holds plain triangle corners with the indices resolved, so four vertices become
	// six points. Indices 0,1,2,2,1,3 put vertex 2, at (0, 1, 0), in position 3 and vertex 3, at
	// (1, 1, 0), in position 5.
	const PackedVector3Array faces = shape->get_faces();
	ASSERT_EQ(faces.size(), 6);
	EXPECT_EQ(faces[3], Vector3(0, 1, 0));
	EXPECT_EQ(faces[5], Vector3(1, 1, 0));

	Ref<ArrayMesh> empty;
	empty.instantiate();
	standin::clear_engine_messages();
	// A mesh without surfaces gives a null shape silently, so callers must check the result; the
	// log will not tell them.
	EXPECT_TRUE(empty->create_trimesh_shape().is_null());
	EXPECT_TRUE(standin::engine_messages().empty());
}

// The 256th surface is still accepted and the 257th is refused with one message, leaving the count
// unchanged. The check after the loop relies on the log being empty when the test starts.
TEST_F(MeshTests, AMeshRefusesSurfacesPastTheEngineLimit) {
	Ref<ArrayMesh> mesh;
	mesh.instantiate();
	for (int i = 0; i < 256; i++) {
		mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, quad_arrays());
	}
	EXPECT_TRUE(standin::engine_messages().empty());
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, quad_arrays());
	EXPECT_EQ(mesh->get_surface_count(), 256);
	ASSERT_EQ(standin::engine_messages().size(), 1u);
	EXPECT_EQ(standin::engine_messages()[0], "Condition \"surfaces.size() == RenderingServer::MAX_MESH_SURFACES\" is true.");
}

TEST_F(MeshTests, ArraysComeBackFromTheEnginesStorage) {
	// The inputs are picked to show what storage loses: a zero normal, colours outside 0 to 1 or
	// just below a step, a third texture coordinate, and weights that do not fit 16 bits exactly.
	Array arrays = quad_arrays();
	arrays[Mesh::ARRAY_NORMAL] = PackedVector3Array({ Vector3(0.6f, 0.8f, 0), Vector3(0, 0, 1), Vector3(), Vector3(0, 0, 1) });
	arrays[Mesh::ARRAY_COLOR] = PackedColorArray({ Color(0.5f / 64, 1.5f / 64, 0.999f, 0.002f), Color(2, -1, 0.5f, 1), Color(), Color() });
	arrays[Mesh::ARRAY_TEX_UV2] = PackedVector3Array({ Vector3(0.5f, 0.25f, 9), Vector3(), Vector3(), Vector3() });
	arrays[Mesh::ARRAY_BONES] = PackedInt32Array({ 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
	arrays[Mesh::ARRAY_WEIGHTS] = PackedFloat32Array({ 0.3f, 0.3f, 0.2f, 0.2f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 });
	Ref<ArrayMesh> mesh;
	mesh.instantiate();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
	ASSERT_EQ(mesh->get_surface_count(), 1);
	const Array back = mesh->surface_get_arrays(0);

	// Normals and tangents: two 16-bit octahedral coordinates each (values read from Godot 4.6).
	const PackedVector3Array normals = back[Mesh::ARRAY_NORMAL];
	EXPECT_NEAR(normals[0].x, 0.599996567f, 1e-6f);
	EXPECT_NEAR(normals[0].y, 0.800002515f, 1e-6f);
	EXPECT_NEAR(normals[0].z, 0.000064090f, 1e-6f);
	// Zero cannot be stored exactly: it maps to 0.5 * 65535 = 32767.5, is cut to 32767, and
	// decodes to -1/65535, about -0.000015259. That is why these checks use measured values with
	// small tolerances and not the input.
	EXPECT_NEAR(normals[1].x, -0.000015259f, 1e-8f);
	EXPECT_EQ(normals[2], Vector3(0, 0, -1)); // a zero normal has no direction to keep
	const PackedFloat32Array tangents = back[Mesh::ARRAY_TANGENT];
	ASSERT_EQ(tangents.size(), 16);
	// Tangents take four floats per vertex, x, y, z and a sign, so these eight values cover
	// vertices 0 and 1. No tangents were supplied; they were generated.
	const float made[8] = { -0.72957688f, 0.54706043f, 0.41041741f, 1, -0.0000152593f, -1, 0.0000152593f, 1 };
	for (int i = 0; i < 8; i++) {
		EXPECT_NEAR(tangents[i], made[i], 1e-5f) << i;
	}
	// Colours: 8 bits, truncated and clamped; weights: 16 bits, truncated.
	const PackedColorArray colours = back[Mesh::ARRAY_COLOR];
	// Red is 0.5 / 64 * 255 = 1.99, cut to 1; green is 5.98, cut to 5; blue is 254.7, cut to 254;
	// alpha is 0.51, cut to 0. Rounding would give 2, 6, 255 and 1.
	EXPECT_EQ(colours[0], Color(float(1 / 255.0), float(5 / 255.0), float(254 / 255.0), 0));
	EXPECT_EQ(colours[1], Color(1, 0, float(127 / 255.0), 1));
	const PackedFloat32Array weights = back[Mesh::ARRAY_WEIGHTS];
	// 0.3 * 65535 = 19660.5 is cut to 19660, while 0.2 * 65535 is exactly 13107 and so survives
	// unchanged. Entry 4 is the first weight of the second vertex.
	EXPECT_EQ(weights[0], float(19660 / 65535.0));
	EXPECT_EQ(weights[2], 0.2f);
	EXPECT_EQ(weights[4], 1.0f);
	// Texture coordinates may come as 3-vectors; the engine keeps two components.
	const PackedVector2Array uv2 = back[Mesh::ARRAY_TEX_UV2];
	EXPECT_EQ(uv2[0], Vector2(0.5f, 0.25f));
	EXPECT_EQ(PackedInt32Array(back[Mesh::ARRAY_BONES])[3], 4);

	// A given tangent keeps its sign.
	Array signed_tangents = quad_arrays();
	// The first vertex has sign -1 and the others +1. The third vertex, whose x is read at index
	// 8, has a slanted direction to check the precision away from the axes.
	signed_tangents[Mesh::ARRAY_TANGENT] = PackedFloat32Array({ 1, 0, 0, -1, 1, 0, 0, 1, 0.6f, 0, 0.8f, 1, 1, 0, 0, 1 });
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, signed_tangents);
	const PackedFloat32Array kept = mesh->surface_get_arrays(1)[Mesh::ARRAY_TANGENT];
	EXPECT_NEAR(kept[0], 1.0f, 1e-6f);
	EXPECT_NEAR(kept[2], -0.00004577846f, 1e-7f);
	EXPECT_EQ(kept[3], -1.0f);
	EXPECT_NEAR(kept[8], 0.59997612f, 1e-6f);

	// Plane vertices mark the surface as 2D; no vertices at all is reported but kept.
	Array flat;
	flat.resize(Mesh::ARRAY_MAX);
	flat[Mesh::ARRAY_VERTEX] = PackedVector2Array({ Vector2(), Vector2(1, 0), Vector2(0, 1) });
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, flat);
	EXPECT_TRUE(int64_t(mesh->surface_get_format(2)) & Mesh::ARRAY_FLAG_USE_2D_VERTICES);
	Array none;
	none.resize(Mesh::ARRAY_MAX);
	standin::clear_engine_messages();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, none);
	EXPECT_TRUE(logged("Mesh created without vertex array."));
	// The flag declares the missing vertices intentional, so this call adds no message and the
	// count stays at the one from the call before. Both surfaces are kept, which with the quad,
	// the signed tangents and the flat one makes 5.
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, none, {}, {}, Mesh::ARRAY_FLAG_USES_EMPTY_VERTEX_ARRAY);
	EXPECT_EQ(standin::engine_messages().size(), 1u);
	EXPECT_EQ(mesh->get_surface_count(), 5);
}

// Adding a surface does not check index values: index 7 with only four vertices is accepted. The
// error appears only when the trimesh shape is built, which then returns null for the whole mesh.
TEST_F(MeshTests, AnIndexPastTheVerticesLeavesNoTrimeshShape) {
	Array arrays = quad_arrays();
	arrays[Mesh::ARRAY_INDEX] = PackedInt32Array({ 0, 1, 2, 0, 1, 7 });
	Ref<ArrayMesh> mesh;
	mesh.instantiate();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
	ASSERT_EQ(mesh->get_surface_count(), 1);
	EXPECT_TRUE(mesh->create_trimesh_shape().is_null());
	EXPECT_EQ(standin::engine_messages(), (std::vector<std::string>{ "Condition \"index >= vc\" is true. Returning: Ref<TriangleMesh>()" }));
}

// Overrides are added from weakest to strongest without removing the earlier ones, so each step
// shows which wins: the mesh's own surface material, then the instance's surface override, then
// the material override for the whole instance.
TEST_F(MeshTests, ActiveMaterialPrefersOverrides) {
	Ref<ArrayMesh> mesh;
	mesh.instantiate();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, quad_arrays());
	Ref<StandardMaterial3D> own, surface, whole;
	own.instantiate();
	surface.instantiate();
	whole.instantiate();
	mesh->surface_set_material(0, own);
	// The mesh has only surface 0, so this is refused.
	mesh->surface_set_material(1, own);
	EXPECT_TRUE(logged("out of bounds"));

	MeshInstance3D *mi = memnew(MeshInstance3D);
	EXPECT_TRUE(mi->get_skeleton_path().is_empty());
	EXPECT_TRUE(mi->get_skin().is_null());
	EXPECT_EQ(mi->get_cast_shadows_setting(), GeometryInstance3D::SHADOW_CASTING_SETTING_ON);
	EXPECT_EQ(mi->get_layer_mask(), 1u);
	mi->set_mesh(mesh);
	EXPECT_TRUE(mi->get_active_material(0) == own.ptr());
	mi->set_surface_override_material(0, surface);
	EXPECT_TRUE(mi->get_active_material(0) == surface.ptr());
	mi->set_material_override(whole);
	EXPECT_TRUE(mi->get_active_material(0) == whole.ptr());
	// The whole-instance override is returned even for a surface index the mesh does not have.
	EXPECT_TRUE(mi->get_active_material(5) == whole.ptr());
	// Nodes are not reference counted, so the instance must be freed by hand; the mesh and
	// materials are released by their Ref handles.
	memdelete(mi);
}

TEST_F(MaterialTests, StandardMaterialDefaultsAndChecks) {
	Ref<StandardMaterial3D> m;
	m.instantiate();
	EXPECT_EQ(m->get_shading_mode(), BaseMaterial3D::SHADING_MODE_PER_PIXEL);
	EXPECT_EQ(m->get_transparency(), BaseMaterial3D::TRANSPARENCY_DISABLED);
	EXPECT_EQ(m->get_texture_filter(), BaseMaterial3D::TEXTURE_FILTER_LINEAR_WITH_MIPMAPS);
	EXPECT_EQ(m->get_albedo(), Color(1, 1, 1, 1));
	EXPECT_EQ(m->get_specular(), 0.5f);
	EXPECT_EQ(m->get_detail_uv(), BaseMaterial3D::DETAIL_UV_1);

	Ref<ImageTexture> t = ImageTexture::create_from_image(Image::create(1, 1, false, Image::FORMAT_RGBA8));
	m->set_texture(StandardMaterial3D::TEXTURE_DETAIL_ALBEDO, t);
	// Assigning a detail texture does not switch the detail feature on; that has to be enabled
	// separately.
	EXPECT_FALSE(m->get_feature(BaseMaterial3D::FEATURE_DETAIL));
	EXPECT_TRUE(m->get_texture(BaseMaterial3D::TEXTURE_DETAIL_ALBEDO) == t.ptr());

	// 127 is the highest priority accepted. The call with 128 is refused and leaves 127 in place,
	// with no clamping involved.
	m->set_render_priority(127);
	m->set_render_priority(128);
	EXPECT_TRUE(logged("Condition \"p_priority > RENDER_PRIORITY_MAX\" is true."));
	EXPECT_EQ(m->get_render_priority(), 127);

	Ref<GDScript> script;
	script.instantiate();
	script->set_source_code("extends Node\n");
	// Setting the source only stores the text. The script cannot be instantiated until reload()
	// has compiled it.
	EXPECT_FALSE(script->can_instantiate());
	EXPECT_EQ(script->reload(), OK);
	EXPECT_TRUE(script->can_instantiate());
	EXPECT_EQ(script->get_source_code(), String("extends Node\n"));
	// A test can have the stand-in refuse scripts, as the engine refuses a text with errors.
	standin::set_scripts_compile(false);
	// A failed reload also takes away the earlier success: the script could be instantiated before
	// this call and cannot be after it.
	EXPECT_EQ(script->reload(), ERR_PARSE_ERROR);
	EXPECT_FALSE(script->can_instantiate());
	// The switch takes no script and so is not tied to this object. It is turned back on before
	// the last reload, which then compiles the same unchanged source.
	standin::set_scripts_compile(true);
	EXPECT_EQ(script->reload(), OK);
}
