// quillet-lv2-metadata DIR: writes the LV2 bundle's Turtle files into DIR,
// from the parameter records and programs of the plug-in built with it.
#include <cstdio>
#include <memory>
#include <string>

#include "lv2/metadata/turtle_writer.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "quillet-lv2-metadata: cannot write %s\n", path.c_str());
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillet-lv2-metadata BUNDLE_DIR\n");
    return 2;
  }
  const std::unique_ptr<mpc::Plugin> plugin(mpc::createPlugin());
  const mpc::lv2::BundleFiles files = mpc::lv2::describeBundle(*plugin);
  const std::string dir = std::string(argv[1]) + "/";
  const bool written = writeFile(dir + "manifest.ttl", files.manifest) &&
                       writeFile(dir + mpc::lv2::kPluginFileName, files.plugin) &&
                       writeFile(dir + mpc::lv2::kPresetsFileName, files.presets);
  return written ? 0 : 1;
}
