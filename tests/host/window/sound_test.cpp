// The speaker's square waves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/window/sound.h"

namespace {

using host::window::SquareWave;

// Lengths of the runs of equal samples, and whether the wave starts high.
std::vector<int> Runs(const std::vector<int16_t>& s) {
  std::vector<int> runs;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 0 || s[i] != s[i - 1]) runs.push_back(0);
    ++runs.back();
  }
  return runs;
}

TEST(Sound, SquareWaveHasTheToneFrequencyAndLength) {
  double phase = 0;
  const auto wave = SquareWave(1000, 0.01, 8000, phase);
  ASSERT_EQ(wave.size(), 80u);
  EXPECT_GT(wave[0], 0);
  EXPECT_EQ(Runs(wave), std::vector<int>(20, 4));  // 4 high, 4 low: 1000 Hz at 8000 samples
  EXPECT_EQ(wave[4], -wave[0]);
}

TEST(Sound, BeepIsAQuarterSecondAt800Hz) {
  double phase = 0;
  const auto wave = SquareWave(800, 0.25, 44100, phase);
  ASSERT_EQ(wave.size(), 11025u);
  const auto runs = Runs(wave);
  // 200 periods: 400 half periods of 27 or 28 samples (44100 / 1600 = 27.56).
  EXPECT_NEAR(static_cast<double>(runs.size()), 400.0, 1.0);
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    EXPECT_TRUE(runs[i] == 27 || runs[i] == 28) << "half period " << i << ": " << runs[i];
  }
}

TEST(Sound, TonesInARowContinueTheWave) {
  double split = 0, whole = 0;
  auto first = SquareWave(440, 0.013, 8000, split);
  const auto second = SquareWave(440, 0.017, 8000, split);
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(first, SquareWave(440, 0.030, 8000, whole));
}

TEST(Sound, InaudibleFrequenciesAndEmptyTonesAreSilent) {
  struct Case {
    int hz;
    double seconds;
    size_t samples;
  };
  const Case cases[] = {
      {.hz = 0, .seconds = 0.1, .samples = 800},  {.hz = -5, .seconds = 0.1, .samples = 800},
      {.hz = 19, .seconds = 0.1, .samples = 800}, {.hz = 30000, .seconds = 0.1, .samples = 800},
      {.hz = 440, .seconds = 0, .samples = 0},    {.hz = 440, .seconds = -1, .samples = 0},
  };
  for (const Case& c : cases) {
    double phase = 0;
    const auto wave = SquareWave(c.hz, c.seconds, 8000, phase);
    EXPECT_EQ(wave.size(), c.samples) << c.hz << " Hz for " << c.seconds << " s";
    for (int16_t s : wave) ASSERT_EQ(s, 0) << c.hz << " Hz";
  }
}

}  // namespace
