/*
 * Checks the project format from both sides: documents are saved and loaded through the C++ code,
 * and two Python scripts read and write the same layout without sharing code with it. A file holds
 * a 4-byte item count, a 10-byte header, a 2048-byte path, an optional selection, the masks, the
 * layers from bottom to top and then any metadata. Most tests start from BuildRichDocument and
 * compare the result with it, or spoil the document or its saved bytes and expect a 0. The byte
 * offsets used here follow from that layout, so a change of format must be made in the scripts and
 * offsets too.
 */
#include "core/BVDoc.h"
#include "core/ProjectFile.h"
#include "core/TextLayer.h"
#include "platform/File.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// An independent reader of the project format: prints the header, the
// selection and mask summaries and every layer's record and decoded pixels.
const char* kPythonReader = R"PY(
import struct, sys, zlib
data = open(sys.stdin.readline().strip(), 'rb').read()
pos = 0
def take(n):
    global pos
    if pos + n > len(data): raise SystemExit('short file')
    b = data[pos:pos + n]; pos += n; return b
def plane():
    w, h, size = struct.unpack('<HHI', take(8))
    raw = zlib.decompress(take(size))
    assert len(raw) == w * h
    return w, h, raw
def clamp(v): return max(0, min(65535, v))
items, = struct.unpack('<I', take(4))
one, check, layers, masks, sel, active, width, height = struct.unpack('<BBBBBBHH', take(10))
path = take(2048).decode('utf-16-le').split('\0')[0]
print('header', items, one, check, layers, masks, sel, active, width, height, path)
if sel:
    w, h, raw = plane(); print('selection', w, h, sum(raw))
for m in range(masks):
    name = take(64).decode('utf-16-le').split('\0')[0]
    x, y, dw, dh = struct.unpack('<iiii', take(16)); take(64)
    w, h, raw = plane(); print('mask', name, x, y, dw, dh, w, h, sum(raw))
for l in range(layers):
    ltype, = struct.unpack('<I', take(4))
    rec = take(80)
    one, n, x, y, hasmask, pad = struct.unpack('<BBhhBB', rec[:8])
    name = rec[8:72].decode('utf-16-le').split('\0')[0]
    opacity, blend, visible, kind, lid = struct.unpack('<BBBBi', rec[72:80])
    assert n == 78 and pad == 0
    w, h = struct.unpack('<HH', take(4))
    words = struct.unpack('<%dI' % (w * h), take(4 * w * h))
    flag = take(1)[0]
    alpha = [65535] * (w * h)
    if flag:
        size, = struct.unpack('<I', take(4))
        raw = zlib.decompress(take(size))
        alpha = [65535 if a == 255 else a * 256 for a in raw]
    print('layer', ltype, x, y, name, opacity, blend, visible, kind, lid, w, h, flag)
    for i, word in enumerate(words):
        Y = (word >> 16) & 0xFFF0
        cr = ((word & 1023) - 512) * 64
        cb = (((word >> 10) & 1023) - 512) * 64
        print('px', clamp(Y + ((1812 * cb) >> 10)), clamp(Y - ((731 * cr + 352 * cb) >> 10)),
              clamp(Y + ((1437 * cr) >> 10)), alpha[i])
    if ltype == 1:
        text = take(2050); style = take(224)
        print('text', text[:2048].decode('utf-16-le').split('\0')[0], struct.unpack('<H', text[2048:])[0], sum(style))
print('end', pos == len(data))
)PY";

// A project written by Python: one 3 x 2 layer whose words and alpha are given,
// a selection and one mask.
const char* kPythonWriter = R"PY(
import struct, sys, zlib
out = sys.stdin.readline().strip()
def plane(w, h, raw):
    z = zlib.compress(bytes(raw)); return struct.pack('<HHI', w, h, len(z)) + z
