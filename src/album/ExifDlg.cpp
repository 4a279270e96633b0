/*
 * Shows a photo's metadata as a tree of rows and writes the user's changes back. RunExifDialog
 * lends the dialog the caller's path and PhotoInfo; OnInitDialog loads the icons, then BuildRows
 * turns the info into rows and records in m_built what the writable ones showed. The first OK
 * unlocks those rows; the second commits the open edit and runs WriteBack, which compares rows
 * with m_built, updates the PhotoInfo fields that differ and hands it to UpdateFileExifEdits. Rows
 * are found by key, not by position, so the keys tie these steps together.
 */
#include "album/ExifDlg.h"

#include <cmath>
#include <cstdio>

#include "album/PhotoScanDb.h"
#include "app/WebLink.h"
#include "core/ImageCodec.h"
#include "core/PhotoMetadata.h"
#include "platform/Utf.h"
#include "ui/MessageBox.h"
#include "ui/ParseRational.h"
#include "ui/RenderWindow.h"
#include "ui/SButton.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kPropertyListId = 100;
constexpr int32_t kMapButton = 1126;
constexpr int32_t kLabelColumn = 200;
constexpr int32_t kIconWidth = 16;
constexpr uint32_t kMaxSide = 16777214;
constexpr int32_t kTreeExpandToggled = 2;

// A key without a translation is shown as it stands, so a gap in the string table gives an odd
// label and not an empty one.
const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

// The rows the Edit button unlocks. The date row is written to the date
// taken (and the date digitized, when the photo has one).
constexpr int32_t kWritableGeneral[] = {kExifRowMaker, kExifRowModel, kExifRowDescription, kExifRowArtist,
                                        kExifRowCopyright};
// Both key lists serve twice: BuildRows records the shown state of these rows and OnOK unlocks
// them. A key added here also needs its own step in WriteBack, or the user could edit the row and
// the change would be dropped.
constexpr int32_t kWritableCamera[] = {kExifRowDate,     kExifRowFNumber, kExifRowShutter,
                                       kExifRowIso,      kExifRowProgram, kExifRowBias,
                                       kExifRowMetering, kExifRowFlash,   kExifRowFocal,
                                       kExifRowDistance};

bool Writable(int32_t type) { return type == kFileTypeJpeg || type == kFileTypePng || type == kFileTypeTiff; }

// A zero denominator counts as 0, so a missing minute or second part does not divide by zero.
// Reference 'N' with 51/1, 30/1 and 264/10 gives N 51*30'26.400".
std::u16string GpsText(uint16_t ref, const PhotoRational (&dms)[3])
{
    auto value = [](const PhotoRational& r) { return r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / r.denominator; };
    char text[64];
    std::snprintf(text, sizeof text, "%c %d*%d'%.3f\"", static_cast<char>(ref & 0x7F),
                  static_cast<int>(value(dms[0]) + 0.5), static_cast<int>(value(dms[1]) + 0.5), value(dms[2]));
    return platform::ToUtf16(text);
}

// The result carries no sign; the hemisphere stays in the reference letter. 51, 30 and 36 give 51
// + 0.5 + 0.01 = 51.51.
double Degrees(const PhotoRational (&dms)[3])
{
    auto value = [](const PhotoRational& r) { return r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / r.denominator; };
    return value(dms[0]) + value(dms[1]) / 60 + value(dms[2]) / 3600;
}

// Searches depth first and returns the first match. Groups have keys as well, so they can be found
// in the same way. The two GPS rows share key 0 and cannot be told apart here.
CPropItem* FindIn(CTreeNode& node, int32_t key)
{
    for (CTreeNode* child : node.children) {
        auto* row = dynamic_cast<CPropItem*>(child);
        if (row != nullptr && row->m_propertyId == key) return row;
        if (CPropItem* found = FindIn(*child, key)) return found;
    }
    return nullptr;
}

}  // namespace

PhotoRational DoubleToRational(double x)
{
    const double scaled = x * 10000;
    // Rounding is mirrored at zero: a scaled 2.5 gives floor(3.0) = 3, and -2.5 gives ceil(-3.0) =
    // -3.
    const double rounded = scaled < 0 ? std::ceil(scaled - 0.5) : std::floor(scaled + 0.5);
    // The test is written as a negated "less than" so that NaN fails it too. An x of 300000 scales
    // to 3000000000, more than an int32_t holds, and gives 0/0.
    if (!(std::fabs(rounded) < 2147483647.0)) return {0, 0};
    return {static_cast<int32_t>(rounded), 10000};
}

