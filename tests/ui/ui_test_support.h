// Helpers of the GUI tests: scripted message boxes, folder and offers choosers, pixel checks.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QThread>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "ui/folder_chooser.h"
#include "ui/message_box.h"
#include "ui/offers_chooser.h"

// Answers every box from a script and records what was asked. Installed for its lifetime.
class ScriptedMessageBoxes : public MessageBoxes {
  public:
    struct Shown {
        QString caption;
        QString text;
        MessageIcon icon;
        MessageButtons buttons;
        QThread* thread;
    };

    ScriptedMessageBoxes() : m_previous(SetMessageBoxes(this)) {}
    ~ScriptedMessageBoxes() override { SetMessageBoxes(m_previous); }

    // Answers given in order; once the script runs out, the first button of each box.
    void Script(std::vector<MessageAnswer> answers) {
        m_answers.assign(answers.begin(), answers.end());
    }

    MessageAnswer Show(const MessageRequest& r) override {
        shown.push_back({r.caption, r.text, r.icon, r.buttons, QThread::currentThread()});
        if (!m_answers.empty()) {
            const MessageAnswer a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        const bool yesNo =
            r.buttons == MessageButtons::YesNo || r.buttons == MessageButtons::YesNoDefaultNo;
        return yesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }

    std::vector<Shown> shown;

  private:
    MessageBoxes* m_previous;
    std::deque<MessageAnswer> m_answers;
};

// Picks the folder it is given and records the titles it was asked with.
class ScriptedFolderChooser : public FolderChooser {
  public:
    ScriptedFolderChooser() : m_previous(SetFolderChooser(this)) {}
    ~ScriptedFolderChooser() override { SetFolderChooser(m_previous); }

    QString Choose(QWidget*, const QString& title, const QString& startFolder) override {
        titles.push_back(title);
        startFolders.push_back(startFolder);
        return answer;
    }

    QString answer;
    std::vector<QString> titles;
    std::vector<QString> startFolders;

  private:
    FolderChooser* m_previous;
};

// Picks the offers files it is given and records the folders it was opened in.
class ScriptedOffersChooser : public OffersChooser {
  public:
    ScriptedOffersChooser() : m_previous(SetOffersChooser(this)) {}
    ~ScriptedOffersChooser() override { SetOffersChooser(m_previous); }
    QStringList Choose(QWidget*, const QString& startFolder, const QStringList& picked) override {
        startFolders.push_back(startFolder);
        selected.push_back(picked);
        return answer;
    }
    QStringList answer;
    std::vector<QString> startFolders;
    std::vector<QStringList> selected;

  private:
    OffersChooser* m_previous;
};

// Readable rectangles in failure messages.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

inline QColor PixelAt(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

inline std::string ColourText(const QColor& c) {
    return "RGB(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue()) + ")";
}

// Sum of the absolute differences of the three channels.
inline int ColourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// Pixels of `area` that differ from `background`: their bounding box and the one that differs
// most (a text's solid core, when the area holds antialiased text).
struct InkFound {
    QRect box;
    QColor strongest;
};

inline InkFound FindInk(const QImage& img, const QRect& area, const QColor& background) {
    InkFound ink;
    int best = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int d = ColourDistance(c, background);
            if (d == 0) continue;
            ink.box = ink.box.isNull() ? QRect(x, y, 1, 1) : ink.box.united(QRect(x, y, 1, 1));
            if (d > best) {
                best = d;
                ink.strongest = c;
            }
        }
    }
    return ink;
}

#define EXPECT_COLOUR(actual, expected) EXPECT_EQ(ColourText(actual), ColourText(expected))
