// Fuzzes the infoframe decoder on bytes of any length, runs the words on every decode,
// and checks the composers against it: values taken from a decode the composer accepts,
// composed and decoded again, come back the same; every text field reads back its text.
// An input whose first byte is printable is a text for every composer field instead (an
// infoframe type is 0x80 or above, so the decoder loses nothing it reads by type).
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "infoframes/InfoframeCompose.h"
#include "infoframes/InfoframeDecode.h"
#include "infoframes/InfoframeWords.h"

using namespace brimel;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

bool hasError(const InfoframeDecode &d) {
    return std::any_of(d.findings.begin(), d.findings.end(), [](const InfoframeFinding &f) {
        return f.severity == FindingSeverity::Error;
    });
}

void allWords(const InfoframeDecode &d) {
    for (const InfoframeField &f : infoframeFields(d)) require(!f.key.empty());
    for (const InfoframeField &f : infoframeHeaderFields(d)) require(!f.text.empty());
    require(!infoframeTitle(d).empty());
    require(!infoframeKindLabel(d).empty());
    for (const InfoframeFinding &f : d.findings) {
        require(!findingText(f).empty());
        require(findingCodeKey(f.code) != "unknown");
    }
    (void)infoframeSummary(d);
    (void)infoframeHex(d.bytes);
    // A decode compared with itself has nothing to tell.
    require(infoframeChanges(d, d).empty());
}

void hdrRoundTrip(const InfoframeDecode &d) {
    const StartValues<HdrValues> start = hdrValuesFrom(d);
    if (!start.ok()) return;
    const ComposedInfoframe composed = composeHdr(start.values);
    require(composed.ok() && composed.bytes.size() == kComposedHdrSize);
    const InfoframeDecode again = decodeInfoframe(composed.bytes);
    require(!hasError(again));
    const StartValues<HdrValues> back = hdrValuesFrom(again);
    require(back.ok() && back.values == start.values);
    require(composeHdr(back.values).bytes == composed.bytes);
    for (const ComposeField &f : composeFields(InfoframeKind::Hdr)) {
        const std::string text = hdrFieldText(start.values, f.key);
        HdrValues v = start.values;
        require(!setHdrField(v, f.key, text));
        require(hdrFieldText(v, f.key) == text);
    }
}

void aviRoundTrip(const InfoframeDecode &d) {
    const StartValues<AviValues> start = aviValuesFrom(d);
    if (!start.ok()) return;
    const ComposedInfoframe composed = composeAvi(start.values);
    require(composed.ok() && composed.bytes.size() == kComposedAviSize);
    const InfoframeDecode again = decodeInfoframe(composed.bytes);
    require(again.findings.empty());
    const StartValues<AviValues> back = aviValuesFrom(again);
    require(back.ok() && back.values == start.values);
    require(composeAvi(back.values).bytes == composed.bytes);
}

// The input as the text of every composer field: what a setter takes composes.
void textFields(std::string_view text) {
    for (const ComposeField &f : composeFields(InfoframeKind::Hdr)) {
        HdrValues v;
        if (!setHdrField(v, f.key, text)) require(composeHdr(v).ok());
    }
    for (const ComposeField &f : composeFields(InfoframeKind::Avi)) {
        AviValues v;
        if (!setAviField(v, f.key, text)) require(composeAvi(v).ok());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 0 && data[0] >= 0x20 && data[0] < 0x7F) {
        if (size <= 64) textFields(std::string_view(reinterpret_cast<const char *>(data), size));
        return 0;
    }
    const std::span<const std::uint8_t> bytes(data, size);
    const InfoframeDecode d = decodeInfoframe(bytes);
    // The decode holds the input's bytes and never more than the length byte names.
    require(d.bytes.size() <= size);
    require(std::equal(d.bytes.begin(), d.bytes.end(), bytes.begin()));
    if (d.header) {
        require(d.bytes.size() == std::min<std::size_t>(size, 4 + d.header->length));
        require(d.header->checksumOk.has_value() == (size >= 4u + d.header->length));
    }
    allWords(d);
    hdrRoundTrip(d);
    aviRoundTrip(d);

    // Two decodes of the halves, compared both ways.
    const InfoframeDecode first = decodeInfoframe(bytes.first(size / 2));
    const InfoframeDecode second = decodeInfoframe(bytes.subspan(size / 2));
    (void)infoframeChanges(first, second);
    (void)infoframeChanges(second, first);
    return 0;
}
