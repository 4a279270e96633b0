// The EXIF dialog and the tag dialog on real files: rows as shown, Edit and
// OK, what is written back (checked with exiftool, the picture untouched), and
// the tag rules with the catalogue record replaced.
#include <cstdio>
#include <cstdlib>

#include "AlbumTestKit.h"
#include "album/AddTagDlg.h"
#include "album/ExifDlg.h"
#include "album/PhotoScanDb.h"
#include "core/PhotoMetadata.h"
#include "platform/WindowEvents.h"
#include "ui/SButton.h"
#include "ui/STree.h"

using namespace album_test;

namespace {

// A 1000 x 700 test window with the UI resources of the source tree loaded; dialogs need it to
// exist before they are created.
struct DialogRig {
    DialogRig() : rig(1000, 700)
    {
        // Set first, because LoadUIResources looks for its files in this folder.
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        rig.Frame();
    }
    // The folder is process-wide and would otherwise stay set for later tests.
    ~DialogRig() { SetProgramFolder(u""); }
    // Enter for the next message box (its OK has the focus).
    void AnswerNextBox()
    {
        // The keys are queued in advance, so this has to be called before the step that opens the
        // box; that step returns only after the box is answered.
        rig.host.ScriptKey(platform::VK_RETURN, true);
        rig.host.ScriptKey(platform::VK_RETURN, false);
    }
    WindowRig rig;
};

// Returns what the command prints, without the line ends at its end. A command that cannot be
// started gives an empty string, the same as one that prints nothing.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // A longer line arrives in several pieces, which are simply joined.
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Reads one tag as a bare value: -s3 leaves out the tag's name, -n gives plain numbers, and -u
// includes tags unknown to exiftool, which the keyword tag 0xcf61 needs. The path is put in single
// quotes and so must not contain one.
std::string Tool(const std::string& path, const std::string& tag)
{
    return Shell("exiftool -s3 -n -u -" + tag + " '" + path + "'");
}

void Exiftool(const std::string& path, const std::string& arguments)
{
    // Changes the file in place and leaves no backup copy beside it. A failed assertion leaves
    // only this helper: the test is marked as failed but runs on.
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original " + arguments + " '" + path + "' >/dev/null 2>&1").c_str()), 0);
}

// Everything of a JPEG from its quantisation tables on: the picture data.
std::string JpegPicture(const std::string& path)
{
    const std::string bytes = ReadBytes(path);
    // The metadata segments written here come before the first FF DB marker, so an edit confined
    // to them leaves this part identical.
    const size_t tables = bytes.find("\xFF\xDB");
    return tables == std::string::npos ? std::string() : bytes.substr(tables);
}

// The EXIF dialog opened on a photo file, with the record read from it.
struct ExifDialogOn {
    explicit ExifDialogOn(const std::string& file) : path(platform::ToUtf16(file))
    {
        read = ReadPhotoInfo(info, file) == 1;
        // The dialog works on this record and path through pointers, so the struct must not be
        // copied or moved while it is open.
        dialog.m_info = &info;
        dialog.m_path = &path;
        // Each step runs only if the one before succeeded; the controls have to exist before
        // OnInitDialog fills them.
        opened = read && dialog.CreateFromTemplate(kExifDialogLayout) == 1 && dialog.OnInitDialog() == 1;
    }
    PhotoInfo info;
    const std::u16string path;
    // Declared after info and path, so it is destroyed before the two objects it points to.
    CExifDlg dialog;
    bool read = false;
    bool opened = false;
};

}  // namespace

