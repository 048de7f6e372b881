// Ease curves (the usual closed forms) and their names.
#include <array>
#include <cctype>
#include <cmath>

#include "engine/tween/tween.h"

namespace engine::tween {
namespace {

float outBounce(float t) {
  // Four parabolas of equal steepness, each with its own centre and lowest value. As n1 is d1
  // squared, neighbouring pieces meet at exactly 1. For t = 0.5 the second piece applies: 0.5 -
  // 0.5455 = -0.0455, squared and times 7.5625 is 0.0156, plus 0.75 gives 0.7656.
  constexpr float n1 = 7.5625f, d1 = 2.75f;
  if (t < 1 / d1) return n1 * t * t;
  if (t < 2 / d1) { t -= 1.5f / d1; return n1 * t * t + 0.75f; }
  if (t < 2.5f / d1) { t -= 2.25f / d1; return n1 * t * t + 0.9375f; }
  t -= 2.625f / d1;
  return n1 * t * t + 0.984375f;
}

float inPow(float t, int n) { return std::pow(t, float(n)); }
float outPow(float t, int n) { return 1 - std::pow(1 - t, float(n)); }
float inOutPow(float t, int n) {
  // The factor 2^(n-1) makes the halves meet at 0.5. With n = 2, t = 0.25 gives 2 * 0.0625 = 0.125
  // and t = 0.75 gives 1 - 0.25 / 2 = 0.875.
  return t < 0.5f ? std::pow(2.0f, float(n - 1)) * std::pow(t, float(n)) : 1 - std::pow(-2 * t + 2, float(n)) / 2;
}

// The order must match the values of Ease: easeFromName() casts an index to Ease and easeName()
// indexes with the enum value. Add or move a name only together with its enumerator.
constexpr std::array<std::string_view, 31> kNames = {
    "Linear",
    "InSine", "OutSine", "InOutSine",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "InExpo", "OutExpo", "InOutExpo",
    "InCirc", "OutCirc", "InOutCirc",
    "InBack", "OutBack", "InOutBack",
    "InElastic", "OutElastic", "InOutElastic",
    "InBounce", "OutBounce", "InOutBounce",
};

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative char values, hence the casts to unsigned char.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

Ease gDefault = Ease::OutQuad;

}  // namespace

float evaluate(Ease ease, float t) {
  t = clamp01(t);
  // The ends are returned exactly because some formulas miss them: InExpo at 0 would give 2^-10,
  // about 0.001, and a tween would not start quite at its start value.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
  // These set the elastic wave length: one swing takes 0.3 of t with c4 and 0.225 with c5.
  constexpr float c4 = 2 * kPi / 3, c5 = 2 * kPi / 4.5f;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return inPow(t, 2);
    case Ease::OutQuad: return outPow(t, 2);
    case Ease::InOutQuad: return inOutPow(t, 2);
    case Ease::InCubic: return inPow(t, 3);
    case Ease::OutCubic: return outPow(t, 3);
    case Ease::InOutCubic: return inOutPow(t, 3);
    case Ease::InQuart: return inPow(t, 4);
    case Ease::OutQuart: return outPow(t, 4);
    case Ease::InOutQuart: return inOutPow(t, 4);
    case Ease::InQuint: return inPow(t, 5);
    case Ease::OutQuint: return outPow(t, 5);
    case Ease::InOutQuint: return inOutPow(t, 5);
    case Ease::InExpo: return std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
    // The Back and Elastic curves leave the range 0 to 1 on purpose: InBack at t = 0.5 is 0.338 -
    // 0.425, about -0.088. Code using the result must not assume it stays within the range.
    case Ease::InBack: return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack: return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                      : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    case Ease::InElastic: return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * c4);
    case Ease::OutElastic: return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
    case Ease::InOutElastic:
      return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                      : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
    case Ease::InBounce: return 1 - outBounce(1 - t);
    case Ease::OutBounce: return outBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
  }
  // Reached only by a value that matches no case, which then behaves as Linear.
  return t;
}

std::optional<Ease> easeFromName(std::string_view name) {
  // "easeOutExpo" and "OutExpo" name the same curve.
  if (name.size() > 4 && equalsNoCase(name.substr(0, 4), "ease") && !equalsNoCase(name, "easeLinear"))
    name.remove_prefix(4);
  if (equalsNoCase(name, "easeLinear")) name = "Linear";
  // "easeOutQuad" has become "OutQuad" here and matches index 5. A name that matches nothing gives
  // nullopt, so the caller chooses the fallback.
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (equalsNoCase(name, kNames[i])) return static_cast<Ease>(i);
  return std::nullopt;
}

std::string_view easeName(Ease ease) {
  auto i = static_cast<std::size_t>(ease);
  // An out-of-range value is named "Linear", in line with what evaluate() does with it.
  return i < kNames.size() ? kNames[i] : "Linear";
}

Ease defaultEase() { return gDefault; }
void setDefaultEase(Ease ease) { gDefault = ease; }

}  // namespace engine::tween
