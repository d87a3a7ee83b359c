#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <godot_cpp/variant/string.hpp>

// A file held in memory under a path of its own, for the nodes that load only from a
// path: each input is written over the last, and no disk is touched.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("tessark-fuzz", 0)) {
        if (fd_ < 0) {
            std::abort();
        }
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    ~MemoryFile() { close(fd_); }

    godot::String path() const { return godot::String::utf8(("/proc/self/fd/" + std::to_string(fd_)).c_str()); }

    void write(const uint8_t *data, size_t size) {
        if (ftruncate(fd_, 0) != 0) {
            std::abort();
        }
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) {
                std::abort();
            }
            done += static_cast<size_t>(n);
        }
    }

private:
    int fd_;
};
