/*
 * Holds an image as one byte buffer: the base level first, then, with mipmaps, each smaller level
 * directly after it. The create functions go through set_data_checked, which validates size,
 * format and byte count before it changes a field. The format table drives the rest: data_size
 * computes buffer lengths from it, generate_mipmaps picks the byte or float filter, and the pixel
 * accessors find their offsets and channels with it.
 */
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/core/engine_message.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace godot {

namespace {

constexpr int32_t MAX_WIDTH = 1 << 24;
constexpr int32_t MAX_HEIGHT = 1 << 24;
// A tighter limit than the two sides allow together: 16384x16384 just fits, and an image 16777216
// pixels wide can have at most 16 rows.
constexpr int64_t MAX_PIXELS = 1 << 28;

struct FormatInfo {
	const char *name;
	int pixel_size; // bytes; 0 for the block-compressed formats, which this stand-in does not hold
	// 0 marks formats whose pixels cannot be addressed or filtered here, even where the pixel size
	// is known: RGB565 data can be held, but get_pixel refuses it.
	int channels;
	bool is_float;
};

// Indexed directly by the Image::Format value, so the rows must keep the order of that enum.
const FormatInfo FORMATS[Image::FORMAT_MAX] = {
	{ "Lum8", 1, 1, false }, { "LumAlpha8", 2, 2, false }, { "Red8", 1, 1, false }, { "RedGreen", 2, 2, false },
	{ "RGB8", 3, 3, false }, { "RGBA8", 4, 4, false }, { "RGBA4444", 2, 0, false }, { "RGB565", 2, 0, false },
	{ "RFloat", 4, 1, true }, { "RGFloat", 8, 2, true }, { "RGBFloat", 12, 3, true }, { "RGBAFloat", 16, 4, true },
	{ "RHalf", 2, 0, false }, { "RGHalf", 4, 0, false }, { "RGBHalf", 6, 0, false }, { "RGBAHalf", 8, 0, false },
	{ "RGBE9995", 4, 0, false }, { "DXT1 RGB8", 0, 0, false }, { "DXT3 RGBA8", 0, 0, false }, { "DXT5 RGBA8", 0, 0, false },
	{ "RGTC Red8", 0, 0, false }, { "RGTC RedGreen8", 0, 0, false }, { "BPTC_RGBA", 0, 0, false }, { "BPTC_RGBF", 0, 0, false },
	{ "BPTC_RGBFU", 0, 0, false }, { "ETC", 0, 0, false }, { "ETC2_R11", 0, 0, false }, { "ETC2_R11S", 0, 0, false },
	{ "ETC2_RG11", 0, 0, false }, { "ETC2_RG11S", 0, 0, false }, { "ETC2_RGB8", 0, 0, false }, { "ETC2_RGBA8", 0, 0, false },
	{ "ETC2_RGB8A1", 0, 0, false }, { "ETC2_RA_AS_RG", 0, 0, false }, { "DXT5_RA_AS_RG", 0, 0, false }, { "ASTC_4x4", 0, 0, false },
	{ "ASTC_4x4_HDR", 0, 0, false }, { "ASTC_8x8", 0, 0, false }, { "ASTC_8x8_HDR", 0, 0, false },
};

// Bytes of the base level plus, with mipmaps, every level below it down to 1x1.
int64_t data_size(int32_t p_width, int32_t p_height, Image::Format p_format, bool p_mipmaps, int *r_levels = nullptr) {
	// For 4x2 RGBA8 with mipmaps the levels are 4x2, 2x1 and 1x1, so the size is 32 + 8 + 4 = 44
	// bytes and levels ends at 2, the base not counted.
	int64_t size = 0;
	int64_t w = p_width, h = p_height;
	int levels = 0;
	for (;;) {
		size += w * h * FORMATS[p_format].pixel_size;
		if (!p_mipmaps || (w == 1 && h == 1)) {
			break;
		}
		w = std::max<int64_t>(1, w >> 1);
		h = std::max<int64_t>(1, h >> 1);
		levels++;
	}
	if (r_levels) {
		*r_levels = levels;
	}
	return size;
}

void error(const std::string &p_message) { internal::record_engine_message(p_message); }

// Declared without a body: the byte and float specialisations below supply the code, and another
// channel type would not link.
template <typename C>
C average(C a, C b, C c, C d);
// The bytes add up as int, so four 255s do not wrap. The + 2 rounds to nearest: 1, 1, 2, 2 gives 8
// >> 2 = 2.
template <>
uint8_t average(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return uint8_t((a + b + c + d + 2) >> 2); }
template <>
float average(float a, float b, float c, float d) { return (a + b + c + d) * 0.25f; }

// Treats the first three channels as a normal vector mapped to 0..1 (0..255 for bytes).
template <typename C>
void renormalize(C *p_px, float p_unit) {
	Vector3 n(float(p_px[0]) / p_unit, float(p_px[1]) / p_unit, float(p_px[2]) / p_unit);
	// Maps to -1..1, restores unit length lost in averaging, and maps back. With a unit of 1,
	// (0.5, 0.5, 0.75) becomes (0, 0, 0.5), then (0, 0, 1), and is stored as (0.5, 0.5, 1).
	n = ((n * 2.0f - Vector3(1, 1, 1)).normalized() + Vector3(1, 1, 1)) * 0.5f * p_unit;
	for (int i = 0; i < 3; i++) {
		// Clamped before the cast, since converting an out-of-range float to a byte is undefined.
		// The cast drops the fraction, so 127.5 becomes 127.
		p_px[i] = C(std::clamp(n[i], 0.0f, p_unit));
	}
}

// One level from the one above: each texel averages a 2x2 block; an odd last row or column is dropped.
template <typename C>
void halve(const C *p_src, C *p_dst, int64_t p_width, int64_t p_height, int p_cc, bool p_renormalize, float p_unit) {
	const int64_t dst_w = std::max<int64_t>(p_width >> 1, 1);
	const int64_t dst_h = std::max<int64_t>(p_height >> 1, 1);
	// A side of length 1 has no second texel, so a zero step reads the same one twice. In a 1x4
	// image each result is then the average of two rows.
	const int64_t right = p_width == 1 ? 0 : p_cc;
	const int64_t down = p_height == 1 ? 0 : p_width * p_cc;
	for (int64_t y = 0; y < dst_h; y++) {
		// Steps count channels, not bytes. Target row y starts at source row 2 * y.
		const C *up = p_src + y * 2 * down;
		const C *low = up + down;
		C *dst = p_dst + y * dst_w * p_cc;
		for (int64_t x = 0; x < dst_w; x++) {
			for (int c = 0; c < p_cc; c++) {
				dst[c] = average(up[c], up[c + right], low[c], low[c + right]);
			}
			// renormalize touches three channels; with fewer it would run into the neighbouring
			// texel.
			if (p_renormalize && p_cc >= 3) {
				renormalize(dst, p_unit);
			}
			dst += p_cc;
			up += right * 2;
			low += right * 2;
		}
	}
}

} // namespace

void Image::_bind_methods() {}

// On any failure the image stays as it was (a new one is 0x0 L8 and empty).
bool Image::set_data_checked(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format, const PackedByteArray *p_data) {
	if (p_width <= 0) {
		error("The Image width specified (" + std::to_string(p_width) + " pixels) must be greater than 0 pixels.");
		return false;
	}
	if (p_height <= 0) {
		error("The Image height specified (" + std::to_string(p_height) + " pixels) must be greater than 0 pixels.");
		return false;
	}
	if (p_width > MAX_WIDTH) {
		error("The Image width specified (" + std::to_string(p_width) + " pixels) cannot be greater than " + std::to_string(MAX_WIDTH) + " pixels.");
		return false;
	}
	if (p_height > MAX_HEIGHT) {
		error("The Image height specified (" + std::to_string(p_height) + " pixels) cannot be greater than " + std::to_string(MAX_HEIGHT) + " pixels.");
		return false;
	}
	// Widened before multiplying: 65536x65536 passes both side limits but its product does not fit
	// in 32 bits.
	if (int64_t(p_width) * p_height > MAX_PIXELS) {
		error("Too many pixels for Image. Maximum is " + std::to_string(MAX_WIDTH) + "x" + std::to_string(MAX_HEIGHT) + " = " + std::to_string(MAX_PIXELS) + " pixels.");
		return false;
	}
	// Must come before the format is used as an index into FORMATS.
	if (p_format < 0 || p_format >= FORMAT_MAX) {
		error("The Image format specified (" + std::to_string(int(p_format)) + ") is out of range. See Image's Format enum.");
		return false;
	}
	if (FORMATS[p_format].pixel_size == 0) {
		error(std::string("The stand-in Image does not hold compressed data (") + FORMATS[p_format].name + ").");
		return false;
	}
	int levels = 0;
	const int64_t size = data_size(p_width, p_height, p_format, p_use_mipmaps, &levels);
	// The byte count must match exactly, mipmaps included: 4x4 RGB8 takes 48 bytes without them
	// and 48 + 12 + 3 = 63 with them.
	if (p_data && p_data->size() != size) {
		std::string mipmaps = "without mipmaps";
		if (p_use_mipmaps) {
			mipmaps = levels == 1 ? "with 1 mipmap" : "with " + std::to_string(levels) + " mipmaps";
		}
		error("Expected Image data size of " + std::to_string(p_width) + "x" + std::to_string(p_height) + "x" +
				std::to_string(FORMATS[p_format].pixel_size) + " (" + FORMATS[p_format].name + " " + mipmaps + ") = " +
				std::to_string(size) + " bytes, got " + std::to_string(p_data->size()) + " bytes instead.");
		return false;
	}
	// The checks are all behind us, so the fields change together and keep agreeing with the
	// length of _data.
	_width = p_width;
	_height = p_height;
	_format = p_format;
	_mipmaps = p_use_mipmaps;
	if (p_data) {
		_data = *p_data;
	} else {
		_data = PackedByteArray();
		_data.resize(size);
	}
	return true;
}

Ref<Image> Image::create(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format) {
	return create_empty(p_width, p_height, p_use_mipmaps, p_format);
}

// A refused size or format still returns an object, the empty 0x0 one, so callers detect failure
// with is_empty and not by a null reference. create_from_data behaves the same way.
Ref<Image> Image::create_empty(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format) {
	Ref<Image> image;
	image.instantiate();
	image->set_data_checked(p_width, p_height, p_use_mipmaps, p_format, nullptr);
	return image;
}

Ref<Image> Image::create_from_data(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format, const PackedByteArray &p_data) {
	Ref<Image> image;
	image.instantiate();
	image->set_data_checked(p_width, p_height, p_use_mipmaps, p_format, &p_data);
	return image;
}

// Builds the chain in place, each level from the one above it. The base level is left as it is and
// earlier mipmaps are overwritten. The refusals come before the buffer is touched.
Error Image::generate_mipmaps(bool p_renormalize) {
	const FormatInfo &info = FORMATS[_format];
	if (info.pixel_size == 0) {
		error("Cannot generate mipmaps from compressed image formats.");
		return ERR_UNAVAILABLE;
	}
	// The channel test below would catch this format too; the check here gives it its own message.
	if (_format == FORMAT_RGBA4444) {
		error("Cannot generate mipmaps from RGBA4444 format.");
		return ERR_UNAVAILABLE;
	}
	if (_width == 0 || _height == 0) {
		error("Cannot generate mipmaps with width or height equal to 0.");
		return ERR_UNCONFIGURED;
	}
	if (info.channels == 0) {
		error(std::string("The stand-in Image cannot filter ") + info.name + " data.");
		return ERR_UNAVAILABLE;
	}
	// Resizing keeps the base level at the front; an image that already has mipmaps is this long
	// already.
	_data.resize(data_size(_width, _height, _format, true));
	int64_t src = 0;
	int64_t w = _width, h = _height;
	// For 4x2 RGBA8 the first pass reads at byte 0 and writes 2x1 at byte 32, the second reads
	// there and writes 1x1 at byte 40, and the loop ends.
	while (w > 1 || h > 1) {
		const int64_t dst = src + w * h * info.pixel_size;
		uint8_t *base = _data.ptrw();
		if (info.is_float) {
			halve(reinterpret_cast<float *>(base + src), reinterpret_cast<float *>(base + dst), w, h, info.channels, p_renormalize, 1.0f);
		} else {
			halve(base + src, base + dst, w, h, info.channels, p_renormalize, 255.0f);
		}
		src = dst;
		w = std::max<int64_t>(1, w >> 1);
		h = std::max<int64_t>(1, h >> 1);
	}
	_mipmaps = true;
	return OK;
}

bool Image::has_mipmaps() const { return _mipmaps; }

// Recomputed from the size, without the base level: 4x2 gives 2, and 1x1 gives 0 even with mipmaps
// on.
int32_t Image::get_mipmap_count() const {
	if (!_mipmaps) {
		return 0;
	}
	int levels = 0;
	data_size(_width, _height, _format, true, &levels);
	return levels;
}

int32_t Image::get_width() const { return _width; }
int32_t Image::get_height() const { return _height; }
Image::Format Image::get_format() const { return _format; }
PackedByteArray Image::get_data() const { return _data; }
bool Image::is_empty() const { return _data.is_empty(); }

// Gate for set_pixel and get_pixel: past it the pixel lies inside the base level and the format
// has at least one channel. An empty 0x0 image refuses all coordinates.
bool Image::valid_pixel(int32_t p_x, int32_t p_y) const {
	if (p_x < 0 || p_x >= _width) {
		error("Index p_x = " + std::to_string(p_x) + " is out of bounds (width = " + std::to_string(_width) + ").");
		return false;
	}
	if (p_y < 0 || p_y >= _height) {
		error("Index p_y = " + std::to_string(p_y) + " is out of bounds (height = " + std::to_string(_height) + ").");
		return false;
	}
	if (FORMATS[_format].channels == 0) {
		error(std::string("The stand-in Image cannot address pixels of ") + FORMATS[_format].name + " data.");
		return false;
	}
	return true;
}

// Bytes take the channel times 255, clamped and truncated (0.5 -> 127); L8 stores the brightest of r, g, b.
void Image::set_pixel(int32_t p_x, int32_t p_y, const Color &p_color) {
	if (!valid_pixel(p_x, p_y)) {
		return;
	}
	const FormatInfo &info = FORMATS[_format];
	float channels[4] = { p_color.r, p_color.g, p_color.b, p_color.a };
	// Grey formats do not follow r, g, b, a order: slot 0 takes the brightness, and LA8 reads its
	// alpha from slot 1, where green was.
	if (_format == FORMAT_L8 || _format == FORMAT_LA8) {
		channels[0] = std::max({ p_color.r, p_color.g, p_color.b });
		channels[1] = p_color.a;
	}
	// The offset reaches the base level alone. Existing mipmaps keep their old content until
	// generate_mipmaps runs again.
	uint8_t *px = _data.ptrw() + (int64_t(p_y) * _width + p_x) * info.pixel_size;
	for (int c = 0; c < info.channels; c++) {
		if (info.is_float) {
			std::memcpy(px + c * 4, &channels[c], 4);
		} else {
			const float v = channels[c] * 255.0f;
			// Written so that NaN fails the first test and is stored as 0.
			px[c] = uint8_t(v > 0 ? (v < 255 ? v : 255) : 0);
		}
	}
}

Color Image::get_pixel(int32_t p_x, int32_t p_y) const {
	if (!valid_pixel(p_x, p_y)) {
		return Color();
	}
	const FormatInfo &info = FORMATS[_format];
	const uint8_t *px = _data.ptr() + (int64_t(p_y) * _width + p_x) * info.pixel_size;
	// Channels the format lacks keep these defaults, so a Red8 byte of 255 reads as (1, 0, 0, 1).
	float channels[4] = { 0, 0, 0, 1 };
	for (int c = 0; c < info.channels; c++) {
		if (info.is_float) {
			std::memcpy(&channels[c], px + c * 4, 4);
		} else {
			// Bytes do not round-trip exactly: 0.5 is stored as 127 and reads back as about 0.498.
			channels[c] = px[c] / 255.0f;
		}
	}
	if (_format == FORMAT_L8) {
		return Color(channels[0], channels[0], channels[0], 1);
	}
	if (_format == FORMAT_LA8) {
		return Color(channels[0], channels[0], channels[0], channels[1]);
	}
	return Color(channels[0], channels[1], channels[2], channels[3]);
}

} // namespace godot
