/*
 * Joins two JPEG pictures into one MPO file, each with an MP segment placed after its first 20
 * bytes. SaveMpoFile cuts the overlap out of both photos, encodes the crops, reads the template
 * and has ComposeMpo splice the parts together. The template is the first picture's segment
 * followed by the second's, as BuildMpoTemplate lays them out. ComposeMpo patches sizes and an
 * offset at fixed positions in the first segment, so that layout and those positions must change
 * together.
 */
#include "output/MpoWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/JpegCodec.h"
#include "platform/File.h"
#include "platform/Folders.h"

namespace {

constexpr size_t kJpegStartBytes = 20;  // start-of-image and the JFIF segment
constexpr size_t kTemplateLimit = 512;
// The last patched field covers bytes 82 to 85, so the head needs at least 86.
constexpr size_t kMinHead = 86;
constexpr size_t kMpHeaderInFile = 28;  // JPEG start (20) + "FF E2 len MPF\0" (8)

void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Patch32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}
// One 12-byte IFD entry: tag, type, count, value (or offset).
void PutEntry(std::vector<uint8_t>& v, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    Put16(v, tag);
    Put16(v, type);
    Put32(v, count);
    Put32(v, value);
}
// "FF E2 <length> MPF\0" and a little-endian TIFF header whose first IFD
// follows it.
std::vector<uint8_t> SegmentStart()
{
    std::vector<uint8_t> v{0xFF, 0xE2, 0, 0, 'M', 'P', 'F', 0, 'I', 'I', 0x2A, 0};
    Put32(v, 8);
    return v;
}
void FinishSegment(std::vector<uint8_t>& v)
{
    // A JPEG segment length counts its own two bytes but not the marker, and is big-endian, unlike
    // the TIFF data inside. A head of 90 bytes gets 88, stored as 00 58. This has to run once the
    // segment is complete.
    const size_t length = v.size() - 2;
    v[2] = static_cast<uint8_t>(length >> 8);
    v[3] = static_cast<uint8_t>(length);
}

constexpr uint16_t kTypeLong = 4, kTypeUndefined = 7;
// Put32 writes the low byte first, so the bytes come out as the text "0100".
constexpr uint32_t kVersion0100 = '0' | ('1' << 8) | ('0' << 16) | ('0' << 24);

size_t FindDqt(const std::vector<uint8_t>& jpeg)
{
    // Looks for the first FF DB pair, the quantization table marker, and returns the size when
    // there is none.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB) return i;
    }
    return jpeg.size();
}

}  // namespace

std::vector<uint8_t> BuildMpoTemplate()
{
    // The first picture's segment: the MP index IFD with three entries, its
    // MP entries 58 bytes into the segment (50 from the MP header). Sizes and
    // offsets are written for every file; the zeros keep 0xFF out of the head.
    std::vector<uint8_t> head = SegmentStart();
    // An IFD starts with its entry count. Start 16, count 2, three entries 36 and the next-IFD
    // link 4 make the 58 bytes before the MP entries.
    Put16(head, 3);
    PutEntry(head, 0xB000, kTypeUndefined, 4, kVersion0100);  // MPFVersion
    PutEntry(head, 0xB001, kTypeLong, 1, 2);                  // NumberOfImages
    PutEntry(head, 0xB002, kTypeUndefined, 32, 50);           // MPEntry
    Put32(head, 0);                                           // no further IFD
    // Entry 1: representative, baseline primary, multi-frame disparity;
    // entry 2: disparity picture. Each: attribute, size, offset, two
    // dependent-picture numbers.
    Put32(head, 0x20020002);
    // The size at byte 62, filled in by ComposeMpo; entry 2 has its size at 78 and its offset at
    // 82.
    Put32(head, 0);
    // Stays zero, as the MP format gives the first picture no offset.
    Put32(head, 0);
    Put16(head, 0);
    Put16(head, 0);
    Put32(head, 0x00020002);
    Put32(head, 0);
    Put32(head, 0);
    Put16(head, 0);
    Put16(head, 0);
    FinishSegment(head);

    // The second picture's segment: the MP attribute IFD.
    std::vector<uint8_t> tail = SegmentStart();
    Put16(tail, 2);
    PutEntry(tail, 0xB000, kTypeUndefined, 4, kVersion0100);  // MPFVersion
    PutEntry(tail, 0xB101, kTypeLong, 1, 2);                  // MPIndividualNum
    Put32(tail, 0);
    FinishSegment(tail);

    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

int SplitMpoTemplate(const std::vector<uint8_t>& templ, std::vector<uint8_t>& head, std::vector<uint8_t>& tail)
{
    const size_t n = std::min(templ.size(), kTemplateLimit);
    if (n < 2) return 0;
    const auto begin = templ.begin();
    // The search skips the head's own leading 0xFF and stops at the next one, which starts the
    // second segment. For BuildMpoTemplate's 136 bytes that is byte 90. Another 0xFF inside the
    // head would split it too early.
    const auto split = std::find(begin + 1, begin + static_cast<std::ptrdiff_t>(n), uint8_t{0xFF});
    if (split == begin + static_cast<std::ptrdiff_t>(n)) return 0;
    head.assign(begin, split);
    tail.assign(split, begin + static_cast<std::ptrdiff_t>(n));
    // Too short a head would be patched past its end.
    return head.size() >= kMinHead ? 1 : 0;
}

int ComposeMpo(const std::vector<uint8_t>& jpeg1, const std::vector<uint8_t>& jpeg2,
               const std::vector<uint8_t>& templ, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> head, tail;
    if (!SplitMpoTemplate(templ, head, tail)) return 0;
    if (jpeg1.size() < kJpegStartBytes || jpeg2.size() < kJpegStartBytes) return 0;
    const size_t q1 = FindDqt(jpeg1), q2 = FindDqt(jpeg2);
    // A table inside the first 20 bytes would make the copied start and the copied rest overlap,
    // so it is refused.
    if (q1 >= jpeg1.size() || q2 >= jpeg2.size() || q1 < kJpegStartBytes || q2 < kJpegStartBytes) return 0;
    // From the table to the end of the picture; whatever lies between byte 20 and the table is not
    // copied.
    const uint64_t l1 = jpeg1.size() - q1, l2 = jpeg2.size() - q2;
    const uint64_t size1 = kJpegStartBytes + head.size() + l1;
    const uint64_t size2 = kJpegStartBytes + tail.size() + l2;
    // Sizes and offset are stored in 32-bit fields.
    if (size1 + size2 > UINT32_MAX) return 0;
    Patch32(head, 62, static_cast<uint32_t>(size1));
    Patch32(head, 78, static_cast<uint32_t>(size2));
    // Offsets count from the MP header, not from the start of the file. With a head of 90 and 1000
    // bytes of picture data, size1 is 1110 and the stored offset is 1082, which lands on byte
    // 1110.
    Patch32(head, 82, static_cast<uint32_t>(size1 - kMpHeaderInFile));

    out.clear();
    out.reserve(size1 + size2);
    auto start = [&out](const std::vector<uint8_t>& jpeg) {
        out.insert(out.end(), jpeg.begin(), jpeg.begin() + kJpegStartBytes);
        // Changes the marker's second byte, the fourth of the copied start, to E1, so the leading
        // segment becomes an APP1.
        out[out.size() - kJpegStartBytes + 3] = 0xE1;
    };
    start(jpeg1);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), jpeg1.begin() + static_cast<std::ptrdiff_t>(q1), jpeg1.end());
    start(jpeg2);
    out.insert(out.end(), tail.begin(), tail.end());
    out.insert(out.end(), jpeg2.begin() + static_cast<std::ptrdiff_t>(q2), jpeg2.end());
    return 1;
}

