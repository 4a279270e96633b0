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
#include "dialogs/AntiShakeBlurDlg.h"
#include "dialogs/DeblurDlg.h"
#include "dialogs/DescreenDlg.h"
#include "dialogs/EnhanceDynamicDlg.h"
#include "dialogs/InstantFilterDlg.h"
#include "dialogs/PurpleFringeDlg.h"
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
    {kCommandDescreen, [] { return LaunchDialog<CDescreenDlg>(kDescreenLayout); }},
    {kCommandPurpleFringe, [] { return LaunchDialog<CPurpleFringeDlg>(kPurpleLayout); }},
    {kCommandEnhanceDynamic, [] { return LaunchDialog<CEnhanceDynamicDlg>(kEnhanceDynamicLayout); }},
    {kCommandInstantFilter, [] { return LaunchDialog<CInstantFilterDlg>(kInstantFilterLayout); }},
    {kCommandAntiShake, [] { return LaunchDialog<CAntiShakeBlurDlg>(kAntiShakeLayout); }},
    {kCommandDeblur, [] { return LaunchDialog<CDeblurDlg>(kDeblurLayout); }},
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
