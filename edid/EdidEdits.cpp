// The named edits of the EDID model. Each changes a copy, and the copy replaces the model only
// when it serialises (every block within 31 bytes, the extension within its 128 bytes).
#include "edid/EdidEdits.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

#include "edid/EdidWords.h"
#include "edid/VideoTimings.h"

namespace brimel {
namespace {

// Applies `change` to a copy; `change` returns a refusal, or nothing when it made its change.
EditOutcome edit(EdidModel &model, const std::function<std::string(EdidModel &)> &change) {
    EditOutcome out;
    // Works on a copy, so a refused change or one that cannot be serialised leaves `model` exactly
    // as it was. The `change` callback only ever sees the copy.
    EdidModel copy = model;
    // An empty string from `change` means it made its change. Any other string is the refusal,
    // passed back as the message with `done` left false.
    std::string refusal = change(copy);
    if (!refusal.empty()) {
        out.message = std::move(refusal);
        return out;
    }
    // The layout is recomputed before serialising so that the size checks see the blocks as they
    // now stand after the change.
    recomputeLayout(copy);
    const EdidBytes bytes = serialiseEdid(copy);
    // A serialising failure reports the problem and how many bytes are missing, and the changed
    // copy is thrown away.
    if (!bytes.ok()) {
        out.message = bytes.problem;
        out.bytesMissing = bytes.bytesMissing;
        return out;
    }
    out.done = true;
    // The outcome lists what reads differently between the old model and the copy, joined into the
    // message with "; "; two lines A and B give "A; B".
    out.changes = edidMeaningDiff(model, copy);
    for (const std::string &line : out.changes) {
        out.message += (out.message.empty() ? "" : "; ") + line;
    }
    // An edit that serialises but changes no meaning still counts as done, and the copy still
    // replaces the model.
    if (out.message.empty()) out.message = "no change";
    model = std::move(copy);
    return out;
}

// Shared refusal for every edit that needs a CTA-861 extension and finds `model.cta` empty.
constexpr const char *kNoExtension = "the EDID has no CTA-861 extension";

template <class T>
T *firstBlock(CtaExtension &cta) {
    // Returns the first data block holding alternative T, or null. Edits that use it never see a
    // second block of the same type.
    for (DataBlock &b : cta.dataBlocks) {
        if (auto *p = std::get_if<T>(&b)) return p;
    }
    return nullptr;
}

template <class T>
std::size_t countBlocks(const CtaExtension &cta) {
    return static_cast<std::size_t>(
        std::count_if(cta.dataBlocks.begin(), cta.dataBlocks.end(),
                      [](const DataBlock &b) { return std::holds_alternative<T>(b); }));
}

// Index just after the last block of type T, or `fallback` when there is none.
template <class T>
std::size_t afterLast(const CtaExtension &cta, std::size_t fallback) {
    // Example: blocks [Video, Audio, Video, Hdr] with T = VideoBlock give 3, the slot after the
    // second video block. With no match the fallback stands.
    std::size_t at = fallback;
    for (std::size_t i = 0; i < cta.dataBlocks.size(); ++i) {
        if (std::holds_alternative<T>(cta.dataBlocks[i])) at = i + 1;
    }
    return at;
}

// --- Text descriptors -----------------------------------------------------------------------

bool isDummy(const Descriptor &d) {
    // A descriptor counts as free when it is an unparsed descriptor whose tag byte, byte 3, is the
    // dummy tag.
    const auto *o = std::get_if<OtherDescriptor>(&d);
    return o && o->bytes[3] == kDescriptorDummy;
}

EditOutcome setText(EdidModel &model, std::uint8_t tag, std::string_view what,
                    std::string_view text) {
    // Checks the text first, then reuses a descriptor already carrying `tag`, and only then takes
    // the first free dummy. A second name therefore never gets a second descriptor.
    return edit(model, [&](EdidModel &m) -> std::string {
        if (std::string problem = descriptorTextProblem(what, text); !problem.empty())
            return problem;
        TextDescriptor t;
        t.tag = tag;
        t.data = *descriptorTextFor(text);
        for (Descriptor &d : m.base.descriptors) {
            if (auto *existing = std::get_if<TextDescriptor>(&d);
                existing && existing->tag == tag) {
                existing->data = t.data;
                return {};
            }
        }
        // Only dummies are taken over, so timings, range limits and other text descriptors are
        // never overwritten.
        for (Descriptor &d : m.base.descriptors) {
            if (isDummy(d)) {
                d = t;
                return {};
            }
        }
        return "no descriptor is free for the " + std::string(what) +
               ": the four descriptors of the base block are all in use";
    });
}

// --- Video lists ------------------------------------------------------------------------------

std::size_t svdCount(const CtaExtension &cta) {
    // Counts the short video descriptors of all video data blocks in block order. This count is
    // the index space of the 4:2:0 capability map.
    std::size_t n = 0;
    for (const DataBlock &b : cta.dataBlocks) {
        if (const auto *v = std::get_if<VideoBlock>(&b)) n += v->svds.size();
    }
    return n;
}

std::vector<bool> decodeMap(const Y420MapBlock *map, std::size_t count) {
    // Flag i belongs to the i-th descriptor counted by svdCount. With no map block, no descriptor
    // is flagged.
    std::vector<bool> flags(count, false);
    if (!map) return flags;
    for (std::size_t i = 0; i < count; ++i) {
        // An empty bitmap flags every descriptor. Otherwise flag i is bit i % 8 of byte i / 8, and
        // descriptors past the bitmap's end are unflagged. Example: bitmap {0x05} flags
        // descriptors 0 and 2.
        flags[i] = map->bitmap.empty() ||
                   (i / 8 < map->bitmap.size() && ((map->bitmap[i / 8] >> (i % 8)) & 1));
    }
    return flags;
}

// The capability map's flag of every short video descriptor of the video data blocks.
std::vector<bool> mapFlags(CtaExtension &cta) {
    // Reads the first map block only. The result has one entry per descriptor, so positions
    // counted across the video blocks in order index it directly.
    return decodeMap(firstBlock<Y420MapBlock>(cta), svdCount(cta));
}

// Writes `flags` into the capability map when they differ from what it says: an explicit map
// up to the last flag set, no map when no flag is set.
void storeMap(CtaExtension &cta, const std::vector<bool> &flags) {
    Y420MapBlock *map = firstBlock<Y420MapBlock>(cta);
    // Comparing meanings first keeps a map whose form differs but whose meaning matches, such as
    // an empty bitmap when every flag is set.
    if (decodeMap(map, flags.size()) == flags) return;
    // `last` points at the last set flag, searching from the end. If it reaches rend, no flag is
    // set and the map goes.
    const auto last = std::find(flags.rbegin(), flags.rend(), true);
    auto &blocks = cta.dataBlocks;
    // With no flag set, every map block is removed, not just the first.
    if (last == flags.rend()) {
        blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                    [](const DataBlock &b) {
                                        return std::holds_alternative<Y420MapBlock>(b);
                                    }),
                     blocks.end());
        return;
    }
    // The index of the last set flag is rend - last - 1, and the byte count just covers it.
    // Example: 10 flags with the last set at index 9 give 9 / 8 + 1 = 2 bytes.
    const std::size_t size = static_cast<std::size_t>(flags.rend() - last - 1) / 8 + 1;
    std::vector<std::uint8_t> bitmap(size, 0);
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) bitmap[i / 8] = static_cast<std::uint8_t>(bitmap[i / 8] | (1u << (i % 8)));
    }
    // An existing first map block is rewritten in place. Otherwise a new map block goes at the end
    // of the data blocks.
    if (map) {
        map->bitmap = bitmap;
    } else {
        blocks.push_back(Y420MapBlock{bitmap});
    }
}