TEST(ExifDlg, RationalsAndDates)
{
    struct R {
        double x;
        int32_t numerator;
    };
    // The denominator is fixed at 10000, so 2.8 gives 28000 and 0.004 gives 40. Halves round away
    // from zero: -0.00005 is -0.5 steps and becomes -1. 1e9 would need a numerator of 1e13, too
    // large for 32 bits, and gives 0/0.
    for (const R& r : {R{2.8, 28000}, R{-0.7, -7000}, R{0.004, 40}, R{0, 0}, R{-0.00005, -1}, R{1e9, 0}}) {
        const PhotoRational got = DoubleToRational(r.x);
        EXPECT_EQ(got.numerator, r.numerator) << r.x;
        EXPECT_EQ(got.denominator, r.x == 1e9 ? 0 : 10000) << r.x;
    }
    struct D {
        const char16_t* text;
        bool ok;
        SystemTime date;
    };
    // The time may be missing or lack its seconds, but an hour alone is refused, as are trailing
    // letters, month 13 and the year 1979.
    const D dates[] = {
        {u"2021-05-06", true, {2021, 5, 0, 6, 0, 0, 0, 0}},
        {u"2021-05-06 07:08:09", true, {2021, 5, 0, 6, 7, 8, 9, 0}},
        {u"2021-05-06 07:08", true, {2021, 5, 0, 6, 7, 8, 0, 0}},
        {u"2021-05-06 07", false, {}},
        {u"2021-13-06", false, {}},
        {u"1979-01-01", false, {}},
        {u"2021-05-06x", false, {}},
        {u"Unknown", false, {}},
    };
    for (const D& d : dates) {
        SystemTime got{};
        EXPECT_EQ(ParseExifRowDate(d.text, got), d.ok) << platform::ToUtf8(d.text);
        // For a refused text only the return value counts, not what is left in the date.
        if (d.ok) {
            EXPECT_EQ(got.year, d.date.year);
            EXPECT_EQ(got.day, d.date.day);
            EXPECT_EQ(got.hour, d.date.hour);
            EXPECT_EQ(got.minute, d.date.minute);
            EXPECT_EQ(got.second, d.date.second);
        }
    }
}