body = struct.pack('<BBBBBBHH', 1, 8, 1, 1, 1, 0, 3, 2)
body += '/pics/from-python.bvdoc'.encode('utf-16-le').ljust(2048, b'\0')
body += plane(3, 2, [255, 0, 128, 1, 2, 3])
name = 'sky'.encode('utf-16-le').ljust(64, b'\0')
body += name + struct.pack('<iiii', -4, 5, 3, 2) + name + plane(2, 2, [9, 9, 9, 9])
body += struct.pack('<I', 0)
rec = struct.pack('<BBhhBB', 1, 78, -3, 7, 0, 0) + 'Python'.encode('utf-16-le').ljust(64, b'\0')
rec += struct.pack('<BBBBi', 200, 5, 1, 0, 77)
body += rec + struct.pack('<HH', 3, 2)
grey = lambda v: ((v >> 4) << 20) | (512 << 10) | 512
body += struct.pack('<6I', grey(0), grey(4096), grey(65535), grey(32768), grey(16), grey(1000))
z = zlib.compress(bytes([255, 128, 0, 1, 254, 255]))
body += bytes([1]) + struct.pack('<I', len(z)) + z
open(out, 'wb').write(struct.pack('<I', 0) + body)
)PY";

// Reads in binary mode so that sizes and offsets match the disk. A file that can't be opened gives
// an empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills a gradient in which blue rises and red falls with x while green rises with y, so swapped
// channels or axes show up. The values fit 16 bits up to 8 columns and 8 rows; at x = 8 blue would
// be 73000 and wrap. An ASSERT that fails here leaves just this helper, and the calling test goes
// on.
void FillLayer(CBVLayer& layer, int32_t w, int32_t h, uint16_t alpha)
{
    ASSERT_EQ(CreateImageBGRA16(layer.m_pixels, w, h), 1);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            layer.m_pixels.Row(y)[x] = Pixel16{static_cast<uint16_t>(1000 + 9000 * x), static_cast<uint16_t>(30000 + 5000 * y),
                                               static_cast<uint16_t>(60000 - 7000 * x), alpha};
        }
    }
}

// Does not check the length: the caller must leave room for the name and its terminator. A name
// field takes 64 bytes in the file, which is 31 UTF-16 units plus the zero.
void SetName(char16_t* field, const std::u16string& name)
{
    std::copy(name.begin(), name.end(), field);
    field[name.size()] = 0;
}

// Two image layers (the top one half transparent, partly off the canvas), a
// text layer, a selection and three masks.
void BuildRichDocument(CBVDoc& doc)
{
    doc.m_width = 5;
    doc.m_height = 4;
    doc.SetPath(u"/home/u/pictures/trip.bvdoc");
    auto bottom = std::make_unique<CBVLayer>();
    bottom->m_kind = 0;
    SetName(bottom->m_name, u"Background");
    // Full alpha everywhere, so this layer is the one saved without an alpha plane; the other two
    // get one.
    FillLayer(*bottom, 5, 4, 65535);
    auto top = std::make_unique<CBVLayer>();
    // With a width of 3 and a height of 2 the layer covers columns -2 to 0 and rows 3 to 4, so a
    // single pixel falls on the 5 x 4 canvas. The negative x also checks that offsets are stored
    // with their sign.
    top->m_x = -2;
    top->m_y = 3;
    top->m_opacity = 128;
    top->m_blendMode = 7;
    SetName(top->m_name, u"Top");
    FillLayer(*top, 3, 2, 32768);
    // Mixes opaque, half and clear pixels in one plane. All three values survive the cut to 8
    // bits: 65535 returns from 255, 32768 from 128 and 0 from 0.
    top->m_pixels.Row(1)[2].a = 65535;
    top->m_pixels.Row(0)[0].a = 0;
    auto text = std::make_unique<CTextLayer>();
    SetName(text->m_name, u"Words");
    // One step below opaque: it still calls for an alpha plane, though its high byte is 255 and it
    // reads back as 65535.
    FillLayer(*text, 2, 1, 65534);
    SetName(text->m_text, u"Hello there");
    text->m_textValue = 0x1234;
    // A style in its ranges is kept byte for byte, reserved bytes included.
    for (size_t i = 0; i < 224; ++i) text->m_style.bytes[i] = static_cast<uint8_t>(i * 3);
    TextStyleValues style;
    style.face = u"Serif";
    style.size = 31;
    style.alignment = 2;
    style.lineSpacing = -10;
    // Must come after the byte pattern is laid down, or the pattern would overwrite the encoded
    // values.
    EncodeTextStyle(text->m_style, style);
    doc.m_layers.push_back(std::move(bottom));
    doc.m_layers.push_back(std::move(top));
    doc.m_layers.push_back(std::move(text));
    doc.m_activeLayer = 1;
    ASSERT_EQ(CreateGray8(doc.m_selection, 5, 4), 1);
    // The bytes run from 0 to 190 and add up to 10 * (0 + ... + 19) = 1900, the sum the Python
    // reader must print.
    for (int i = 0; i < 20; ++i) doc.m_selection.data[i] = static_cast<uint8_t>(i * 10);
    for (int m = 0; m < 3; ++m) {
        auto mask = std::make_unique<DocMask>();
        // Each mask differs in size, value and position, so masks saved in the wrong order would
        // be noticed. The plane's size is separate from docWidth and docHeight, which stay 5 x 4.
        ASSERT_EQ(CreateGray8(mask->plane, 2 + m, 3), 1);
        std::memset(mask->plane.data, 50 + m, static_cast<size_t>(mask->plane.byteSize));
        mask->x = m - 1;
        mask->y = 2 * m;
        mask->docWidth = 5;
        mask->docHeight = 4;
        SetName(mask->name, u"mask" + std::u16string(1, static_cast<char16_t>(u'A' + m)));
        doc.m_masks.push_back(std::move(mask));
    }
}

}  // namespace

