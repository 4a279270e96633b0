// CAddCatalogDlg: the dialog in which the user defines or edits a catalogue
// of the album's search tree: a name and conditions on file name, type, size,
// picture size and shape, date, tags and EXIF values, edited as rows of a
// property list in three groups. OK checks the rows and writes them into a
// condition block.
//
// The row logic (values shown for a block, the block collected from the
// values) is kept apart from the sprites so that it can be checked alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "album/SearchCondition.h"
#include "ui/DialogSprite.h"
#include "ui/PropertyList.h"

constexpr int32_t kAddCatalogDialogId = 134;
constexpr int32_t kCatalogNameEdit = 1003;
constexpr int32_t kCatalogListId = 100;

// Row ids of the property list (groups 1001 basic, 1002 EXIF, 1003 tags and
// time).
enum CatalogRowId : int32_t {
    kRowFileName = 1,
    kRowFileType = 2,
    kRowSizeOn = 3,
    kRowSizeFrom = 4,
    kRowSizeTo = 5,
    kRowShape = 6,
    kRowShapeFrom = 71,
    kRowShapeTo = 72,
    kRowHaveExif = 9,
    kRowTimeOn = 10,
    kRowTimeFrom = 11,
    kRowTimeTo = 12,
    kRowMaker = 13,
    kRowModel = 14,
    kRowFlash = 15,
    kRowIsoOn = 16,
    kRowIsoFrom = 17,
    kRowIsoTo = 18,
    kRowFNumberOn = 19,
    kRowFNumberFrom = 20,
    kRowFNumberTo = 21,
    kRowShutterOn = 22,
    kRowShutterFrom = 23,
    kRowShutterTo = 24,
    kRowTags = 25,
    kRowTagMode = 26,
};

// One row's value: a choice row's value, or the text of any other row.
struct CatalogRowValue {
    int32_t choice = 0;
    std::u16string text;
};
using CatalogRowValues = std::map<int32_t, CatalogRowValue>;

// yyyymmdd from "year-month-day" (also / : \ _ or blanks), or 0 when the year
// is outside 1980..2100, the month outside 1..12 or the day above 31.
int32_t ParseDateValue(std::u16string_view text);

// What the rows show for a block.
void CatalogRowsFromBlock(const SearchConditionBlock& block, CatalogRowValues& rows);

enum CatalogCollectResult : int32_t {
    kCatalogCollected = 1,
    kCatalogRowError = 0,    // errorRow names the faulty row's caption key
    kCatalogNoCondition = -1,
};
// The block from the rows (cleared first); the first faulty row ends it.
int32_t CollectCatalogConditions(const CatalogRowValues& rows, SearchConditionBlock& block,
                                 const char16_t*& errorRow);
// Which dependent rows are enabled for the current values.
bool CatalogRowEnabled(const CatalogRowValues& rows, int32_t rowId);

class CAddCatalogDlg : public CDialogSprite {
public:
    CAddCatalogDlg();
    ~CAddCatalogDlg() override;

    void Release(int32_t flag) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;

    int32_t BuildRows();
    void UpdateRowStates();
    // The values the rows show now.
    CatalogRowValues ReadRows();
    int32_t CollectConditions();
    CPropItem* FindRow(int32_t rowId);

    CSPropertyList m_list;
    CTreeNode m_root;
    SearchConditionBlock m_block{};
    std::u16string m_name;
};

// Runs the dialog over block and name; on OK (1) both are replaced.
int32_t RunAddCatalogDialog(SearchConditionBlock& block, std::u16string& name);