std::vector<uint8_t> EncodeCrop(const ImageBGRA8& photo, const StereoRect& rect)
{
    // Refuses an empty rectangle or one reaching outside the photo, since the row copies below do
    // no checking of their own.
    if (!photo.HasPixels() || rect.left < 0 || rect.top < 0 || rect.right > photo.width ||
        rect.bottom > photo.height || rect.Width() <= 0 || rect.Height() <= 0) {
        return {};
    }
    ScopedImage<ImageBGRA8> crop;
    if (!CreateImageBGRA8(*crop, rect.Width(), rect.Height())) return {};
    for (int32_t y = 0; y < rect.Height(); ++y) {
        std::memcpy(crop->Row(y), photo.Row(rect.top + y) + rect.left,
                    static_cast<size_t>(rect.Width()) * sizeof(Pixel8));
    }
    unsigned char* block = nullptr;
    size_t size = 0;
    if (!EncodeJpegToMemory(&block, *crop, nullptr, &size, 92) || !block) {
        std::free(block);
        return {};
    }
    std::vector<uint8_t> bytes(block, block + size);
    // The encoder's block is released by hand on both paths, after its bytes have been copied.
    std::free(block);
    return bytes;
}

std::string MpoTemplatePath()
{
    return platform::ProgramFolder() + "basic/mpoApp2.dat";
}

int SaveMpoFile(const std::string& path, const ImageBGRA8& left, const ImageBGRA8& right, int32_t dx, int32_t dy,
                const std::string& templatePath)
{
    if (!left.HasPixels() || !right.HasPixels() || left.width != right.width || left.height != right.height) {
        return 0;
    }
    const StereoRect a = StereoOverlap(left.width, left.height, dx, dy);
    // The same size as a, so both pictures of the pair have equal dimensions.
    const StereoRect b{a.left + dx, a.top + dy, a.right + dx, a.bottom + dy};
    const std::vector<uint8_t> jpeg1 = EncodeCrop(left, a);
    const std::vector<uint8_t> jpeg2 = EncodeCrop(right, b);
    // Offsets that leave no overlap also end here, as EncodeCrop returns nothing for an empty
    // rectangle.
    if (jpeg1.empty() || jpeg2.empty()) return 0;
    std::string text;
    if (!platform::ReadWholeFile(templatePath.empty() ? MpoTemplatePath() : templatePath, text)) return 0;
    const std::vector<uint8_t> templ(text.begin(), text.end());
    std::vector<uint8_t> out;
    if (!ComposeMpo(jpeg1, jpeg2, templ, out)) return 0;
    // The target path is touched here for the first time, so the earlier failures leave an
    // existing file as it was.
    return platform::WriteFileAtomic(path, out.data(), out.size()) ? 1 : 0;
}
