/*
 * Wraps a C file handle in a reference-counted object that is obtained through open() and then
 * read into buffers.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cstdint>
#include <cstdio>

namespace godot {

class FileAccess : public RefCounted {
	GDCLASS(FileAccess, RefCounted)

public:
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3,
		// Unlike READ_WRITE, this mode creates the file or truncates an existing one.
		WRITE_READ = 7,
	};

private:
	std::FILE *_file = nullptr;
	uint64_t _length = 0;

protected:
	static void _bind_methods();

public:
	~FileAccess() override;

	static Ref<FileAccess> open(const String &p_path, FileAccess::ModeFlags p_flags);
	// Static because a failed open() yields a null Ref, leaving no object to ask.
	static Error get_open_error();
	uint64_t get_length() const;
	PackedByteArray get_buffer(int64_t p_length) const;
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const;
};

} // namespace godot
