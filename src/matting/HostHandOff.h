// The host hand-off run: the picture of the transfer file opens in an edit
// page (start mode 1) or straight in the chroma-key or in/out matting page
// (modes 2, 3); the result goes back into the transfer file (or, for a
// three-channel picture cut out, into "<transfer>.24bit.psd") and the run
// ends. A failed write says "unexpect" and the program stays.
//
// UI thread only.
#pragma once

#include <cstdint>

class CBrevantDlg;
class CMaskPage;
class CSEditPage;
struct ImageBGRA16;

// Fills the main window's start-mode hook and the edit pages' hand-back.
void InstallHostHandOff();

// The start action of modes 1 to 3.
void StartHostHandOff(CBrevantDlg& dlg, int32_t startMode);

// Writes the result for the host and ends the run. 1 done; 0 after a
// failure ("unexpect" shown).
int32_t WritePluginResult(CBrevantDlg& dlg, const ImageBGRA16& image);
int32_t WritePluginPsdResult(CBrevantDlg& dlg, const ImageBGRA16& image);

// The done callback of a matting page of a hand-off run: nothing to hand
// back (cancelled, or no pixel transparent) ends the run without a file.
int32_t OnPluginMattingDone(CMaskPage* page);

// The edit page's hand-back: its visible layers merged on the bottom
// layer's canvas go back to the host.
void HandBackToHost(CSEditPage& page);