bool sameVic(std::uint8_t code, int vic) {
    // A code that decodeSvd cannot read never matches any VIC.
    const auto svd = decodeSvd(code);
    return svd && svd->vic == vic;
}

// True when any video data block lists the VIC, compared by decoded VIC rather than by raw code.
bool listedInVideo(const CtaExtension &cta, int vic) {
    for (const DataBlock &b : cta.dataBlocks) {
        if (const auto *v = std::get_if<VideoBlock>(&b)) {
            if (std::any_of(v->svds.begin(), v->svds.end(),
                            [&](std::uint8_t c) { return sameVic(c, vic); })) {
                return true;
            }
        }
    }
    return false;
}

// The same test over the 4:2:0-only video data blocks, whose entries carry no map flags.
bool listedInY420(const CtaExtension &cta, int vic) {
    for (const DataBlock &b : cta.dataBlocks) {
        if (const auto *v = std::get_if<Y420VideoBlock>(&b)) {
            if (std::any_of(v->svds.begin(), v->svds.end(),
                            [&](std::uint8_t c) { return sameVic(c, vic); })) {
                return true;
            }
        }
    }
    return false;
}

// Removes the video data block entries `drop` says so (with their map flags) and the video
// blocks left empty.
void dropVideoEntries(CtaExtension &cta, const std::function<bool(std::uint8_t)> &drop) {
    // Flags are read before any entry is removed, since their positions are those of the untouched
    // lists.
    std::vector<bool> flags = mapFlags(cta);
    std::vector<bool> kept;
    std::size_t position = 0;
    for (DataBlock &b : cta.dataBlocks) {
        auto *v = std::get_if<VideoBlock>(&b);
        if (!v) continue;
        std::vector<std::uint8_t> svds;
        for (std::uint8_t code : v->svds) {
            // A kept code keeps its own flag, so `kept` lines up with the shortened lists.
            // `position` advances for dropped codes too.
            if (!drop(code)) {
                svds.push_back(code);
                kept.push_back(flags[position]);
            }
            ++position;
        }
        v->svds = svds;
    }
    auto &blocks = cta.dataBlocks;
    // Any video block left with no codes is removed, wherever it sits.
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [](const DataBlock &b) {
                                    const auto *v = std::get_if<VideoBlock>(&b);
                                    return v && v->svds.empty();
                                }),
                 blocks.end());
    // The rebuilt flags are written last; removing empty blocks moves no remaining code's
    // position.
    storeMap(cta, kept);
}

void dropY420Entries(CtaExtension &cta, const std::function<bool(std::uint8_t)> &drop) {
    // Removes matching codes from every 4:2:0-only block. No map flags are involved.
    for (DataBlock &b : cta.dataBlocks) {
        if (auto *v = std::get_if<Y420VideoBlock>(&b)) {
            v->svds.erase(std::remove_if(v->svds.begin(), v->svds.end(), drop), v->svds.end());
        }
    }
    auto &blocks = cta.dataBlocks;
    // 4:2:0-only blocks left empty are removed.
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [](const DataBlock &b) {
                                    const auto *v = std::get_if<Y420VideoBlock>(&b);
                                    return v && v->svds.empty();
                                }),
                 blocks.end());
}

// Appends a code to the last video data block (a new one at the front when there is none),
// with its map flag.
std::string appendVideoEntry(CtaExtension &cta, std::uint8_t code, bool also) {
    // The flags are read first. A new empty block at the front adds no positions, and the code
    // goes to the last video block, so its flag is the last position and push_back puts it in
    // line.
    std::vector<bool> flags = mapFlags(cta);
    VideoBlock *last = nullptr;
    for (DataBlock &b : cta.dataBlocks) {
        if (auto *v = std::get_if<VideoBlock>(&b)) last = v;
    }
    if (!last) {
        cta.dataBlocks.insert(cta.dataBlocks.begin(), VideoBlock{});
        last = std::get_if<VideoBlock>(&cta.dataBlocks.front());
    }
    // The size check is per block: only the last video block is filled, even when earlier ones
    // have room.
    if (last->svds.size() >= kMaxDataBlockPayload) {
        return "the video data block holds 31 VICs already: no more fit";
    }
    last->svds.push_back(code);
    flags.push_back(also);
    storeMap(cta, flags);
    return {};
}

