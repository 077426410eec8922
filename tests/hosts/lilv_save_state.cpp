// Saves the plug-in's state as an LV2 host does, with lilv (the library jalv
// and Ardour save with): the instance found on LV2_PATH, its control ports
// set and its blocks run in the order the arguments give, then
// lilv_state_new_from_instance and lilv_state_save into DIR/state.ttl, which
// `jalv -l DIR` loads.
//
//   lilv_save_state DIR STEP...
//     STEP is SYMBOL=VALUE (a control port's value), `run` (one block of 256
//     frames of silence) or `save` (the state as it stands, into DIR).
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns the command line into a small script played against one activated instance. A vector of
// floats, indexed by port number, is the shared state: setup points the control ports at its
// elements, assignment steps write them, and a save reads them back through portValue. One URI
// table serves both the plug-in and lilv, so they agree on every id. The first step that fails
// ends the script and sets the exit status, after which the instance is still deactivated and
// freed.
constexpr const char* kPluginUri = "urn:lantern-audio:quillet-eq";
constexpr uint32_t kFrames = 256;

// Ids are positions in uris_ plus one, because LV2 reserves 0 for a failed mapping. The first URI
// mapped gets 1 and unmap(1) reads uris_[0]; mapping it again finds 1 in ids_ and adds nothing.
class Urids {
 public:
  LV2_URID map(const char* uri) {
    auto found = ids_.find(uri);
    if (found != ids_.end()) return found->second;
    uris_.emplace_back(uri);
    return ids_[uri] = static_cast<LV2_URID>(uris_.size());
  }
  const char* unmap(LV2_URID id) const {
    return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
  }

  static LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<Urids*>(handle)->map(uri);
  }
  static const char* unmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID id) {
    return static_cast<Urids*>(handle)->unmap(id);
  }

 private:
  std::map<std::string, LV2_URID> ids_;
  std::vector<std::string> uris_;
};

struct Ports {
  const LilvPlugin* plugin;
  std::vector<float>* values;
  LV2_URID floatType;
};

// lilv calls this during a save to ask for a port's value by symbol. The result points into the
// live values vector, and an unknown symbol gives null with size and type 0.
const void* portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type) {
  auto* ports = static_cast<Ports*>(data);
  const uint32_t count = lilv_plugin_get_num_ports(ports->plugin);
  for (uint32_t i = 0; i < count; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(ports->plugin, i);
    if (std::strcmp(lilv_node_as_string(lilv_port_get_symbol(ports->plugin, port)), symbol) == 0) {
      *size = sizeof(float);
      *type = ports->floatType;
      return &(*ports->values)[i];
    }
  }
  *size = 0;
  *type = 0;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lilv_save_state DIR STEP...\n");
    return 2;
  }
  const std::string dir = argv[1];
  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  LilvNode* uri = lilv_new_uri(world, kPluginUri);
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
  if (plugin == nullptr) {
    std::fprintf(stderr, "lilv_save_state: %s not found on LV2_PATH\n", kPluginUri);
    return 1;
  }

  Urids urids;
  LV2_URID_Map map{&urids, &Urids::mapCallback};
  LV2_URID_Unmap unmap{&urids, &Urids::unmapCallback};
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
  const LV2_Feature* features[] = {&mapFeature, &unmapFeature, nullptr};
  LilvInstance* instance = lilv_plugin_instantiate(plugin, 48000.0, features);
  if (instance == nullptr) {
    std::fprintf(stderr, "lilv_save_state: the plug-in refused an instance\n");
    return 1;
  }

  // Control ports start at their defaults, as a host's controls do.
  const uint32_t count = lilv_plugin_get_num_ports(plugin);
  // One slot per port, audio ports included, so a port index is also an index here. The vector
  // must not be resized later: the instance keeps pointers to its elements.
  std::vector<float> values(count, 0.0f);
  lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, values.data());
  std::vector<std::vector<float>> audio;
  for (uint32_t i = 0; i < count; ++i) {
    // lilv reports NaN for a port that declares no default.
    if (std::isnan(values[i])) values[i] = 0.0f;
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    if (lilv_port_is_a(plugin, port, audioClass)) {
      audio.emplace_back(kFrames, 0.0f);
      // Growing the outer vector moves the inner ones but leaves their heap buffers in place, so
      // addresses connected earlier stay valid.
      lilv_instance_connect_port(instance, i, audio.back().data());
    } else {
      lilv_instance_connect_port(instance, i, &values[i]);
    }
    lilv_node_free(audioClass);
  }
  lilv_instance_activate(instance);

  // The float type id comes from the same table that is given to lilv, otherwise the saved values
  // would carry a type it could not match.
  Ports ports{plugin, &values, urids.map(LV2_ATOM__Float)};
  int status = 0;
  for (int a = 2; a < argc && status == 0; ++a) {
    const std::string step = argv[a];
    if (step == "run") {
      lilv_instance_run(instance, kFrames);
    } else if (step == "save") {
      LilvState* state = lilv_state_new_from_instance(plugin, instance, &map, nullptr, nullptr, nullptr,
                                                      dir.c_str(), portValue, &ports,
                                                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
      if (state == nullptr || lilv_state_save(world, &map, &unmap, state, nullptr, dir.c_str(), "state.ttl") != 0) {
        std::fprintf(stderr, "lilv_save_state: the state could not be saved into %s\n", dir.c_str());
        status = 1;
      }
      lilv_state_free(state);
    } else {
      const size_t equals = step.find('=');
      LilvNode* symbol = lilv_new_string(world, step.substr(0, equals).c_str());
      // Without an equals sign the whole step became the symbol, and the lookup is skipped so that
      // it ends as an error. For `gain=-3`, equals is 4 and the number is read from offset 5.
      const LilvPort* port = equals == std::string::npos ? nullptr : lilv_plugin_get_port_by_symbol(plugin, symbol);
      lilv_node_free(symbol);
      if (port == nullptr) {
        std::fprintf(stderr, "lilv_save_state: no step or port in `%s'\n", step.c_str());
        status = 2;
      } else {
        // Nothing is called on the instance here. A save straight after this already reports the
        // new port value, while run() sees it only in the next block.
        values[lilv_port_get_index(plugin, port)] = std::strtof(step.c_str() + equals + 1, nullptr);
      }
    }
  }

  // The instance goes before the world, which owns the plug-in description it was made from.
  lilv_instance_deactivate(instance);
  lilv_instance_free(instance);
  lilv_node_free(uri);
  lilv_world_free(world);
  return status;
}
