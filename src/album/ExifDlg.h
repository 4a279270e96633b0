// CExifDlg: a photo's file data and metadata as a tree of property rows in
// four groups (file, general, camera, GPS). For JPEG, PNG and TIFF files the
// Edit button unlocks the rows that can be written; pressed again (now OK) it
// writes the changed values back into the file's metadata, changing nothing
// else in the file, and the photo's catalogue record is read again. A photo
// with a GPS position offers a web map at that position.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/ImageList.h"
#include "core/PhotoInfo.h"
#include "ui/DialogSprite.h"
#include "ui/PropertyList.h"

constexpr int32_t kExifDialogLayout = 131;

// Row keys of the dialog.
enum ExifRowKey : int32_t {
    kExifRowName = 1,
    kExifRowWidth = 2,
    kExifRowHeight = 3,
    kExifRowLength = 4,
    kExifRowFileTime = 5,
    kExifRowMaker = 6,
    kExifRowModel = 7,
    kExifRowSoftware = 8,
    kExifRowDescription = 9,
    kExifRowArtist = 10,
    kExifRowCopyright = 11,
    kExifRowDate = 12,
    kExifRowColorSpace = 14,
    kExifRowFNumber = 15,
    kExifRowShutter = 16,
    kExifRowIso = 17,
    kExifRowProgram = 18,
    kExifRowBias = 19,
    kExifRowMetering = 20,
    kExifRowFlash = 21,
    kExifRowFlashEnergy = 22,
    kExifRowLight = 23,
    kExifRowFocal = 24,
    kExifRowDistance = 25,
    kExifGroupFile = 1001,
    kExifGroupGeneral = 1002,
    kExifGroupCamera = 1003,
    kExifGroupGps = 1004,
};

// An EXIF rational of x: x * 10000 rounded half away from zero, over 10000,
// so that -0.7 is -7000/10000.
PhotoRational DoubleToRational(double x);
// A date as the dialog shows it, "yyyy-mm-dd" with an optional " hh:mm" or
// " hh:mm:ss"; false for anything else or a date outside 1980..2100.
bool ParseExifRowDate(std::u16string_view text, SystemTime& date);

// What a writable row showed when it was built: only rows the user changed
// are written back (a shown "1/3" read again would lose precision).
struct ExifRowState {
    std::u16string text;
    int32_t choice = 0;
};

// The web map page of the photo's GPS position, its query "q" being
// "%f%c,%f%c" of latitude, reference, longitude, reference; empty without a
// position.
std::u16string ExifMapAddress(const PhotoInfo& info);

class CExifDlg : public CDialogSprite {
public:
    CExifDlg();
    ~CExifDlg() override;

    void Release(int32_t flag) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;

    int32_t BuildRows();
    void UpdateButtons();
    int32_t WriteBack();
    void OpenWebMap();
    // The row of a key, or null.
    CPropItem* FindRow(int32_t key);
    bool EditMode() const { return m_editMode; }

    CSPropertyList m_list;
    CPropItem m_root;
    ImageList m_icons;
    bool m_editMode = false;
    CPropItem* m_general = nullptr;
    CPropItem* m_camera = nullptr;
    PhotoInfo* m_info = nullptr;
    const std::u16string* m_path = nullptr;
    std::map<int32_t, ExifRowState> m_built;
    // The map address opened by the map button (for the caller's record).
    std::u16string m_mapAddress;
};

// Reads the file's metadata and runs the dialog; after a write the photo's
// catalogue record is read again. 1 when the metadata were written.
int32_t RunExifDialog(const std::u16string& path, PhotoInfo& info);
