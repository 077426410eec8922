// The meters the model reports as parameters, and the announcement of all
// other parameters after a reset.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/model/model_fixture.h"

namespace modeltest {
namespace {

constexpr int32_t kBlock = 512;

float vuPlain(float normalised) { return -40.0f + 46.0f * normalised; }

class MetersTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    switchOn(44100.0f, kBlock);
  }

  // Blocks of a sine; for each block, the meter indices it announced.
  std::vector<std::vector<int32_t>> runSine(int blocks, double peak, int64_t& offset) {
    std::vector<std::vector<int32_t>> announced;
    for (int b = 0; b < blocks; ++b) {
      host.calls.clear();
      run(sine(kBlock, peak, 1000.0, 44100.0, offset));
      offset += kBlock;
      std::vector<int32_t> meters;
      for (int32_t index : automatedIndices()) {
        if (index == 16 || index == 17 || index == kVu) meters.push_back(index);
      }
      announced.push_back(meters);
    }
    return announced;
  }
};

TEST_F(MetersTest, VuReadsAboutZeroFor0178AndPlusSixForFullScale) {
  struct Case {
    double peak;
    float expectedVu;
    float tolerance;
  };
  const Case cases[] = {{0.178, 0.0f, 0.5f}, {1.0, 6.0f, 0.0f}, {0.0178, -20.0f, 0.5f}};
  for (const Case& c : cases) {
    ASSERT_NE(host.open(), nullptr);
    switchOn(44100.0f, kBlock);
    int64_t offset = 0;
    runSine(3 * 44100 / kBlock, c.peak, offset);
    EXPECT_NEAR(vuPlain(host.getParameter(kVu)), c.expectedVu, c.tolerance) << c.peak;
  }
}

TEST_F(MetersTest, VuIsEvaluatedEvery40msAndReportedOnlyWhenItMovedByATenth) {
  int64_t offset = 0;
  // Silence first: the first evaluation (block 4: 2048 >= 1764 frames)
  // reports -40 once; nothing moves after that.
  const auto quiet = runSine(40, 0.0, offset);
  for (size_t b = 0; b < quiet.size(); ++b) {
    const int vuReports = static_cast<int>(std::count(quiet[b].begin(), quiet[b].end(), kVu));
    EXPECT_EQ(vuReports, b == 3 ? 1 : 0) << b;
  }
  EXPECT_EQ(host.getParameter(kVu), 0.0f);

  // A steady sine: reports only on every fourth block, while the reading
  // rises, and none once it has settled.
  const auto loud = runSine(6 * 44100 / kBlock, 0.178, offset);
  int reports = 0;
  int lastReport = -1;
  for (size_t b = 0; b < loud.size(); ++b) {
    if (std::count(loud[b].begin(), loud[b].end(), kVu) == 0) continue;
    ++reports;
    lastReport = static_cast<int>(b);
    EXPECT_EQ((40 + b) % 4, 3u) << b;
  }
  EXPECT_GT(reports, 10);
  EXPECT_LT(lastReport, static_cast<int>(loud.size()) - 44100 / kBlock);
}

TEST_F(MetersTest, LoadMetersAreReportedOncePerSecondOfAudio) {
  int64_t offset = 0;
  const auto announced = runSine(2 * 44100 / kBlock + 10, 0.5, offset);
  // 87 blocks of 512 frames are the first to reach 44100 frames.
  for (size_t b = 0; b < announced.size(); ++b) {
    std::vector<int32_t> load;
    for (int32_t index : announced[b]) {
      if (index != kVu) load.push_back(index);
    }
    if (b == 86 || b == 173) {
      EXPECT_EQ(load, (std::vector<int32_t>{16, 17})) << b;
    } else {
      EXPECT_TRUE(load.empty()) << b;
    }
  }
  for (int32_t index : {16, 17}) {
    const float value = host.getParameter(index);
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
  }
  EXPECT_GE(host.getParameter(17), host.getParameter(16));
}

TEST_F(MetersTest, EveryOtherParameterIsAnnouncedAfterAResetInIndexOrder) {
  const std::vector<int32_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 20};
  auto nonMeters = [&] {
    std::vector<int32_t> indices;
    for (const testhost::HostCall& call : host.callsWith(audioMasterAutomate)) {
      if (call.index == 16 || call.index == 17 || call.index == kVu) continue;
      indices.push_back(call.index);
      EXPECT_EQ(call.opt, host.getParameter(call.index)) << call.index;
      EXPECT_EQ(call.value, 0);
      EXPECT_FALSE(call.withPointer);
      EXPECT_TRUE(call.withEffect);
    }
    return indices;
  };

  // Switching on resets: the first block announces.
  host.calls.clear();
  silence(kBlock);
  EXPECT_EQ(nonMeters(), expected);
  host.calls.clear();
  silence(kBlock);
  EXPECT_TRUE(nonMeters().empty());

  // So does a program change, and a state chunk.
  host.dispatch(effSetProgram, 0, 3);
  host.calls.clear();
  silence(kBlock);
  EXPECT_EQ(nonMeters(), expected);
  const std::vector<uint8_t> chunk = host.getChunk();
  host.setChunk(chunk);
  host.calls.clear();
  silence(kBlock);
  EXPECT_EQ(nonMeters(), expected);
}

}  // namespace
}  // namespace modeltest
