/*
 * Loads a plug-in library, takes its first descriptor, creates an instance with a chosen set of
 * features, and forwards calls through the descriptor's function pointers. An instance keeps a
 * reference to its library and calls into it even while being destroyed, so the library must
 * outlive it. The feature structs, option list and control values are members because the plug-in
 * is handed raw pointers to them. State passes through two static callbacks that recover the
 * instance from an opaque handle: one copies what save delivers, the other lends out the bytes
 * given to restore. The forwarding methods don't test the handle, so isOpen() must hold before
 * they are called.
 */
#include "tests/lv2host/lv2_test_host.h"

#include <dlfcn.h>

#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include "lv2/bundle_identity.h"

namespace lv2host {

Lv2Library::Lv2Library(const std::string& path) {
  // RTLD_NOW resolves every function symbol at load, so a missing one fails here with a message
  // instead of at its first call. RTLD_LOCAL keeps the plug-in's symbols from resolving references
  // in libraries loaded later.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* message = dlerror();
    error_ = message != nullptr ? message : "dlopen failed";
    return;
  }
  entry_ = reinterpret_cast<DescriptorFunction>(dlsym(handle_, "lv2_descriptor"));
  if (entry_ == nullptr) {
    error_ = "no lv2_descriptor in " + path;
    return;
  }
  // Only index 0 is asked for. If it answers null, entry() still returns the function while
  // isLoaded() is false.
  descriptor_ = entry_(0);
  if (descriptor_ == nullptr) error_ = "lv2_descriptor(0) answered null";
}

Lv2Library::~Lv2Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

const LV2_State_Interface* Lv2Library::stateInterface() const {
  // extension_data is optional in LV2, so a null pointer here means no extensions rather than an
  // error.
  if (descriptor_ == nullptr || descriptor_->extension_data == nullptr) return nullptr;
  return static_cast<const LV2_State_Interface*>(descriptor_->extension_data(LV2_STATE__interface));
}

UridMap::UridMap() : map_{this, &UridMap::callback}, feature_{LV2_URID__map, &map_} {}

LV2_URID UridMap::map(const char* uri) {
  auto found = ids_.find(uri);
  if (found != ids_.end()) return found->second;
  // The first URI gets 1 and the second 2, which leaves 0 free as LV2's "no URID". Entries are
  // never erased, so the size never repeats an id.
  const auto id = static_cast<LV2_URID>(ids_.size() + 1);
  ids_.emplace(uri, id);
  return id;
}

LV2_URID UridMap::callback(LV2_URID_Map_Handle handle, const char* uri) {
  return static_cast<UridMap*>(handle)->map(uri);
}

