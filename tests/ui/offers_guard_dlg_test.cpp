// The window never lets a broken or suddenly much smaller offers file replace the portal's
// copy: the first is reported after the run, the second asked about first with "Nie" the
// default, as a user meets them.
#include "export/offers_check.h"
#include "tests/support/offers_files.h"
#include "tests/ui/export_dlg_fixture.h"

namespace {

// Runs whole exports from the export dialog to the test FTP server and checks which bytes of the
// offers file end up there. Both fixture tests go the same way: server settings are saved before
// the dialog opens, an offers file is written and named in the chooser, OnExport() runs until
// idle, then the shown boxes and the files under the server's root are compared. The last test
// stands apart and draws the shrink question in a real box.
class OffersGuardDlgTest : public ExportDlgTest {};

const std::string kPortalCopy = "<oferty><oferta>the portal's copy</oferta></oferty>\n";

TEST_F(OffersGuardDlgTest, ABrokenOffersFileIsReportedAndThePortalKeepsItsCopy) {
    SaveServerSettings(m_ftp.Password());
    const std::string cutZip = ZipWithoutDirectory({{"oferty.xml", XmlOfSize(300)}});
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"oferty.xml", ""},
        {"oferty.xml", "<oferty><oferta>cut in the mid"},
        {"oferty.zip", cutZip},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.bytes.size()));
        // A photo name that the row before did not use (p0.jpg, then p30.jpg), so the run has one
        // new file to send besides the offers.
        const std::string photo = "p" + std::to_string(c.bytes.size()) + ".jpg";
        m_photos.Write(photo, "photo");
        // The temporary stream closes at the end of this statement, so the server's copy is
        // complete before the export starts.
        std::ofstream(m_ftp.Root() / c.name, std::ios::binary) << kPortalCopy;
        const std::string offers = m_offers.Write(c.name, c.bytes);
        m_boxes.shown.clear();
        m_chooser.answer = {QString::fromStdString(offers)};
        m_dlg->OnExport();
        ASSERT_TRUE(WaitIdle());
        QTest::qWait(100);
        // Stops the test on a mismatch, since the lines below index both boxes: the question
        // first, then the report.
        ASSERT_EQ(m_boxes.shown.size(), 2u);
        // The question counted the photo alone.
        EXPECT_TRUE(m_boxes.shown[0].text.startsWith(U("Do wysłania 1 plików (")))
            << m_boxes.shown[0].text.toStdString();
        EXPECT_EQ(m_boxes.shown[1].caption, U("Uwaga!!!"));
        EXPECT_TRUE(m_boxes.shown[1].text.contains(
            U("* Nie wysłano pliku z ofertami, bo jest pusty albo uszkodzony\n"
              "  (na serwerze został poprzedni)\n")))
            << m_boxes.shown[1].text.toStdString();
        std::ifstream in(m_ftp.Root() / c.name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kPortalCopy);
        // The refused offers file did not stop the run: the photo still went up.
        EXPECT_TRUE(std::filesystem::exists(m_ftp.Root() / photo));
    }
}

TEST_F(OffersGuardDlgTest, ASuddenShrinkIsAskedAboutAndNieKeepsThePortalsCopy) {
    SaveServerSettings(m_ftp.Password());
    const std::string offers = m_offers.Write("oferty.xml", XmlOfSize(80'000));
    Open();
    m_chooser.answer = {QString::fromStdString(offers)};
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(std::filesystem::file_size(m_ftp.Root() / "oferty.xml"), 80'000u);

    // The agency's program wrote a fraction of it; "Nie", also what Enter answers.
    m_offers.Write("oferty.xml", XmlOfSize(1'500));
    m_boxes.shown.clear();
    // Answers are taken in the order of the boxes: Yes to sending, then No to the smaller file;
    // the third box is the report.
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::No});
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ASSERT_EQ(m_boxes.shown.size(), 3u);
    EXPECT_EQ(m_boxes.shown[1].caption, U("Uwaga!!!"));
    EXPECT_EQ(m_boxes.shown[1].buttons, MessageButtons::YesNoDefaultNo);
    // Sizes are in units of 1024 bytes with the tenths cut, not rounded: 1500 / 1024 = 1.46 gives
    // 1.4, 80000 / 1024 = 78.125 gives 78.1.
    EXPECT_EQ(m_boxes.shown[1].text,
              U("Plik z ofertami oferty.xml ma tylko 1.4 KB, a ostatnio wysłany plik o tej "
                "nazwie miał 78.1 KB.\nMoże być niepełny (na przykład program, który go "
                "zapisał, przerwał pracę).\nCzy mimo to wysłać go na serwer w miejsce "
                "poprzedniego?"));
    EXPECT_TRUE(m_boxes.shown[2].text.contains(
        U("* Nie wysłano pliku z ofertami, bo jest dużo mniejszy niż ostatnio wysłany\n")));
    EXPECT_EQ(std::filesystem::file_size(m_ftp.Root() / "oferty.xml"), 80'000u);

    // "Tak" sends it.
    m_boxes.shown.clear();
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::Yes});
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    // The shrink question came again, so the 1500 bytes refused before had not become the size to
    // compare with.
    EXPECT_EQ(m_boxes.shown.size(), 2u);  // no report: a clean run
    EXPECT_EQ(std::filesystem::file_size(m_ftp.Root() / "oferty.xml"), 1'500u);
}

}  // namespace

// The question as the office sees it, drawn by the real message box (OVR_PNG_DIR).
TEST(OffersGuardPictures, RenderWhenAsked) {
    const QString dir = qEnvironmentVariable("OVR_PNG_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "OVR_PNG_DIR not set";
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    bool saved = false;
    // Set up before ShowMessage(), which returns only once the box is answered; the picture is
    // taken first because Return closes the box.
    OnNextModal([&](QWidget* box) {
        saved = box->grab().save(dir + "/offers-shrink.png");
        QTest::keyClick(box, Qt::Key_Return);
    });
    const MessageAnswer answer = ShowMessage(
        &owner, QString::fromStdString(OffersShrinkQuestion("oferty.xml", 1500, 80'000)),
        U("Uwaga!!!"), MessageIcon::Warning, MessageButtons::YesNoDefaultNo);
    EXPECT_TRUE(saved);
    EXPECT_EQ(answer, MessageAnswer::No);  // Enter keeps the portal's copy
}
