/*
 * Finds, loads and checks the drawing plugin the first time a drawing is wanted, then hands out
 * the same function table on each later call. Load takes the tool's folder from the running
 * process and tries two paths below it in order; a failure comes out of Drawing as an exception.
 */
#include "batch/drawing/Drawing.h"

#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

// The folder of this process's executable, "/usr/bin" for /usr/bin/x.
std::string ToolFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        throw std::runtime_error("cannot find the drawing part of the tool: "
                                 "/proc/self/exe does not say where the tool is");
    }
    // readlink writes no closing zero, so the length it returns has to bound the string.
    std::string tool(path, static_cast<std::size_t>(length));
    return tool.substr(0, tool.rfind('/'));
}

const DrawingPlugin* Load() {
    const std::string folder = ToolFolder();
    const std::vector<std::string> candidates{
        folder + "/" QUORRIN_DRAWING_FOLDER_FROM_TOOL "/" + DrawingPluginFile,
        folder + "/" + DrawingPluginFile,
    };
    for (const std::string& path : candidates) {
        // Only a missing file leads on to the next candidate. One that exists but cannot be loaded
        // or used ends the search with an error.
        if (access(path.c_str(), F_OK) != 0) {
            continue;
        }
        // Local: the plugin's Qt stays out of the tool's own symbol lookups.
        void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (plugin == nullptr) {
            const char* why = dlerror();
            throw std::runtime_error("cannot load the drawing part of the tool, " + path + ": " +
                                     (why != nullptr ? why : "unknown reason"));
        }
        // The plugin stays loaded until the process ends: Qt does not unload.
        auto* entry = reinterpret_cast<const DrawingPlugin* (*)()>(dlsym(plugin, DrawingEntryName));
        const DrawingPlugin* table = entry != nullptr ? entry() : nullptr;
        // Checked before any function in the table is called, as a different layout would make the
        // pointers meaningless.
        if (table == nullptr || table->size != sizeof(DrawingPlugin) ||
            std::strcmp(table->version, QUORRIN_VERSION) != 0) {
            throw std::runtime_error("cannot use the drawing part of the tool, " + path +
                                     ": it is not of this build of quorrin-batch " QUORRIN_VERSION);
        }
        return table;
    }
    throw std::runtime_error("the drawing part of the tool is missing: neither " + candidates[0] +
                             " nor " + candidates[1] + " exists");
}

} // namespace

const DrawingPlugin& Drawing() {
    // Initialised once, even with several threads calling. If Load throws, the next call tries
    // again.
    static const DrawingPlugin* const plugin = Load();
    return *plugin;
}
