// Writes the game's sound effects and music loop as 16-bit mono WAV files.
// Usage: soundgen OUTPUT_DIR
// Everything is synthesised from a fixed seed, so the files come out the same every time.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int rate = 22050;
constexpr double pi = 3.14159265358979323846;

using Buffer = std::vector<double>;

Buffer silence(double seconds) { return Buffer(size_t(seconds * rate), 0.0); }

double note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// Adds a tone at `start` seconds: a sum of harmonics under an attack-decay envelope.
void tone(Buffer& b, double start, double length, double freq, double gain, double decay,
          std::initializer_list<double> harmonics = {1.0}, double attack = 0.005, double glide = 0.0) {
    const size_t first = size_t(start * rate);
    const size_t count = size_t(length * rate);
    if (b.size() < first + count) b.resize(first + count, 0.0);
    double phase = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        const double env = std::min(1.0, t / attack) * std::exp(-t * decay) * std::min(1.0, (length - t) / 0.01);
        const double f = freq * (1.0 + glide * t / length);
        phase += 2.0 * pi * f / rate;
        double v = 0.0;
        int h = 1;
        for (double amp : harmonics) v += amp * std::sin(phase * h++);
        b[first + i] += gain * env * v;
    }
}

void noise(Buffer& b, double start, double length, double gain, double decay, std::mt19937& rng, double lowpass = 0.5) {
    const size_t first = size_t(start * rate);
    const size_t count = size_t(length * rate);
    if (b.size() < first + count) b.resize(first + count, 0.0);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double y = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        y += lowpass * (u(rng) - y);
        b[first + i] += gain * std::exp(-t * decay) * y * std::min(1.0, (length - t) / 0.005);
    }
}

