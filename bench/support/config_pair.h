// The texts the diff benchmarks share: a configuration of 50,000 lines and a
// copy with 1 % of them replaced, inserted or deleted; texts of single hex
// digits.
#pragma once

#include <random>
#include <string>

namespace kestravon::bench {

// One "Config.Key[i] = number" line, varied by rng.
[[nodiscard]] std::string config_line(std::mt19937& rng, int i);

struct ConfigTexts {
  std::string local;
  std::string zip;
};

// 50,000 configuration lines (with blank and closing lines that repeat) and
// the changed copy; the same texts every time.
[[nodiscard]] ConfigTexts config_texts_50k();

// lines random hex digits, one a line, varied by seed: texts of two seeds
// are unrelated, of many short, much-repeated lines.
[[nodiscard]] std::string hex_digit_lines(unsigned seed, int lines);

}  // namespace kestravon::bench
