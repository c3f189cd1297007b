// Fuzzes the EDID model: identity of every image that parses, programs of edits with checksums
// and re-parse after each, refusals that change nothing, and the JSON round trip.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "edid/EdidJson.h"
#include "edid/EdidModel.h"
#include "edid/EdidOperations.h"
#include "edid/EdidSummary.h"
#include "edid/EdidWords.h"
#include "edid/VideoTimings.h"

// The input is an image (its first 256 bytes, or 128), a flags byte and a program of edits. The
// edits come from the operation table, their arguments made from the program's bytes (now and
// then the bytes themselves, for the parsers). Flags: bits 0 and 1 both set, the result (the
// parsed image when no edit was done) goes through JSON and must come back with the same bytes;
// bits 2-3, at most 1 to 4 edits. JSON costs more than everything else together, and each edit
// about as much as the rest: this keeps an execution short, so the fuzzer runs more programs
// in the same time; it sets the bits like any other.

namespace {

using brimel::EdidModel;

// Reads the edit program; zeros past its end.
class Program {
public:
    explicit Program(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool done() const { return at_ >= bytes_.size(); }
    std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    unsigned u16() { return byte() | (byte() << 8); }
    unsigned u32() { return u16() | (u16() << 16); }
    std::string text(std::size_t max) {
        std::string s;
        const std::size_t n = byte() % (max + 1);
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(byte());
        return s;
    }
    // Names chosen by the bits of one byte, joined by commas, each possibly signed.
    std::string list(std::initializer_list<const char *> names) {
        const unsigned bits = byte(), signs = byte();
        if (bits == 0) return "none";
        std::string out;
        unsigned i = 0;
        for (const char *name : names) {
            if ((bits >> i) & 1) {
                if (!out.empty()) out += ',';
                if (signs & 0x80) out += ((signs >> i) & 1) ? '+' : '-';
                out += name;
            }
            ++i;
        }
        return out;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::string pick(Program &p, std::initializer_list<const char *> options) {
    const std::size_t n = p.byte() % options.size();
    return *(options.begin() + n);
}

std::string argumentFor(std::string_view op, Program &p) {
    if (p.byte() % 16 == 0) return p.text(24);  // anything at all, for the parsers
    if (op == "name" || op == "serial") return p.text(15);
    if (op == "product") return std::to_string(p.u16());
    if (op == "serial-number") return std::to_string(p.u32());
    if (op == "preferred") {
        switch (p.byte() % 3) {
            case 0:
                return std::to_string(p.byte());
            case 1: {
                const auto modes = brimel::dmtModes();
                return std::string(modes[p.byte() % modes.size()].name);
            }
            default: {
                std::string t = std::to_string(10 * (1 + p.u16()));
                for (int i = 0; i < 8; ++i) t += "," + std::to_string(p.u16() % 4200);
                return t + "," + pick(p, {"+h+v", "+h-v", "-h+v", "-h-v"}) +
                       (p.byte() & 1 ? ",i" : "");
            }
        }
    }
    if (op == "add-vic" || op == "remove-vic") return std::to_string(p.byte());
    if (op == "native-vic") return p.byte() & 1 ? "none" : std::to_string(p.byte() % 70);
    if (op == "y420") return std::to_string(p.byte()) + ":" + pick(p, {"also", "only", "off"});
    if (op == "max-tmds") return std::to_string(25 + 5 * (p.byte() % 116));
    if (op == "deep-color") return p.list({"30", "36", "48", "y444"});
    if (op == "deep-color-420") return p.list({"30", "36", "48"});
    if (op == "hdr") return p.list({"sdr", "hdr-gamma", "pq", "hlg"});
    if (op == "hdr-luminance") {
        if (p.byte() & 1) return "none";
        return std::to_string(50 + p.u16() % 12000) + "," + std::to_string(50 + p.u16() % 12000) +
               "," + std::to_string(p.byte() % 10) + "." + std::to_string(p.byte());
    }
    if (op == "colorimetry") {
        return p.list({"xvycc601", "xvycc709", "sycc601", "opycc601", "oprgb", "bt2020cycc",
                       "bt2020ycc", "dci-p3"});
    }
    if (op == "quantization") return pick(p, {"selectable", "fixed"});
    if (op == "audio") return pick(p, {"lpcm-2.0", "lpcm-5.1", "lpcm-7.1", "source", "none"});
    if (op == "add-audio" || op == "remove-audio") {
        std::string codec = pick(p, {"lpcm", "ac-3", "mpeg-1", "mp3", "mpeg-2", "aac-lc", "dts",
                                     "atrac", "dsd", "e-ac-3", "dts-hd", "mat", "dst", "wma-pro"});
        if (op == "add-audio" && (p.byte() & 1)) codec += ":" + std::to_string(p.byte() % 10);
        return codec;
    }
    if (op == "remove-block") return pick(p, {"dolby-vision", "hdr10plus"});
    return p.text(8);
}

// The checksums of the blocks a source reads: the base block and the extension. Block 1 of a
// 256-byte image that announces no extension is kept as it is, checksum included.
bool checksumsRight(const std::vector<std::uint8_t> &bytes, const EdidModel &model) {
    const std::size_t presented = model.cta || model.otherExtension ? 256 : 128;
    for (std::size_t start = 0; start + 128 <= std::min(presented, bytes.size()); start += 128) {
        unsigned sum = 0;
        for (std::size_t i = start; i < start + 128; ++i) sum += bytes[i];
        if (sum % 256 != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t imageSize = size >= 256 ? 256 : size >= 128 ? 128 : size;
    const auto image = input.first(imageSize);
    const brimel::EdidParse parse = brimel::parseEdid(image);
    if (!parse.model) {
        if (parse.error.empty()) std::abort();
        return 0;
    }
    // Identity.
    const brimel::EdidBytes bytes = brimel::serialiseEdid(*parse.model);
    if (!bytes.ok() ||
        !std::equal(bytes.bytes.begin(), bytes.bytes.end(), image.begin(), image.end())) {
        std::abort();
    }

    // The program of edits.
    const EdidModel source = *parse.model;
    EdidModel model = source;
    const auto operations = brimel::edidOperations();
    Program program(input.subspan(imageSize));
    const std::uint8_t flags = program.byte();
    const int steps = 1 + ((flags >> 2) & 0x03);
    for (int step = 0; step < steps && !program.done(); ++step) {
        const brimel::EdidOperation &op = operations[program.byte() % operations.size()];
        const std::string text = std::string(op.name) + "=" + argumentFor(op.name, program);
        const brimel::EdidEditParse edit = brimel::parseEdidEdit(text);
        if (!edit.edit) {
            if (edit.error.empty()) std::abort();
            continue;
        }
        const EdidModel before = model;
        const brimel::EditOutcome outcome = edit.edit->apply(model, {&source});
        if (outcome.message.empty()) std::abort();
        if (!outcome.done) {
            if (!(model == before)) std::abort();
            continue;
        }
        const brimel::EdidBytes after = brimel::serialiseEdid(model);
        if (!after.ok() || after.bytes.size() != model.size() ||
            !checksumsRight(after.bytes, model)) {
            std::abort();
        }
        const brimel::EdidParse again = brimel::parseEdid(after.bytes);
        if (!again.model || brimel::serialiseEdid(*again.model).bytes != after.bytes) std::abort();
        const auto left = brimel::extensionBytesLeft(model);
        if (left && *left < 0) std::abort();
    }
    // The words of the result, and the result through JSON (the parsed image itself when no
    // edit was done).
    const brimel::EdidBytes result = brimel::serialiseEdid(model);
    if (brimel::edidSummaryLines(brimel::summarizeEdid(result.bytes)).empty()) std::abort();
    if ((flags & 0x03) == 0x03) {
        const brimel::EdidJsonImport back = brimel::edidFromJson(brimel::edidToJson(model, -1));
        if (!back.model || brimel::serialiseEdid(*back.model).bytes != result.bytes) std::abort();
    }
    return 0;
}
