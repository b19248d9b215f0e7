// Loadable modules and their data resources. A module is a shared object
// found by name: in $NTKIT_MODULES, then the installed module directory,
// then the name taken as a path. A data resource (type, id) is the data a
// module exports under the symbol made by NTK_RESOURCE_SYMBOL, with its size
// in the symbol made by NTK_RESOURCE_SIZE_SYMBOL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Symbols a module defines for resource (type, id), e.g. type 9 id 301:
//   extern "C" const unsigned char ntk_resource_9_301[];
//   extern "C" const unsigned int ntk_resource_9_301_size;
#define NTK_RESOURCE_SYMBOL(type, id) ntk_resource_##type##_##id
#define NTK_RESOURCE_SIZE_SYMBOL(type, id) ntk_resource_##type##_##id##_size

namespace ntk {

// Handle of a loaded module; move-only, unloads when destroyed.
class Module {
public:
    Module() = default;
    explicit Module(void* handle) : handle_(handle) {}
    Module(Module&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Module& operator=(Module&& o) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();
    explicit operator bool() const { return handle_ != nullptr; }
    void* handle() const { return handle_; }
    // Address of an exported symbol, or nullptr.
    void* symbol(const char* name) const;
    void* release() { void* h = handle_; handle_ = nullptr; return h; }

private:
    void* handle_ = nullptr;
};

// Load module `name`. Empty Module on failure.
Module module_load(std::string_view name);

// Copy resource (type, id) of a module into out (at most size bytes).
// Returns the number of bytes copied, or -1 when the module lacks it.
int module_read_resource(const Module& m, unsigned type, unsigned id, uint8_t* out, size_t size);

}  // namespace ntk
