// The editor commands that open an adjustment dialog of this library on the
// current edit page. The program hands LaunchAdjustmentDialog to the dialog
// host's hook and HasAdjustmentDialog to the edit command set-up, which
// registers a launcher for every command this library has.
#pragma once

#include <cstdint>

constexpr int32_t kCommandSpotMetering = 11003;
constexpr int32_t kCommandBrightnessContrast = 11004;
constexpr int32_t kCommandThreshold = 11006;
constexpr int32_t kCommandFilmAdjust = 11007;
constexpr int32_t kCommandWhiteBalance = 12003;
constexpr int32_t kCommandColorEnhance = 12005;
constexpr int32_t kCommandColorMixer = 12006;
constexpr int32_t kCommandToneMaker = 12007;
constexpr int32_t kCommandColorAdjust = 12008;
constexpr int32_t kCommandToneCurve = 11005;
constexpr int32_t kCommandHSBCurve = 12004;
constexpr int32_t kCommandAdvSharpen = 13005;
constexpr int32_t kCommandAdvBlur = 13008;
constexpr int32_t kCommandDiffuse = 13010;
constexpr int32_t kCommandGradient = 13012;
constexpr int32_t kCommandFreeRotate = 10004;
constexpr int32_t kCommandBarrel = 10007;
constexpr int32_t kCommandImageSize = 10009;
constexpr int32_t kCommandCanvasSize = 10010;
constexpr int32_t kCommandContentResize = 10011;
constexpr int32_t kCommandExposureVariations = 11000;
constexpr int32_t kCommandColourVariations = 12002;
constexpr int32_t kCommandNoiseReduction = 13001;
constexpr int32_t kCommandSkinSmoothing = 13002;
constexpr int32_t kCommandLensBlur = 13009;  // also the matting page's background blur
constexpr int32_t kCommandStarlight = 13011;
constexpr int32_t kCommandDefog = 13016;
constexpr int32_t kCommandEnhanceDynamic = 11008;
constexpr int32_t kCommandInstantFilter = 13013;
constexpr int32_t kCommandPurpleFringe = 13017;
constexpr int32_t kCommandDescreen = 13018;
constexpr int32_t kCommandAntiShake = 13020;
constexpr int32_t kCommandDeblur = 13021;

// Runs the brightness and contrast dialog modally on the current document;
// the dialog records its own history step. The dialog's result (1 OK, 2
// cancel), or 0 when it could not open.
int32_t RunBrightnessContrastDialog();
// The film adjustment dialog, the same way; also what a camera raw file
// opens through when the setting asks for it.
int32_t RunFilmAdjustDialog();

// The advanced sharpen dialog; with startWithContrast it opens with the local
// contrast preset (the wizard's sharpening).
int32_t RunSharpenDialog(int32_t startWithContrast);

// Whether this library has the dialog of an edit command (the edit page
// enables the command's menu item only then).
bool HasAdjustmentDialog(int32_t command);

// The dialog of an edit command: its result as above, or -1 when the
// command opens no dialog of this library.
int32_t LaunchAdjustmentDialog(int32_t command);
