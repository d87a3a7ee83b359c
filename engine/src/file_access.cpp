/*
 * Reads host files through C stdio. open checks the mode, then the path, then hands back an object
 * that owns the handle until its destructor closes it. The outcome of open is also kept in one
 * value shared by all files, which get_open_error returns; reads leave it alone.
 */
#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/core/engine_message.hpp>
#include <standin/inspect.hpp>

#include <sys/stat.h>

namespace godot {

namespace {

Error last_open_error = OK;

} // namespace

void FileAccess::_bind_methods() {}

FileAccess::~FileAccess() {
	if (_file) {
		std::fclose(_file);
	}
}

// Host paths only: nothing here maps res:// or user://.
Ref<FileAccess> FileAccess::open(const String &p_path, FileAccess::ModeFlags p_flags) {
	if (p_flags != READ) {
		internal::record_engine_message("The stand-in FileAccess only opens files for reading.");
		last_open_error = ERR_UNAVAILABLE;
		return Ref<FileAccess>();
	}
	const std::string path = standin::to_utf8(p_path);
	struct stat st;
	if (path.empty() || ::stat(path.c_str(), &st) != 0) {
		last_open_error = ERR_FILE_NOT_FOUND;
		return Ref<FileAccess>();
	}
	// On Linux fopen with "rb" can succeed on a directory, so directories are turned away first.
	if (S_ISDIR(st.st_mode)) {
		last_open_error = ERR_FILE_CANT_OPEN;
		return Ref<FileAccess>();
	}
	std::FILE *file = std::fopen(path.c_str(), "rb");
	if (!file) {
		last_open_error = ERR_FILE_CANT_OPEN;
		return Ref<FileAccess>();
	}
	Ref<FileAccess> fa;
	fa.instantiate();
	fa->_file = file;
	// This is the size seen at open; later growth of the file does not change it.
	fa->_length = uint64_t(st.st_size);
	last_open_error = OK;
	return fa;
}

Error FileAccess::get_open_error() { return last_open_error; }

uint64_t FileAccess::get_length() const { return _length; }

PackedByteArray FileAccess::get_buffer(int64_t p_length) const {
	PackedByteArray data;
	if (p_length < 0) {
		internal::record_engine_message("Length of buffer cannot be smaller than 0.");
		return data;
	}
	data.resize(p_length);
	const uint64_t got = p_length > 0 ? get_buffer(data.ptrw(), uint64_t(p_length)) : 0;
	// Shrinks the buffer to what was read: asking for 100 bytes with 40 left returns 40.
	data.resize(int64_t(got));
	return data;
}

uint64_t FileAccess::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	if (!p_dst && p_length > 0) {
		internal::record_engine_message("Condition \"!p_dst && p_length > 0\" is true. Returning: -1");
		return uint64_t(-1);
	}
	return p_length > 0 ? std::fread(p_dst, 1, size_t(p_length), _file) : 0;
}

} // namespace godot