TEST(ExifDlg, EditThenOkWritesOnlyTheChangedRows)
{
    DialogRig d;
    TempDir dir;
    const std::string path = dir.File("p.jpg");
    WriteHalves(path, 60, 40);
    // The # suffix writes the raw number. Colour space and light source are set so that the end of
    // the test can show they were left alone.
    Exiftool(path, "-Make=Cam -FNumber=2.8 -ExposureTime=1/250 -ColorSpace#=65535 -LightSource#=3 "
                   "'-DateTimeOriginal=2011:07:14 18:05:33'");
    const std::string picture = JpegPicture(path);
    // The verbose dump shows how the value is stored, so even a rewrite that still reads as 2.8
    // can be noticed.
    const std::string fnumberRaw = Shell("exiftool -v3 '" + path + "' | grep 'FNumber ='");

    ExifDialogOn on(path);
    ASSERT_TRUE(on.read);
    ASSERT_TRUE(on.opened);
    CExifDlg& dialog = on.dialog;
    PhotoInfo& info = on.info;

    EXPECT_EQ(dialog.FindRow(kExifRowFNumber)->m_valueText, u"2.8");
    EXPECT_EQ(dialog.FindRow(kExifRowShutter)->m_valueText, u"1/250");
    // The file has colons between the date's parts; the row shows dashes.
    EXPECT_EQ(dialog.FindRow(kExifRowDate)->m_valueText, u"2011-07-14 18:05:33");
    EXPECT_EQ(dialog.FindRow(kExifRowWidth)->m_valueText, u"60");
    ASSERT_NE(dialog.FindRow(kExifRowArtist), nullptr) << "writable text rows appear even when empty";
    EXPECT_EQ(dialog.FindRow(kExifRowArtist)->m_hasValue, 0);
    // Without GPS data there is no GPS group, and the map button, 1126, is disabled.
    EXPECT_EQ(dialog.FindRow(kExifGroupGps), nullptr);
    EXPECT_EQ(dialog.GetControl(1126)->m_enabled, 0);
    // Control 1 serves two purposes: it starts as "Edit" and becomes "OK" after the first click.
    auto* ok = dynamic_cast<CSButton*>(dialog.GetControl(1));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(std::u16string(ok->Caption()), u"Edit");
    EXPECT_EQ(dialog.FindRow(kExifRowArtist)->m_editable, 0);

    // Edit: the writable rows open, the button becomes OK, nothing is written.
    const std::string before = ReadBytes(path);
    // The first OnOK only switches to edit mode; its 0 keeps the dialog open.
    EXPECT_EQ(dialog.OnOK(), 0);
    EXPECT_TRUE(dialog.EditMode());
    EXPECT_EQ(std::u16string(ok->Caption()), u"OK");
    EXPECT_EQ(ReadBytes(path), before);
    for (int32_t key : {kExifRowArtist, kExifRowFNumber, kExifRowBias, kExifRowDate, kExifRowIso})
        EXPECT_EQ(dialog.FindRow(key)->m_editable, 1) << key;
    for (int32_t key : {kExifRowName, kExifRowFileTime, kExifRowColorSpace, kExifRowLight, kExifRowSoftware}) {
        const CPropItem* row = dialog.FindRow(key);
        // Some of these rows may not be shown for this file; one that is shown must stay closed to
        // editing.
        if (row != nullptr) {
            EXPECT_EQ(row->m_editable, 0) << key;
        }
    }

    // Does what typing into a row does: sets the text and marks the row as filled, since an empty
    // row starts with m_hasValue 0.
    auto set = [&dialog](int32_t key, const char16_t* text) {
        CPropItem* row = dialog.FindRow(key);
        row->SetValueText(text);
        row->m_hasValue = 1;
    };
    set(kExifRowArtist, u"Ann");
    set(kExifRowBias, u"-0.7");
    set(kExifRowDate, u"2021-05-06 07:08:09");
    // In edit mode the same call writes the changed rows and closes with 1.
    EXPECT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(dialog.m_result, 1);

    EXPECT_EQ(Tool(path, "Artist"), "Ann");
    EXPECT_EQ(Tool(path, "ExposureCompensation"), "-0.7");
    // Back in the file's own form, with colons in the date.
    EXPECT_EQ(Tool(path, "DateTimeOriginal"), "2021:05:06 07:08:09");
    EXPECT_EQ(Tool(path, "ColorSpace"), "65535");
    EXPECT_EQ(Tool(path, "LightSource"), "3");
    EXPECT_EQ(Shell("exiftool -v3 '" + path + "' | grep 'FNumber ='"), fnumberRaw) << "an unchanged row is not rewritten";
    EXPECT_EQ(JpegPicture(path), picture);
    EXPECT_EQ(info.artist, u"Ann");  // the caller's record holds what was written
}

