// The edit page's quick commands: changes with fixed settings and no dialog
// of their own. Turns, flips and the automatic corrections run here on the UI
// thread behind the busy square; sharpen, texture sharpen, edge enhancement
// and blur run on the algorithm thread behind the progress dialog, which
// blends the result through the selection. Each records one history step.
#include <cstring>
#include <mutex>

#include "algorithms/AutoLevel.h"
#include "algorithms/GaussBlur.h"
#include "algorithms/ResolutionEnhance.h"
#include "algorithms/Sharpen.h"
#include "algorithms/ToneTables.h"
#include "algorithms/WhiteBalance.h"
#include "app/CurveBox.h"
#include "app/ProgDlg.h"
#include "core/DocGeometry.h"
#include "editor/EditPage.h"
#include "editor/LayerList.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kCmdRotateRight = 10002;
constexpr int32_t kCmdRotateLeft = 10003;
constexpr int32_t kCmdFlipHorizontal = 10005;
constexpr int32_t kCmdFlipVertical = 10006;
constexpr int32_t kCmdAutoLevels = 11001;
constexpr int32_t kCmdAutoContrast = 11002;
constexpr int32_t kCmdAutoLevelsLinear = 11011;
constexpr int32_t kCmdAutoContrastLinear = 11012;

// One turn or flip command. The document function serves when the layer at index 0 is active and
// changes the whole document; the plane function changes just the pixels of another active layer.
// The key gives the history text, and stepType goes into the recorded step.
struct TurnRow {
    int32_t command;
    int (*document)(CBVDoc&);
    int (*plane)(ImageBGRA16&);
    const char16_t* key;
    uint16_t stepType;
};
constexpr TurnRow kTurns[] = {
    {kCmdRotateRight, RotateDocumentRight, RotatePlaneRight, u"hisRR", kStepRotateRight},
    {kCmdRotateLeft, RotateDocumentLeft, RotatePlaneLeft, u"hisRL", kStepRotateLeft},
    {kCmdFlipHorizontal, FlipDocumentHorizontal, FlipPlaneHorizontal, u"hisFH", kStepFlipHorizontal},
    {kCmdFlipVertical, FlipDocumentVertical, FlipPlaneVertical, u"hisFV", kStepFlipVertical},
};

// The busy square of the render window for the length of a scope.
class BusySquare {
public:
    explicit BusySquare(CRenderWindow* window) : m_window(window)
    {
        // The destructor takes the square down again, so early returns in the commands need no
        // call of their own.
        if (m_window != nullptr) m_window->ShowProgress(0, 0, 0, 0);
    }
    ~BusySquare()
    {
        if (m_window != nullptr) m_window->HideProgress();
    }
    // A copy would hide the square while the first object still needs it.
    BusySquare(const BusySquare&) = delete;
    BusySquare& operator=(const BusySquare&) = delete;

private:
    CRenderWindow* m_window;
};

}  // namespace

// Builds a response curve that is 0 at both ends of the 16-bit range. The plain form has its
// control points at 16000 for inputs 8000 and 32767. The texture form has one at 2000 for input
// 500 and is back at 0 for input 2000, which concentrates the response on small inputs.
void BuildSharpenResponseTable(bool texture, std::vector<uint16_t>& table)
{
    // A curve box that is never shown shapes the table with its defaults.
    CCurveBox box;
    // Only the points added below may shape the curve.
    box.m_points.clear();
    auto add = [&box](int32_t x, int32_t y, int32_t kind) {
        CurvePoint p;
        p.x = x;
        p.y = y;
        p.kind = kind;
        p.slope = 1.0;
        box.m_points.push_back(p);
    };
    add(0, 0, kCurvePointEnd);
    if (texture) {
        add(500, 2000, kCurvePointFree);
        add(2000, 0, kCurvePointFree);
    } else {
        add(8000, 16000, kCurvePointFree);
        add(32767, 16000, kCurvePointFree);
    }
    add(65535, 0, kCurvePointEnd);
    // The points must be complete here, because the table is computed from them and copied out
    // right after.
    CCurveBox::BuildCurveTable(&box, 0);
    table = box.m_table;
}

