// The export's confirmation has an empty title as the window system sees it (Qt alone would
// put the program's name there), on a real X server; a box with a caption keeps it. Runs under
// xvfb-run with Qt's X11 platform, hence a main of its own.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/message_box.h"

namespace {

std::string Property(QWidget* window, const char* name) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return "(no X11)";
    xcb_connection_t* c = x11->connection();
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    if (!atom) return "(no atom)";
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, static_cast<xcb_window_t>(window->winId()),
                                                atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr);
    std::free(atom);
    if (!reply) return "(no reply)";
    std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                      xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

// What the window system shows as the title of the box `caption` makes.
std::string TitleOfABox(const QString& caption) {
    std::string title = "(never shown)";
    QTimer::singleShot(300, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) box = qobject_cast<QMessageBox*>(QApplication::topLevelWidgets().value(0));
        if (!box) return;
        title = Property(box, "_NET_WM_NAME") + "|" + Property(box, "WM_NAME");
        box->close();
    });
    ShowMessage(nullptr, QStringLiteral("Do wysłania 2 plików ( 4.8 KB)\nCzy kontynuować?"),
                caption, MessageIcon::None, MessageButtons::YesNo);
    return title;
}

TEST(WindowTitle, TheConfirmationsTitleIsEmptyForTheWindowManager) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    EXPECT_EQ(TitleOfABox(EmptyCaption()), "|");
    EXPECT_EQ(TitleOfABox(QStringLiteral("Uwaga!!!")), "Uwaga!!!|Uwaga!!!");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ovr-eksport"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