TEST(ExifDlg, ABadDateKeepsTheDialogOpen)
{
    DialogRig d;
    TempDir dir;
    const std::string path = dir.File("p.jpg");
    WriteHalves(path, 32, 32);
    ExifDialogOn on(path);
    ASSERT_TRUE(on.read);
    ASSERT_TRUE(on.opened);
    CExifDlg& dialog = on.dialog;
    EXPECT_EQ(dialog.FindRow(kExifRowDate)->m_hasValue, 0);  // shown, so that a date can be filled in
    // Switches to edit mode, so that the next OnOK is the one that tries to write.
    dialog.OnOK();
    dialog.FindRow(kExifRowDate)->SetValueText(u"yesterday");
    dialog.FindRow(kExifRowDate)->m_hasValue = 1;
    const std::string before = ReadBytes(path);
    d.AnswerNextBox();
    // The date is checked before anything is written: the box appears, the dialog stays open and
    // the file keeps its bytes.
    EXPECT_EQ(dialog.OnOK(), 0);
    EXPECT_EQ(dialog.m_result, 0);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST(ExifDlg, OtherFilesAreReadOnlyAndGpsOffersAMap)
{
    DialogRig d;
    TempDir dir;
    const std::string bmp = dir.File("p.bmp");
    WriteHalves(bmp, 32, 32);
    {
        // In a block of its own, so that this dialog is gone before the next one opens.
        ExifDialogOn on(bmp);
        ASSERT_TRUE(on.read);
        ASSERT_TRUE(on.opened);
        CExifDlg& dialog = on.dialog;
        EXPECT_EQ(dialog.GetControl(1)->m_enabled, 0);
        // Calling OnOK directly, past the disabled button, does not start editing either.
        EXPECT_EQ(dialog.OnOK(), 0);
        EXPECT_FALSE(dialog.EditMode());
    }
    const std::string jpeg = dir.File("gps.jpg");
    WriteHalves(jpeg, 32, 32);
    Exiftool(jpeg, "-GPSLatitude=35.5 -GPSLatitudeRef=N -GPSLongitude=139.25 -GPSLongitudeRef=E");
    ExifDialogOn on(jpeg);
    ASSERT_TRUE(on.read);
    ASSERT_TRUE(on.opened);
    CExifDlg& dialog = on.dialog;
    PhotoInfo& info = on.info;
    const CPropItem* gps = dialog.FindRow(kExifGroupGps);
    ASSERT_NE(gps, nullptr);
    EXPECT_EQ(gps->expanded, 0);
    ASSERT_EQ(gps->children.size(), 2u);
    // 35.5 degrees are 35 degrees and 0.5 * 60 = 30 minutes.
    EXPECT_EQ(static_cast<CPropItem*>(gps->children[0])->m_valueText, u"N 35*30'0.000\"");
    EXPECT_EQ(dialog.GetControl(1126)->m_enabled, 1);
    EXPECT_EQ(ExifMapAddress(info), u"https://maps.google.com/?q=35.500000N,139.250000E");
}

TEST(AddTagDlg, TagRulesAndOkReplacesTheCatalogueRecord)
{
    DialogRig d;
    TempDir dir;
    const std::string path = dir.File("t.jpg");
    WriteHalves(path, 40, 30);
    {
        // The file gets its two tags first and its record is stored after that, so the catalogue
        // starts with the old tags and OnOK has something to replace.
        PhotoInfo info;
        ASSERT_EQ(ReadPhotoInfo(info, path), 1);
        info.keywords = u"holiday beach";
        ASSERT_EQ(UpdateFileExifEdits(path, info), 1);
    }
    const std::u16string upath = platform::ToUtf16(path);
    PhotoDatabase& db = ThePhotoDatabase();
    {
        std::vector<uint8_t> record;
        ASSERT_EQ(PhotoDbReadFileInfo(upath, record, nullptr), 1);
        ASSERT_EQ(PhotoDbAppend(db, record), 1);
    }
    const std::string picture = JpegPicture(path);

    CAddTagDlg dialog;
    dialog.m_path = &upath;
    // The third tag is over the limit of 30 characters and is shown as its first 29 and two dots.
    dialog.m_knownSource = {u"sea", u"Holiday", std::u16string(40, u'x')};
    ASSERT_EQ(dialog.CreateFromTemplate(kTagDialogLayout), 1);
    ASSERT_EQ(dialog.OnInitDialog(), 1);
    EXPECT_EQ(dialog.m_photoTags, (std::vector<std::u16string>{u"holiday", u"beach"}));
    EXPECT_EQ(dialog.m_knownTags[2], std::u16string(29, u'x') + u"..");
    EXPECT_EQ(dialog.GetControl(1015)->m_enabled, 0);  // nothing selected yet
    EXPECT_EQ(dialog.GetControl(1020)->m_enabled, 0);

    EXPECT_EQ(dialog.AddTag(u"Holiday"), 0);  // already there, in other letters
    // Only the tag with a blank brings up a box; the duplicate above is refused silently, so no
    // answer was queued for it.
    d.AnswerNextBox();
    EXPECT_EQ(dialog.AddTag(u"two words"), 0);
    EXPECT_EQ(dialog.AddTag(u"sea"), 1);
    // One character over the limit: the tag is still added, but shortened.
    EXPECT_EQ(dialog.AddTag(std::u16string(31, u'y')), 1);
    EXPECT_EQ(dialog.m_photoTags.back(), std::u16string(29, u'y') + u"..");

    auto* photoList = dynamic_cast<CFlatSimpleList*>(dialog.GetControl(1018));
    ASSERT_NE(photoList, nullptr);
    EXPECT_EQ(photoList->RowCount(), 4);
    // The rows are now holiday, beach, sea and the shortened tag, so row 3 is the last one added.
    photoList->m_selected = 3;
    // Setting the selection directly sends no notice, so the buttons are updated by hand.
    dialog.UpdateButtons();
    EXPECT_EQ(dialog.GetControl(1020)->m_enabled, 1);
    dialog.RemoveTag();
    photoList->m_selected = 1;
    dialog.RemoveTag();  // beach
    EXPECT_EQ(dialog.m_photoTags, (std::vector<std::u16string>{u"holiday", u"sea"}));

    EXPECT_EQ(dialog.OnOK(), 1);
    // The tags are joined with blanks, which is why a tag may not contain one.
    EXPECT_EQ(Tool(path, "Exif_0xcf61"), "holiday sea");
    EXPECT_EQ(JpegPicture(path), picture);
    int records = 0;
    std::u16string p, tags;
    // Goes through the whole database and counts the records of this path; a second one would mean
    // that OnOK appended instead of replacing.
    PhotoDbForEach(db, [&](size_t offset, PhotoRecordView) {
        PhotoDbGetText(db, offset, p, &tags);
        if (p == upath) ++records;
        return true;
    });
    EXPECT_EQ(records, 1);
    {
        // The view points into the database, so the lock is held while it is read and released
        // before the database is freed.
        std::lock_guard lock(db.lock);
        const PhotoRecordView view = PhotoDbFind(db, upath);
        ASSERT_TRUE(view);
        EXPECT_EQ(view.Tags(), u"holiday sea");
        EXPECT_NE(view.LastWrite(), 0u);
    }
    // The database is shared by the process; freeing it keeps these records out of the next test.
    PhotoDbFree(db);
}

TEST(AddTagDlg, JoinedTagsUpTo255CharactersAndEmptyTags)
{
    DialogRig d;
    TempDir dir;
    const std::string path = dir.File("t.jpg");
    WriteHalves(path, 40, 30);
    const std::u16string upath = platform::ToUtf16(path);
    CAddTagDlg dialog;
    dialog.m_path = &upath;
    ASSERT_EQ(dialog.CreateFromTemplate(kTagDialogLayout), 1);
    ASSERT_EQ(dialog.OnInitDialog(), 1);
    // Eight tags of 30 and one of 7 with their blanks: exactly 255.
    for (char16_t c = u'a'; c < u'i'; ++c) dialog.m_photoTags.push_back(std::u16string(30, c));
    dialog.m_photoTags.push_back(std::u16string(7, u'z'));
    // One character too many: 8 * 30 letters, 8 blanks and 8 more letters make 256.
    dialog.m_photoTags.back().push_back(u'z');
    const std::string before = ReadBytes(path);
    // Queued for the box that reports the tags as too long.
    d.AnswerNextBox();
    EXPECT_EQ(dialog.OnOK(), 0);  // 256: "TagTooLong", nothing written
    EXPECT_EQ(ReadBytes(path), before);
    // Back to 255, the longest text accepted.
    dialog.m_photoTags.back().pop_back();
    EXPECT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(Tool(path, "Exif_0xcf61").size(), 255u);

    // Every tag removed: the keyword text goes.
    dialog.m_photoTags.clear();
    EXPECT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(Tool(path, "Exif_0xcf61"), "");
    // The two successful OnOK calls may have left records in the shared database.
    PhotoDbFree(ThePhotoDatabase());
}