// Turns the whole document when the layer at index 0 is active, otherwise just the active layer.
// An unknown command, no active layer or a failed turn returns 0 without a history step. The
// document lock is released before the history and the view are updated.
int32_t CSEditPage::RotateOrFlip(int32_t command)
{
    const TurnRow* row = nullptr;
    for (const TurnRow& r : kTurns) {
        if (r.command == command) row = &r;
    }
    if (row == nullptr) return 0;
    BusySquare busy(m_window);
    int ok = 0;
    int kind = kHistoryLayer;
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc.m_lock);
        CBVLayer* layer = m_doc.GetActiveLayer();
        if (layer == nullptr) return 0;
        if (m_doc.m_activeLayer != 0) {
            // The document lock is taken before the layer lock, as in StoreInActiveLayer; the
            // reverse order on another thread could deadlock.
            std::lock_guard<std::recursive_mutex> layerGuard(layer->m_lock);
            ok = row->plane(layer->m_pixels);
        } else {
            kind = kHistoryDocument;
            // A document turn can fail after part of the document has changed, so a full copy is
            // made to restore from. If the copy fails, the turn is not tried.
            CBVDoc backup;
            if (!backup.CopyFrom(m_doc)) return 0;
            ok = row->document(m_doc);
            if (!ok) {
                // The flag is carried around the restoring copy, so whatever CopyFrom does to it
                // has no effect.
                const int32_t modified = m_doc.m_modified;
                m_doc.CopyFrom(backup);
                m_doc.m_modified = modified;
            }
        }
        if (ok) m_doc.m_modified = 1;
    }
    if (!ok) return 0;
    HistoryAddStep(m_history, kind, -1, LocalText(row->key), 1, row->stepType, nullptr, 0);
    m_view.ShowDocumentChange();
    return 1;
}

// Computes the correction into a separate image and stores it only on success, so a failed
// correction leaves the layer as it was. An unknown command returns 0.
int32_t CSEditPage::AutoLevelOrContrast(int32_t command)
{
    BusySquare busy(m_window);
    ScopedImage<ImageBGRA16> result;
    const ImageBGRA16* source = m_doc.GetCurrentLayerImage();
    if (source == nullptr || !source->HasPixels()) return 0;
    int ok = 0;
    uint8_t linear = 0;
    const char16_t* key = u"hisAutoLevel";
    uint16_t stepType = kStepAutoLevel;
    switch (command) {
    case kCmdAutoLevels: ok = AutoLevelsPerChannel(source, *result, 2.0); break;
    case kCmdAutoLevelsLinear:
        ok = AutoLevelsPerChannelLinear(source, *result, 2.0);
        linear = 1;
        break;
    case kCmdAutoContrast:
        ok = AutoContrastLuma(source, *result, 2);
        key = u"hisAutoContrast";
        stepType = kStepAutoContrast;
        break;
    case kCmdAutoContrastLinear:
        ok = AutoContrastLumaLinear(source, *result);
        linear = 1;
        key = u"hisAutoContrast";
        stepType = kStepAutoContrast;
        break;
    default: return 0;
    }
    if (!ok || !StoreInActiveLayer(*result)) return 0;
    // The plain and linear variants share a text and a step type; the single stored byte, 0 or 1,
    // tells them apart.
    HistoryAddStep(m_history, kHistoryLayer, m_doc.m_activeLayer, LocalText(key), 1, stepType, &linear, 1);
    return 1;
}

int32_t CSEditPage::AutoColor()
{
    BusySquare busy(m_window);
    ImageBGRA16* source = m_doc.GetCurrentLayerImage();
    if (source == nullptr || !source->HasPixels()) return 0;
    ScopedImage<ImageBGRA16> result;
    WhiteBalanceParams params{};
    CWhiteBalance balance;
    // The object is handed addresses, so source, result and params must all stay alive until Run
    // returns.
    balance.SetImages(source, &*result, &params);
    if (!balance.Run() || !StoreInActiveLayer(*result)) return 0;
    HistoryAddStep(m_history, kHistoryLayer, m_doc.m_activeLayer, LocalText(u"menuColorAuto"), 1,
                   kStepAutoColor, nullptr, 0);
    return 1;
}