std::string appendY420Entry(CtaExtension &cta, std::uint8_t code) {
    // Only the first 4:2:0-only block receives codes. A new one goes right after the last video
    // block, or at the front when there is none.
    Y420VideoBlock *block = firstBlock<Y420VideoBlock>(cta);
    if (!block) {
        cta.dataBlocks.insert(
            cta.dataBlocks.begin() + static_cast<long>(afterLast<VideoBlock>(cta, 0)),
            Y420VideoBlock{});
        block = firstBlock<Y420VideoBlock>(cta);
    }
    // One payload byte of this block goes to its extended tag, so it takes one code fewer than a
    // video data block. The append is refused once the block holds kMaxDataBlockPayload - 1 codes,
    // 30 as the message puts it.
    if (block->svds.size() + 1 > kMaxDataBlockPayload - 1) {
        return "the YCbCr 4:2:0 video data block holds 30 VICs already: no more fit";
    }
    block->svds.push_back(code);
    return {};
}

std::string vicProblem(int vic) {
    // Any number for which ctaVicTiming has no timing is refused, with the valid ranges given in
    // the message.
    if (!ctaVicTiming(vic)) {
        return std::to_string(vic) + " is not a VIC: VICs are 1 to 127 and 193 to 219";
    }
    return {};
}

// --- Speakers ---------------------------------------------------------------------------------

// Speakers per allocation bit: pairs count two.
constexpr std::array<int, 20> kSpeakersPerBit = {2, 1, 1, 2, 1, 2, 2, 2, 2, 1,
                                                 1, 2, 1, 1, 2, 2, 2, 1, 2, 2};

int speakerCount(std::uint32_t allocation) {
    // Adds the speakers of each set bit among the first 20 bits of the allocation; higher bits
    // count nothing.
    int n = 0;
    for (std::size_t bit = 0; bit < kSpeakersPerBit.size(); ++bit) {
        if ((allocation >> bit) & 1) n += kSpeakersPerBit[bit];
    }
    return n;
}

// The usual layout for a channel count: 2.0, 2.1, 4.0, 5.0, 5.1, 6.1, 7.1.
std::uint8_t layoutFor(int channels) {
    static constexpr std::array<std::uint8_t, 9> kLayouts = {0x00, 0x04, 0x01, 0x03, 0x09,
                                                             0x0D, 0x0F, 0x1F, 0x4F};
    // Channel counts below 0 or above 8 are clamped, so 10 channels get the entry for 8.
    return kLayouts[static_cast<std::size_t>(std::clamp(channels, 0, 8))];
}

// Keeps the speaker allocation in step with the descriptors: it must hold as many speakers as
// the largest channel count, else it becomes the usual layout for that count. No descriptors:
// no speaker block.
void followSpeakers(CtaExtension &cta) {
    // The largest channel count over every descriptor of every audio block is the one the speakers
    // must match.
    int channels = 0;
    bool any = false;
    for (const DataBlock &b : cta.dataBlocks) {
        if (const auto *a = std::get_if<AudioBlock>(&b)) {
            for (const ShortAudioDescriptor &sad : a->descriptors) {
                channels = std::max(channels, sad.channels());
                any = true;
            }
        }
    }
    auto &blocks = cta.dataBlocks;
    // With no descriptor in any audio block, every speaker block goes.
    if (!any) {
        blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                    [](const DataBlock &b) {
                                        return std::holds_alternative<SpeakerBlock>(b);
                                    }),
                     blocks.end());
        return;
    }
    SpeakerBlock *speakers = firstBlock<SpeakerBlock>(cta);
    // An allocation already holding exactly that many speakers is kept, even when it is not the
    // usual layout. Only the first speaker block is checked or replaced.
    if (speakers && speakerCount(speakers->allocation()) == channels) return;
    const SpeakerBlock layout{{layoutFor(channels), 0x00, 0x00}};
    if (speakers) {
        *speakers = layout;
    } else {
        // A new speaker block goes right after the last audio block.
        blocks.insert(blocks.begin() + static_cast<long>(afterLast<AudioBlock>(cta, 0)), layout);
    }
}

ShortAudioDescriptor lpcm(int channels) {
    // Byte 0 holds the format code shifted left by 3 and the channel count minus one in the low 3
    // bits. Example: 6 channels give (kAudioLpcm << 3) | 5.
    return {{static_cast<std::uint8_t>((kAudioLpcm << 3) | (channels - 1)), 0x7F, 0x07}};
}

// The usual descriptor of a format: channels, rates and its third byte.
std::optional<ShortAudioDescriptor> usualDescriptor(int format, int channels) {
    struct Usual {
        int channels;
        std::uint8_t rates;
        std::uint8_t third;
    };
    static const std::array<Usual, 15> kUsual = {{
        {0, 0, 0},
        {2, 0x7F, 0x07},  // LPCM
        {6, 0x07, 80},    // AC-3, 640 kb/s
        {2, 0x07, 48},    // MPEG-1, 384 kb/s
        {2, 0x07, 40},    // MP3, 320 kb/s
        {6, 0x07, 48},    // MPEG-2, 384 kb/s
        {6, 0x07, 80},    // AAC LC, 640 kb/s
        {6, 0x06, 192},   // DTS, 1536 kb/s
        {2, 0x07, 40},    // ATRAC, 320 kb/s
        {6, 0x02, 0},     // DSD, 44.1 kHz
        {8, 0x07, 0},     // E-AC-3
        {8, 0x7E, 0},     // DTS-HD, 44.1 to 192 kHz
        {8, 0x54, 0},     // MAT, 48/96/192 kHz
        {6, 0x02, 0},     // DST, 44.1 kHz
        {8, 0x07, 1},     // WMA Pro, profile 1
    }};
    // Formats outside 1 to 14 have no row. Row 0 is a placeholder so that the format indexes the
    // table directly.
    if (format < 1 || format > 14) return std::nullopt;
    const Usual &u = kUsual[static_cast<std::size_t>(format)];
    // Channels 0 takes the row's count. Example: format 2 with channels 0 gives 6 channels and
    // byte 0 = (2 << 3) | 5 = 0x15; channels 9 is refused.
    const int n = channels == 0 ? u.channels : channels;
    if (n < 1 || n > 8) return std::nullopt;
    return ShortAudioDescriptor{
        {static_cast<std::uint8_t>((format << 3) | (n - 1)), u.rates, u.third}};
}

