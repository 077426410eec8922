// The six factory programs: plain values in parameter order (a choice is its
// label index, a switch 1 is on).
#include "model/model_quillet_eq.h"

#include <iterator>

namespace quillet {
namespace {

struct FactoryProgram {
  const char* name;
  float values[kNumParameters];
};

// clang-format off
constexpr FactoryProgram kFactoryPrograms[kNumPrograms] = {
  //                  out eqin hp lp hff hfg  hfs hmf hmg hmq lmf lmg   lmq lff lfg lfs avg peak ph  vu     pow
  {"Flat",           {0,  1,   0, 5, 4,  0.0f, 0, 5,  0,  0,  4,  0.0f, 0,  3,  0,  0,  0,  0,   0, -40.0f, 1}},
  {"Air & Weight",   {0,  1,   1, 5, 5,  4.0f, 0, 5,  0,  0,  4,  0.0f, 0,  2,  4,  0,  0,  0,   0, -40.0f, 1}},
  {"Vocal Presence", {0,  1,   4, 5, 4,  2.5f, 0, 6,  3,  0,  3, -2.5f, 0,  3,  0,  0,  0,  0,   0, -40.0f, 1}},
  {"Snare Crack",    {0,  1,   3, 5, 2,  3.0f, 1, 4,  4,  1,  5, -3.0f, 0,  4,  2,  1,  0,  0,   0, -40.0f, 1}},
  {"Kick Thump",     {0,  1,   1, 2, 1, -2.0f, 0, 3,  3,  0,  2, -4.0f, 1,  2,  5,  1,  0,  0,   0, -40.0f, 1}},
  {"Telephone",      {0,  1,   5, 0, 0,  0.0f, 0, 3,  5,  1,  0,  0.0f, 0,  0,  0,  0,  0,  0,   0, -40.0f, 1}},
};
// clang-format on

}  // namespace

void ModelQuilletEQ::addFactoryPrograms() {
  for (const FactoryProgram& program : kFactoryPrograms) {
    addProgram(program.name, std::vector<float>(std::begin(program.values), std::end(program.values)));
  }
}

}  // namespace quillet
