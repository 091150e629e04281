/*
 * Builds diff inputs from fixed-seed std::mt19937 generators, so the texts never vary between
 * runs: config_texts_50k writes each of 50,000 lines into local and keeps, drops or varies it in
 * zip, and hex_digit_lines makes one random hex digit per line.
 */
#include "support/config_pair.h"

namespace kestravon::bench {

std::string config_line(std::mt19937& rng, int i) {
  static const char* kKeys[] = {"Config.Locale", "Config.Price", "Config.Blip", "Config.Marker", "Config.Job"};
  return std::string(kKeys[rng() % 5]) + "[" + std::to_string(i) + "] = " + std::to_string(rng() % 100000) + "\n";
}

ConfigTexts config_texts_50k() {
  std::mt19937 rng(7);
  ConfigTexts texts;
  for (int i = 0; i < 50000; ++i) {
    const std::string line = (i % 10 == 9) ? "\n" : (i % 10 == 8 ? "}\n" : config_line(rng, i));
    texts.local += line;
    // Values 0, 1 and 2 of 300 (replace, insert, delete) touch about 1 % of lines; extra
    // config_line calls advance rng, shifting later rolls.
    const unsigned roll = rng() % 300;
    if (roll == 0) {
      texts.zip += config_line(rng, -i);  // replaced
    } else if (roll == 1) {
      texts.zip += line + config_line(rng, -i);  // inserted after
    } else if (roll != 2) {                      // 2: deleted
      texts.zip += line;
    }
  }
  return texts;
}

std::string hex_digit_lines(unsigned seed, int lines) {
  std::mt19937 rng(seed);
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 2);
  for (int i = 0; i < lines; ++i) {
    text += "0123456789abcdef"[rng() % 16];
    text += '\n';
  }
  return text;
}

}  // namespace kestravon::bench