Lv2Instance::Lv2Instance(const Lv2Library& library, double sampleRate, const HostOptions& options)
    : library_(library), blockLength_(options.maxBlockLength), controls_(kNumParameters, 0.0f) {
  if (!library.isLoaded()) return;
  if (options.withMap) features_.push_back(map_.feature());
  // Option keys and types are themselves URIDs, so options can't be offered without the map.
  if (options.withMap && options.maxBlockLength > 0) {
    const LV2_Options_Option list[2] = {
        {LV2_OPTIONS_INSTANCE, 0, map_.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
         map_.map(LV2_ATOM__Int), &blockLength_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    // The list is local, so its bytes are copied into a member that lasts as long as the instance.
    // The zeroed second entry ends the list, and the first points at blockLength_, also a member.
    optionsStorage_.resize(sizeof list);
    std::memcpy(optionsStorage_.data(), list, sizeof list);
    optionsFeature_ = {LV2_OPTIONS__options, optionsStorage_.data()};
    features_.push_back(&optionsFeature_);
  }
  if (options.withQueueDraw) {
    // Counts only: a host's queue_draw must be as safe to call from run.
    queueDraw_ = {this, [](void* self) {
                    // The lambda captures nothing, so that it converts to a plain function
                    // pointer; the instance arrives as the handle. The release pairs with the
                    // acquire in queueDrawCalls().
                    static_cast<Lv2Instance*>(self)->queueDrawCalls_.fetch_add(1, std::memory_order_release);
                  }};
    queueDrawFeature_ = {mpc::lv2::kInlineDisplayQueueDrawUri, &queueDraw_};
    features_.push_back(&queueDrawFeature_);
  }
  // LV2 reads the feature array up to a null pointer, so this has to be the last push, after the
  // optional features.
  features_.push_back(nullptr);
  const LV2_Descriptor* d = library.descriptor();
  handle_ = d->instantiate(d, sampleRate, QUILLET_LV2_BUNDLE, features_.data());
  if (handle_ == nullptr) return;
  // controls_ gets its full size at construction and is never resized, so these addresses stay
  // valid and set() reaches the plug-in without reconnecting. Audio ports wait for run().
  for (int i = 0; i < kNumParameters; ++i) {
    d->connect_port(handle_, mpc::lv2::portOfParameter(i), &controls_[static_cast<size_t>(i)]);
  }
}

Lv2Instance::~Lv2Instance() {
  if (handle_ != nullptr) library_.descriptor()->cleanup(handle_);
}

void Lv2Instance::connect(uint32_t port, void* data) { library_.descriptor()->connect_port(handle_, port, data); }

void Lv2Instance::activate() { library_.descriptor()->activate(handle_); }
void Lv2Instance::deactivate() { library_.descriptor()->deactivate(handle_); }

void Lv2Instance::run(float* inLeft, float* inRight, float* outLeft, float* outRight, uint32_t frames) {
  const LV2_Descriptor* d = library_.descriptor();
  d->connect_port(handle_, mpc::lv2::kInputLeft, inLeft);
  d->connect_port(handle_, mpc::lv2::kInputRight, inRight);
  d->connect_port(handle_, mpc::lv2::kOutputLeft, outLeft);
  d->connect_port(handle_, mpc::lv2::kOutputRight, outRight);
  d->run(handle_, frames);
}

LV2_State_Status Lv2Instance::store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                    uint32_t type, uint32_t) {
  auto* self = static_cast<Lv2Instance*>(handle);
  const auto* bytes = static_cast<const uint8_t*>(value);
  // The bytes are copied, since the plug-in's pointer need only be valid during this call. A
  // second store replaces the first.
  self->stored_.assign(bytes, bytes + size);
  self->storedKey_ = key;
  self->storedType_ = type;
  return LV2_STATE_SUCCESS;
}

const void* Lv2Instance::retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                  uint32_t* flags) {
  auto* self = static_cast<Lv2Instance*>(handle);
  // Null tells the plug-in that the property is absent. Otherwise it gets a pointer into the
  // caller's vector, good only until restore() returns.
  if (self->toRetrieve_ == nullptr || key != self->map_.map(mpc::lv2::kChunkUri)) return nullptr;
  *size = self->toRetrieve_->size();
  *type = self->retrieveType_;
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  return self->toRetrieve_->data();
}

LV2_State_Status Lv2Instance::save(std::vector<uint8_t>& chunk) {
  // Cleared so that an earlier save can't pass for this one: the map never gives out id 0, so if
  // nothing is stored the key check below fails and the chunk comes out empty.
  stored_.clear();
  storedKey_ = storedType_ = 0;
  const LV2_State_Status status =
      library_.stateInterface()->save(handle_, &Lv2Instance::store, this, LV2_STATE_IS_POD, nullptr);
  const bool ours = storedKey_ == map_.map(mpc::lv2::kChunkUri) && storedType_ == map_.map(LV2_ATOM__Chunk);
  chunk = ours ? stored_ : std::vector<uint8_t>();
  return status;
}

LV2_State_Status Lv2Instance::restore(const std::vector<uint8_t>& chunk, const char* typeUri) {
  toRetrieve_ = &chunk;
  // Another type URI presents the same bytes under a type of the caller's choice.
  retrieveType_ = map_.map(typeUri != nullptr ? typeUri : LV2_ATOM__Chunk);
  const LV2_State_Status status =
      library_.stateInterface()->restore(handle_, &Lv2Instance::retrieve, this, 0, nullptr);
  // The vector belongs to the caller, so the pointer is dropped before returning.
  toRetrieve_ = nullptr;
  return status;
}

const mpc::lv2::InlineDisplaySurface* Lv2Instance::render(uint32_t width, uint32_t maxHeight) {
  const LV2_Descriptor* d = library_.descriptor();
  const auto* display = d->extension_data == nullptr ? nullptr
                        : static_cast<const mpc::lv2::InlineDisplayInterface*>(
                              d->extension_data(mpc::lv2::kInlineDisplayInterfaceUri));
  return display == nullptr ? nullptr : display->render(handle_, width, maxHeight);
}

LV2_State_Status Lv2Instance::restoreNothing() {
  toRetrieve_ = nullptr;
  return library_.stateInterface()->restore(handle_, &Lv2Instance::retrieve, this, 0, nullptr);
}

}  // namespace lv2host
