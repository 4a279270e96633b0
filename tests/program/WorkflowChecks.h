// What the central workflow tests share, whether they drive the program
// headless with a script or in a real X window: the photos they start from
// and the checks of what a workflow leaves behind (saved files, the history
// in the crash-recovery file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/BVDoc.h"
#include "core/HistoryEntry.h"

// A 900 x 600 photo whose red and green grow with x and y.
bool WriteGradientPhoto(const std::string& path);

// The montage (a 2000 x 1500 blue-screen subject on a 2400 x 1800 picture,
// moved by the transform tool) as saved: the project holds the background's
// canvas and the subject's layer moved right and down from the centre; dx
// and dy are that move. Fails the test (fatally) when it does not.
void CheckMontageProject(const std::string& project, int32_t& dx, int32_t& dy);
// The optimised JPEG of the same montage, read by Pillow: the background in
// a corner, the warm subject at its moved middle, the backdrop gone.
void CheckMontageJpeg(const std::string& jpeg, int32_t dx, int32_t dy, Pixel8 background);

// The edit session's steps after opening: brightness/contrast, colour
// adjustment, colour mixer, crop, text.
constexpr int kEditSessionSteps = 5;
// Reads the one page of the crash-recovery file in this temporary folder.
void ReadRecoveryPage(const std::string& tempFolder, StatusFlagPageData& page);
// Replays a page of the crash-recovery file to its last entry into doc.
int ReplayLast(const StatusFlagPageData& page, CBVDoc& doc);
// The page of the edit session holds all its steps in order, and its last
// entry replays to the cropped photo under the text layer.
void CheckEditSessionHistory(const StatusFlagPageData& page);
// Two documents the same, within the history's snapshot packing (a value
// may move by a level).
void ExpectSameDocument(const CBVDoc& got, const CBVDoc& want);

// The picture an edit view shows in a real-window screenshot of a W x H
// window: the box of the pixels that are not the view's black backdrop and
// their mean of R, G and B. False when the view shows no picture.
struct ViewPicture {
    int width = 0, height = 0;
    double mean = 0;
};
bool FindViewPicture(const std::string& png, int windowWidth, int windowHeight, ViewPicture& picture);
