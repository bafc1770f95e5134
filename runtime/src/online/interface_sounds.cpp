/*
 * Builds short sounds by synthesis, with no recorded data. Make picks the notes, the peak and, for
 * the bigger sounds, a bed level; Small or Large copies those notes into layers of different
 * timbres; Render mixes the layers, adds the reverb, scales the result and trims its quiet end.
 * Sample works out a note's value from the time alone, whereas Room carries state from one frame
 * to the next and must be stepped in order. What changes between calls is the weight cache in
 * Weight, and each thread has its own.
 */
#include "online/interface_sounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tolva::kitobj031 {
namespace {

constexpr double kPi = 3.14159265;
constexpr int kRate = kSampleRate;
constexpr double kRoomWet = 0.55;
constexpr double kRoomFeedback = 0.86;
constexpr double kRoomPredelay = 0.03;

// Frequency in hertz, start and ring in seconds. Ring is the time in which the level falls to 1/e,
// not the length: Render stops a note after five rings, at about 0.7 percent. Pan runs from -1
// (left) to 1 (right).
struct Note {
  float frequency;
  float start;
  float ring;
  float gain;
  float pan;
};

enum Timbre : int { kStrike = 0, kHalo = 1, kStrings = 2, kChant = 3, kBass = 4 };

struct Layer {
  Timbre timbre;
  std::vector<Note> notes;
};

double Cents(double cents) { return std::pow(2.0, cents / 1200.0); }

// A bell curve that is 1 at the centre and about 0.61 one width to either side.
double Peak(double x, double centre, double width) {
  return std::exp(-(x - centre) * (x - centre) / (2.0 * width * width));
}

// The exact integral of base + swing * sin(w t + start), so the vibrato never
// drifts the phase however long the note rings. `ratio` is Cents(detune).
double PhaseWithRatio(double hz, double t, double ratio, double depth, double rate, double start) {
  // The vibrato swing is proportional to the pitch: depth 5 moves any note by about 0.29 percent
  // each way. The rate must not be zero, since the integral divides by it.
  const double base = hz * ratio;
  const double swing = base * depth * 0.000577623;
  const double w = 2.0 * kPi * rate;
  return 2.0 * kPi * (base * t + swing * (std::cos(start) - std::cos(w * t + start)) / w);
}

[[maybe_unused]] double VibratoPhase(double hz, double t, double detune, double depth, double rate, double start) {
  return PhaseWithRatio(hz, t, Cents(detune), depth, rate, start);
}

// Two humps fixed in hertz, so the tone colour stays put while the note moves. The 0.03 floor
// keeps harmonics far from both humps from vanishing.
double Vowel(double hz) { return Peak(hz, 450, 160) + 0.45 * Peak(hz, 800, 180) + 0.03; }

// A harmonic's weight for the note being rendered; notes render one at a
// time on a thread, so the weights are kept until the note changes.
double Weight(double f, int h, double rolloff, double (*weight)(double)) {
  // The table has 31 places so that h indexes it directly; h must lie in 1 .. 30. A frequency of
  // -1 matches no real note, so the first call fills the table.
  struct Cache {
    double f = -1;
    double rolloff = -1;
    double (*weight)(double) = nullptr;
    std::array<double, 31> w{};
  };
  thread_local Cache cache;
  // All three keys matter: strings and bass both pass a null function and differ by rolloff, while
  // the chant differs by its function.
  if (cache.f != f || cache.rolloff != rolloff || cache.weight != weight) {
    cache.f = f;
    cache.rolloff = rolloff;
    cache.weight = weight;
    for (int k = 1; k <= 30; ++k) {
      const double hz = k * f;
      // Rolloff must not be zero when the function is null. With f = 220, k = 2 and rolloff 1800
      // the weight is exp(-440 / 1800) / 2, about 0.39.
      cache.w[k] = (weight ? weight(hz) : std::exp(-hz / rolloff)) / k;
    }
  }
  return cache.w[h];
}

// The sum over harmonics h = 1 .. count (while h*f <= top) of
// weight(h*f) * sin(h * (phase + offset)) / h (the weights carry the 1/h). A partial's vibrato phase is h
// times the fundamental's (the phase is linear in the frequency), so the
// sines come from powers of one unit complex number instead of a sine each.
double Partials(double phase, double offset, double f, int count, double top, double rolloff,
                double (*weight)(double)) {
  const double angle = phase + offset;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // re and im hold the unit number raised to the power h, so im is sin(h * angle). Each turn
  // multiplies by c + i s once more.
  double re = c;
  double im = s;
  double sum = 0.0;
  for (int h = 1; h <= count; ++h) {
    const double hz = h * f;
    if (hz > top) break;
    sum += Weight(f, h, rolloff, weight) * im;
    // Held aside because the next line still needs the old re.
    const double next_re = re * c - im * s;
    im = re * s + im * c;
    re = next_re;
  }
  return sum;
}

// Value of one note t seconds after its start, before gain and pan, which Render applies. The
// timbres share the decay and differ in attack and spectrum.
double Sample(Timbre timbre, const Note& note, double t) {
  const double f = note.frequency;
  const double r = note.ring;
  const double decay = std::exp(-t / r);
  switch (timbre) {
    case kStrike: {
      const double attack = t < 0.012 ? t / 0.012 : 1.0;
      // The modulation fades in about a third of the ring, so the strike begins bright and ends
      // close to a plain sine.
      const double index = 1.1 * std::exp(-t / (0.35 * r));
      const double carrier = 2.0 * kPi * f * t;
      const double strike = std::sin(carrier + index * std::sin(carrier));
      // Slightly sharp, so it beats slowly against the main tone: about once a second at 440 Hz.
      const double twin = std::sin(2.0 * kPi * f * 1.0023132 * t + 0.6 * index * std::sin(carrier));
      const double sub = 0.25 * std::sin(2.0 * kPi * (f / 2.0) * t);
      return decay * attack * (strike + 0.35 * twin + sub);
    }
    case kHalo: {
      const double attack = t < 0.18 ? (t / 0.18) * (t / 0.18) : 1.0;
      const double breath = 0.85 + 0.15 * std::sin(2.0 * kPi * 3.1 * t);
      const double tone = std::sin(2.0 * kPi * f * t) + 0.6 * std::sin(2.0 * kPi * f * 1.0034717 * t);
      return decay * attack * breath * tone;
    }
    case kStrings: {
      const double attack = t < 0.7 ? std::pow(t / 0.7, 1.6) : 1.0;
      // Static, because Sample runs for each frame of a note and the powers need working out just
      // once.
      static const std::array<double, 6> kRatios = {Cents(-11), Cents(-6), Cents(-2), Cents(3), Cents(7), Cents(12)};
      double sum = 0.0;
      // The detune goes into the phase alone. Partials still gets the plain f, so the six voices
      // share one filled weight table; a detuned f would refill it for each voice of each frame.
      for (int v = 0; v < 6; ++v)
        sum += Partials(PhaseWithRatio(f, t, kRatios[v], 5.0, 5.0 + 0.3 * v, v), 0.7 * v, f, 30, 7000.0, 1800.0, nullptr);
      return decay * attack * sum * 0.22;
    }
    case kChant: {
      const double attack = t < 0.9 ? (t / 0.9) * (t / 0.9) : 1.0;
      static const std::array<double, 3> kRatios = {Cents(-2), Cents(0), Cents(2.5)};
      double sum = 0.0;
      for (int v = 0; v < 3; ++v)
        sum += Partials(PhaseWithRatio(f, t, kRatios[v], 1.5, 3.7 + 0.4 * v, 1.3 * v), 0.0, f, 8, 1e30, 0.0, &Vowel);
      return decay * attack * sum * 0.45;
    }
    case kBass: {
      const double attack = t < 0.4 ? std::pow(t / 0.4, 1.4) : 1.0;
      static const std::array<double, 3> kRatios = {Cents(-4), Cents(0), Cents(4.5)};
      double sum = 0.0;
      for (int v = 0; v < 3; ++v)
        sum += Partials(PhaseWithRatio(f, t, kRatios[v], 4.0, 4.4 + 0.3 * v, 0.8 * v), v, f, 14, 1e30, 650.0, nullptr);
      return decay * attack * sum * 0.5;
    }
  }
  return 0.0;
}

// Works on a copy, so one list of notes can feed several layers. Pan is kept, and the delay is
// added after the start, not scaled.
std::vector<Note> Scaled(const std::vector<Note>& notes, float pitch, float gain, float ring, float delay) {
  std::vector<Note> out = notes;
  for (Note& n : out) {
    n.frequency *= pitch;
    n.gain *= gain;
    n.ring *= ring;
    n.start += delay;
  }
  return out;
}

// One reverb channel: four damped combs into two all-passes.
class Room {
 public:
  // The spread lengthens the delay lines so that two rooms fed the same signal differ. With 23 the
  // first comb has 1448 places and the first all-pass 240 + 11 = 251.
  explicit Room(std::size_t spread) {
    static constexpr std::array<std::size_t, 4> kCombs = {1425, 1780, 1972, 2097};
    static constexpr std::array<std::size_t, 2> kPasses = {240, 81};
    for (int c = 0; c < 4; ++c) combs_[c].assign(kCombs[c] + spread, 0.0f);
    for (int p = 0; p < 2; ++p) passes_[p].assign(kPasses[p] + spread / 2, 0.0f);
  }