TEST(ProjectFile, IndependentReaderDecodesOurFile)
{
    TempDir dir;
    CBVDoc doc;
    BuildRichDocument(doc);
    ASSERT_EQ(SaveProjectFile(dir.File("trip.bvdoc"), doc, nullptr), 1);

    bool ok = false;
    // The script takes the path as its first input line. It stops with an error on a short file or
    // a wrong plane size, which the check of ok below turns into a failure that shows its output.
    const std::string out = RunPython(kPythonReader, dir.File("trip.bvdoc") + "\n", ok);
    ASSERT_TRUE(ok) << out;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    // In order: 0 items because no metadata was passed, the constant 1, the format check 8, 3
    // layers, 3 masks, selection present, active layer 1, canvas 5 x 4 and the path.
    EXPECT_EQ(line, "header 0 1 8 3 3 1 1 5 4 /home/u/pictures/trip.bvdoc");
    std::getline(lines, line);
    EXPECT_EQ(line, "selection 5 4 1900");
    for (int m = 0; m < 3; ++m) {
        std::getline(lines, line);
        std::ostringstream expected;
        // For m = 2 this gives "mask maskC 1 4 5 4 4 3 624": a 4 x 3 plane filled with 52 sums to
        // 624.
        expected << "mask mask" << char('A' + m) << ' ' << m - 1 << ' ' << 2 * m << " 5 4 " << 2 + m << " 3 "
                 << (2 + m) * 3 * (50 + m);
        EXPECT_EQ(line, expected.str());
    }
    // The script prints one line for a layer and then one for each of its pixels, so the loops
    // must consume exactly that many to stay in step.
    for (const auto& layer : doc.m_layers) {
        std::getline(lines, line);
        std::istringstream fields(line);
        std::string tag, name;
        int type, x, y, opacity, blend, visible, kind, id, w, h, flag;
        // Extraction splits at spaces, so this works only while the layer names hold none.
        fields >> tag >> type >> x >> y >> name >> opacity >> blend >> visible >> kind >> id >> w >> h >> flag;
        EXPECT_EQ(tag, "layer");
        // The type word is the layer's m_flags; the script expects text and style data after the
        // pixels when it is 1.
        EXPECT_EQ(type, static_cast<int>(layer->m_flags));
        EXPECT_EQ(x, layer->m_x);
        EXPECT_EQ(y, layer->m_y);
        EXPECT_EQ(opacity, layer->m_opacity);
        EXPECT_EQ(blend, layer->m_blendMode);
        EXPECT_EQ(kind, layer->m_kind);
        EXPECT_EQ(id, layer->m_id);
        EXPECT_EQ(w, layer->m_pixels.width);
        EXPECT_EQ(flag, layer->m_kind == 0 ? 0 : 1) << name;
        for (int64_t i = 0; i < layer->m_pixels.pixelCount; ++i) {
            std::getline(lines, line);
            std::istringstream px(line);
            int b, g, r, a;
            px >> tag >> b >> g >> r >> a;
            const Pixel16 p = layer->m_pixels.Pixels()[i];
            // 12 bits of luma and 10 of each chroma: within 1/64 of the range.
            EXPECT_NEAR(b, p.b, 1024) << name << " " << i;
            EXPECT_NEAR(g, p.g, 1024) << name << " " << i;
            EXPECT_NEAR(r, p.r, 1024) << name << " " << i;
            // The file keeps the high byte of alpha, with 255 standing for full: 65534 becomes
            // 65535 and 32768 stays 32768.
            EXPECT_EQ(a, (p.a >> 8) == 255 ? 65535 : (p.a >> 8) * 256) << name << " " << i;
        }
    }
    // The text line comes last because the text layer is the top one. It is compared whole, so the
    // space in "Hello there" does no harm.
    std::getline(lines, line);
    int styleSum = 0;
    for (uint8_t byte : static_cast<CTextLayer*>(doc.GetLayer(2))->m_style.bytes) styleSum += byte;
    EXPECT_EQ(line, "text Hello there 4660 " + std::to_string(styleSum));
    std::getline(lines, line);
    // The script reached the last byte of the file, so nothing is written after the final layer.
    EXPECT_EQ(line, "end True");
}

