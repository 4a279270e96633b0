/*
 * Maps editor command numbers to functions that open the matching dialog. HasAdjustmentDialog and
 * LaunchAdjustmentDialog both search the one table through Find, so what is reported as present
 * and what can be opened cannot differ. Most rows name a dialog class and its layout for
 * LaunchDialog; a few go through a Run function, some of which are also public here for callers
 * that have no command number.
 */
#include "dialogs/DialogLaunchers.h"

#include <algorithm>
#include <iterator>

#include "dialogs/BrightnessContrastDlg.h"
#include "dialogs/ColorAdjDlg.h"
#include "dialogs/ColorEnhanceDlg.h"
#include "dialogs/AdvBlurDlg.h"
#include "dialogs/ColorMixerDlg.h"
#include "dialogs/CurveDlg.h"
#include "dialogs/DiffuseDlg.h"
#include "dialogs/GradientDlg.h"
#include "dialogs/HSBCurveDlg.h"
#include "dialogs/SharpenDlg.h"
#include "dialogs/FilmFilter.h"
#include "dialogs/SpotMeteringDlg.h"
#include "dialogs/ThresholdDlg.h"
#include "dialogs/ToneMakerDlg.h"
#include "dialogs/WBDlg.h"
#include "dialogs/CavasSizeDlg.h"
#include "dialogs/ContentResizeDlg.h"
#include "dialogs/FreeRotateDlg.h"
#include "dialogs/ImageSizeDlg.h"
#include "dialogs/DefogDlg.h"
#include "dialogs/LensBlurDlg.h"
#include "dialogs/NRDlg.h"
#include "dialogs/SkinCleanDlg.h"
#include "dialogs/StarlightDlg.h"
#include "dialogs/VisualDlg.h"
#include "dialogs/AntiShakeBlurDlg.h"
#include "dialogs/DeblurDlg.h"
#include "dialogs/DescreenDlg.h"
#include "dialogs/EnhanceDynamicDlg.h"
#include "dialogs/InstantFilterDlg.h"
#include "dialogs/PurpleFringeDlg.h"
#include "editor/CommandLaunchers.h"