bool ParseExifRowDate(std::u16string_view text, SystemTime& date)
{
    const std::string s = platform::ToUtf8(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    int used = 0;
    // Each %n stores how many characters were read up to that point and is not counted in fields.
    // "2024-05-07" gives 3 fields and used = 10; with " 14:30" added it gives 5 fields and used =
    // 16.
    const int fields = std::sscanf(s.c_str(), "%4d-%2d-%2d%n %2d:%2d%n:%2d%n", &y, &mo, &d, &used, &h, &mi, &used, &se, &used);
    // Text left over after the last complete part makes used smaller than the length: "2024-05-07
    // 14:30x" has 17 characters but used stays 16. Four fields mean an hour without minutes, which
    // is refused.
    if (fields < 3 || static_cast<size_t>(used) != s.size() || fields == 4) return false;
    if (y < 1980 || y > 2100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        se < 0 || se > 59)
        return false;
    // The zeros are the day of the week and the milliseconds, which the row does not show. Time
    // parts that were not typed stay 0, so a bare date means midnight.
    date = SystemTime{static_cast<uint16_t>(y), static_cast<uint16_t>(mo), 0, static_cast<uint16_t>(d),
                      static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(se), 0};
    return true;
}

CExifDlg::CExifDlg() = default;

CExifDlg::~CExifDlg()
{
    m_root.ClearTree();
}

// The order protects pointers. The open edit ends while its row still exists, the list lets go of
// the tree before the rows are cleared, and the icons go after the groups that point at them.
void CExifDlg::Release(int32_t flag)
{
    m_list.BeginEdit(-1);
    CDialogSprite::Release(flag);
    m_list.SetRoot(nullptr);
    m_root.ClearTree();
    m_icons.Clear();
    m_list.Release(flag);
}

CPropItem* CExifDlg::FindRow(int32_t key) { return FindIn(m_root, key); }

// Fills m_root from m_info and can be run again, as it starts by deleting the old rows. The last
// argument of the Add calls is 1 for every writable row, so that a row without a value is still
// there to be filled in.
int32_t CExifDlg::BuildRows()
{
    if (m_info == nullptr) return 0;
    const PhotoInfo& info = *m_info;
    m_root.DeleteChildren();
    // These would point at deleted groups until they are set again at the end.
    m_general = m_camera = nullptr;
    auto group = [this](int32_t key, const char16_t* label, int32_t icon, bool expanded) {
        auto* g = new CPropItem();
        g->SetText(Text(label));
        g->m_propertyId = key;
        g->expanded = expanded ? 1 : 0;
        // The group keeps a pointer into m_icons, so the icons must be loaded before the rows are
        // built and stay unchanged while the tree is in use.
        if (icon < m_icons.Count()) g->icon = &m_icons[icon];
        m_root.AddChild(g);
        return g;
    };
    auto rational = [this](CPropItem* parent, int32_t key, const char16_t* label, PhotoRational r, int32_t always) {
        m_list.AddRationalItem(parent, key, Text(label), r.numerator, r.denominator, always);
    };

    CPropItem* file = group(kExifGroupFile, u"exifFile", 0, true);
    m_list.AddTextItem(file, kExifRowName, Text(u"exifName"), info.fileName, 0);
    // FindRow gives null for a key without a row, so its result is used only when AddUIntItem
    // reports that it made one.
    if (m_list.AddUIntItem(file, kExifRowWidth, Text(u"exifWidth"), info.width, 0, 0)) FindRow(kExifRowWidth)->m_rangeSecond = kMaxSide;
    if (m_list.AddUIntItem(file, kExifRowHeight, Text(u"exifHeight"), info.height, 0, 0)) FindRow(kExifRowHeight)->m_rangeSecond = kMaxSide;
    m_list.AddIntItem(file, kExifRowLength, Text(u"exifLength"), static_cast<int32_t>(info.fileSize), 0, 0);
    m_list.AddDateItem(file, kExifRowFileTime, Text(u"exifFileModifyTime"), info.fileTime, 0);

    CPropItem* general = group(kExifGroupGeneral, u"exifGeneral", 1, true);
    m_list.AddTextItem(general, kExifRowMaker, Text(u"exifMaker"), info.make, 1);
    m_list.AddTextItem(general, kExifRowModel, Text(u"exifModel"), info.model, 1);
    m_list.AddTextItem(general, kExifRowSoftware, Text(u"exifSoft"), info.software, 0);
    m_list.AddTextItem(general, kExifRowDescription, Text(u"exifDesc"), info.description, 1);
    m_list.AddTextItem(general, kExifRowArtist, Text(u"exifArtist"), info.artist, 1);
    m_list.AddTextItem(general, kExifRowCopyright, Text(u"exifCopyright"), info.copyright, 1);

    CPropItem* camera = group(kExifGroupCamera, u"exifCamera", 2, true);
    // One row stands for two dates: the digitized date is shown when it has a year, otherwise the
    // date taken. A year of 0 means there is no date.
    const SystemTime& date = info.digitizedDate.year != 0 ? info.digitizedDate : info.shootingDate;
    // Shown even without a date, so that one can be filled in.
    m_list.AddDateItem(camera, kExifRowDate, Text(u"exifTime"), date, 1);
    if (info.colorSpace != 0xFFFF) {
        m_list.AddChoiceItem(camera, kExifRowColorSpace, Text(u"exifColorSpace"), Text(u"ColorSpaceEnum"),
                             info.colorSpace, 1);
    }
    rational(camera, kExifRowFNumber, u"exifFnumber", info.fNumber, 1);
    rational(camera, kExifRowShutter, u"exifShutter", info.exposureTime, 1);
    m_list.AddUIntItem(camera, kExifRowIso, Text(u"exifISO"), info.iso, 0xFFFF, 1);
    m_list.AddChoiceItem(camera, kExifRowProgram, Text(u"exifProgram"), Text(u"ExposureProgram"), info.exposureProgram, 1);
    rational(camera, kExifRowBias, u"exifBias", info.exposureBias, 1);
    m_list.AddChoiceItem(camera, kExifRowMetering, Text(u"exifMeter"), Text(u"MeteringMode"), info.meteringMode, 1);
    m_list.AddChoiceItem(camera, kExifRowFlash, Text(u"exifFlash"), Text(u"TrueFalse"), info.flash, 1);
    rational(camera, kExifRowFlashEnergy, u"exifFlashEnergy", info.flashEnergy, 0);
    m_list.AddChoiceItem(camera, kExifRowLight, Text(u"exifLight"), Text(u"LightSource"), info.lightSource, 1);
    rational(camera, kExifRowFocal, u"exifFocal", info.focalLength, 1);
    rational(camera, kExifRowDistance, u"exifDistance", info.subjectDistance, 1);

    // This group starts closed, unlike the other three. A position counts as present when its
    // reference is not 0 and its degrees have a positive denominator.
    CPropItem* gps = group(kExifGroupGps, u"exifGPS", 3, false);
    if (info.gpsLatitudeRef != 0 && info.gpsLatitude[0].denominator > 0)
        m_list.AddTextItem(gps, 0, Text(u"exifLatitude"), GpsText(info.gpsLatitudeRef, info.gpsLatitude), 0);
    if (info.gpsLongitudeRef != 0 && info.gpsLongitude[0].denominator > 0)
        m_list.AddTextItem(gps, 0, Text(u"exifLongitude"), GpsText(info.gpsLongitudeRef, info.gpsLongitude), 0);

    // Groups without a row go.
    for (auto it = m_root.children.begin(); it != m_root.children.end();) {
        if ((*it)->children.empty()) {
            // The node is deleted first, then its slot is erased, and erase returns the next group
            // to look at. A photo without a position loses the whole GPS group this way.
            delete *it;
            it = m_root.children.erase(it);
        } else {
            ++it;
        }
    }
    // The group pointers are taken only after the empty groups are gone, so they are either null
    // or point at a group still in the tree.
    for (CTreeNode* g : m_root.children) {
        const int32_t key = static_cast<CPropItem*>(g)->m_propertyId;
        if (key == kExifGroupGeneral) m_general = static_cast<CPropItem*>(g);
        if (key == kExifGroupCamera) m_camera = static_cast<CPropItem*>(g);
    }
    auto& states = m_built;
    // This is the state before any edit, and WriteBack measures changes against it. A key without
    // a row gets no entry.
    states.clear();
    for (int32_t key : kWritableGeneral) {
        if (CPropItem* row = FindRow(key)) states[key] = {row->m_valueText, row->m_choiceValue};
    }
    for (int32_t key : kWritableCamera) {
        if (CPropItem* row = FindRow(key)) states[key] = {row->m_valueText, row->m_choiceValue};
    }
    return 1;
}

// Returning 0 makes the start fail, as when the path, the info or the icon strip is missing. Icons
// come before rows and rows before the list, since each step uses the one before it.
int32_t CExifDlg::OnInitDialog()
{
    if (m_info == nullptr || m_path == nullptr) return 0;
    m_icons.Clear();
    if (!LoadImageFrames(std::u16string_view(GetUIResources().programFolder + u"skin/exiftag.png"), m_icons, kIconWidth))
        return 0;
    if (!BuildRows()) return 0;
    const int32_t w = Width(), h = Height();
    m_list.m_inputFlags |= kSpriteTakesInput;
    if (!m_list.Create(m_window, this, kPropertyListId, 10, 40, w - 10, h - 40, 2)) return 0;
    // Create takes edges, while SetRect takes a width and a height, so both describe one
    // rectangle. In a 400 x 300 dialog the right edge 390 becomes width 380 and the bottom edge
    // 260 becomes height 220.
    m_list.SetRect(10, 40, w - 20, h - 80);
    AddChild(&m_list);
    m_list.SetRoot(&m_root);
    m_list.m_nameWidth = kLabelColumn;
    UpdateButtons();
    return 1;
}

// Runs at the start and again when edit mode begins. Control 1 is the OK button, whose caption
// tells which of its two jobs the next press does.
void CExifDlg::UpdateButtons()
{
    if (auto* ok = dynamic_cast<CSButton*>(GetControl(1))) {
        if (m_path != nullptr && Writable(GetImageFileType(std::u16string_view(*m_path)))) {
            ok->SetText(Text(m_editMode ? u"OK" : u"Edit"));
            ok->m_enabled = 1;
            ok->m_opacity = 255;
        } else {
            ok->m_enabled = 0;
            ok->m_opacity = 100;
        }
        ok->MarkDirty();
    }
    if (CDialogControl* map = GetControl(kMapButton)) {
        // The same condition as in ExifMapAddress, so an enabled button has an address to open.
        const bool gps = m_info != nullptr && m_info->gpsLatitudeRef != 0 && m_info->gpsLatitude[0].denominator > 0;
        map->m_enabled = gps ? 1 : 0;
        map->m_opacity = gps ? 255 : 100;
        map->MarkDirty();
    }
}

// Works in two steps. The first press unlocks rows and returns 0, which keeps the dialog open; a
// later one saves, and any failure on the way also returns 0 so that the user can correct the
// input.
int32_t CExifDlg::OnOK()
{
    CDialogControl* ok = GetControl(1);
    // A disabled button marks a file type that cannot be written, so OK does nothing even if it
    // arrives without a click on the button.
    if (ok != nullptr && !ok->m_enabled) return 0;
    if (!m_editMode) {
        for (CPropItem* group : {m_general, m_camera}) {
            if (group == nullptr) continue;
            for (CTreeNode* child : group->children) {
                auto* row = static_cast<CPropItem*>(child);
                // With |= a key that matches neither list keeps the flag it had. Software, colour
                // space, flash energy and light source are in neither list and are not unlocked
                // here.
                for (int32_t key : kWritableGeneral) row->m_editable |= row->m_propertyId == key;
                for (int32_t key : kWritableCamera) row->m_editable |= row->m_propertyId == key;
            }
        }
        m_list.RebuildRows();
        m_list.MarkDirty();
        m_editMode = true;
        UpdateButtons();
        return 0;
    }
    // Must come before WriteBack, which reads the rows and not the open edit field.
    if (!m_list.CommitEdit()) return 0;
    if (!WriteBack()) return 0;
    if (!UpdateData(1)) return 0;
    m_result = 1;
    return 1;
}

// Collects the changes in m_info first and writes the file once at the very end, so a return
// before that leaves the file as it was.
int32_t CExifDlg::WriteBack()
{
    if (m_info == nullptr || m_path == nullptr) return 0;
    PhotoInfo& info = *m_info;
    const auto& states = m_built;
    // A row the user changed and that holds a value.
    auto changed = [&](int32_t key) -> CPropItem* {
        CPropItem* row = FindRow(key);
        if (row == nullptr) return nullptr;
        const auto it = states.find(key);
        // Text and choice must both match for a row to count as untouched. An untouched f-number
        // keeps its stored fraction, while one changed to 4 becomes 40000/10000.
        if (it != states.end() && it->second.text == row->m_valueText && it->second.choice == row->m_choiceValue)
            return nullptr;
        return row;
    };
    auto text = [&](int32_t key, std::u16string& field) {
        // An emptied text row clears the field. The number rows below differ: without a value they
        // leave the old one in place.
        if (CPropItem* row = changed(key)) field = row->m_hasValue ? row->m_valueText : std::u16string();
    };
    text(kExifRowMaker, info.make);
    text(kExifRowModel, info.model);
    text(kExifRowDescription, info.description);
    text(kExifRowArtist, info.artist);
    text(kExifRowCopyright, info.copyright);
    auto rational = [&](int32_t key, PhotoRational& field) {
        CPropItem* row = changed(key);
        double x = 0;
        // Text that does not parse leaves the field alone. An exposure of 0.004 is stored as
        // 40/10000.
        if (row != nullptr && row->m_hasValue && ParseRational(row->m_valueText, x)) field = DoubleToRational(x);
    };
    rational(kExifRowFNumber, info.fNumber);
    rational(kExifRowShutter, info.exposureTime);
    rational(kExifRowBias, info.exposureBias);
    rational(kExifRowFocal, info.focalLength);
    rational(kExifRowDistance, info.subjectDistance);
    if (CPropItem* row = changed(kExifRowIso); row != nullptr && row->m_hasValue) {
        const long iso = std::strtol(platform::ToUtf8(row->m_valueText).c_str(), nullptr, 10);
        // Accepts 1 to 65534. Text without leading digits gives 0 from strtol and is refused here
        // as well.
        if (iso > 0 && iso < 0xFFFF) info.iso = static_cast<uint16_t>(iso);
    }
    if (CPropItem* row = changed(kExifRowProgram)) info.exposureProgram = static_cast<int16_t>(row->m_choiceValue);
    if (CPropItem* row = changed(kExifRowMetering)) info.meteringMode = static_cast<int16_t>(row->m_choiceValue);
    if (CPropItem* row = changed(kExifRowFlash)) info.flash = static_cast<int16_t>(row->m_choiceValue);
    if (CPropItem* row = changed(kExifRowDate); row != nullptr && row->m_hasValue) {
        SystemTime date{};
        if (!ParseExifRowDate(row->m_valueText, date)) {
            ShowMessageBox(Text(u"exifDateErr"), 3, kMessageBoxOk);
            return 0;
        }
        info.shootingDate = date;
        // A photo without a digitized date does not gain one. Where there is one, it is the date
        // the row showed, so both follow the edit.
        if (info.digitizedDate.year != 0) info.digitizedDate = date;
    }
    return UpdateFileExifEdits(std::u16string_view(*m_path), info);
}

std::u16string ExifMapAddress(const PhotoInfo& info)
{
    if (info.gpsLatitudeRef == 0 || info.gpsLatitude[0].denominator <= 0) return {};
    char query[512];
    // The reference letter follows each number in place of a sign: 51.51 north and 0.12 west give
    // "51.510000N,0.120000W".
    std::snprintf(query, sizeof query, "%f%c,%f%c", Degrees(info.gpsLatitude), static_cast<char>(info.gpsLatitudeRef & 0x7F),
                  Degrees(info.gpsLongitude), static_cast<char>(info.gpsLongitudeRef & 0x7F));
    return u"https://maps.google.com/?q=" + platform::ToUtf16(query);
}

void CExifDlg::OpenWebMap()
{
    if (m_info == nullptr) return;
    m_mapAddress = ExifMapAddress(*m_info);
    if (!m_mapAddress.empty()) OpenWebLink(m_mapAddress);
}

// A click on the map button ends here, while other messages go on to the base class. The sender
// test on the expand message keeps the same code from another control out.
int32_t CExifDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && message.p1 == kMapButton) {
        if (CDialogControl* map = GetControl(kMapButton); map != nullptr && map->m_enabled) OpenWebMap();
        return 1;
    }
    if (message.code == kTreeExpandToggled && message.sender == &m_list) {
        // Opening or closing a group changes which rows are listed, so they are laid out afresh.
        m_list.RebuildRows();
        m_list.MarkDirty();
    }
    return CDialogSprite::OnMessage(message);
}

// Does not read the file itself: info must come filled in. The dialog keeps pointers to path and
// info and edits info in place. A cancel or a failed start gives 0 and leaves the catalogue record
// alone.
int32_t RunExifDialog(const std::u16string& path, PhotoInfo& info)
{
    CExifDlg dialog;
    dialog.m_info = &info;
    dialog.m_path = &path;
    if (!dialog.CreateFromTemplate(kExifDialogLayout)) return 0;
    if (dialog.DoModal() != 1) return 0;
    // The catalogue holds one record of the file, the new one.
    PhotoDbRefreshFile(ThePhotoDatabase(), path);
    return 1;
}
