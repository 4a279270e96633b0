// The printer choice: the destinations and the PDF file printer in the list,
// the list opening on the remembered choice, OK giving the choice in the form
// BREVANT_PRINTER takes, a cancelled file choice keeping the list open, and
// the choice remembered in the settings.
#include <gtest/gtest.h>

#include "output/PrinterChoice.h"
#include "output/PrinterChoiceDlg.h"
#include "platform/Utf.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/STree.h"
#include "ui/SpriteTestKit.h"
#include "ui/UIResources.h"

namespace {

class PrinterChoiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        ASSERT_EQ(LoadUIResources(nullptr), 1);
        rig.Frame();
        dialog.m_destinations = {"Office", "Lab"};
        dialog.m_defaultPdfPath = "/home/u/Brevant print.pdf";
    }
    void TearDown() override { SetProgramFolder(u""); }
    void Open()
    {
        ASSERT_EQ(dialog.CreateFromTemplate(kPrinterChoiceLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    CFlatSimpleList& List() { return *dynamic_cast<CFlatSimpleList*>(dialog.GetControl(kPrinterChoiceList)); }

    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
    WindowRig rig{1280, 800};
    CPrinterChoiceDlg dialog;
};

}  // namespace

TEST_F(PrinterChoiceFixture, ListsTheDestinationsThenThePdfPrinterAndOpensOnTheRememberedOne)
{
    dialog.m_remembered = "Lab";
    Open();
    ASSERT_EQ(List().RowCount(), 3);
    EXPECT_EQ(List().m_rows[2].node->Text(), GetLocalString(u"PrinterPdf"));
    EXPECT_EQ(List().m_selected, 1);
    EXPECT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(dialog.m_choice, "Lab");
    EXPECT_EQ(dialog.RowOfChoice("pdf:/x.pdf"), 2);
    EXPECT_EQ(dialog.RowOfChoice("Gone"), 0);
}

TEST_F(PrinterChoiceFixture, ThePdfPrinterAsksForItsFileAndACancelKeepsTheListOpen)
{
    dialog.m_remembered = "pdf:/old/pages.pdf";
    Open();
    EXPECT_EQ(List().m_selected, 2);
    std::u16string offered;
    dialog.m_askPdfPath = [&](std::u16string& path) {
        offered = path;
        return 0;
    };
    EXPECT_EQ(dialog.OnOK(), 0);
    EXPECT_EQ(dialog.m_result, 0);
    EXPECT_EQ(offered, u"/old/pages.pdf");

    dialog.m_askPdfPath = [](std::u16string& path) {
        path = u"/new/album";  // the extension is added
        return 1;
    };
    EXPECT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(dialog.m_choice, "pdf:/new/album.pdf");
}

TEST_F(PrinterChoiceFixture, ManyDestinationsAreCutToTheListsLimit)
{
    dialog.m_destinations.assign(kMaxPrinterRows + 40, "Queue");
    Open();
    EXPECT_EQ(List().RowCount(), static_cast<int32_t>(kMaxPrinterRows) + 1);
    EXPECT_EQ(dialog.PdfRow(), static_cast<int32_t>(kMaxPrinterRows));
}

TEST_F(PrinterChoiceFixture, TheChoiceIsRememberedInTheSettings)
{
    EXPECT_EQ(RememberedPrinterChoice(), "");
    RememberPrinterChoice("pdf:/new/album.pdf");
    EXPECT_EQ(RememberedPrinterChoice(), "pdf:/new/album.pdf");
    // A path the settings would cut keeps the earlier choice.
    RememberPrinterChoice("pdf:/" + std::string(600, 'p') + ".pdf");
    EXPECT_EQ(RememberedPrinterChoice(), "pdf:/new/album.pdf");
}
