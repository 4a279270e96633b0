// Writes the seeds of the readers whose files the program makes itself, with
// the program's own writers, into <corpus>/<target>/:
//   fuzz_seeds fuzz/corpus
// The image seeds come from ImageMagick and exiftool (scripts/fuzz --seeds).
#include "FuzzSupport.h"
#include "HistorySession.h"

#include "album/GpsNames.h"
#include "album/PhotoScanDb.h"
#include "album/SavedSearches.h"
#include "app/AppData.h"
#include "app/ServerFrame.h"
#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "core/ImageCodec.h"
#include "core/JpegCodec.h"
#include "core/PhotoMetadata.h"
#include "core/ProjectFile.h"
#include "core/TextLayer.h"
#include "output/JpegPresets.h"
#include "output/SchemeFile.h"
#include "platform/Clipboard.h"
#include "platform/ClipboardTranslate.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/Utf.h"
#include "support/SyntheticDng.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Set by main before the first seed function runs, because Seed builds each output path from it.
std::string g_corpus;

// Also creates the target's folder. One that already exists is fine, while a failure to create it
// throws.
std::string Seed(const std::string& target, const std::string& name)
{
    const std::string folder = g_corpus + "/" + target;
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

// Replaces an older seed of the same name. The one check covers a failed open too, since the
// stream then stays in its failed state through the write.
void Write(const std::string& target, const std::string& name, const void* data, size_t size)
{
    std::ofstream out(Seed(target, name), std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit(1);
    }
}

void Write(const std::string& target, const std::string& name, const std::string& bytes)
{
    Write(target, name, bytes.data(), bytes.size());
}

void Write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
{
    Write(target, name, bytes.data(), bytes.size());
}

// Brings a file made in the scratch folder into the corpus. The writers that take a path save
// there first, and the whole file is read back into memory before it is written as a seed.
void Copy(const std::string& from, const std::string& target, const std::string& name)
{
    std::string bytes;
    if (!platform::ReadWholeFile(from, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", from.c_str());
        std::exit(1);
    }
    Write(target, name, bytes);
}

// Takes the writers' results, where 0 means failure. Leaving through exit rather than abort lets
// the exit handler remove the scratch folder.
void Check(int result, const char* what)
{
    if (!result) {
        std::fprintf(stderr, "fuzz_seeds: %s failed\n", what);
        std::exit(1);
    }
}

// Gives the layer its pixels and a pattern that follows the pixel index. Every third pixel,
// starting with the first, is partly transparent with alpha 30000. In the 6 by 4 layer with grey
// 4000 the last index is 23, so its first channel is 4000 + 23 * 97 = 6231.
void FillLayer(CBVLayer& layer, int32_t w, int32_t h, uint16_t grey)
{
    Check(CreateImageBGRA16(layer.m_pixels, w, h), "layer pixels");
    for (int64_t i = 0; i < layer.m_pixels.pixelCount; ++i) {
        const auto v = static_cast<uint16_t>(grey + i * 97);
        layer.m_pixels.Pixels()[i] = Pixel16{v, static_cast<uint16_t>(v / 2), grey, static_cast<uint16_t>(i % 3 ? 65535 : 30000)};
    }
}

// Both seeds are saved under the same scratch path, so the three-layer file is copied out before
// the later saves reuse that path.
void ProjectSeeds()
{
    CBVDoc doc;
    doc.m_width = 6;
    doc.m_height = 4;
    doc.SetPath(u"/home/user/Pictures/trip.bvdoc");
    auto bottom = std::make_unique<CBVLayer>();
    bottom->m_kind = 0;
    FillLayer(*bottom, 6, 4, 4000);
    auto top = std::make_unique<CBVLayer>();
    // At x -2 a layer 3 pixels wide covers columns -2 to 0, so just its last column lies on the
    // document.
    top->m_x = -2;
    top->m_y = 1;
    top->m_opacity = 128;
    top->m_blendMode = 3;
    FillLayer(*top, 3, 2, 20000);
    auto text = std::make_unique<CTextLayer>();
    FillLayer(*text, 2, 1, 60000);
    text->m_text[0] = u'H';
    text->m_text[1] = u'i';
    doc.m_layers.push_back(std::move(bottom));
    doc.m_layers.push_back(std::move(top));
    doc.m_layers.push_back(std::move(text));
    doc.m_activeLayer = 1;
    Check(CreateGray8(doc.m_selection, 6, 4), "selection");
    // The values rise by 11 per byte and wrap past 255: byte 23 holds 253, and a byte 24 would
    // hold 8.
    for (int64_t i = 0; i < doc.m_selection.byteSize; ++i) doc.m_selection.data[i] = static_cast<uint8_t>(i * 11);
    auto mask = std::make_unique<DocMask>();
    Check(CreateGray8(mask->plane, 3, 3), "mask");
    std::memset(mask->plane.data, 200, 9);
    mask->docWidth = 6;
    mask->docHeight = 4;
    doc.m_masks.push_back(std::move(mask));

    PhotoInfo info;
    InitPhotoInfo(info);
    CPhotoInfoMetadata none(info);
    const std::string path = fuzz::ScratchFolder() + "seed.bvdoc";
    Check(SaveProjectFile(path, doc, &none), "project save");
    Copy(path, "project_file", "three-layers.bvdoc");
    Check(SaveProjectFile(path, doc, nullptr), "project save");
    // Cuts the document down to its bottom layer. The active index has to go back to 0 as well,
    // because 1 would now point past the end of the list.
    doc.m_layers.resize(1);
    doc.m_masks.clear();
    FreeGray8(doc.m_selection);
    // A fresh Gray8 replaces the freed one, so the save sees an empty selection and no leftover
    // size or pointer.
    doc.m_selection = Gray8{};
    doc.m_activeLayer = 0;
    Check(SaveProjectFile(path, doc, nullptr), "plain project save");
    Copy(path, "project_file", "one-layer.bvdoc");
}

// Recording needs a swap path that does not exist yet, which the new scratch folder provides.
void HistorySeeds()
{
    const fuzz::RecordedSession session = fuzz::RecordSession(fuzz::ScratchFolder() + "seed.his");
    Copy(session.swapPath, "history_swap", "session.his");
    const std::string flag = fuzz::ScratchFolder() + "BVStatus.flg";
    // The pages hold pointers to session.entries, so session must live until the file is written.
    // Both pages share these entries, and the second swap path is just a name here: nothing in
    // this function creates that file.
    const std::vector<StatusFlagPage> pages = {{platform::ToUtf16(session.swapPath), &session.entries},
                                               {u"/tmp/his2.bvtmp", &session.entries}};
    Check(WriteStatusFlagFile(flag, pages), "recovery file");
    Copy(flag, "recovery_file", "two-pages.flg");
}

void CatalogueSeeds()
{
    // A photo with EXIF (maker, model, date, GPS, keywords) read the way the scan reads it.
    ScopedImage<ImageBGRA8> picture;
    Check(CreateImageBGRA8(*picture, 16, 12), "picture");
    // The channels are cut to 8 bits: pixel 100 gets 100 and 300 - 256 = 44.
    for (int64_t i = 0; i < picture->pixelCount; ++i)
        picture->Pixels()[i] = Pixel8{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 90, 255};
    const std::string photo = fuzz::ScratchFolder() + "IMG_0001.jpg";
    Check(SaveImageAsJpeg(*picture, photo, nullptr, 90), "photo");
    PhotoInfo info;
    InitPhotoInfo(info);
    info.make = u"Canon";
    info.model = u"EOS 5D";
    info.keywords = u"beach sunset family";
    info.fNumber = PhotoRational{28, 10};
    info.exposureTime = PhotoRational{1, 250};
    info.iso = 400;
    info.gpsLatitudeRef = 'N';
    // Degrees, minutes and seconds as fractions: 51° 30' 0" is 51.5 degrees, and the longitude
    // below, 0° 7' 30", is 0.125 degrees west.
    info.gpsLatitude[0] = PhotoRational{51, 1};
    info.gpsLatitude[1] = PhotoRational{30, 1};
    info.gpsLatitude[2] = PhotoRational{0, 1};
    info.gpsLongitudeRef = 'W';
    info.gpsLongitude[0] = PhotoRational{0, 1};
    info.gpsLongitude[1] = PhotoRational{7, 1};
    info.gpsLongitude[2] = PhotoRational{30, 1};
    info.shootingDate = SystemTime{2008, 5, 0, 31, 12, 30, 0, 0};
    // The tags go into the JPEG saved above, so this must come after that save and before the
    // copies and the catalogue record are made from the file.
    Check(SaveExifToFile(info, photo), "EXIF");
    Copy(photo, "exif", "canon-gps.jpg");
    Copy(photo, "jpeg_memory", "exif.jpg");

    PhotoDatabase db;
    db.path = fuzz::ScratchFolder() + "PhotoScan.db";
    std::vector<uint8_t> record;
    Check(PhotoDbReadFileInfo(platform::ToUtf16(photo), record, nullptr), "catalogue record");
    Check(PhotoDbAppend(db, record), "append");
    // The buffer is used again for the second picture, so the first record is dropped once it has
    // been appended.
    record.clear();
    Check(CreateImageBGRA8(*picture, 20, 30), "second picture");
    const std::string plain = fuzz::ScratchFolder() + "plain.png";
    // Sets each channel to 128, alpha included. The PNG is saved from pixels alone, so its record
    // stands beside one whose photo carries camera, date and place.
    std::memset(picture->data, 128, static_cast<size_t>(picture->byteSize));
    Check(SaveImageFile(*picture, plain, 0), "png");
    Check(PhotoDbReadFileInfo(platform::ToUtf16(plain), record, nullptr), "second record");
    Check(PhotoDbAppend(db, record), "append");
    Check(PhotoDbSave(db), "catalogue save");
    Copy(db.path, "photo_catalogue", "two-photos.db");
}

// Builds one search condition. The struct is zeroed first, so unused text and padding hold no
// leftovers. At most 63 units of text are copied: "Canon" fills text[0] to text[4] and the next
// unit stays zero.
SearchCondition Condition(int32_t kind, int32_t a, int32_t b, std::u16string_view text = {})
{
    SearchCondition c;
    std::memset(&c, 0, sizeof c);
    c.kind = kind;
    c.a = a;
    c.b = b;
    for (size_t i = 0; i < text.size() && i < 63; ++i) c.text[i] = text[i];
    return c;
}

// Makes a tree of three levels with a second node beside its root, then a list of two named
// places.
void SearchSeeds()
{
    CatalogNode root;
    root.name = u"Holidays";
    // The bounds read as year, month and day in one decimal number. The photo's date in that form,
    // 20080531, lies between them.
    root.block.conditions[kCondDate] = Condition(kCondDateRange, 20080000, 20090000);
    std::u16string tags = u"beach sun";
    std::copy(tags.begin(), tags.end(), root.block.tagWords);
    root.block.tagMode = 1;
    CatalogNode child;
    child.name = u"Canon, wide";
    child.block.conditions[kCondMaker] = Condition(kCondWords, 0, 0, u"Canon");
    child.block.conditions[kCondFNumber] = Condition(kCondRange, 28, 56);
    CatalogNode grandchild;
    grandchild.name = u"Near home";
    // 515000 and 1250 are the 51.5 and 0.125 degrees of the seed photo times 10000.
    grandchild.block.conditions[kCondLatitude] = Condition(kCondNear, 515000, 1000);
    grandchild.block.conditions[kCondLongitude] = Condition(kCondNear, 1250, 1000);
    // push_back stores a copy, so a node must be complete before it is added to its parent. The
    // tree is therefore built from the innermost node outwards.
    child.children.push_back(grandchild);
    root.children.push_back(child);
    CatalogNode second;
    second.name = u"Big";
    second.block.conditions[kCondLongSide] = Condition(kCondRange, 3000, 100000);
    const std::string path = fuzz::ScratchFolder() + "UserSearchTree.db";
    Check(WriteCatalogTree(path, {root, second}), "catalogue tree");
    Copy(path, "saved_searches", "three-levels.db");

    GpsPlaceList places;
    places.folder = fuzz::ScratchFolder();
    places.filePath = fuzz::ScratchFolder() + "gpsname.set";
    SetGpsPlaceName(places, Condition(kCondNear, 515000, 1000), Condition(kCondNear, 1250, 1000), u"Home");
    // Both centres are negative here, so the seed also holds signed coordinates.
    SetGpsPlaceName(places, Condition(kCondNear, -338000, 200), Condition(kCondNear, -1512000, 200), u"Harbour");
    Check(SaveGpsPlaceNames(places), "place names");
    Copy(places.filePath, "place_names", "two-places.set");
}

// Lays out each number as four bytes, lowest first, whatever the byte order of the machine: 40
// becomes 28 00 00 00 in hex. The cast to unsigned comes before the shift, so a negative number
// gives its two's complement bytes.
std::vector<uint8_t> Bytes(std::initializer_list<int32_t> words)
{
    std::vector<uint8_t> b;
    for (int32_t w : words)
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * k)));
    return b;
}

