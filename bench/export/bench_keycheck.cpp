// How often the key check takes noise for a key frame: deciphers the first
// video key frame of an enciphered piece with `keys` random keys and counts
// how many frame by chance and how many the check accepts; then, for 1- and
// 2-byte length prefixes, builds `framed noise packets` random packets whose
// prefixes fill the key frame's size, as a wrong key gives now and then, and
// counts how many the check accepts (each is written to a file for a closer
// look). Prints also the check's cost with the right key. Exits with 1 when
// the right key is refused or anything else accepted.
//
//   bench_keycheck <enciphered piece> <account> <keys> [seed [framed noise packets]]
#include "NalNoise.h"
#include "export/FfmpegHandles.h"
#include "export/KeyFrameCheck.h"
#include "export/RecordCipher.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr,
                     "usage: bench_keycheck <enciphered piece> <account> <keys> [seed [framed noise packets]]\n");
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    const long long keys = std::atoll(argv[3]);
    const long long noisePackets = argc == 6 ? std::atoll(argv[5]) : 0;
    std::mt19937_64 random(argc >= 5 ? std::strtoull(argv[4], nullptr, 10) : 1);

    AVFormatInputPtr in;
    if (openContainerInput(in, argv[1]) < 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const auto [videoIndex, audioIndex] = selectStreams(in.get());
    AVPacketPtr enciphered(av_packet_alloc());
    bool found = false;
    while (!found && av_read_frame(in.get(), enciphered.get()) >= 0) {
        found = enciphered->stream_index == videoIndex
                && RecordCipher::isEnciphered(enciphered->stream_index, enciphered->flags, videoIndex, audioIndex);
        if (!found)
            av_packet_unref(enciphered.get());
    }
    if (!found) {
        std::fprintf(stderr, "no enciphered key frame in %s\n", argv[1]);
        return 1;
    }
    const KeyFrameCheck check(in->streams[videoIndex]->codecpar);
    if (!check.applies()) {
        std::fprintf(stderr, "no NAL framing to check in %s\n", argv[1]);
        return 1;
    }

    AVPacketPtr trial(av_packet_alloc());
    auto decipher = [&](const std::string& account) {
        av_packet_unref(trial.get());
        RecordCipher cipher(account, RecordCipher::Direction::Decrypt);
        return av_packet_ref(trial.get(), enciphered.get()) >= 0 && av_packet_make_writable(trial.get()) >= 0
               && cipher.transformInPlace(trial->data, size_t(trial->size));
    };

    // The right key, timed: what a piece pays once.
    const int rightRuns = 200;
    QElapsedTimer timer;
    timer.start();
    bool rightAccepted = true;
    for (int i = 0; i < rightRuns; ++i)
        rightAccepted = decipher(argv[2]) && check.accepts(trial.get()) && rightAccepted;
    const double rightUs = timer.nsecsElapsed() / 1e3 / rightRuns;

    long long framed = 0;
    long long accepted = 0;
    for (long long k = 0; k < keys; ++k) {
        const std::string account = "wrong-" + std::to_string(random());
        if (!decipher(account))
            return 1;
        if (check.accepts(trial.get())) {
            ++accepted;
            std::printf("accepted: account %s\n", account.c_str());
        }
        // Framing alone, as a 4-byte check would judge it.
        framed += check.isFramed(trial->data, trial->size) ? 1 : 0;
    }
    // Noise that frames: random units whose lengths fill the key frame's size,
    // the first with a valid header, as a wrong key gives once in a few hundred.
    long long framedNoiseAccepted = 0;
    AVPacketPtr noise(av_packet_alloc());
    if (!noise || av_new_packet(noise.get(), enciphered->size) < 0)
        return 1;
    const int lengthSize = check.lengthSize();
    const bool hevc = in->streams[videoIndex]->codecpar->codec_id == AV_CODEC_ID_HEVC;
    const int64_t maxUnit = (int64_t(1) << (8 * std::min(lengthSize, 2))) - 1;
    // With 4-byte lengths the framing itself is the check.
    for (long long n = 0; lengthSize < 4 && n < noisePackets; ++n) {
        uint8_t* d = noise->data;
        for (int i = 0; i < noise->size; ++i)
            d[i] = uint8_t(random());
        int64_t pos = 0;
        while (pos < noise->size) {
            const int64_t left = noise->size - pos - lengthSize;
            int64_t unit = left <= maxUnit ? left : 2 + int64_t(random() % uint64_t(maxUnit - 1));
            if (left - unit > 0 && left - unit < lengthSize + 2)
                unit = left - lengthSize - 2; // room for a last unit of 2 bytes
            for (int i = 0; i < lengthSize; ++i)
                d[pos + i] = uint8_t(unit >> (8 * (lengthSize - 1 - i)));
            pos += lengthSize + unit;
        }
        // The first header as the standard allows; the others as they come.
        NalNoise::makeHeaderAllowed(d + lengthSize, hevc);
        if (!check.isFramed(d, noise->size)) {
            std::fprintf(stderr, "framed noise does not frame\n");
            return 1;
        }
        if (check.accepts(noise.get())) {
            ++framedNoiseAccepted;
            // Kept for a closer look.
            const std::string name = "keycheck-accepted-" + std::to_string(n) + ".bin";
            if (FILE* f = std::fopen(name.c_str(), "wb")) {
                std::fwrite(noise->data, 1, size_t(noise->size), f);
                std::fclose(f);
            }
            std::printf("accepted: framed noise %lld, written to %s\n", n, name.c_str());
        }
    }

    std::printf("length_size=%d frame_bytes=%d right_key_accepted=%d right_key_us=%.1f wrong_keys=%lld framed=%lld "
                "accepted=%lld framed_noise=%lld framed_noise_accepted=%lld\n",
                check.lengthSize(), enciphered->size, rightAccepted ? 1 : 0, rightUs, keys, framed, accepted,
                lengthSize < 4 ? noisePackets : 0, framedNoiseAccepted);
    return rightAccepted && accepted == 0 && framedNoiseAccepted == 0 ? 0 : 1;
}