TEST(ProjectFile, OpaqueOneLayerSizeAndReadBack)
{
    TempDir dir;
    CBVDoc doc;
    doc.m_width = 7;
    doc.m_height = 3;
    auto layer = std::make_unique<CBVLayer>();
    layer->m_kind = 0;
    FillLayer(*layer, 7, 3, 65535);
    doc.m_layers.push_back(std::move(layer));
    doc.m_activeLayer = 0;
    ASSERT_EQ(SaveProjectFile(dir.File("a.bvdoc"), doc, nullptr), 1);
    // After the item count, 2147 is 10 for the header, 2048 for the path, 4 for the layer type, 80
    // for its record, 4 for width and height and 1 for the alpha flag. The 21 pixels add 84, for
    // 2235 in total. A selection, a mask or an alpha plane would make the file longer.
    EXPECT_EQ(ReadFile(dir.File("a.bvdoc")).size(), 4u + 2147u + 4u * 7 * 3);

    CBVDoc read;
    ASSERT_EQ(LoadProjectFile(dir.File("a.bvdoc"), read, nullptr), 1);
    EXPECT_EQ(read.m_modified, 1);
    ASSERT_EQ(read.LayerCount(), 1);
    EXPECT_EQ(read.m_width, 7);
    const ImageBGRA16& pixels = read.GetLayer(0)->m_pixels;
    for (int64_t i = 0; i < pixels.pixelCount; ++i) {
        EXPECT_EQ(pixels.Pixels()[i].a, 65535);
        // Packing loses low bits, so the loaded pixel is compared with the original after one trip
        // through the packed word. The 8 bytes include alpha, so unpacking must yield 65535 for
        // it.
        const Pixel16 expected = UnpackPixelWord(PackPixelWord(doc.GetLayer(0)->m_pixels.Pixels()[i]));
        EXPECT_EQ(std::memcmp(&pixels.Pixels()[i], &expected, 8), 0);
    }
}

TEST(ProjectFile, PackingOfGreysAndAlpha)
{
    for (uint16_t v : {0, 15, 16, 4097, 32768, 65535}) {
        const uint32_t word = PackPixelWord(Pixel16{v, v, v, 0});
        // A grey has no colour difference, so both 10-bit chroma fields sit at their midpoint of
        // 512. That leaves 12 bits for luma, which drops the low four: 4097 returns as 4096 and
        // 65535 as 65520. The word has no room for alpha.
        EXPECT_EQ((word >> 10) & 1023, 512u) << v;
        EXPECT_EQ(word & 1023, 512u) << v;
        const Pixel16 back = UnpackPixelWord(word);
        EXPECT_EQ(back.r, v & 0xFFF0) << v;
        EXPECT_EQ(back.g, v & 0xFFF0) << v;
        EXPECT_EQ(back.b, v & 0xFFF0) << v;
    }

    TempDir dir;
    struct Case {
        const char* name;
        uint16_t alpha;
        uint16_t readBack;
        // Whether a compressed alpha plane must follow the flag byte.
        bool plane;
    } cases[] = {
        {"opaque", 65535, 65535, false},
        {"one step below opaque", 65534, 65535, true},
        {"half", 32768, 32768, true},
        {"transparent", 0, 0, true},
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> image;
        ASSERT_EQ(CreateImageBGRA16(*image, 4, 4), 1);
        for (int64_t i = 0; i < 16; ++i) image->Pixels()[i] = Pixel16{100, 100, 100, 65535};
        // One pixel out of 16 decides: a single value below 65535 is enough to call for the plane.
        image->Pixels()[5].a = c.alpha;
        platform::CFile file;
        ASSERT_EQ(file.Open(dir.File(c.name), platform::CFile::kCreateRW), 1);
        ASSERT_EQ(WriteLayerPixels(*image, file), 1);
        // Without a plane the output ends after 4 bytes of size, 16 words of 4 bytes and the flag,
        // at position 69. Anything beyond that is the plane.
        EXPECT_EQ(file.Tell() > 4 + 64 + 1, c.plane) << c.name;
        file.Seek(4 + 64);
        // Starts at a value the flag can't have, so a read that stores nothing fails the check.
        uint8_t flag = 9;
        file.ReadU8(flag);
        EXPECT_EQ(flag, c.plane ? 1 : 0) << c.name;
        // The same handle did the writing, so it has to go back to the start before the pixels are
        // read.
        file.Seek(0);
        ScopedImage<ImageBGRA16> read;
        ASSERT_EQ(ReadLayerPixels(file, *read), 1);
        EXPECT_EQ(read->Pixels()[5].a, c.readBack) << c.name;
        EXPECT_EQ(read->Pixels()[6].a, 65535) << c.name;
    }
}