void SchemeSeeds()
{
    std::vector<SchemeStep> steps;
    steps.push_back({2, {}});
    steps.push_back({5, {}});
    // Ten numbers make 40 bytes, and the first number is that same 40.
    std::vector<uint8_t> size = Bytes({40, 12, 9, 1, 0, 1, 0, 0, 0, 1});
    steps.push_back({12, size});
    double radius = 1.5;
    std::vector<uint8_t> blur(8);
    // Copies the double as it lies in memory, so these eight bytes follow the machine's byte
    // order, unlike those from Bytes.
    std::memcpy(blur.data(), &radius, 8);
    steps.push_back({27, blur});
    std::vector<uint8_t> curve(1 + 264, 0);
    curve[0] = 0;
    steps.push_back({22, curve});
    const std::string path = fuzz::ScratchFolder() + "seed.bvscm";
    Check(SaveAutomationScheme(platform::ToUtf16(path), steps), "scheme");
    Copy(path, "scheme", "turn-size-blur.bvscm");
    // Written by hand instead of through SaveAutomationScheme: the little-endian numbers 6 and 12,
    // then two zero bytes. The array has no terminator, so sizeof gives exactly these 10 bytes,
    // where a string length would stop at the first zero.
    const char bare[] = {6, 0, 0, 0, 12, 0, 0, 0, 0, 0};
    Write("scheme", "bare-size.bvscm", bare, sizeof bare);
}

