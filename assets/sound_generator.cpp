// Writes the two sounds played at the end of a synchronization run into the
// folder given: "synchronized.wav", a rising two-note chime, and
// "finished.wav", one lower, softer note. 16-bit mono PCM at 44.1 kHz.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct Note {
    double frequency; // Hz
    double start;     // s
    double length;    // s
    double level;     // 0..1
};

// A bell-like note: the fundamental with two soft overtones, a 5 ms attack and
// an exponential decay, so the sound never clicks at its ends.
std::vector<int16_t> render(const std::vector<Note>& notes, double totalSeconds)
{
    std::vector<double> mix(static_cast<size_t>(totalSeconds * kSampleRate), 0.0);
    for (const Note& note : notes) {
        const size_t first = static_cast<size_t>(note.start * kSampleRate);
        const size_t count = static_cast<size_t>(note.length * kSampleRate);
        for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double t = double(i) / kSampleRate;
            const double attack = std::min(1.0, t / 0.005);
            const double release = std::min(1.0, double(count - i) / (0.01 * kSampleRate));
            const double envelope = attack * release * std::exp(-4.0 * t / note.length);
            const double phase = 2.0 * kPi * note.frequency * t;
            const double wave = std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.12 * std::sin(3.0 * phase);
            mix[first + i] += note.level * envelope * wave / 1.42;
        }
    }
    std::vector<int16_t> samples(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(std::max(-1.0, std::min(1.0, mix[i])) * 32767.0));
    return samples;
}

void putLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool writeWav(const std::string& path, const std::vector<int16_t>& samples)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string header = "RIFF";
    putLittleEndian(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    putLittleEndian(header, 16, 4);         // format chunk size
    putLittleEndian(header, 1, 2);          // PCM
    putLittleEndian(header, 1, 2);          // mono
    putLittleEndian(header, kSampleRate, 4);
    putLittleEndian(header, kSampleRate * 2, 4);
    putLittleEndian(header, 2, 2);          // block align
    putLittleEndian(header, 16, 2);         // bits per sample
    header += "data";
    putLittleEndian(header, dataBytes, 4);
    std::string data;
    data.reserve(dataBytes);
    for (int16_t sample : samples)
        putLittleEndian(data, static_cast<uint16_t>(sample), 2);

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                    std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvanta-sound-gen OUTDIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok =
        writeWav(folder + "/synchronized.wav",
                 render({{880.0, 0.0, 0.45, 0.45}, {1318.5, 0.14, 0.7, 0.4}}, 0.9)) &&
        writeWav(folder + "/finished.wav", render({{659.3, 0.0, 0.6, 0.35}}, 0.65));
    if (!ok) {
        std::fprintf(stderr, "morvanta-sound-gen: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