// Replaces the audio and speaker blocks by `blocks`, placed where the first audio block was
// (else after the video blocks).
void replaceAudio(CtaExtension &cta, const std::vector<DataBlock> &replacement) {
    auto &blocks = cta.dataBlocks;
    std::optional<std::size_t> at;
    // The first audio or speaker block gives the position. No block before it is removed, so its
    // index still marks the same place after the erase.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (std::holds_alternative<AudioBlock>(blocks[i]) ||
            std::holds_alternative<SpeakerBlock>(blocks[i])) {
            at = i;
            break;
        }
    }
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [](const DataBlock &b) {
                                    return std::holds_alternative<AudioBlock>(b) ||
                                           std::holds_alternative<SpeakerBlock>(b);
                                }),
                 blocks.end());
    // With no audio or speaker block, the replacement goes after the last video block, or at the
    // front. std::min keeps the index inside the shortened list.
    const std::size_t where = at.value_or(afterLast<VideoBlock>(cta, 0));
    blocks.insert(blocks.begin() + static_cast<long>(std::min(where, blocks.size())),
                  replacement.begin(), replacement.end());
}

// --- TMDS -------------------------------------------------------------------------------------

// The HDMI VSDB's optional bytes up to the clock.
void setHdmiClock(HdmiVsdbBlock &h, int mhz) {
    // The capability byte precedes the clock byte, so it is created as 0 when absent so that the
    // clock can be written. An existing value is kept.
    if (!h.capabilities) h.capabilities = 0;
    // Stored in units of 5 MHz: 300 MHz becomes 60.
    h.maxTmdsClock = static_cast<std::uint8_t>(mhz / 5);
}

int vicClockKhz(std::uint8_t code) {
    const auto svd = decodeSvd(code);
    // Codes that do not decode, or VICs with no known timing, count as 0 kHz and so are never over
    // any rate.
    if (!svd) return 0;
    const auto t = ctaVicTiming(svd->vic);
    return t ? t->pixelClockKhz : 0;
}

// The timing of the largest format of the video data blocks whose clock is at most `khz` and
// that a detailed timing can hold (4096 pixels wide do not fit): most pixels, progressive
// first, then the highest rate.
std::optional<VideoTiming> largestFitting(const CtaExtension &cta, int khz) {
    std::optional<VideoTiming> best;
    // Candidates are ranked by active pixels times frame lines, then progressive over interlaced,
    // then refresh rate, compared as a tuple.
    const auto key = [](const VideoTiming &t) {
        return std::tuple(static_cast<long>(t.hActive) * t.frameLines(), !t.interlaced,
                          t.refreshHz);
    };
    for (const DataBlock &b : cta.dataBlocks) {
        const auto *v = std::get_if<VideoBlock>(&b);
        if (!v) continue;
        for (std::uint8_t code : v->svds) {
            const auto svd = decodeSvd(code);
            const auto t = svd ? ctaVicTiming(svd->vic) : std::nullopt;
            // detailedTimingFor with an image size of 0 by 0 serves only to test whether the
            // format fits a detailed timing at all.
            if (t && t->pixelClockKhz <= khz && detailedTimingFor(*t, 0, 0) &&
                (!best || key(*t) > key(*best))) {
                best = t;
            }
        }
    }
    return best;
}

}  // namespace

std::string descriptorTextProblem(std::string_view what, std::string_view text) {
    // Besides length, at most kDescriptorTextSize characters, every character must be printable
    // ASCII.
    if (text.empty()) return std::string(what) + ": give 1 to 13 characters";
    if (text.size() > kDescriptorTextSize) {
        return std::string(what) + " \"" + std::string(text) + "\" has " +
               std::to_string(text.size()) + " characters; at most 13 fit";
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Example: "A\tB" is refused at character 2 as 0x09; the position is 1-based.
        if (c < 0x20 || c >= 0x7F) {
            std::array<char, 8> code{};
            std::snprintf(code.data(), code.size(), "0x%02X", c);
            return std::string(what) + ": character " + std::to_string(i + 1) + " (" + code.data() +
                   ") is not printable ASCII (0x20 to 0x7E)";
        }
    }
    return {};
}

// --- Identity ---------------------------------------------------------------------------------

EditOutcome setDisplayName(EdidModel &model, std::string_view name) {
    return setText(model, kDescriptorName, "display name", name);
}

EditOutcome setSerialString(EdidModel &model, std::string_view serial) {
    return setText(model, kDescriptorSerial, "serial string", serial);
}

EditOutcome setProductCode(EdidModel &model, std::uint16_t code) {
    // The lambda never refuses, so only serialising can make this edit fail.
    return edit(model, [&](EdidModel &m) {
        m.base.productCode = code;
        return std::string();
    });
}

EditOutcome setSerialNumber(EdidModel &model, std::uint32_t number) {
    return edit(model, [&](EdidModel &m) {
        m.base.serialNumber = number;
        return std::string();
    });
}

// --- Timings and formats ----------------------------------------------------------------------