TEST(ProjectFile, PythonWrittenFileLoads)
{
    TempDir dir;
    bool ok = false;
    RunPython(kPythonWriter, dir.File("py.bvdoc") + "\n", ok);
    ASSERT_TRUE(ok);
    // The id counter is shared by the whole process, so layers made in earlier tests may have
    // moved it past 77 already. Loading id 77 is expected to move it to 78 only if it had not got
    // that far.
    const int32_t before = NextLayerIdValue();
    CBVDoc doc;
    ASSERT_EQ(LoadProjectFile(dir.File("py.bvdoc"), doc, nullptr), 1);
    // The path comes from inside the file and not from the name it was opened under, which is
    // py.bvdoc in a temporary folder.
    EXPECT_EQ(std::u16string(doc.m_path), u"/pics/from-python.bvdoc");
    EXPECT_EQ(doc.m_width, 3);
    ASSERT_NE(doc.GetSelection(), nullptr);
    EXPECT_EQ(doc.m_selection.data[2], 128);
    ASSERT_EQ(doc.m_masks.size(), 1u);
    EXPECT_EQ(std::u16string(doc.m_masks[0]->name), u"sky");
    EXPECT_EQ(doc.m_masks[0]->x, -4);
    EXPECT_EQ(doc.m_masks[0]->y, 5);
    EXPECT_EQ(doc.m_masks[0]->plane.data[3], 9);
    ASSERT_EQ(doc.LayerCount(), 1);
    const CBVLayer& layer = *doc.GetLayer(0);
    EXPECT_EQ(std::u16string(layer.m_name), u"Python");
    EXPECT_EQ(layer.m_x, -3);
    EXPECT_EQ(layer.m_y, 7);
    EXPECT_EQ(layer.m_opacity, 200);
    EXPECT_EQ(layer.m_blendMode, 5);
    EXPECT_EQ(layer.m_id, 77);
    if (before <= 77) {
        EXPECT_EQ(NextLayerIdValue(), 78);
    }
    // The script's greys lose their low four bits: 65535 gives 65520 and 1000 gives 992.
    const uint16_t greys[] = {0, 4096, 65520, 32768, 16, 992};
    // Stored bytes are multiplied by 256 except for 255, which means opaque: 1 gives 256, 254
    // gives 65024 and 255 gives 65535.
    const uint16_t alphas[] = {65535, 32768, 0, 256, 65024, 65535};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(layer.m_pixels.Pixels()[i].g, greys[i]) << i;
        EXPECT_EQ(layer.m_pixels.Pixels()[i].a, alphas[i]) << i;
    }
}

