/*
 * Holds one picture as a flat byte array together with the size, format and mipmap flag needed to
 * read it. The static functions hand out images through a counted Ref, while set_data_checked
 * takes the same descriptors and reports by bool whether they were accepted. Pixel access goes
 * through Color, whatever the stored format is.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include <cstdint>

namespace godot {

class Image : public Resource {
	GDCLASS(Image, Resource)

public:
	// The numbers are the engine's own, so an entry must keep its value. FORMAT_MAX is one past
	// the last format: 38 is the highest, so it is 39.
	enum Format {
		FORMAT_L8 = 0,
		FORMAT_LA8 = 1,
		FORMAT_R8 = 2,
		FORMAT_RG8 = 3,
		FORMAT_RGB8 = 4,
		FORMAT_RGBA8 = 5,
		FORMAT_RGBA4444 = 6,
		FORMAT_RGB565 = 7,
		FORMAT_RF = 8,
		FORMAT_RGF = 9,
		FORMAT_RGBF = 10,
		FORMAT_RGBAF = 11,
		FORMAT_RH = 12,
		FORMAT_RGH = 13,
		FORMAT_RGBH = 14,
		FORMAT_RGBAH = 15,
		FORMAT_RGBE9995 = 16,
		FORMAT_DXT1 = 17,
		FORMAT_DXT3 = 18,
		FORMAT_DXT5 = 19,
		FORMAT_RGTC_R = 20,
		FORMAT_RGTC_RG = 21,
		FORMAT_BPTC_RGBA = 22,
		FORMAT_BPTC_RGBF = 23,
		FORMAT_BPTC_RGBFU = 24,
		FORMAT_ETC = 25,
		FORMAT_ETC2_R11 = 26,
		FORMAT_ETC2_R11S = 27,
		FORMAT_ETC2_RG11 = 28,
		FORMAT_ETC2_RG11S = 29,
		FORMAT_ETC2_RGB8 = 30,
		FORMAT_ETC2_RGBA8 = 31,
		FORMAT_ETC2_RGB8A1 = 32,
		FORMAT_ETC2_RA_AS_RG = 33,
		FORMAT_DXT5_RA_AS_RG = 34,
		FORMAT_ASTC_4x4 = 35,
		FORMAT_ASTC_4x4_HDR = 36,
		FORMAT_ASTC_8x8 = 37,
		FORMAT_ASTC_8x8_HDR = 38,
		FORMAT_MAX = 39,
	};

private:
	int32_t _width = 0;
	int32_t _height = 0;
	Format _format = FORMAT_L8;
	// Part of what fixes the length of the data: a 4 x 4 RGBA8 image takes 64 bytes without
	// mipmaps and 64 + 16 + 4 = 84 with them.
	bool _mipmaps = false;
	PackedByteArray _data;

	bool set_data_checked(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format, const PackedByteArray *p_data);
	// Coordinates are signed, so both ends need a test: with a width of 4, x may run from 0 to 3.
	bool valid_pixel(int32_t p_x, int32_t p_y) const;

protected:
	static void _bind_methods();

public:
	static Ref<Image> create(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format);
	static Ref<Image> create_empty(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format);
	static Ref<Image> create_from_data(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format, const PackedByteArray &p_data);

	Error generate_mipmaps(bool p_renormalize = false);
	bool has_mipmaps() const;
	int32_t get_mipmap_count() const;
	int32_t get_width() const;
	int32_t get_height() const;
	Image::Format get_format() const;
	PackedByteArray get_data() const;
	bool is_empty() const;
	void set_pixel(int32_t p_x, int32_t p_y, const Color &p_color);
	Color get_pixel(int32_t p_x, int32_t p_y) const;
};

} // namespace godot