bool writeWav(const std::string& path, const Buffer& b) {
    double peak = 1e-9;
    for (double v : b) peak = std::max(peak, std::abs(v));
    const double scale = 0.89 / peak;  // normalise to about -1 dB
    std::vector<int16_t> pcm(b.size());
    for (size_t i = 0; i < b.size(); ++i) pcm[i] = int16_t(std::lround(b[i] * scale * 32767.0));
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t dataBytes = uint32_t(pcm.size() * 2);
    out.write("RIFF", 4); u32(36 + dataBytes); out.write("WAVE", 4);
    out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    out.write("data", 4); u32(dataBytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::mt19937 rng(20261223);
    struct Out { std::string name; Buffer b; };
    std::vector<Out> outs;

    {  // a payout: two bright bell partials rising
        Buffer b;
        tone(b, 0.00, 0.35, note(15), 0.6, 9, {1, 0.3, 0.15});
        tone(b, 0.08, 0.45, note(22), 0.6, 7, {1, 0.3, 0.15});
        outs.push_back({"hit_blue", b});
    }
    {  // a click
        Buffer b;
        noise(b, 0, 0.03, 0.5, 120, rng, 0.9);
        tone(b, 0, 0.05, note(27), 0.5, 80);
        outs.push_back({"click", b});
    }
    {  // two quick clicks
        Buffer b;
        for (double t : {0.0, 0.09}) {
            noise(b, t, 0.03, 0.5, 120, rng, 0.9);
            tone(b, t, 0.05, note(24), 0.5, 70);
        }
        outs.push_back({"double_click", b});
    }
    {  // victory fanfare: C E G C, then a held major chord
        Buffer b;
        const int run[] = {3, 7, 10, 15};
        for (int i = 0; i < 4; ++i) tone(b, i * 0.14, 0.3, note(run[i]), 0.5, 4, {1, 0.5, 0.33, 0.25});
        for (int s : {3, 7, 10, 15}) tone(b, 0.6, 1.2, note(s), 0.35, 2.2, {1, 0.5, 0.33, 0.25});
        outs.push_back({"victory", b});
    }
    {  // defeat: slow falling minor line
        Buffer b;
        const int line[] = {7, 6, 5, 3};
        for (int i = 0; i < 4; ++i) tone(b, i * 0.32, 0.6, note(line[i] - 12), 0.5, 2.5, {1, 0.6, 0.2}, 0.02);
        tone(b, 1.28, 1.0, note(-12), 0.3, 1.8, {1, 0.6, 0.2}, 0.02);
        outs.push_back({"lose", b});
    }
    {  // ta-da: a short chord, then a long higher one
        Buffer b;
        for (int s : {-2, 2, 5}) tone(b, 0.0, 0.16, note(s), 0.4, 6, {1, 0.5, 0.3});
        for (int s : {3, 7, 10, 15}) tone(b, 0.2, 0.9, note(s), 0.4, 2.5, {1, 0.5, 0.3});
        noise(b, 0.2, 0.25, 0.2, 14, rng, 0.6);
        outs.push_back({"tada", b});
    }
    {  // not enough: two low buzzes going down
        Buffer b;
        tone(b, 0.0, 0.16, note(-17), 0.5, 6, {1, 0.0, 0.5, 0.0, 0.3});
        tone(b, 0.18, 0.26, note(-20), 0.5, 5, {1, 0.0, 0.5, 0.0, 0.3});
        outs.push_back({"not_enough", b});
    }
    {  // a blade strike: metallic partials over a noise burst, repeating while attacking
        Buffer b = silence(0.7);
        noise(b, 0, 0.12, 0.6, 40, rng, 0.7);
        tone(b, 0, 0.5, 1320, 0.3, 9, {1, 0.0, 0.4, 0.0, 0.0, 0.2});
        tone(b, 0, 0.5, 1870, 0.2, 11);
        outs.push_back({"sword", b});
    }
    {  // footsteps on earth
        Buffer b = silence(0.8);
        for (double t : {0.0, 0.4}) noise(b, t, 0.12, 0.6, 35, rng, 0.15);
        outs.push_back({"run", b});
    }
    {  // an arrow's whoosh
        Buffer b;
        noise(b, 0, 0.35, 0.5, 6, rng, 0.25);
        outs.push_back({"arrow", b});
    }
    {  // the battle music: 8 bars at 100 bpm in A minor, bass, chords and a simple tune
        const double beat = 60.0 / 100.0;
        Buffer b = silence(32 * beat);
        const int roots[] = {0, -4, -9, -2, 0, -4, -7, -5};  // Am F C G Am F D E (semitones from A)
        for (int bar = 0; bar < 8; ++bar) {
            const double t0 = bar * 4 * beat;
            const int r = roots[bar];
            for (int i = 0; i < 4; ++i) tone(b, t0 + i * beat, beat * 0.9, note(r - 24), 0.35, 3, {1, 0.5, 0.2}, 0.01);
            const bool minor = bar == 0 || bar == 4;
            for (int s : {0, minor ? 3 : 4, 7}) tone(b, t0, 4 * beat, note(r + s - 12), 0.12, 0.4, {1, 0.2}, 0.3);
            noise(b, t0, 0.08, 0.15, 30, rng, 0.3);
            noise(b, t0 + 2 * beat, 0.08, 0.15, 30, rng, 0.3);
        }
        const int tune[] = {12, 15, 19, 17, 15, 12, 10, 12, 8, 12, 15, 14, 12, 10, 7, 10};
        for (int i = 0; i < 16; ++i) tone(b, i * 2 * beat, 1.8 * beat, note(tune[i] - 12), 0.15, 1.2, {1, 0.3, 0.1}, 0.02);
        b.resize(size_t(32 * beat * rate));  // exactly the loop's length
        outs.push_back({"battle_music", b});
    }

    for (const auto& o : outs) {
        const std::string path = dir + "/" + o.name + ".wav";
        if (!writeWav(path, o.b)) {
            std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s (%.2f s)\n", path.c_str(), double(o.b.size()) / rate);
    }
    return 0;
}