// The presets and the registry store are serialized in memory and written directly. The
// configuration goes to the path in g.configPath, which must be set before WriteAppConfig, and is
// copied from there.
void SettingsSeeds()
{
    std::vector<JpegPreset> presets(2);
    SetJpegPresetName(presets[0], u"Web");
    SetJpegPresetName(presets[1], u"Print, best");
    Write("jpeg_presets", "two.set", SerializeJpegPresets(presets));

    AppGlobals g;
    g.configPath = fuzz::ScratchFolder() + "config.dat";
    FavoriteFolder favourite;
    const std::u16string name = u"Holidays", folder = u"/home/user/Pictures/2008";
    // std::copy adds no terminator and checks no length, so a longer literal must be compared with
    // the size of its field by hand.
    std::copy(name.begin(), name.end(), favourite.name);
    std::copy(folder.begin(), folder.end(), favourite.path);
    g.favorites.push_back(favourite);
    g.currentFolder = u"/home/user/Pictures";
    g.scanFolders = {u"/home/user/Pictures", u"/media/camera"};
    Check(WriteAppConfig(g), "config.dat");
    Copy(g.configPath, "config_dat", "one-favourite.dat");

    platform::CRegistryStore store;
    platform::RegValue number;
    // The type keeps its default for a number, while the text value below has to be marked kText.
    number.dword = 740;
    store.Set(u"Software\\Brevant\\Program", u"LastCheckVersion", number);
    platform::RegValue text;
    text.type = platform::RegValue::kText;
    // Once C++ has resolved the escapes, the value holds two quotes and a single backslash.
    text.text = u"Deutsch \"quoted\" \\ end";
    store.Set(u"Software\\Brevant\\Program", u"Language", text);
    // A key without values, which the two Set calls do not produce.
    store.CreateKey(u"Software\\Brevant\\Empty");
    Write("settings_store", "registry.txt", store.Serialize());
}