  float Step(float x) {
    float s = 0.0f;
    for (int c = 0; c < 4; ++c) {
      std::vector<float>& line = combs_[c];
      // The oldest value, read before its place is overwritten; that gives a delay of the whole
      // line.
      const float out = line[comb_at_[c]];
      // Low-pass inside the loop: high frequencies lose more on each pass, so the tail darkens as
      // it fades.
      low_[c] = 0.3f * low_[c] + 0.7f * out;
      line[comb_at_[c]] = x + static_cast<float>(kRoomFeedback) * low_[c];
      comb_at_[c] = (comb_at_[c] + 1) % line.size();
      s += out;
    }
    s *= 0.25f;
    for (int p = 0; p < 2; ++p) {
      std::vector<float>& line = passes_[p];
      const float b = line[pass_at_[p]];
      line[pass_at_[p]] = s + 0.6f * b;
      pass_at_[p] = (pass_at_[p] + 1) % line.size();
      s = b - 0.6f * s;
    }
    return s;
  }

 private:
  std::array<std::vector<float>, 4> combs_;
  std::array<std::size_t, 4> comb_at_{};
  std::array<float, 4> low_{};
  std::array<std::vector<float>, 2> passes_;
  std::array<std::size_t, 2> pass_at_{};
};

Buffer Render(const std::vector<Layer>& layers, float wet, float peak) {
  double end = 0.0;
  for (const Layer& layer : layers)
    for (const Note& n : layer.notes) end = std::max(end, static_cast<double>(n.start) + 5.0 * n.ring);
  // The extra 1.6 seconds leave space for the reverb after the last note.
  const std::size_t frames = static_cast<std::size_t>((end + 1.6) * kRate);
  Buffer buffer(frames * 2, 0.0f);

  for (const Layer& layer : layers) {
    for (const Note& n : layer.notes) {
      const std::size_t first = static_cast<std::size_t>(n.start * kRate);
      // Without this the unsigned frames - first below could wrap round to a huge length.
      if (first >= frames) continue;
      const std::size_t length =
          std::min(frames - first, static_cast<std::size_t>(5.0 * n.ring * kRate));
      // Equal-power pan: 0 gives both sides about 0.71, -1 gives left 1 and right 0, so loudness
      // holds across the field.
      const double angle = (1.0 + n.pan) * kPi / 4.0;
      const double left = std::cos(angle);
      const double right = std::sin(angle);
      for (std::size_t i = 0; i < length; ++i) {
        const double s = Sample(layer.timbre, n, static_cast<double>(i) / kRate) * n.gain;
        buffer[(first + i) * 2] += static_cast<float>(s * left);
        buffer[(first + i) * 2 + 1] += static_cast<float>(s * right);
      }
    }
  }

  Room left_room(0);
  Room right_room(23);
  // One place more than the 1440 frames of delay, because the index moves on before the read and
  // so lands on the oldest value.
  constexpr std::size_t kDelay = static_cast<std::size_t>(kRoomPredelay * kRate) + 1;
  std::vector<float> predelay(kDelay, 0.0f);
  std::size_t at = 0;
  for (std::size_t k = 0; k < frames; ++k) {
    // Taken from both channels before either receives its reverb, so the wet signal does not feed
    // back into the room.
    predelay[at] = (buffer[k * 2] + buffer[k * 2 + 1]) * 0.5f;
    at = (at + 1) % kDelay;
    const float late = predelay[at];
    buffer[k * 2] += wet * left_room.Step(late);
    buffer[k * 2 + 1] += wet * right_room.Step(late);
  }

  // The largest sample ends up at the peak exactly, so note gains set balance, not final loudness.
  // A silent buffer is left alone to avoid dividing by zero.
  float loudest = 0.0f;
  for (float s : buffer) loudest = std::max(loudest, std::fabs(s));
  if (loudest > 0.0f)
    for (float& s : buffer) s *= peak / loudest;

  // Drops whole frames, and only when both sides are quiet, so left and right stay paired.
  while (buffer.size() >= 2 && std::fabs(buffer[buffer.size() - 1]) < 0.0001f &&
         std::fabs(buffer[buffer.size() - 2]) < 0.0001f)
    buffer.resize(buffer.size() - 2);
  return buffer;
}

// The halo lies an octave above and rings three times as long, so it sets the length: a ring of
// 0.05 gives 0.02 + 5 * 0.15 + 1.6 = 2.37 seconds before trimming.
Buffer Small(const std::vector<Note>& strike, float peak) {
  std::vector<Layer> layers;
  layers.push_back({kStrike, strike});
  layers.push_back({kHalo, Scaled(strike, 2.0f, 0.08f, 3.0f, 0.02f)});
  return Render(layers, static_cast<float>(0.45 * kRoomWet), peak);
}

// The list must not be empty. Its first note, not its lowest, is the root for chant and bass:
// 293.66 Hz gives chant notes near 147 and 220 Hz and a bass near 73 Hz. The bed scales strings,
// chant and bass against the strike and halo.
Buffer Large(const std::vector<Note>& strike, float peak, float bed) {
  const Note root = strike.front();
  std::vector<Note> chord = strike;
  // The strings play the notes together as a chord from the beginning, under a strike that plays
  // them one after another.
  for (Note& n : chord) n.start = 0.0f;
  const float chant_ring = 1.5f * root.ring;
  std::vector<Layer> layers;
  layers.push_back({kStrike, Scaled(strike, 1.0f, 1.0f, 1.5f, 0.0f)});
  layers.push_back({kHalo, Scaled(strike, 3.0f, 0.16f, 2.2f, 0.04f)});
  layers.push_back({kStrings, Scaled(chord, 0.5f, 0.9f * bed, 3.0f, 0.0f)});
  layers.push_back({kChant,
                    {{root.frequency * 0.5f, 0.0f, 2.6f * chant_ring, 0.55f * bed, -0.2f},
                     {root.frequency * 0.75f, 0.05f, 2.6f * chant_ring, 0.45f * bed, 0.2f}}});
  layers.push_back({kBass, {{root.frequency * 0.25f, 0.0f, 1.4f * chant_ring, 0.35f * bed, 0.0f}}});
  return Render(layers, static_cast<float>(kRoomWet), peak);
}

}  // namespace