EditOutcome setPreferredTiming(EdidModel &model, const DetailedTiming &timing) {
    return edit(model, [&](EdidModel &m) -> std::string {
        // A zero pixel clock is refused before any descriptor is moved.
        if (timing.pixelClock10Khz == 0) return "a detailed timing needs a pixel clock";
        auto &d = m.base.descriptors;
        // When the first descriptor is already a timing it is replaced, keeping that timing's
        // image size in millimetres.
        if (const auto *old = std::get_if<DetailedTiming>(&d[0])) {
            DetailedTiming t = timing;
            t.hImageMm = old->hImageMm;
            t.vImageMm = old->vImageMm;
            d[0] = t;
            return {};
        }
        // Otherwise a free dummy after the first descriptor is needed. Descriptors before it shift
        // one place right, over the dummy. Example: [name, range, dummy, serial] becomes [timing,
        // name, range, serial].
        const auto free = std::find_if(d.begin() + 1, d.end(), isDummy);
        if (free == d.end()) {
            return "the first descriptor holds no timing and no descriptor is free to move it "
                   "to";
        }
        std::move_backward(d.begin(), free, free + 1);
        DetailedTiming t = timing;
        // The new timing takes its image size from the base block's size in centimetres times 10,
        // so 60 cm gives 600 mm.
        t.hImageMm = static_cast<std::uint16_t>(10 * m.base.hSizeCm);
        t.vImageMm = static_cast<std::uint16_t>(10 * m.base.vSizeCm);
        d[0] = t;
        return {};
    });
}

EditOutcome addVic(EdidModel &model, int vic) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (!m.cta) return kNoExtension;
        if (std::string problem = vicProblem(vic); !problem.empty()) return problem;
        // A VIC in either list is refused, so one VIC is never listed twice.
        if (listedInVideo(*m.cta, vic) || listedInY420(*m.cta, vic)) {
            return vicText(vic) + " is listed already";
        }
        // Added without the native mark and without a 4:2:0 map flag.
        return appendVideoEntry(*m.cta, *svdCode(vic, false), false);
    });
}

EditOutcome removeVic(EdidModel &model, int vic) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (!m.cta) return kNoExtension;
        if (!listedInVideo(*m.cta, vic) && !listedInY420(*m.cta, vic)) {
            return "VIC " + std::to_string(vic) + " is not listed";
        }
        const auto match = [vic](std::uint8_t code) { return sameVic(code, vic); };
        // Entries go from both kinds of list, and dropVideoEntries also drops their map flags.
        dropVideoEntries(*m.cta, match);
        dropY420Entries(*m.cta, match);
        return {};
    });
}

EditOutcome setNativeVic(EdidModel &model, std::optional<int> vic) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (!m.cta) return kNoExtension;
        if (vic) {
            // Only VICs 1 to 64 can carry the native mark, and the VIC must already be in a video
            // block.
            if (*vic < 1 || *vic > 64) {
                return "only VICs 1 to 64 can be marked native in a video data block";
            }
            if (!listedInVideo(*m.cta, *vic)) return vicText(*vic) + " is not listed";
        }
        bool marked = false;
        for (DataBlock &b : m.cta->dataBlocks) {
            auto *v = std::get_if<VideoBlock>(&b);
            if (!v) continue;
            for (std::uint8_t &code : v->svds) {
                const auto svd = decodeSvd(code);
                if (!svd) continue;
                // Only the first occurrence of the VIC is marked. Every other code loses its mark,
                // and an empty `vic` clears all marks.
                const bool native = vic && svd->vic == *vic && !marked;
                marked = marked || native;
                // If svdCode has no code for that pair, the original code stays.
                code = svdCode(svd->vic, native).value_or(code);
            }
        }
        return {};
    });
}

EditOutcome setY420(EdidModel &model, int vic, Y420Support support) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (!m.cta) return kNoExtension;
        if (std::string problem = vicProblem(vic); !problem.empty()) return problem;
        CtaExtension &cta = *m.cta;
        // Both lists are checked before either is changed, so the cases below act on the state the
        // edit started from.
        const bool inVideo = listedInVideo(cta, vic), inY420 = listedInY420(cta, vic);
        const auto match = [vic](std::uint8_t code) { return sameVic(code, vic); };
        switch (support) {
            case Y420Support::Off:
                if (!inVideo && !inY420) return vicText(vic) + " is not listed";
                // Off: the VIC leaves the 4:2:0-only list and its map flags are cleared, while it
                // stays in the video list.
                dropY420Entries(cta, match);
                if (inVideo) {
                    std::vector<bool> flags = mapFlags(cta);
                    std::size_t position = 0;
                    for (const DataBlock &b : cta.dataBlocks) {
                        if (const auto *v = std::get_if<VideoBlock>(&b)) {
                            for (std::uint8_t code : v->svds) {
                                // Every occurrence of the VIC in the video lists is unflagged.
                                // Positions run across all video blocks, as in mapFlags.
                                if (sameVic(code, vic)) flags[position] = false;
                                ++position;
                            }
                        }
                    }
                    storeMap(cta, flags);
                }
                return {};
            case Y420Support::Also: {
                // Also: the VIC leaves the 4:2:0-only list and is flagged in the map. If it was
                // not in a video block, it is appended with its flag set.
                dropY420Entries(cta, match);
                if (!inVideo) return appendVideoEntry(cta, *svdCode(vic, false), true);
                std::vector<bool> flags = mapFlags(cta);
                std::size_t position = 0;
                for (const DataBlock &b : cta.dataBlocks) {
                    if (const auto *v = std::get_if<VideoBlock>(&b)) {
                        for (std::uint8_t code : v->svds) {
                            if (sameVic(code, vic)) flags[position] = true;
                            ++position;
                        }
                    }
                }
                storeMap(cta, flags);
                return {};
            }
            case Y420Support::Only:
                // Only: a VIC already only in the 4:2:0-only list is left as is. Otherwise it
                // leaves the video lists with its flags, and joins the 4:2:0-only list unless it
                // was there already.
                if (inY420 && !inVideo) return {};
                dropVideoEntries(cta, match);
                if (inY420) return {};
                return appendY420Entry(cta, *svdCode(vic, false));
        }
        return {};
    });
}

// --- Limits -----------------------------------------------------------------------------------