void ClipboardSeeds()
{
    // The space and the accented letters are characters that a URI has to percent-encode, so the
    // list formats differ from the plain paths.
    const std::vector<std::u16string> paths = {u"/home/user/a b.jpg", u"/home/user/\u00e9t\u00e9.png"};
    Write("clipboard", "file-list.bin", platform::BuildDropFilesBlock(paths));
    Write("clipboard", "uri-list.txt", platform::FormatUriList(paths));
    Write("clipboard", "cut-list.txt", platform::FormatCopiedFiles(paths, 2));
    std::vector<uint8_t> dib = platform::NewDibBlock32(5, 3);
    // Starts after the 40-byte bitmap header, because the two conversions below need its size and
    // depth intact. The values wrap at 256: byte 40 gets 280 - 256 = 24.
    for (size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<uint8_t>(i * 7);
    Write("clipboard", "bitmap.dib", dib);
    std::vector<uint8_t> png, bmp;
    Check(platform::DibToPng(dib, png), "clipboard PNG");
    Check(platform::DibToBmpFile(dib, bmp), "clipboard BMP");
    Write("clipboard", "bitmap.png", png);
    Write("clipboard", "bitmap.bmp", bmp);
}

// Fills reply bodies by byte offset and lets BuildServerFrame wrap them. The buffers start zeroed,
// so the bytes not set here stay zero.
void ServerSeeds()
{
    std::vector<uint8_t> version(kVersionReplyBytes, 0);
    // 742 is 0x02E6, stored low byte first.
    version[0] = 0xE6;  // 742
    version[1] = 0x02;
    const std::u16string note = u"Faster saving";
    // Writes UTF-16 text, low byte first, from byte 2: 'F' goes to byte 2 and byte 3 stays zero.
    // Just the low byte of each unit is stored, so the literal must stay within U+00FF.
    for (size_t i = 0; i < note.size(); ++i) version[2 + 2 * i] = static_cast<uint8_t>(note[i]);
    Write("server_frame", "version-reply.bin",
          BuildServerFrame(kServerVersionCheck, version.data(), version.size()));
    std::vector<uint8_t> message(kServerMessageBytes, 0);
    const std::u16string caption = u"News";
    // The caption starts at the odd offset 11, so its units are set byte by byte: 'N' at 11, 's'
    // at 17.
    for (size_t i = 0; i < caption.size(); ++i) message[11 + 2 * i] = static_cast<uint8_t>(caption[i]);
    Write("server_frame", "message-reply.bin", BuildServerFrame(kServerMessage, message.data(), message.size()));
    // A frame without a body: the null pointer goes with size 0.
    Write("server_frame", "empty-reply.bin", BuildServerFrame(kServerMessage, nullptr, 0));
}

}  // namespace

// Returns 2 for wrong usage, while a seed that cannot be made ends the program with 1 from inside
// the helpers.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS-FOLDER\n");
        return 2;
    }
    g_corpus = argv[1];
    ProjectSeeds();
    HistorySeeds();
    CatalogueSeeds();
    SearchSeeds();
    SchemeSeeds();
    SettingsSeeds();
    ClipboardSeeds();
    ServerSeeds();
    Write("raw", "synthetic.dng", MakeSyntheticDng({true, true}));
    return 0;
}