// Copies a finished result into the active layer under both locks, then refreshes the view with
// the locks released. It records no history, so callers add their step after it returns 1.
int32_t CSEditPage::StoreInActiveLayer(const ImageBGRA16& result)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc.m_lock);
        CBVLayer* layer = m_doc.GetActiveLayer();
        if (layer == nullptr || !result.HasPixels()) return 0;
        std::lock_guard<std::recursive_mutex> layerGuard(layer->m_lock);
        if (!CopyImageBGRA16(layer->m_pixels, &result)) return 0;
    }
    m_view.ShowDocumentChange();
    return 1;
}

// Runs an algorithm on the current layer and records the step. The params pointer is what the
// algorithm reads now; stored is the byte form that goes into the history. A run result other than
// 1 returns 0 and records nothing.
int32_t CSEditPage::RunQuickAlgorithm(CAlgorithm& algorithm, const void* params, const char16_t* key,
                                      uint16_t stepType, const void* stored, uint32_t storedLength)
{
    if (m_doc.GetCurrentLayerImage() == nullptr) return 0;
    // The result is blended through a selection if there is one, and the parameters alone cannot
    // describe that. Such a step is recorded with type 0 and no parameters.
    const bool replayable = !m_doc.m_selection.HasPixels();
    // A runner set on the view takes precedence over the standard progress dialog.
    const auto run = m_view.runWithProgress ? m_view.runWithProgress : RunAlgorithmWithProgress;
    if (run(&algorithm, params, LocalText(key), nullptr) != 1) return 0;
    m_doc.m_modified = 1;
    HistoryAddStep(m_history, kHistoryLayer, -1, LocalText(key), replayable ? 1 : 0, replayable ? stepType : 0,
                   replayable ? stored : nullptr, replayable ? storedLength : 0);
    m_view.ShowDocumentChange();
    return 1;
}

int32_t CSEditPage::QuickSharpenWith(bool texture)
{
    std::vector<uint16_t> table;
    BuildSharpenResponseTable(texture, table);
    SharpenParams block{};
    block.size = sizeof(SharpenParams);
    block.radius = 0.8;
    block.amount = 30;
    PackedCurve curve{};
    // The history keeps the curve as packed samples, while the algorithm reads the full table
    // through a pointer.
    LutToCurvePoints(table.data(), curve.samples);
    uint8_t stored[kSharpenStoredSize]{};
    WriteSharpenStored(block, curve, stored);
    // The block borrows the vector's memory, so the table must stay alive and unresized until the
    // run below returns.
    block.table = table.data();
    CSharpen sharpen;
    return RunQuickAlgorithm(sharpen, &block, texture ? u"hisSharpenTexture" : u"hisSharpen", kStepSharpen,
                             stored, kSharpenStoredSize);
}

int32_t CSEditPage::QuickSharpen() { return QuickSharpenWith(false); }

int32_t CSEditPage::QuickTextureSharpen() { return QuickSharpenWith(true); }

int32_t CSEditPage::QuickEdgeEnhance()
{
    const double radius = 1.6;
    CResEnhance enhance;
    // The same double serves as the algorithm's parameters and as the bytes stored with the step.
    return RunQuickAlgorithm(enhance, &radius, u"hisEdgeShrink", kStepEdgeShrink, &radius, sizeof radius);
}

int32_t CSEditPage::QuickBlur()
{
    const double radius = 0.8;
    CGaussBlur blur;
    return RunQuickAlgorithm(blur, &radius, u"menuBlur", kStepBlur, &radius, sizeof radius);
}

int32_t CSEditPage::SmartEraseCommand()
{
    // The selection marks the area to erase, so without one the user gets a message and nothing
    // changes.
    if (m_doc.m_selection.HasPixels()) return m_view.SmartEraseSelection(&m_doc.m_selection);
    m_view.Tell(u"smartEraseNeedSelection", 0, kMessageBoxOk);
    return 0;
}
