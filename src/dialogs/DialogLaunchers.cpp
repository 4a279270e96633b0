#include "dialogs/DialogLaunchers.h"

#include <algorithm>
#include <iterator>

#include "dialogs/BrightnessContrastDlg.h"
#include "dialogs/ColorAdjDlg.h"
#include "dialogs/ColorEnhanceDlg.h"
#include "dialogs/ColorMixerDlg.h"
#include "dialogs/FilmFilter.h"
#include "dialogs/SpotMeteringDlg.h"
#include "dialogs/ThresholdDlg.h"
#include "dialogs/ToneMakerDlg.h"
#include "dialogs/WBDlg.h"
#include "dialogs/DefogDlg.h"
#include "dialogs/LensBlurDlg.h"
#include "dialogs/NRDlg.h"
#include "dialogs/SkinCleanDlg.h"
#include "dialogs/StarlightDlg.h"
#include "dialogs/VisualDlg.h"
#include "editor/CommandLaunchers.h"

namespace {

struct Launcher {
    int32_t command;
    int32_t (*run)();
};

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
    {kCommandNoiseReduction, [] { return LaunchDialog<CNRDlg>(kNRLayout); }},
    {kCommandSkinSmoothing, [] { return LaunchDialog<CSkinCleanDlg>(kSkinLayout); }},
    {kCommandDefog, [] { return LaunchDialog<CDefogDlg>(kDefogLayout); }},
    {kCommandStarlight, [] { return LaunchDialog<CStarlightDlg>(kStarlightLayout); }},
    {kCommandLensBlur, [] { return LaunchDialog<CLensBlurDlg>(kLensBlurLayout); }},
    {kCommandExposureVariations, [] { return RunVariationDialog(kVisualExposure); }},
    {kCommandColourVariations, [] { return RunVariationDialog(kVisualColour); }},
};

const Launcher* Find(int32_t command)
{
    const auto it = std::find_if(std::begin(kLaunchers), std::end(kLaunchers),
                                 [command](const Launcher& l) { return l.command == command; });
    return it != std::end(kLaunchers) ? &*it : nullptr;
}

}  // namespace

int32_t RunBrightnessContrastDialog()
{
    return LaunchDialog<CBrightnessContrastDlg>(kBrightnessContrastLayout);
}

int32_t RunFilmAdjustDialog()
{
    return LaunchDialog<CFilmFilter>(kFilmLayout);
}

bool HasAdjustmentDialog(int32_t command)
{
    return Find(command) != nullptr;
}

int32_t LaunchAdjustmentDialog(int32_t command)
{
    const Launcher* launcher = Find(command);
    return launcher != nullptr ? launcher->run() : -1;
}
