// A factory program: a name and one plain value per parameter.
#pragma once

#include <string>
#include <vector>

namespace mpc {

struct Program {
  std::string name;
  std::vector<float> values;  // plain values in parameter index order
};

}  // namespace mpc