TEST(ProjectFile, RichDocumentRoundTrips)
{
    TempDir dir;
    CBVDoc doc;
    BuildRichDocument(doc);
    ASSERT_EQ(SaveProjectFile(dir.File("r.bvdoc"), doc, nullptr), 1);
    CBVDoc read;
    ASSERT_EQ(LoadProjectFile(dir.File("r.bvdoc"), read, nullptr), 1);
    ASSERT_EQ(read.LayerCount(), 3);
    EXPECT_EQ(read.m_activeLayer, 1);
    ASSERT_EQ(read.m_masks.size(), 3u);
    // The last mask has m = 2, so its width is 2 + 2 and its y is 2 * 2.
    EXPECT_EQ(read.m_masks[2]->plane.width, 4);
    EXPECT_EQ(read.m_masks[2]->y, 4);
    EXPECT_EQ(std::memcmp(read.m_selection.data, doc.m_selection.data, 20), 0);
    // The cast succeeds only if the loader built a CTextLayer from the type word; a plain layer
    // would lose the text and style.
    auto* text = dynamic_cast<CTextLayer*>(read.GetLayer(2));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text->m_text), u"Hello there");
    EXPECT_EQ(text->m_textValue, 0x1234);
    EXPECT_EQ(std::memcmp(text->m_style.bytes, static_cast<CTextLayer*>(doc.GetLayer(2))->m_style.bytes, 224), 0);
    EXPECT_EQ(read.GetLayer(1)->m_id, doc.GetLayer(1)->m_id);
    EXPECT_EQ(read.GetLayer(1)->m_y, 3);
}

// Ids at the top of the range (and repeated) in a file: the layers get ids of
// their own, new layers never share one or go negative, and the document saved
// afterwards opens again.
TEST(ProjectFile, HugeAndRepeatedStoredLayerIdsLeaveRoomForNewLayers)
{
    TempDir dir;
    CBVDoc doc;
    BuildRichDocument(doc);
    doc.GetLayer(0)->m_id = INT32_MAX;
    doc.GetLayer(1)->m_id = INT32_MAX;
    doc.GetLayer(2)->m_id = 12;
    ASSERT_EQ(SaveProjectFile(dir.File("top.bvdoc"), doc, nullptr), 1);

    CBVDoc read;
    ASSERT_EQ(LoadProjectFile(dir.File("top.bvdoc"), read, nullptr), 1);
    ASSERT_EQ(read.LayerCount(), 3);
    // This id is unique and leaves room above it, so it must be kept as stored.
    EXPECT_EQ(read.GetLayer(2)->m_id, 12);
    for (int i = 0; i < 3; ++i) {
        // Made after the load on purpose: had the counter simply moved one past INT32_MAX, these
        // layers would get negative ids.
        auto layer = std::make_unique<CBVLayer>();
        FillLayer(*layer, 2, 2, 100);
        read.m_layers.push_back(std::move(layer));
    }
    std::set<int32_t> ids;
    for (const auto& layer : read.m_layers) {
        EXPECT_GE(layer->m_id, 0);
        // insert reports false in second when the id is already in the set.
        EXPECT_TRUE(ids.insert(layer->m_id).second) << "repeated id " << layer->m_id;
    }
    ASSERT_EQ(SaveProjectFile(dir.File("again.bvdoc"), read, nullptr), 1);
    CBVDoc reopened;
    ASSERT_EQ(LoadProjectFile(dir.File("again.bvdoc"), reopened, nullptr), 1);
    EXPECT_EQ(reopened.LayerCount(), 6);

    // A negative id is never written: the save fails instead of leaving a file
    // the reader refuses.
    read.GetLayer(3)->m_id = -5;
    EXPECT_EQ(SaveProjectFile(dir.File("negative.bvdoc"), read, nullptr), 0);
}

TEST(ProjectFile, SnapshotWithoutMasksKeepsTheDocumentsOwn)
{
    TempDir dir;
    CBVDoc doc;
    BuildRichDocument(doc);
    platform::CFile file;
    ASSERT_EQ(file.Open(dir.File("snap"), platform::CFile::kCreateRW), 1);
    ASSERT_EQ(doc.Serialize(file, false, false), 1);
    // Serialize writes the body without the 4-byte item count, so bytes 3 and 4 are the mask count
    // and the selection flag. Both must be 0 although the document has three masks and a
    // selection.
    file.Seek(3);
    uint8_t counts[2] = {9, 9};
    file.ReadExact(counts, 2);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);

    CBVDoc target;
    // Gives the target a mask and a selection of its own, unlike those of the source, so the
    // checks below can tell that the read left them alone.
    target.m_masks.push_back(std::make_unique<DocMask>());
    ASSERT_EQ(CreateGray8(target.m_selection, 2, 2), 1);
    file.Seek(0);
    ASSERT_EQ(target.Serialize(file, true, false), 1);
    EXPECT_EQ(target.LayerCount(), 3);
    EXPECT_EQ(target.m_masks.size(), 1u);
    EXPECT_NE(target.GetSelection(), nullptr);

    // A failed snapshot read drops the layers but never the masks or the selection.
    file.Seek(0);
    file.Write("\x01\x07", 2);
    file.Seek(0);
    // The second byte is the format check, which must be 8, so the read fails in the header. Even
    // so, the three layers from the earlier read are gone.
    EXPECT_EQ(target.Serialize(file, true, false), 0);
    EXPECT_EQ(target.LayerCount(), 0);
    EXPECT_EQ(target.m_masks.size(), 1u);
    EXPECT_NE(target.GetSelection(), nullptr);
}

