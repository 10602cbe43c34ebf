/*
 * Exposes a single CLAP plug-in. The exported entry hands out only the plug-in factory. That
 * factory lists one descriptor and builds a ClapPlugin when the host asks for that descriptor's id
 * with a compatible CLAP version. Entry init always succeeds and deinit does nothing.
 */
#include "clap/ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>
#include <new>

namespace solbrak
{
namespace
{
// The trailing nullptr ends the list, since CLAP reads features as a null-terminated array.
const char* features[] = {
    CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_COMPRESSOR, CLAP_PLUGIN_FEATURE_DISTORTION,
    CLAP_PLUGIN_FEATURE_STEREO,       nullptr,
};

const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t* {
        return index == 0 ? &clapDescriptor : nullptr;
    },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t* {
        // A null host or id, any other id, or an incompatible host version gives no instance.
        if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, clapDescriptor.id) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;
        // Nothrow allocation lets a failed new return null to the host instead of throwing across
        // the C interface.
        auto* instance = new (std::nothrow) ClapPlugin (host);
        return instance != nullptr ? instance->clapPlugin() : nullptr;
    },
};
} // namespace

const clap_plugin_descriptor_t clapDescriptor {
    CLAP_VERSION_INIT,
    "com.ivradsp.krob",
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    "",
    "",
    "",
    JucePlugin_VersionString,
    JucePlugin_Desc,
    features,
};
} // namespace solbrak

extern "C" const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* factoryId) -> const void* {
        // A null or unknown factory id gets nullptr.
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &solbrak::factory : nullptr;
    },
};