Buffer Make(Sound sound) {
  switch (sound) {
    case kMove: return Small({{1318.52f, 0.0f, 0.05f, 1.0f, 0.1f}}, 0.2f);
    case kPage:
      return Small({{880.0f, 0.0f, 0.05f, 1.0f, -0.2f}, {1318.52f, 0.035f, 0.06f, 0.8f, 0.2f}}, 0.24f);
    case kType: return Small({{1174.66f, 0.0f, 0.035f, 1.0f, 0.0f}}, 0.13f);
    case kAccept:
      return Small({{440.0f, 0.0f, 0.14f, 0.9f, -0.15f}, {587.33f, 0.08f, 0.32f, 1.0f, 0.15f}}, 0.42f);
    case kBack: return Small({{440.0f, 0.0f, 0.16f, 1.0f, -0.1f}}, 0.28f);
    case kOpen:
      return Large({{440.0f, 0.0f, 0.25f, 0.85f, -0.25f}, {659.26f, 0.1f, 0.45f, 1.0f, 0.25f}}, 0.45f, 0.8f);
    case kClose:
      return Large({{659.26f, 0.0f, 0.18f, 0.8f, 0.25f}, {440.0f, 0.09f, 0.35f, 0.9f, -0.25f}}, 0.38f, 0.7f);
    case kInvitation:
      // The last note's strings ring 0.9 * 3 = 2.7 seconds, so about 15 seconds are rendered
      // before trimming.
      return Large({{293.66f, 0.0f, 0.5f, 0.9f, -0.45f},
                    {440.0f, 0.16f, 0.5f, 0.85f, -0.1f},
                    {659.26f, 0.32f, 0.6f, 0.8f, 0.25f},
                    {739.99f, 0.6f, 0.9f, 0.7f, 0.45f}},
                   0.6f, 1.0f);
    case kNotice:
      return Large({{293.66f, 0.0f, 0.45f, 0.9f, -0.3f}, {440.0f, 0.16f, 0.55f, 0.85f, 0.2f}}, 0.5f, 0.8f);
    case kError:
      return Small({{440.0f, 0.0f, 0.14f, 0.9f, 0.0f}, {415.3f, 0.11f, 0.28f, 0.9f, 0.0f}}, 0.34f);
    // kCount and values outside the enum end here.
    default: return {};
  }
}

}  // namespace tolva::kitobj031