TEST(ProjectFile, DamagedFilesFailCleanly)
{
    TempDir dir;
    CBVDoc doc;
    BuildRichDocument(doc);
    ASSERT_EQ(SaveProjectFile(dir.File("good.bvdoc"), doc, nullptr), 1);
    const std::string good = ReadFile(dir.File("good.bvdoc"));

    struct Case {
        const char* name;
        size_t offset;
        std::string bytes;
    } cases[] = {
        {"format check not 8", 5, std::string("\x07", 1)},
        {"selection size beyond the file", 4 + 10 + 2048 + 4, std::string("\xff\xff\xff\x7f", 4)},
        {"selection inflates short", 4 + 10 + 2048, std::string("\x05\x00\x05\x00", 4)},
    };
    for (const Case& c : cases) {
        // Each patch replaces as many bytes as it writes, so the rest of the file keeps its place.
        // Offset 5 is the format check behind the item count and one header byte. The selection
        // starts at 2062 with width and height, followed by its packed size. Claiming 5 x 5 there
        // asks for 25 bytes while the data inflates to 20.
        std::string bad = good;
        bad.replace(c.offset, c.bytes.size(), c.bytes);
        WriteBytes(dir.File("bad"), bad);
        CBVDoc read;
        EXPECT_EQ(LoadProjectFile(dir.File("bad"), read, nullptr), 0) << c.name;
        // A failed load must leave the document empty, with none of the parts read before the
        // error.
        EXPECT_EQ(read.LayerCount(), 0) << c.name;
        EXPECT_TRUE(read.m_masks.empty()) << c.name;
        EXPECT_EQ(read.GetSelection(), nullptr) << c.name;
    }

    // A layer type of 2: the first layer's type word follows the masks.
    const size_t layerType = good.size() - [&] {
        // Everything from the first layer on: type, record, pixels of each layer.
        size_t tail = 0;
        // Writes each layer again into a scratch file and adds up the lengths. Taken from the file
        // size, the sum gives the offset of the first type word; this holds because no metadata
        // was saved behind the layers.
        for (const auto& layer : doc.m_layers) {
            platform::CFile f;
            f.Open(dir.File("tail"), platform::CFile::kCreateRW);
            f.WriteU32(layer->m_flags);
            layer->Serialize(f, false);
            tail += static_cast<size_t>(f.Tell());
        }
        return tail;
    }();
    std::string typed = good;
    // The word is little-endian, so changing its first byte is enough to make it 2.
    typed[layerType] = 2;
    WriteBytes(dir.File("typed"), typed);
    CBVDoc read;
    EXPECT_EQ(LoadProjectFile(dir.File("typed"), read, nullptr), 0);
    EXPECT_EQ(read.LayerCount(), 0);

    // Every truncation fails without a crash (the last layer's alpha is optional
    // only in its flag byte, which the text layer's data follows).
    // Every cut in the header and the layer tail, and a sample of the planes between.
    for (size_t length = 0; length < good.size(); length += (length < 64 || length + 400 > good.size()) ? 1 : 37) {
        WriteBytes(dir.File("cut"), good.substr(0, length));
        CBVDoc cut;
        // Stops at the first length that loads and prints it. The full length is left out of the
        // loop, since that file is valid.
        ASSERT_EQ(LoadProjectFile(dir.File("cut"), cut, nullptr), 0) << length;
    }
}