EditOutcome setMaxTmdsRate(EdidModel &model, int mhz) {
    return edit(model, [&](EdidModel &m) -> std::string {
        // Checked before the extension is looked at: 25 to 600 MHz, in steps of 5.
        if (mhz < 25 || mhz > 600 || mhz % 5 != 0) {
            return "the maximum TMDS rate is 25 to 600 MHz in steps of 5, not " +
                   std::to_string(mhz);
        }
        if (!m.cta) return kNoExtension;
        CtaExtension &cta = *m.cta;
        auto &blocks = cta.dataBlocks;
        const auto hdmiAt = std::find_if(blocks.begin(), blocks.end(), [](const DataBlock &b) {
            return std::holds_alternative<HdmiVsdbBlock>(b);
        });
        if (hdmiAt == blocks.end()) {
            return "the EDID has no HDMI vendor-specific data block (a DVI sink): there is no "
                   "TMDS rate to set";
        }
        HdmiForumBlock *hf = firstBlock<HdmiForumBlock>(cta);
        // The HDMI Forum rate counts only when above 340 MHz, that is, a stored value above 68 in
        // units of 5 MHz.
        const bool hfRateAbove340 = hf && hf->maxTmdsRate.value_or(0) > 340 / 5;
        // The HDMI VSDB clock is capped at 340 MHz. It is left alone only when the new rate is
        // above 340 and the HDMI Forum block already gives a rate above 340. Example: 300 sets 60;
        // 600 with no such block sets 68.
        if (mhz <= 340 || !hfRateAbove340) {
            setHdmiClock(std::get<HdmiVsdbBlock>(*hdmiAt), std::min(mhz, 340));
        }
        if (mhz > 340) {
            // Above 340 MHz the HDMI Forum block carries the rate. A new one goes right after the
            // HDMI VSDB with kHfScdcPresent set; an existing one is updated, its features byte
            // created as 0 when absent. Example: 600 MHz stores 120.
            if (!hf) {
                HdmiForumBlock created;
                created.maxTmdsRate = static_cast<std::uint8_t>(mhz / 5);
                created.features = kHfScdcPresent;
                created.frlAndDeepColor = 0;
                blocks.insert(hdmiAt + 1, created);
            } else {
                hf->maxTmdsRate = static_cast<std::uint8_t>(mhz / 5);
                if (!hf->features) hf->features = 0;
            }
        } else if (hf) {
            // At 340 MHz or less, the HDMI Forum rate is set to 0 and its FRL bits are cleared,
            // keeping the rest of that byte.
            if (hf->maxTmdsRate) hf->maxTmdsRate = 0;
            if (hf->frlAndDeepColor) {
                hf->frlAndDeepColor = static_cast<std::uint8_t>(*hf->frlAndDeepColor & ~kHfFrlMask);
            }
        }

        // Formats over the rate: 4:2:0-only when they take 4:2:0 and fit so, else removed.
        const int khz = 1000 * mhz;
        // Flags are read before any drop so that positions match the untouched video lists.
        std::vector<bool> flags = mapFlags(cta);
        std::vector<std::uint8_t> toY420;
        std::size_t position = 0;
        for (const DataBlock &b : blocks) {
            if (const auto *v = std::get_if<VideoBlock>(&b)) {
                for (std::uint8_t code : v->svds) {
                    const int clock = vicClockKhz(code);
                    // A format over the rate moves to 4:2:0-only when it is flagged in the map and
                    // half its clock fits. Example: at 300 MHz a 594000 kHz format has half 297000
                    // and moves; a 700000 kHz format is dropped.
                    if (clock > khz && flags[position] && clock / 2 <= khz) {
                        toY420.push_back(*svdCode(decodeSvd(code)->vic, false));
                    }
                    ++position;
                }
            }
        }
        // Every video entry over the rate goes, flagged or not. 4:2:0-only entries go when even
        // half their clock is over the rate.
        dropVideoEntries(cta, [khz](std::uint8_t code) { return vicClockKhz(code) > khz; });
        dropY420Entries(cta, [khz](std::uint8_t code) { return vicClockKhz(code) / 2 > khz; });
        // The codes collected above join the 4:2:0-only list unless already there. A full list
        // refuses the whole edit.
        for (std::uint8_t code : toY420) {
            if (!listedInY420(cta, decodeSvd(code)->vic)) {
                if (std::string problem = appendY420Entry(cta, code); !problem.empty()) {
                    return problem;
                }
            }
        }

        // Detailed timings over the rate.
        cta.dtds.erase(
            std::remove_if(cta.dtds.begin(), cta.dtds.end(),
                           [khz](const DetailedTiming &t) { return t.pixelClockKhz() > khz; }),
            cta.dtds.end());
        // Base-block timings over the rate, other than the first, become dummy descriptors.
        auto &d = m.base.descriptors;
        for (std::size_t i = 0; i < d.size(); ++i) {
            const auto *t = std::get_if<DetailedTiming>(&d[i]);
            if (!t || t->pixelClockKhz() <= khz) continue;
            if (i > 0) {
                OtherDescriptor dummy;
                dummy.bytes[3] = kDescriptorDummy;
                d[i] = dummy;
                continue;
            }
            // The first, preferred timing is instead replaced by the largest listed video format
            // that fits, keeping its image size. With none, the edit is refused.
            const auto fit = largestFitting(cta, khz);
            const auto replacement =
                fit ? detailedTimingFor(*fit, t->hImageMm, t->vImageMm) : std::nullopt;
            if (!replacement) {
                return "the preferred timing needs more than " + std::to_string(mhz) +
                       " MHz and no listed format fits to replace it";
            }
            d[0] = *replacement;
        }
        for (Descriptor &desc : d) {
            auto *r = std::get_if<RangeLimitsDescriptor>(&desc);
            // Range limits are in units of 10 MHz, rounded up: 345 MHz gives (345 + 9) / 10 = 35.
            // A limit already lower is kept.
            if (r && r->maxClock10Mhz > (mhz + 9) / 10) {
                r->maxClock10Mhz = static_cast<std::uint8_t>((mhz + 9) / 10);
            }
        }
        return {};
    });
}