namespace {

// A command and the function that opens its dialog. The function takes no arguments, so a row that
// needs one fixes it inside its lambda; a lambda without captures converts to this plain pointer.
struct Launcher {
    int32_t command;
    int32_t (*run)();
};

// Adding a row is enough to make a command both reported and launchable. Keep the commands unique,
// since the search stops at the first match. Layouts need not be unique: spot metering and white
// balance share kClickLayout, and free rotate and barrel share kFreeRotateLayout, so the dialog
// class tells them apart.
constexpr Launcher kLaunchers[] = {
    {kCommandBrightnessContrast, RunBrightnessContrastDialog},
    {kCommandThreshold, [] { return LaunchDialog<CThresholdDlg>(kThresholdLayout); }},
    {kCommandFilmAdjust, RunFilmAdjustDialog},
    {kCommandColorMixer, [] { return LaunchDialog<CColorMixerDlg>(kColorMixerLayout); }},
    {kCommandColorAdjust, [] { return LaunchDialog<CColorAdjDlg>(kColorAdjLayout); }},
    {kCommandToneMaker, [] { return LaunchDialog<CToneMakerDlg>(kToneMakerLayout); }},
    {kCommandSpotMetering, [] { return LaunchDialog<CSpotMeteringDlg>(kClickLayout); }},
    {kCommandWhiteBalance, [] { return LaunchDialog<CWBDlg>(kClickLayout); }},
    {kCommandColorEnhance, [] { return LaunchDialog<CColorEnhanceDlg>(kCompareLayout); }},
    {kCommandToneCurve, [] { return LaunchDialog<CCurveDlg>(kCurveLayout); }},
    {kCommandHSBCurve, [] { return LaunchDialog<CHSBCurveDlg>(kHSBCurveLayout); }},
    {kCommandAdvSharpen, [] { return RunSharpenDialog(0); }},
    {kCommandAdvBlur, [] { return LaunchDialog<CAdvBlurDlg>(kAdvBlurLayout); }},
    {kCommandDiffuse, [] { return LaunchDialog<CDiffuseDlg>(kDiffuseLayout); }},
    {kCommandGradient, [] { return LaunchDialog<CGradientDlg>(kGradientLayout); }},
    {kCommandFreeRotate, [] { return LaunchDialog<CFreeRotateDlg>(kFreeRotateLayout); }},
    {kCommandBarrel, [] { return LaunchDialog<CBarrelDistortDlg>(kFreeRotateLayout); }},
    {kCommandImageSize, [] { return LaunchDialog<CImageSizeDlg>(kImageSizeLayout); }},
    {kCommandCanvasSize, RunCavasSizeDialog},
    {kCommandContentResize, [] { return LaunchDialog<CContentResizeDlg>(kContentResizeLayout); }},
    {kCommandNoiseReduction, [] { return LaunchDialog<CNRDlg>(kNRLayout); }},
    {kCommandSkinSmoothing, [] { return LaunchDialog<CSkinCleanDlg>(kSkinLayout); }},
    {kCommandDefog, [] { return LaunchDialog<CDefogDlg>(kDefogLayout); }},
    {kCommandStarlight, [] { return LaunchDialog<CStarlightDlg>(kStarlightLayout); }},
    {kCommandLensBlur, [] { return LaunchDialog<CLensBlurDlg>(kLensBlurLayout); }},
    {kCommandExposureVariations, [] { return RunVariationDialog(kVisualExposure); }},
    {kCommandColourVariations, [] { return RunVariationDialog(kVisualColour); }},
    {kCommandDescreen, [] { return LaunchDialog<CDescreenDlg>(kDescreenLayout); }},
    {kCommandPurpleFringe, [] { return LaunchDialog<CPurpleFringeDlg>(kPurpleLayout); }},
    {kCommandEnhanceDynamic, [] { return LaunchDialog<CEnhanceDynamicDlg>(kEnhanceDynamicLayout); }},
    {kCommandInstantFilter, [] { return LaunchDialog<CInstantFilterDlg>(kInstantFilterLayout); }},
    {kCommandAntiShake, [] { return LaunchDialog<CAntiShakeBlurDlg>(kAntiShakeLayout); }},
    {kCommandDeblur, [] { return LaunchDialog<CDeblurDlg>(kDeblurLayout); }},
};

// Searches the table from the top and returns the row, or null for a command without one. The
// pointer leads into a constant static table, so it stays valid and must not be freed.
const Launcher* Find(int32_t command)
{
    const auto it = std::find_if(std::begin(kLaunchers), std::end(kLaunchers),
                                 [command](const Launcher& l) { return l.command == command; });
    return it != std::end(kLaunchers) ? &*it : nullptr;
}

}  // namespace

// Named rather than written as a lambda in the table, so that code outside the command table can
// open the dialog too; the table row points at this same function.
int32_t RunBrightnessContrastDialog()
{
    return LaunchDialog<CBrightnessContrastDlg>(kBrightnessContrastLayout);
}

int32_t RunFilmAdjustDialog()
{
    return LaunchDialog<CFilmFilter>(kFilmLayout);
}

int32_t RunSharpenDialog(int32_t startWithContrast)
{
    // The dialog object is made inside LaunchDialog, so the flag is set through this callable,
    // which receives the dialog. The value is captured by copy. The menu command passes 0 from its
    // table row; other callers can pass 1 for the local contrast preset.
    return LaunchDialog<CSharpenDlg>(kSharpenLayout, {}, [startWithContrast](CSharpenDlg& dialog) {
        dialog.m_startWithContrast = startWithContrast;
    });
}

bool HasAdjustmentDialog(int32_t command)
{
    // True exactly when LaunchAdjustmentDialog would find a row. It does not tell whether the
    // dialog can open at this moment.
    return Find(command) != nullptr;
}

int32_t LaunchAdjustmentDialog(int32_t command)
{
    const Launcher* launcher = Find(command);
    // -1 is kept apart from 0, which means that a dialog exists but could not open. For example,
    // 13016 finds the defog row and returns its dialog's result, while command 0 has no row and
    // gives -1.
    return launcher != nullptr ? launcher->run() : -1;
}
