#include <godot_cpp/classes/thread.hpp>

#include <thread>

namespace godot {

namespace {

// Static initialisation runs on the thread that starts the process, before main().
const std::thread::id main_thread_id = std::this_thread::get_id();

} // namespace

void Thread::_bind_methods() {}

bool Thread::is_main_thread() { return std::this_thread::get_id() == main_thread_id; }

} // namespace godot