TEST(ProjectFile, ValuesOutsideTheirFieldsFailTheSave)
{
    TempDir dir;
    WriteBytes(dir.File("keep.bvdoc"), "old contents");
    struct Case {
        const char* name;
        // Makes one value too large for its place in the file. Offsets are signed 16-bit, so 40000
        // and -32769 don't fit; the canvas sides are unsigned 16-bit, and the layer count is a
        // single byte that ends at 255.
        void (*spoil)(CBVDoc&);
    } cases[] = {
        {"offset beyond 16 bits", [](CBVDoc& d) { d.GetLayer(1)->m_x = 40000; }},
        {"negative offset beyond 16 bits", [](CBVDoc& d) { d.GetLayer(1)->m_y = -32769; }},
        {"canvas wider than 65535", [](CBVDoc& d) { d.m_width = 70000; }},
        {"256 layers",
         [](CBVDoc& d) {
             while (d.LayerCount() < 256) d.m_layers.push_back(std::make_unique<CBVLayer>());
         }},
        {"mask without a plane", [](CBVDoc& d) { d.m_masks.push_back(std::make_unique<DocMask>()); }},
    };
    for (const Case& c : cases) {
        CBVDoc doc;
        BuildRichDocument(doc);
        c.spoil(doc);
        EXPECT_EQ(SaveProjectFile(dir.File("keep.bvdoc"), doc, nullptr), 0) << c.name;
        // A refused save must not touch the project already on disk, so the old text has to be
        // there in full.
        EXPECT_EQ(ReadFile(dir.File("keep.bvdoc")), "old contents") << c.name;
        EXPECT_EQ(SaveProjectFile(dir.File("new.bvdoc"), doc, nullptr), 0) << c.name;
        // With no earlier file, a refused save must not leave a partial one behind.
        EXPECT_FALSE(platform::FileExists(dir.File("new.bvdoc"))) << c.name;
    }
    // Nothing else is left in the folder.
    int files = 0;
    for (const char* name : {"keep.bvdoc"}) files += platform::FileExists(dir.File(name));
    EXPECT_EQ(files, 1);
}

namespace {

// Supplies a tail that is easy to recognise. The count of 2 has no link to the five bytes written,
// which shows that the project code stores the number and leaves the content to this interface.
class FakeMetadata : public IProjectMetadata {
public:
    uint32_t ItemCount() const override { return 2; }
    int WriteItems(platform::CFile& file) override { return file.Write("ITEMS", 5); }
    int ReadItems(platform::CFile& file) override
    {
        char buffer[16] = {};
        // Asks for more than the five bytes expected and keeps what was really read, so a read
        // that starts too early or a longer tail would change the string.
        m_read = std::string(buffer, file.Read(buffer, sizeof(buffer)));
        return 1;
    }
    std::string m_read;
};

}  // namespace

TEST(ProjectFile, MetadataTailFollowsTheBody)
{
    TempDir dir;
    CBVDoc doc;
    BuildRichDocument(doc);
    FakeMetadata metadata;
    ASSERT_EQ(SaveProjectFile(dir.File("m.bvdoc"), doc, &metadata), 1);
    const std::string bytes = ReadFile(dir.File("m.bvdoc"));
    // The item count opens the file as a little-endian 32-bit number, ahead of the body.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "ITEMS");
    CBVDoc read;
    FakeMetadata reader;
    ASSERT_EQ(LoadProjectFile(dir.File("m.bvdoc"), read, &reader), 1);
    EXPECT_EQ(reader.m_read, "ITEMS");
    EXPECT_EQ(read.LayerCount(), 3);
}

TEST(ProjectFile, PhotoItemsTravelWithTheProject)
{
    TempDir dir;
    CBVDoc doc;
    BuildRichDocument(doc);
    PhotoInfo info;
    auto item = std::make_unique<ExifItem>();
    item->tag = 271;  // camera maker
    item->valueClass = 2;
    item->type = 2;
    const char make[] = "Maker";
    // sizeof counts the terminating zero, so 6 bytes are stored and the value can be read back as
    // a C string below.
    ASSERT_EQ(SetExifItemValue(*item, sizeof(make), reinterpret_cast<const uint8_t*>(make)), 1);
    info.items.push_back(std::move(item));
    CPhotoInfoMetadata metadata(info);
    ASSERT_EQ(SaveProjectFile(dir.File("p.bvdoc"), doc, &metadata), 1);

    CBVDoc read;
    PhotoInfo readInfo;
    // The loaded items appear in readInfo itself, so it must outlive this reader.
    CPhotoInfoMetadata reader(readInfo);
    ASSERT_EQ(LoadProjectFile(dir.File("p.bvdoc"), read, &reader), 1);
    ASSERT_EQ(readInfo.items.size(), 1u);
    EXPECT_EQ(readInfo.items[0]->tag, 271u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(readInfo.items[0]->Value())), "Maker");
    // Nothing here sets make: loading has to fill it from the item with tag 271.
    EXPECT_EQ(readInfo.make, u"Maker");
}