EditOutcome setDeepColor(EdidModel &model, std::uint8_t bits) {
    return edit(model, [&](EdidModel &m) -> std::string {
        const std::uint8_t all = kHdmiDc30 | kHdmiDc36 | kHdmiDc48 | kHdmiDcY444;
        // Bits outside the four deep colour flags are refused, and the 4:4:4 flag needs at least
        // one depth with it.
        if (bits & ~all) return "deep colour takes 30, 36, 48 and y444";
        if ((bits & kHdmiDcY444) && !(bits & (kHdmiDc30 | kHdmiDc36 | kHdmiDc48))) {
            return "y444 (deep colour in YCbCr 4:4:4) needs 30, 36 or 48 as well";
        }
        if (!m.cta) return kNoExtension;
        HdmiVsdbBlock *h = firstBlock<HdmiVsdbBlock>(*m.cta);
        if (!h) return "the EDID has no HDMI vendor-specific data block";
        // Other bits of the capability byte are kept, and the byte is created when absent.
        h->capabilities = static_cast<std::uint8_t>((h->capabilities.value_or(0) & ~all) | bits);
        return {};
    });
}

EditOutcome setDeepColor420(EdidModel &model, std::uint8_t bits) {
    return edit(model, [&](EdidModel &m) -> std::string {
        const std::uint8_t all = kHfDc30_420 | kHfDc36_420 | kHfDc48_420;
        if (bits & ~all) return "4:2:0 deep colour takes 30, 36 and 48";
        if (!m.cta) return kNoExtension;
        HdmiForumBlock *hf = firstBlock<HdmiForumBlock>(*m.cta);
        if (!hf) return "the EDID has no HDMI Forum block (set a TMDS rate above 340 MHz first)";
        // The rate and features bytes come before the deep colour byte, so they are created as 0
        // when absent. FRL bits in the deep colour byte are kept.
        if (!hf->maxTmdsRate) hf->maxTmdsRate = 0;
        if (!hf->features) hf->features = 0;
        hf->frlAndDeepColor =
            static_cast<std::uint8_t>((hf->frlAndDeepColor.value_or(0) & ~all) | bits);
        return {};
    });
}

// --- Colour and HDR ---------------------------------------------------------------------------

EditOutcome setHdrEotfs(EdidModel &model, std::uint8_t eotfs) {
    return edit(model, [&](EdidModel &m) -> std::string {
        const std::uint8_t all = kEotfSdr | kEotfHdrGamma | kEotfPq | kEotfHlg;
        // Zero is refused; the message points to a separate "none" choice.
        if (eotfs == 0) return "give at least one of sdr, hdr-gamma, pq, hlg (or none)";
        if (eotfs & ~all) return "HDR takes sdr, hdr-gamma, pq and hlg";
        if (!m.cta) return kNoExtension;
        if (HdrStaticBlock *h = firstBlock<HdrStaticBlock>(*m.cta)) {
            // Bits of the EOTF byte outside the four named ones are kept, and existing descriptor
            // types stay as they are.
            h->eotfs = static_cast<std::uint8_t>((h->eotfs & ~all) | eotfs);
            if (!h->descriptorTypes) h->descriptorTypes = 0x01;
            return {};
        }
        // With no HDR static metadata block yet, a new one is appended at the end of the data
        // blocks.
        HdrStaticBlock h;
        h.eotfs = eotfs;
        h.descriptorTypes = 0x01;
        m.cta->dataBlocks.push_back(h);
        return {};
    });
}

EditOutcome removeHdr(EdidModel &model) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (!m.cta) return kNoExtension;
        auto &blocks = m.cta->dataBlocks;
        const std::size_t before = blocks.size();
        // Every HDR static metadata block is removed. The edit is refused only when none was
        // there.
        blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                    [](const DataBlock &b) {
                                        return std::holds_alternative<HdrStaticBlock>(b);
                                    }),
                     blocks.end());
        if (blocks.size() == before) return "the EDID has no HDR static metadata block";
        return {};
    });
}

EditOutcome setHdrLuminance(EdidModel &model, std::optional<HdrLuminance> codes) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (!m.cta) return kNoExtension;
        HdrStaticBlock *h = firstBlock<HdrStaticBlock>(*m.cta);
        if (!h) return "the EDID has no HDR static metadata block (set hdr= first)";
        if (!h->descriptorTypes) h->descriptorTypes = 0x01;
        if (codes) {
            h->maxLuminance = codes->max;
            h->maxFrameAverage = codes->frameAverage;
            h->minLuminance = codes->min;
        } else {
            h->maxLuminance.reset();
            h->maxFrameAverage.reset();
            h->minLuminance.reset();
            h->rest.clear();
        }
        return {};
    });
}

EditOutcome setColorimetry(EdidModel &model, std::uint16_t bits) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (!m.cta) return kNoExtension;
        const auto low = static_cast<std::uint8_t>(bits & 0xFF);
        const auto high = static_cast<std::uint8_t>(bits >> 8);
        // Bits 8 to 11 are refused. The low byte goes to the colorimetry byte and the high nibble
        // to the upper half of the next byte. Example: 0x80C0 gives 0xC0 and 0x80.
        if (high & 0x0F) return "the colorimetry names take bits 0 to 7 and 12 to 15";
        auto &blocks = m.cta->dataBlocks;
        ColorimetryBlock *c = firstBlock<ColorimetryBlock>(*m.cta);
        if (!c) {
            // No block and no bits means nothing to do.
            if (bits == 0) return {};
            blocks.push_back(ColorimetryBlock{low, high, {}});
            return {};
        }
        // The low nibble of the second byte is kept. When it and `bits` are both 0, every
        // colorimetry block is removed.
        const std::uint8_t metadata = c->more.value_or(0) & 0x0F;
        if (bits == 0 && metadata == 0) {
            blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                        [](const DataBlock &b) {
                                            return std::holds_alternative<ColorimetryBlock>(b);
                                        }),
                         blocks.end());
            return {};
        }
        c->colorimetry = low;
        c->more = static_cast<std::uint8_t>(metadata | high);
        return {};
    });
}

EditOutcome setQuantizationSelectable(EdidModel &model, bool selectable) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (!m.cta) return kNoExtension;
        const std::uint8_t bits = kVcdbQy | kVcdbQs;
        if (VideoCapabilityBlock *v = firstBlock<VideoCapabilityBlock>(*m.cta)) {
            // Both quantisation bits are set or cleared together; the other flags are kept.
            v->flags = static_cast<std::uint8_t>(selectable ? v->flags | bits : v->flags & ~bits);
            return {};
        }
        // Clearing with no block changes nothing.
        if (!selectable) return {};
        // A new block: IT and CE formats underscanned when the extension says so, else both.
        const std::uint8_t scan = m.cta->underscan ? 0x0A : 0x0F;
        m.cta->dataBlocks.push_back(
            VideoCapabilityBlock{static_cast<std::uint8_t>(bits | scan), {}});
        return {};
    });
}

// --- Audio ------------------------------------------------------------------------------------

EditOutcome setAudioPreset(EdidModel &model, AudioPreset preset, const EdidEditContext &context) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (!m.cta) return kNoExtension;
        CtaExtension &cta = *m.cta;
        std::vector<DataBlock> replacement;
        switch (preset) {
            case AudioPreset::Lpcm20:
            case AudioPreset::Lpcm51:
            case AudioPreset::Lpcm71: {
                // LPCM presets: 2, 6 or 8 channels, as a single LPCM descriptor with the usual
                // speaker layout for that count, and basic audio on.
                const int channels = preset == AudioPreset::Lpcm20   ? 2
                                     : preset == AudioPreset::Lpcm51 ? 6
                                                                     : 8;
                replacement.push_back(AudioBlock{{lpcm(channels)}, {}});
                replacement.push_back(SpeakerBlock{{layoutFor(channels), 0x00, 0x00}});
                cta.basicAudio = true;
                break;
            }
            case AudioPreset::Source: {
                // The source preset copies every audio and speaker block of the source EDID, in
                // order, along with its basic audio flag.
                if (!context.source || !context.source->cta) {
                    return "there is no source EDID with a CTA-861 extension to take the audio "
                           "from";
                }
                for (const DataBlock &b : context.source->cta->dataBlocks) {
                    if (std::holds_alternative<AudioBlock>(b) ||
                        std::holds_alternative<SpeakerBlock>(b)) {
                        replacement.push_back(b);
                    }
                }
                cta.basicAudio = context.source->cta->basicAudio;
                break;
            }
            case AudioPreset::None:
                // None: basic audio goes off, and replaceAudio with an empty list only removes
                // blocks.
                cta.basicAudio = false;
                break;
        }
        // In every case the old audio and speaker blocks go, and the replacement takes their
        // place.
        replaceAudio(cta, replacement);
        return {};
    });
}

EditOutcome addAudioFormat(EdidModel &model, int format, int channels) {
    return edit(model, [&](EdidModel &m) -> std::string {
        const auto sad = usualDescriptor(format, channels);
        if (!sad) return "audio formats 1 to 14 with 1 to 8 channels can be added";
        if (!m.cta) return kNoExtension;
        AudioBlock *audio = firstBlock<AudioBlock>(*m.cta);
        if (!audio) return "the EDID has no audio data block: start with audio=lpcm-2.0";
        // A format listed in any audio block is refused, so each format appears at most once.
        for (const DataBlock &b : m.cta->dataBlocks) {
            if (const auto *a = std::get_if<AudioBlock>(&b)) {
                for (const ShortAudioDescriptor &d : a->descriptors) {
                    if (d.format() == format) {
                        return audioFormatName(format, 0) + " is listed already (as " +
                               audioDescriptorText(d) + ")";
                    }
                }
            }
        }
        // Each descriptor takes 3 bytes, and the new one must fit alongside the rest bytes.
        // Example: 9 descriptors and no rest give 27 + 3 = 30, within 31; 10 give 33 and are
        // refused.
        if (audio->descriptors.size() * 3 + audio->rest.size() + 3 > kMaxDataBlockPayload) {
            return "the audio data block holds " + std::to_string(audio->descriptors.size()) +
                   " descriptors already: no more fit";
        }
        // The descriptor goes to the first audio block, then the speaker allocation follows the
        // new largest channel count.
        audio->descriptors.push_back(*sad);
        followSpeakers(*m.cta);
        return {};
    });
}

EditOutcome removeAudioFormat(EdidModel &model, int format) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (format == kAudioLpcm) {
            return "LPCM is the basic audio of every HDMI sink: use audio=none to remove all "
                   "audio";
        }
        if (!m.cta) return kNoExtension;
        bool removed = false;
        for (DataBlock &b : m.cta->dataBlocks) {
            if (auto *a = std::get_if<AudioBlock>(&b)) {
                auto &d = a->descriptors;
                const auto end = std::remove_if(
                    d.begin(), d.end(),
                    [&](const ShortAudioDescriptor &s) { return s.format() == format; });
                removed = removed || end != d.end();
                d.erase(end, d.end());
            }
        }
        if (!removed) return audioFormatName(format, 0) + " is not listed";
        auto &blocks = m.cta->dataBlocks;
        // An audio block left with no descriptors and no other bytes is removed. The speakers then
        // follow what remains, and go when nothing does.
        blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                    [](const DataBlock &b) {
                                        const auto *a = std::get_if<AudioBlock>(&b);
                                        return a && a->descriptors.empty() && a->rest.empty();
                                    }),
                     blocks.end());
        followSpeakers(*m.cta);
        return {};
    });
}

// --- Blocks -----------------------------------------------------------------------------------

EditOutcome removeVendorVideoBlock(EdidModel &model, std::uint32_t oui) {
    return edit(model, [&](EdidModel &m) -> std::string {
        if (!m.cta) return kNoExtension;
        auto &blocks = m.cta->dataBlocks;
        const std::size_t before = blocks.size();
        // Removes every vendor block flagged as video with that OUI. The edit is refused only when
        // none matched.
        blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                    [oui](const DataBlock &b) {
                                        const auto *v = std::get_if<VendorBlock>(&b);
                                        return v && v->video && v->oui == oui;
                                    }),
                     blocks.end());
        if (blocks.size() == before) {
            return "the EDID has no vendor-specific video data block of OUI " + ouiText(oui);
        }
        return {};
    });
}

}  // namespace brimel
